// The workflow_ui module: the report pages, the record wizard, the evidence
// picker dialog and the upload status card. Painters only: they read the
// `WorkflowState` and this environment, record hit regions whose targets
// carry `WorkflowMessage`s and other actions back, and write nothing but
// the records view's viewport and scroll. Text heights are estimated from
// character counts, never measured.

#pragma once
// What the shell hands the report pages for one paint pass: read-only views
// of its state, built for the frame and dropped after it.

#include <cstdint>
#include <span>
#include <vector>

#include "api/clip.h"
#include "media/clip_library.h"
#include "ui/recording_status.h"
#include "workflow/drafts.h"
#include "workflow/workflow_state.h"

namespace workflow_ui {

struct PageEnvironment {
    std::span<const media::LocalClip> local_clips;
    const workflow::WorkflowState* state = nullptr;   // null while signed out
    const std::vector<api::Clip>* library = nullptr;  // null: the evidence library is not known
    // A panel request is in flight or queued, or a quit is pending: the
    // pages disable their controls.
    bool busy = false;
    bool clip_library_ready = false;
    ui::RecordingStatusKind recording_status = ui::RecordingStatusKind::Idle;
    std::uint64_t recording_seconds = 0;
    bool game_present = false;
    bool ffmpeg_ready = false;
    std::vector<workflow::DraftEntry> drafts;
    bool upload_resumable = false;
    // Parts of the program the shell has: until one is built, its buttons
    // are not offered.
    bool review_available = true;
    bool evidence_picker_available = true;
};

}  // namespace workflow_ui
