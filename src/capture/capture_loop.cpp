/*
 * Runs one paced loop for both kinds of capture; the two public functions differ in their limits
 * and in the first-frame callback. Each turn checks the reasons to end, asks the source for a
 * fresh frame, hands one frame to the sink and sleeps until the next tick. Errors from source or
 * sink end the capture at once, while a limit, a stop or a lost window ends it normally if at
 * least one frame was sent.
 */
#include "capture/capture_loop.h"

#include <algorithm>
#include <thread>

namespace capture {

namespace {

class SteadyClock final : public LoopClock {
  public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    void sleep_until(Instant deadline) override { std::this_thread::sleep_until(deadline); }
};

// An empty member means no such limit. Time counts from the first fresh frame, not from the start
// of the loop.
struct Limits {
    std::optional<std::uint32_t> frames;
    std::optional<std::chrono::nanoseconds> time;
};

core::Result<void> run_loop(FrameSource& source, const std::atomic<bool>& stop,
                            std::atomic<std::uint32_t>& frame_counter, FrameSink& sink,
                            std::function<void()> first_frame, Limits limits, LoopClock& clock) {
    // A stop that is already set returns before the source is started. One that comes later, but
    // before a frame was sent, gives `kEndedWithoutFrame` instead.
    if (stop.load()) return core::Error{kCancelledBeforeFirstFrame};
    TRY(source.start());

    const FrameSource::Size size = source.size();
    const Instant started_at = clock.now();
    Instant next_tick = started_at;
    std::optional<Instant> first_frame_at;
    std::optional<Instant> last_fresh_at;
    std::uint32_t frames_sent = 0;

    for (;;) {
        if (limits.frames && frames_sent >= *limits.frames) break;
        if (source.window_state() != FrameSource::Window::Usable) break;
        if (stop.load()) break;
        Instant now = clock.now();
        if (first_frame_at && limits.time && now - *first_frame_at >= *limits.time) break;

        auto fresh = TRY(source.next_frame());
        if (fresh) {
            // The game's window changed size: the encoder's input cannot.
            if (*fresh != size) break;
            if (!first_frame_at) first_frame_at = now;
            if (first_frame) {
                first_frame();
                // Emptied after the call, so it runs once and whatever it captured is released
                // early.
                first_frame = nullptr;
            }
            last_fresh_at = now;
        }

        bool write = true;
        // Until a first fresh frame exists there are no pixels to send, so the turn only waits.
        // After it, a still image is repeated until it is `kStaleFrameLimit` old, which ends the
        // capture without an error.
        if (!last_fresh_at) {
            if (clock.now() - started_at >= kFirstFrameWait) return core::Error{kNoFrameFromGame};
            write = false;
        } else if (now - *last_fresh_at >= kStaleFrameLimit) {
            break;
        }
        if (write) {
            const bool repeat = !fresh && frames_sent > 0;
            if (FrameHold hold = source.hold_pixels()) {
                TRY(sink.write_held_frame(source.pixels(), std::move(hold), repeat));
            } else {
                TRY(sink.write_frame(source.pixels(), repeat));
            }
            ++frames_sent;
            // Published after the sink accepted the frame, so a failed write is not counted.
            frame_counter.store(frames_sent);
        }

        // A late turn restarts the schedule from now instead of bursting to
        // catch up: lost time stays lost, the video only gets shorter.
        next_tick += kTick;
        // If a turn that began at 0 ms ends at 50 ms, the tick due at 33.3 ms moves to 50 ms and
        // the following one to 83.3 ms.
        if (Instant after = clock.now(); after >= next_tick) next_tick = after;
        clock.sleep_until(next_tick);
    }
    if (frames_sent == 0) return core::Error{kEndedWithoutFrame};
    return core::success();
}

}  // namespace

LoopClock& steady_loop_clock() {
    static SteadyClock clock;
    return clock;
}

core::Result<void> capture_clip_frames(FrameSource& source, const std::atomic<bool>& stop,
                                       std::atomic<std::uint32_t>& frame_counter, FrameSink& sink,
                                       std::function<void()> first_frame, LoopClock& clock) {
    return run_loop(source, stop, frame_counter, sink, std::move(first_frame),
                    Limits{kClipFrameLimit, std::chrono::duration_cast<std::chrono::nanoseconds>(kClipTimeLimit)},
                    clock);
}

core::Result<void> capture_replay_frames(FrameSource& source, const std::atomic<bool>& stop,
                                         std::atomic<std::uint32_t>& frame_counter, FrameSink& sink,
                                         std::optional<std::uint32_t> cap_seconds, LoopClock& clock) {
    Limits limits;
    if (cap_seconds) {
        // Multiplied in 64 bits and capped, so a huge value cannot wrap round to a small limit. 20
        // seconds give 600 frames; 0 gives 0 frames, and the loop ends with `kEndedWithoutFrame`.
        limits.frames =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{*cap_seconds} * 30, UINT32_MAX));
        limits.time = std::chrono::seconds(*cap_seconds);
    }
    return run_loop(source, stop, frame_counter, sink, nullptr, limits, clock);
}

}  // namespace capture
