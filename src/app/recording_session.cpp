/*
 * Keeps the state of one manual recording from start to finish. begin resets it and hands out the
 * stop flag, request_stop raises that flag, and finish clears the state once the thread has ended;
 * recorded_seconds turns the status into a timer value.
 */
#include "app/recording_session.h"

#include <algorithm>

#include "capture/capture_loop.h"
#include "media/probe.h"

namespace app {

// The recorder stops at the limit the probe gate keeps clips to.
static_assert(capture::kClipTimeLimit == std::chrono::milliseconds(media::kMaxClipMs));

std::uint64_t clip_limit_seconds() { return media::kMaxClipMs / 1000; }

std::shared_ptr<std::atomic<bool>> RecordingSession::begin(const platform::GameWindow& target) {
    // A new flag for each recording, so a raised one from an earlier run cannot stop this one. The
    // frame counter below is reused instead, so the previous worker must have ended.
    recorder_stop = std::make_shared<std::atomic<bool>>(false);
    recording_target = target;
    recording_status = {RecordingStatusKind::Starting, {}};
    marks.clear();
    recorded_frames->store(0);
    return recorder_stop;
}

bool RecordingSession::request_stop() {
    const bool active = recording_status.kind == RecordingStatusKind::Starting ||
                        recording_status.kind == RecordingStatusKind::Recording;
    if (!active || !recorder_stop) return false;
    recorder_stop->store(true);
    // recorder_stop stays set, so running() holds until finish is called.
    recording_status.kind = RecordingStatusKind::Stopping;
    return true;
}

std::vector<std::uint64_t> RecordingSession::finish() {
    recording_status = {};
    recorder_stop.reset();
    recording_target.reset();
    return std::exchange(marks, {});
}

std::uint64_t recorded_seconds(const RecordingStatus& status, Instant now) {
    // Ruling out a start at or after now also keeps the difference from being negative before it
    // is cast to unsigned.
    if (status.kind != RecordingStatusKind::Recording || now <= status.since) return 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - status.since).count();
    return std::min(static_cast<std::uint64_t>(seconds), clip_limit_seconds());
}

}  // namespace app
