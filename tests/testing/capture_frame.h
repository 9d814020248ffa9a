#pragma once
// The main frame with the capture pages, for tests and the snapshot scenes:
// the pages are handed their view as the shell hands them, without the
// shell.

#include <cstddef>
#include <string>
#include <utility>

#include "capture_ui/capture_pages.h"
#include "ui/frame_view.h"
#include "workflow/drafts.h"

namespace test_setup {

// A cadet training as its resume card and the keep question show it.
inline workflow::DraftEntry cadet_entry(std::string subject, unsigned step, std::size_t clips) {
    workflow::DraftEntry entry;
    entry.action_type = workflow::ActionType::CadetTraining;
    entry.subject_text = std::move(subject);
    entry.step_number = step;
    entry.evidence_count = clips;
    return entry;
}

// The frame with the capture pages painted from `capture`; what the frame
// already shows (the member, a request, a status) is copied into it.
inline ui::FrameView with_capture(ui::FrameView view, capture_ui::CaptureView capture = {}) {
    capture.signed_in = view.member_name.has_value();
    capture.request_in_flight = view.request_in_flight;
    capture.frame_message_shown = !view.status.empty() || view.sign_in_waiting;
    view.recording_status = capture.recording_status;
    view.page_painter = [capture = std::move(capture)](ui::Page page, ui::UiState& ui, paint::Painter& painter, float w,
                                                       float h) {
        if (page == ui::Page::Recorder) capture_ui::draw_recorder_page(ui, painter, w, h, capture);
        if (page == ui::Page::Recordings) capture_ui::draw_recordings_page(ui, painter, w, h, capture);
    };
    return view;
}

}  // namespace test_setup
