#pragma once
// The open review of a saved training record, as the shell holds it.
//
// Interim until the review tools are built: the fields and calls the shell
// uses, with a workspace that never opens a review.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "api/api_error.h"
#include "core/uuid.h"
#include "workflow/record_kinds.h"

namespace review_tools {

enum class ReviewActionKind : std::uint8_t {
    Open,
    Close,
    Refresh,
    SelectSection,
    OpenClip,
    SeekMoment,
    Step,
    TogglePlayback,
    SelectCriterion,
    SelectTrainer,
    PrepareChange,
    EditDraftText,
    CancelChange,
    ConfirmChange,
    RetryPending,
    Scroll,
};

struct ReviewAction {
    ReviewActionKind kind = ReviewActionKind::Refresh;
    bool operator==(const ReviewAction&) const = default;
};

// What makes a job's result recognisable when it comes back.
struct ReviewJobIdentity {
    core::Uuid review_session_id;
    core::Uuid request_id;
    std::optional<workflow::ActionType> action_type;
    std::uint64_t record_number = 0;
};

struct ReviewJobOutcome {
    // A message text or a panel error; snapshots and frames come with the
    // review tools.
    std::variant<std::string, api::ApiError> value;
};

struct ReviewWorkspace {
    core::Uuid session_id;
    bool open = false;
    bool draft_text_active = false;
    bool playback_running = false;
    // A panel error that review playback left for the shell to show.
    std::optional<api::ApiError> deferred_error;
    // Set when a change met a revision conflict; the idle tasks reload.
    bool reload_requested = false;
};

inline ReviewWorkspace new_review_workspace() {
    ReviewWorkspace workspace;
    workspace.session_id = core::Uuid::random_v4();
    return workspace;
}

// Drops an outcome whose identity no longer matches the workspace.
inline void apply_review_result(ReviewWorkspace& workspace, ReviewJobOutcome /*outcome*/,
                                const ReviewJobIdentity& identity) {
    if (!workspace.open || identity.review_session_id != workspace.session_id) return;
}

inline void close_review(ReviewWorkspace& workspace) {
    workspace.open = false;
    workspace.draft_text_active = false;
    workspace.playback_running = false;
}

}  // namespace review_tools
