#pragma once
// One capture of one game window: the window's own pixels, whether other
// windows cover it or it hangs partly off the screen, and never our overlay.
//
// A session belongs to the thread that opened it, from `open` to its
// destruction; it keeps its own connection to the display.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"
#include "platform/game_window.h"

namespace platform {

// Why a window can no longer be captured, in the order the capture checks.
enum class WindowState { Usable, OtherProcess, Gone, Hidden, Minimised };

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

class WindowCapture {
  public:
    // Checks the window again (same process, exists, visible, not
    // minimised), its size (2..8192 a side, at most 7680 x 4320 pixels) and
    // that the display can capture it, and prepares a frame buffer of that
    // size. Captures nothing yet.
    static core::Result<std::unique_ptr<WindowCapture>> open(const GameWindow& game);
    ~WindowCapture();
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    // The window's size when the session was opened. Frames of another size
    // are never copied.
    FrameSize size() const;

    // Starts following the window's content. The first call to `next_frame`
    // afterwards always offers a frame.
    core::Result<void> start();

    WindowState window_state();

    // Whether the window's content changed since the last frame was taken:
    // the size of its content when it did, none when nothing new is there.
    // A changed frame of the session's size is read at once.
    core::Result<std::optional<FrameSize>> next_frame();

    // The frame taken by the last `next_frame` (zero bytes before the
    // first), in the layout below; valid while the session lives and
    // unchanged until `next_frame` takes another.
    std::span<const std::uint8_t> pixels() const;

    // Lets the session keep up to `count` frame buffers (1 when never
    // called), each a shared-memory segment the server reads into. More
    // than one lets a caller hold on to a frame instead of copying it.
    // The buffers are made here (their memory is used only once the server
    // writes into them); one that cannot be made is made when needed.
    void allow_buffers(std::size_t count);

    // A hold on the buffer of the frame `pixels` shows: its bytes stay as
    // they are, even after the session is gone, until the last copy of the
    // hold is dropped (from any thread). `next_frame` reads later frames
    // into other buffers and waits for a release when every buffer is held.
    // Null while the session keeps one buffer or before the first frame:
    // the frame must then be copied.
    std::shared_ptr<const void> hold_frame();

    // Copies that frame into `buffer`: width x height
    // pixels, rows top to bottom without padding, bytes B, G, R, A (A is
    // undefined for windows without alpha). The buffer must hold exactly
    // width x height x 4 bytes.
    core::Result<void> copy_frame(std::span<std::uint8_t> buffer);

    struct State;

  private:
    explicit WindowCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The sentences of capture set-up, shared with the tests.
inline constexpr const char* kCaptureUnavailable =
    "Window capture is unavailable. Open Garry’s Mod in windowed or borderless mode.";
inline constexpr const char* kCaptureSizeOutOfRange =
    "The game window dimensions are outside the supported capture range.";

// The size rule on its own: each side 2..8192 and at most 33,177,600
// pixels (7680 x 4320).
bool capture_size_supported(std::uint32_t width, std::uint32_t height);

}  // namespace platform
