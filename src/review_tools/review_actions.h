#pragma once
// The one place a review action changes the workspace: the preconditions
// every action shares (an open review, nothing in flight, no pending change,
// a loaded snapshot), then the action's own rule; and the recording control
// behind OpenClip, SeekMoment, Step and TogglePlayback.

#include <cstdint>
#include <string>
#include <string_view>

#include "review_tools/review_workspace.h"
#include "workflow/workflow_state.h"

namespace review_tools {

inline constexpr std::string_view open_saved_training_text = "Open a saved training record first.";
inline constexpr std::string_view no_pending_change_text = "There is no pending review change to retry.";
inline constexpr std::string_view retry_pending_text =
    "Retry the pending change, or close and reopen to check the current report.";
inline constexpr std::string_view refresh_access_text = "Refresh review access to load the panel record.";
inline constexpr std::string_view action_unavailable_text = "This review action is unavailable for the current report.";
inline constexpr std::string_view select_clip_text = "Select a clip first.";
inline constexpr std::string_view open_recording_text = "Open a recording before starting playback.";
inline constexpr std::string_view select_trainer_text = "Select a trainer first.";
inline constexpr std::string_view choose_frame_text = "Open a recording and choose a frame first.";
inline constexpr std::string_view select_criterion_text = "Select a rubric criterion first.";
inline constexpr std::string_view prepare_change_text = "Prepare a review change first.";
inline constexpr std::string_view recording_unavailable_text = "This recording is unavailable in this review.";

// Opens a recording of the snapshot at a moment (clamped into the clip):
// a Frame job, or a sentence when the clip is not in the review.
ReviewDispatch open_review_clip(ReviewWorkspace& workspace, std::string clip_id, std::uint64_t at_ms);

// The selected clip's length in the snapshot; 0 without one.
std::uint64_t selected_clip_duration(const ReviewWorkspace& workspace);

// Applies `action`; `editor` is the record editor's state, read by Open
// alone. Returns nothing, a sentence for the status line, or a job to run.
ReviewDispatch dispatch_review_action(ReviewWorkspace& workspace, ReviewAction action,
                                      const workflow::WorkflowState& editor);

// Whether the action may send a request to the panel, or start a preview
// that reads from it: such an action waits out the panel's Retry-After
// cooldown first.
bool review_action_may_reach_panel(const ReviewWorkspace& workspace, const ReviewAction& action);

}  // namespace review_tools
