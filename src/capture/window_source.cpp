/*
 * Adapts a platform window capture to the frame source the capture loop reads: calls go straight
 * to the one capture it owns, and sizes and window states are rebuilt in the loop's own types.
 */
#include "capture/window_source.h"

namespace capture {

WindowFrameSource::WindowFrameSource(std::unique_ptr<platform::WindowCapture> capture)
    : m_capture(std::move(capture)) {}

FrameSource::Size WindowFrameSource::size() const {
    auto size = m_capture->size();
    return Size{size.width, size.height};
}

core::Result<void> WindowFrameSource::start() { return m_capture->start(); }

FrameSource::Window WindowFrameSource::window_state() {
    switch (m_capture->window_state()) {
        case platform::WindowState::Usable:
            return Window::Usable;
        case platform::WindowState::OtherProcess:
            return Window::OtherProcess;
        case platform::WindowState::Gone:
            return Window::Gone;
        case platform::WindowState::Hidden:
            return Window::Hidden;
        case platform::WindowState::Minimised:
            return Window::Minimised;
    }
    // Reached only for a value outside the five cases; it then counts as a window that is gone.
    return Window::Gone;
}

core::Result<std::optional<FrameSource::Size>> WindowFrameSource::next_frame() {
    auto frame = TRY(m_capture->next_frame());
    // A call that yields no frame is a success with an empty optional, distinct from an error,
    // which TRY has already returned.
    if (!frame) return std::optional<Size>();
    return std::optional<Size>(Size{frame->width, frame->height});
}

std::span<const std::uint8_t> WindowFrameSource::pixels() const { return m_capture->pixels(); }

FrameHold WindowFrameSource::hold_pixels() { return m_capture->hold_frame(); }

}  // namespace capture
