// The capture module: the game-window capture loops, the queued frame
// writer that feeds FFmpeg on a thread of its own, and the clip recording
// job. The window itself is read through platform (window_capture.h:
// XComposite and MIT-SHM on X11, Windows.Graphics.Capture on Windows);
// nothing here names a system.

#pragma once
// The capture loops: poll the game window once per tick of 1/30 s, copy each
// fresh frame, and write exactly one frame per tick to the encoder, the last
// one again while the game shows nothing new. They also decide when a
// capture ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"

namespace capture {

using Instant = std::chrono::steady_clock::time_point;

// Keeps the buffer of one frame as it is while a sink still queues it;
// dropping the last copy (on any thread) lets the source reuse it.
using FrameHold = std::shared_ptr<const void>;

// What the loop needs of a capture session.
class FrameSource {
  public:
    enum class Window { Usable, OtherProcess, Gone, Hidden, Minimised };
    struct Size {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const Size&) const = default;
    };

    virtual ~FrameSource() = default;
    virtual Size size() const = 0;
    virtual core::Result<void> start() = 0;
    virtual Window window_state() = 0;
    // A fresh frame's content size, or none when nothing new arrived. A
    // fresh frame of the session's size replaces the pixels below.
    virtual core::Result<std::optional<Size>> next_frame() = 0;
    // The last fresh frame: width x height x 4 bytes, B, G, R, A, rows top to
    // bottom without padding. Unchanged until `next_frame` takes a new one,
    // so the loop repeats a frame without copying it.
    virtual std::span<const std::uint8_t> pixels() const = 0;
    // A hold on the buffer behind `pixels`, so a sink can queue the frame
    // instead of copying it; the source reads later frames into other
    // buffers meanwhile. Null (the default) when the source has one buffer
    // only: the sink must copy.
    virtual FrameHold hold_pixels() { return nullptr; }
};

// Where the frames go: FFmpeg's input for a recording, the replay writer for
// the instant-replay buffer. `repeat` says the frame is the same buffer, with
// the same content, as the one written before, so a sink may reuse its copy.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual core::Result<void> write_frame(std::span<const std::uint8_t> frame, bool repeat) = 0;
    // The same frame with a hold on its buffer (may be null): a sink may
    // keep the span, instead of a copy, for as long as it keeps the hold.
    // By default the hold is dropped and the frame written as above.
    virtual core::Result<void> write_held_frame(std::span<const std::uint8_t> frame, FrameHold hold, bool repeat) {
        (void)hold;
        return write_frame(frame, repeat);
    }
};

// The monotonic clock and the sleep, apart so the pacing can be tested
// without waiting.
class LoopClock {
  public:
    virtual ~LoopClock() = default;
    virtual Instant now() = 0;
    virtual void sleep_until(Instant deadline) = 0;
};
LoopClock& steady_loop_clock();

inline constexpr std::chrono::nanoseconds kTick{33'333'333};
inline constexpr std::chrono::seconds kFirstFrameWait{5};
inline constexpr std::chrono::seconds kStaleFrameLimit{5};
inline constexpr std::uint32_t kClipFrameLimit = 18'000;
inline constexpr std::chrono::seconds kClipTimeLimit{600};

inline constexpr const char* kCancelledBeforeFirstFrame = "Recording cancelled before the first frame.";
inline constexpr const char* kNoFrameFromGame =
    "Garry’s Mod did not produce a frame. Use windowed or borderless mode and keep the game open.";
inline constexpr const char* kEndedWithoutFrame = "Recording ended before a game frame could be saved.";

// An on-demand recording: at most 18,000 frames and 600 s after the first
// fresh frame. `first_frame` (may be empty) is called once, when the first
// fresh frame has been copied and before it is written.
core::Result<void> capture_clip_frames(FrameSource& source, const std::atomic<bool>& stop,
                                       std::atomic<std::uint32_t>& frame_counter, FrameSink& sink,
                                       std::function<void()> first_frame, LoopClock& clock = steady_loop_clock());

// The instant-replay buffer: unbounded, or at most `cap_seconds` of frames
// and of time after the first fresh frame.
core::Result<void> capture_replay_frames(FrameSource& source, const std::atomic<bool>& stop,
                                         std::atomic<std::uint32_t>& frame_counter, FrameSink& sink,
                                         std::optional<std::uint32_t> cap_seconds,
                                         LoopClock& clock = steady_loop_clock());

}  // namespace capture
