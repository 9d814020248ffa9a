#pragma once
// The review requests run on workers, and what their results do to the
// workspace on the UI thread.
//
// A worker loads a record's review, sends one change, or decodes one frame,
// and brings the job back with its outcome. Every snapshot is checked
// (identity, revision, recording references) and pruned to what the
// permissions grant before anything else sees it. The result is applied
// only while its request is still the one the workspace waits for.

#include <string>
#include <string_view>

#include "api/endpoint.h"
#include "api/sign_in.h"
#include "core/json.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"

namespace review_tools {

inline constexpr std::string_view incomplete_review_text = "The panel returned an incomplete review workspace.";
inline constexpr std::string_view different_record_text = "The panel returned a different record or invalid revision.";
inline constexpr std::string_view invalid_evidence_text = "The panel returned an invalid evidence reference.";
inline constexpr std::string_view review_unavailable_text =
    "The panel has not enabled this review workspace, or the record is unavailable.";
inline constexpr std::string_view revision_changed_text = "Revision changed. Reload the report and confirm again.";
inline constexpr std::string_view refresh_before_editing_text = "Refresh this report before editing again.";
inline constexpr std::string_view updated_report_text = "Updated report loaded. Review the changes and confirm again.";
inline constexpr std::string_view change_saved_text = "Review change saved.";

// "/training-reviews/{kind}/{recordNumber}", under the companion API root.
std::string review_path(workflow::ActionType type, std::uint64_t record_number);

// Blocking, on a worker; never touches the workspace.
ReviewJobOutcome run_review_job(const ReviewJob& job, const api::Session& session);
// The same against another panel endpoint: for tests against the
// development panel.
ReviewJobOutcome run_review_job(const ReviewJob& job, const api::PanelEndpoint& endpoint,
                                std::string_view access_token);

// The panel's answer to a load or a change: its member "review" read,
// checked against the job and pruned, or the sentence for what is wrong.
ReviewJobOutcome review_outcome_from_answer(const ReviewJob& job, core::Json answer);
// The same from the answer's text, read without a JSON tree (a review
// answer may be megabytes); text that is no JSON is the panel's unexpected
// response, and a change's answer whose "ok" is not true is unconfirmed.
ReviewJobOutcome review_outcome_from_answer_text(const ReviewJob& job, std::string_view text);

// The checks every snapshot passes: the sentence for the first that fails.
std::optional<std::string_view> check_review_snapshot(const Snapshot& snapshot, const ReviewJob& job);
bool valid_review_clip_id(std::string_view id);
// Empties what the permissions withhold.
void prune_review_snapshot(Snapshot& snapshot);

// On the UI thread, for every result of a review job (the shell signs the
// member out on a 401 instead).
void apply_review_result(ReviewWorkspace& workspace, const ReviewJob& job, ReviewJobOutcome outcome);

}  // namespace review_tools
