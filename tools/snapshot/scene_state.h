#pragma once
// The state every main-window scene starts from: settled at a fixed instant
// with reduced motion, so that pictures do not depend on when they were
// taken, and a signed-in member's frame.

#include <chrono>
#include <utility>

#include "capture_ui/capture_pages.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace snapshot {

inline ui::UiState settled_state(ui::Page page) {
    ui::UiState state;
    const ui::Instant fixed = ui::Instant{} + std::chrono::seconds(1000);
    state.clock = [fixed] { return fixed; };
    state.page = page;
    state.reduce_motion = true;
    return state;
}

inline ui::FrameView signed_in_frame() {
    ui::FrameView view;
    view.member_name = "Jonas \u00c4rmel";
    view.reduce_motion = true;
    return view;
}

// The frame with the capture pages painted from `capture`, handed over as
// the shell hands them.
inline ui::FrameView with_capture(ui::FrameView view, capture_ui::CaptureView capture) {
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

}  // namespace snapshot
