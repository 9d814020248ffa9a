#pragma once
// What worker threads and the global-shortcut listener post to the UI
// thread. Each result carries the identity of its request, so the UI thread
// can drop what the state has moved past.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "api/clip.h"
#include "api/evidence_library.h"
#include "api/sign_in.h"
#include "app/evidence_upload.h"
#include "core/json.h"
#include "core/uuid.h"
#include "evidence/picker_commands.h"
#include "evidence_upload/cancel.h"
#include "media/clip_library.h"
#include "review_tools/review_workspace.h"
#include "settings/shortcuts.h"
#include "update_state/update_state.h"
#include "workflow/workflow_request.h"

namespace app {

// The panel requests of the one panel-job slot, in the order of
// PanelResult's alternatives: a job of a kind posts the result of the same
// place (checked below).
enum class PanelJobKind : std::uint8_t {
    SignIn = 0,
    SignOut = 1,
    EvidenceLibrary = 2,
    EvidenceUpload = 3,
    UploadCancel = 4,
    ClipDownload = 5,
    Workflow = 6,
    Review = 7,
};

// The payload of the Panel event.
struct PanelResult {
    struct SignedIn {
        api::ApiResult<api::SignedIn> result;
    };
    struct SignedOut {
        api::ApiResult<void> result;
    };
    struct EvidenceLibrary {
        api::ApiResult<api::Library> result;
    };
    struct UploadFinished {
        EvidenceUploadJob job;
        UploadOutcome outcome;
    };
    struct UploadCancelled {
        std::variant<evidence_upload::CancelOutcome, api::ApiError> result;
    };
    // Nothing (a copy went into the clip library), a preview file (deleted
    // with its side file when dropped, also when the loop has gone), or the
    // panel's error.
    struct PreviewDownloaded {
        std::variant<std::monostate, media::TemporaryClip, api::ApiError> result;
    };
    struct WorkflowResponse {
        workflow::WorkflowRequest request;
        api::ApiResult<core::Json> result;
    };
    // The job comes back with its outcome: its identity tells whether the
    // workspace still waits for it.
    struct ReviewSnapshot {
        review_tools::ReviewJob job;
        review_tools::ReviewJobOutcome outcome;
    };

    using Value = std::variant<SignedIn, SignedOut, EvidenceLibrary, UploadFinished, UploadCancelled, PreviewDownloaded,
                               WorkflowResponse, ReviewSnapshot>;
    Value value;

    // The kind of job that posts this result.
    PanelJobKind kind() const { return static_cast<PanelJobKind>(value.index()); }
};

template <PanelJobKind kind>
using PanelResultOf = std::variant_alternative_t<static_cast<std::size_t>(kind), PanelResult::Value>;
static_assert(std::variant_size_v<PanelResult::Value> == 8);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::SignIn>, PanelResult::SignedIn>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::SignOut>, PanelResult::SignedOut>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::EvidenceLibrary>, PanelResult::EvidenceLibrary>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::EvidenceUpload>, PanelResult::UploadFinished>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::UploadCancel>, PanelResult::UploadCancelled>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::ClipDownload>, PanelResult::PreviewDownloaded>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::Workflow>, PanelResult::WorkflowResponse>);
static_assert(std::is_same_v<PanelResultOf<PanelJobKind::Review>, PanelResult::ReviewSnapshot>);

// A clip probe's answer for the evidence picker.
using ClipProbe = evidence::ProbeAnswer;

struct StudioPreviews {
    std::vector<std::uint8_t> left_png;
    std::vector<std::uint8_t> right_png;
    std::uint64_t left_duration_ms = 0;
    std::uint64_t right_duration_ms = 0;
};

namespace app_event {
struct Hotkey {
    settings::Shortcut action = settings::Shortcut::ToggleRecording;
};
struct SetupExited {};
struct RecordingPhase {
    bool ended = false;
};  // false: first frame captured
struct RecordingFinished {
    std::variant<core::Uuid, std::string> result;
};
struct Panel {
    PanelResult result;
};
struct EvidenceProgress {
    std::size_t row = 0;
    std::string text;
    std::uint8_t percent = 0;
};
struct ClipProbed {
    evidence::ProbeResult result;
    core::Uuid request_id;
};
struct RecoverySwept {};
struct StudioPreview {
    std::variant<std::string, StudioPreviews> result;
};
struct ClipSaved {
    std::variant<core::Uuid, std::string> result;
};
struct ReplayEnded {
    core::Uuid session_id;
    std::optional<std::string> error;
};
struct UpdateChecked {
    update_state::UpdateCheckResult result;
};
struct LookupLoaded {
    api::ApiResult<core::Json> result;
    std::uint64_t session_generation = 0;
    std::size_t slot = 0;  // 0 personnel actions, 1 cadet training
};
struct RefreshLoaded {
    api::ApiResult<core::Json> result;
    workflow::WorkflowRequest request;
    std::uint64_t session_generation = 0;
    std::uint64_t report_generation = 0;
};
// The clip library as a worker read it; dropped unless it is the newest scan.
struct ClipsScanned {
    std::uint64_t generation = 0;
    std::vector<media::LocalClip> clips;
};
}  // namespace app_event

using AppEvent =
    std::variant<app_event::Hotkey, app_event::SetupExited, app_event::RecordingPhase, app_event::RecordingFinished,
                 app_event::Panel, app_event::EvidenceProgress, app_event::ClipProbed, app_event::RecoverySwept,
                 app_event::StudioPreview, app_event::ClipSaved, app_event::ReplayEnded, app_event::UpdateChecked,
                 app_event::LookupLoaded, app_event::RefreshLoaded, app_event::ClipsScanned>;

}  // namespace app
