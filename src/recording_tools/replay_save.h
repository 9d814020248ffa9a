#pragma once
// Saving a replay: the newest 30, 60 or 90 seconds of the instant-replay
// buffer become a new clip of the library. Only segments FFmpeg has
// finished are taken; they are copied out under the session's lock (so
// pruning cannot delete them half-way) and joined without re-encoding. A
// save leaves no file behind, whatever its outcome, and never changes the
// buffer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/result.h"
#include "core/uuid.h"
#include "recording_tools/replay_buffer.h"

namespace recording_tools {

inline constexpr const char* kReplayLengthRefused = "Select a 30, 60, or 90 second replay.";
inline constexpr const char* kReplayFilling = "Replay is still filling. Wait a few seconds, then save again.";
inline constexpr const char* kReplayTargetLate =
    "Replay hasn’t finished saving that moment. Try again once the game is drawing frames.";
inline constexpr const char* kReplaySaveFailed = "FFmpeg could not save the replay.";

// How long a save waits for FFmpeg to finish the segment that holds the
// newest frame, and how often it looks.
inline constexpr std::chrono::seconds kTargetWait{5};
inline constexpr std::chrono::milliseconds kTargetPoll{40};

// The number of the segment that holds frame `frames_written` (counted
// from 1): segment k holds frames 60k + 1 to 60k + 60. 0 for no frame.
std::uint64_t replay_target_segment(std::uint32_t frames_written);

// Makes the clip of the last `seconds` (30, 60 or 90) and returns its id.
// Never throws.
core::Result<core::Uuid> save_replay(std::shared_ptr<ReplayShared> shared, const std::filesystem::path& clips_folder,
                                     std::uint64_t seconds);

// Joins the segments that "segments.txt" of the save folder lists into a
// new clip of the clips folder, probes it and publishes it.
core::Result<core::Uuid> assemble_replay_clip(const std::filesystem::path& clips_folder,
                                              const std::filesystem::path& save_folder);

}  // namespace recording_tools
