#pragma once
// The main window: created on the loop's first resume with the graphics
// resources, and painted whole on every redraw.

#include <memory>

#include "app/app.h"
#include "capture_ui/capture_pages.h"
#include "core/result.h"
#include "paint/drawing_ahead.h"
#include "platform/event_loop.h"
#include "ui/frame_view.h"

namespace app {

// Creates the graphics, the window and the first frame; on failure shows the
// one error box and ends the loop. Only the first call builds anything.
// Starts drawing the layers of the main window's first frame that need no
// text, at the size the window opens at at `scale` (for
// `App::first_frame_layers`).
std::unique_ptr<paint::DrawingAhead> start_drawing_first_frame(double scale);

void open_main_window(App& app, platform::ActiveEventLoop& loop);

// What the next frame is painted from; it refers to `app` and lives for one
// paint pass.
ui::FrameView build_frame_view(App& app);

// What the Recorder and Recordings pages are painted from.
capture_ui::CaptureView build_capture_view(const App& app);

// Paints one complete frame of the current window and shows it. Nothing is
// painted before the window and graphics exist or while minimised.
core::Result<void> redraw_window(App& app);

}  // namespace app
