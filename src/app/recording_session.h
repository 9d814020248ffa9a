#pragma once
// The shell's side of capture that outlives one handler: the on-demand clip
// recorder while its thread runs. It owns the flags it shares with its
// worker and the operations every stop path uses (a stop button, a
// shortcut, sign-out, closing the window); the instant-replay buffer's
// counterpart is recording_tools::InstantReplay.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/game_window.h"
#include "ui/recording_status.h"

namespace app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

using ui::RecordingStatusKind;

struct RecordingStatus {
    RecordingStatusKind kind = RecordingStatusKind::Idle;
    Instant since{};  // Recording only
};

// Whole seconds a clip may run; the timers of every page and overlay stop
// counting there.
std::uint64_t clip_limit_seconds();
// Whole seconds since a recording's first frame at `now`, capped at the clip
// limit; 0 unless the status is Recording (and for a clock that went back).
std::uint64_t recorded_seconds(const RecordingStatus& status, Instant now);

// The manual clip recorder.
struct RecordingSession {
    RecordingStatus recording_status;
    // The game window being recorded.
    std::optional<platform::GameWindow> recording_target;
    // Present while the recorder thread runs; shared with it.
    std::shared_ptr<std::atomic<bool>> recorder_stop;
    // Frames the recorder has written; shared with it.
    std::shared_ptr<std::atomic<std::uint32_t>> recorded_frames = std::make_shared<std::atomic<std::uint32_t>>(0);
    // Moments marked in the running recording, in milliseconds.
    std::vector<std::uint64_t> marks;

    // A recorder thread runs (from its start until its finished event).
    bool running() const { return recorder_stop != nullptr; }
    bool recording() const { return recording_status.kind == RecordingStatusKind::Recording; }

    // A new recording of `target`: a fresh stop flag (returned for the
    // worker), status Starting, no marks, the frame counter at 0.
    std::shared_ptr<std::atomic<bool>> begin(const platform::GameWindow& target);
    // Asks a recorder that is starting or recording to stop: its flag is
    // raised and the status becomes Stopping. False when there is none, or
    // it is stopping or saving already.
    bool request_stop();
    // The recorder's thread has ended: back to Idle, and the marked moments
    // taken out.
    std::vector<std::uint64_t> finish();
    std::uint64_t elapsed_seconds(Instant now) const { return recorded_seconds(recording_status, now); }
};

}  // namespace app
