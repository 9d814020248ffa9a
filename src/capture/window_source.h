/*
 * Declares the frame source that wraps a platform window capture and forwards the capture loop's
 * calls to it.
 */
#pragma once
// The game window as the capture loops see it.

#include <memory>

#include "capture/capture_loop.h"
#include "platform/window_capture.h"

namespace capture {

class WindowFrameSource final : public FrameSource {
  public:
    explicit WindowFrameSource(std::unique_ptr<platform::WindowCapture> capture);

    Size size() const override;
    core::Result<void> start() override;
    Window window_state() override;
    core::Result<std::optional<Size>> next_frame() override;
    std::span<const std::uint8_t> pixels() const override;
    FrameHold hold_pixels() override;

  private:
    // Sole owner: destroying the source ends the capture too, so a reference taken before the move
    // must not outlive it.
    std::unique_ptr<platform::WindowCapture> m_capture;
};

}  // namespace capture
