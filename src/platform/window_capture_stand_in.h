#pragma once
// Windows, tests only: frames from a stand-in instead of the system's
// window capture, which Wine lacks.
//
// Everything of a `WindowCapture` around the frames stays the real one: the
// checks of the window when a session opens and on every turn, the size
// rule, fresh frames told from none, a frame of another size left
// uncopied, and the rows copied without the source's padding. Only what the
// system's frame pool would hand over comes from the stand-in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"
#include "platform/window_capture.h"

namespace platform {

class CaptureStandIn {
  public:
    // One frame as the pool holds it: its content size and its rows, each
    // `row_pitch` bytes apart (at least width x 4).
    struct Frame {
        FrameSize content;
        std::span<const std::uint8_t> bytes;
        std::size_t row_pitch = 0;
    };

    virtual ~CaptureStandIn() = default;
    // The size of the captured item when the session opens.
    virtual core::Result<FrameSize> item_size() = 0;
    virtual core::Result<void> start() = 0;
    // The newest frame since the last call, or none while nothing changed.
    // Its bytes stay valid until the next call.
    virtual core::Result<std::optional<Frame>> next_frame() = 0;
};

// Every `WindowCapture::open` from now on makes its frames with `make`
// (an empty function: the system's capture again).
void use_capture_stand_in(std::function<std::unique_ptr<CaptureStandIn>(const GameWindow&)> make);

}  // namespace platform
