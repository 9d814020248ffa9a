#pragma once
// Comparison playback: two clips side by side, played from their start
// points inside the studio's preview. FFmpeg renders the joined picture as a
// stream of PNG images, which the player (player.h) hands to the UI thread
// through a channel with room for two; the UI thread takes one image per
// 1/24 s. Nothing is written to disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "media/player.h"
#include "media/png_stream.h"

namespace media {

inline constexpr std::uint32_t kPlaybackFps = 24;
inline constexpr std::uint32_t kPlaybackSideWidth = 320;
inline constexpr std::uint32_t kPlaybackSideHeight = 180;
inline constexpr std::size_t kPlaybackChannelCapacity = 2;
// A 640 x 180 RGB image compresses far below this; anything larger is not
// a frame of ours.
inline constexpr std::uint64_t kMaxPlaybackFrameBytes = 524'288;
inline constexpr std::string_view kPlaybackThreadName = "comparison-playback";
// The most frames one poll takes: a UI that falls behind skips frames
// instead of drifting.
inline constexpr int kMaxFramesPerPoll = 3;

inline constexpr const char* kPlaybackLengthRefused = "Seek earlier in both clips to play their comparison.";
inline constexpr const char* kPlaybackClipChanged = "One clip changed before comparison playback started.";
inline constexpr const char* kPlaybackFrameInvalid = "FFmpeg returned an invalid playback frame.";
inline constexpr const char* kPlaybackFrameTooLarge = "A comparison frame exceeds the preview size limit.";
inline constexpr const char* kPlaybackFailed = "FFmpeg could not play the selected comparison.";

using PlaybackInstant = std::chrono::steady_clock::time_point;

// The comparison's player reports a failure as its sentence.
using ComparisonPlayer = Player<std::string>;

// The UI thread's handle of a running playback; dropping it stops the
// playback.
struct ComparisonPlayback {
    ComparisonPlayer player;
    std::optional<PlaybackInstant> first_frame_at;  // when the first frame was taken
    std::uint64_t frames_taken = 0;
};

namespace playback_poll {
struct Frame {
    std::vector<std::uint8_t> png;
    std::uint64_t position_ms = 0;  // from the start of the comparison
};
struct Nothing {};
struct Finished {};
struct Failed {
    std::string text;
};
}  // namespace playback_poll
using PlaybackPoll =
    std::variant<playback_poll::Nothing, playback_poll::Frame, playback_poll::Finished, playback_poll::Failed>;

// Frames at 24 per second that cover `duration_ms`, rounded up.
std::uint64_t playback_frame_limit(std::uint64_t duration_ms);
// When frame `index` is due after the first one: floor(index * 1000 / 24) ms.
std::uint64_t playback_frame_due_ms(std::uint64_t index);

// Starts the player on one of `threads` (named kPlaybackThreadName, which
// the studio keeps); fails at once for a length outside 0.1 s to 10 minutes, or
// with the system's text when no thread can be made. On the player's thread
// both clips are probed again before FFmpeg starts.
core::Result<ComparisonPlayback> start_comparison_playback(const std::filesystem::path& left,
                                                           const std::filesystem::path& right,
                                                           std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                                           std::uint64_t duration_ms,
                                                           std::shared_ptr<platform::Workers> threads);

// Takes the frames that are due at `now` without waiting, at most three, and
// returns the last one taken.
PlaybackPoll take_due_playback_frames(ComparisonPlayback& playback, PlaybackInstant now);

// How the playback's image stream is cut into frames.
inline constexpr PngStreamLimits kPlaybackFrameLimits{kMaxPlaybackFrameBytes, kPlaybackFrameInvalid,
                                                      kPlaybackFrameTooLarge, kPlaybackFrameInvalid};

}  // namespace media
