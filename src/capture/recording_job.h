#pragma once
// The on-demand clip recording: captures the game window, feeds raw frames
// to an FFmpeg H.264 encode running beside it, checks the result with the
// probe gate and publishes it as a new clip of the library.
//
// `recording_worker` is a thread body. It reports only through the two
// callbacks, which it calls on its own thread:
//   phase(false)  the first frame was captured (at most once, before
//                 phase(true));
//   phase(true)   capturing has ended and the clip is being finished (only
//                 once the capture loop has run);
//   finished(..)  the new clip's id, or the error's sentence: exactly once,
//                 last, after every failure too. An id names a clip already
//                 moved into the library.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/result.h"
#include "core/uuid.h"
#include "platform/game_window.h"

namespace capture {

struct RecordingJob {
    std::filesystem::path clips_folder;
    // Raised by the UI thread to stop; created false for this recording.
    std::shared_ptr<const std::atomic<bool>> stop;
    // Frames written so far, for placing marked moments; set to 0 by the
    // shell before the job starts.
    std::shared_ptr<std::atomic<std::uint32_t>> frame_counter;
    platform::GameWindow game;
};

struct RecordingEvents {
    std::function<void(bool capture_ended)> phase;
    std::function<void(core::Result<core::Uuid>)> finished;
};

inline constexpr const char* kNoVideoInput = "FFmpeg could not open its video input.";
inline constexpr const char* kEncodeFailed =
    "FFmpeg could not encode the game clip. Check that your FFmpeg build includes libx264.";

void recording_worker(RecordingJob job, RecordingEvents events);

// The job without the final callback: the clip id or the error.
core::Result<core::Uuid> record_clip(const RecordingJob& job, const std::function<void(bool)>& phase);

}  // namespace capture
