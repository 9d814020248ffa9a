#pragma once
// The light preview of a private recording: FFmpeg reads it through a
// loopback relay and writes 12 PNG frames a second (at most 640 x 360) to a
// pipe; the player (media/player.h) hands them on through a channel that
// holds one, so FFmpeg runs no faster than the screen takes frames. A panel
// error the relay met is the preview's failure, before FFmpeg's own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "media/png_stream.h"
#include "media/relay_input.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/review_workspace.h"

namespace review_tools {

inline constexpr std::string_view decoder_unfinished_text = "The video decoder could not finish this recording.";
inline constexpr std::string_view invalid_frame_text = "The review video decoder returned an invalid frame.";
inline constexpr std::string_view frame_limit_text = "The review video preview exceeds its frame limit.";
inline constexpr std::string_view frame_ended_early_text = "The review video frame ended early.";
inline constexpr std::string_view preview_stalled_text = "The preview stopped responding.";
inline constexpr std::uint64_t preview_frames_per_second = 12;
// The screen shows a new frame at most this often.
inline constexpr auto preview_frame_gap = std::chrono::milliseconds(80);

// How the preview's image stream is cut into frames.
inline constexpr media::PngStreamLimits review_png_limits{review_frame_limit, invalid_frame_text, frame_limit_text,
                                                          frame_ended_early_text};

// The position of frame `index` of a preview started at `start_ms`.
inline std::uint64_t preview_frame_position(std::uint64_t start_ms, std::uint64_t index) {
    return start_ms + index * 1000 / preview_frames_per_second;
}
// The frames of a preview from `start_ms` whose position lies before
// `end_ms`.
inline std::uint64_t preview_frame_count(std::uint64_t start_ms, std::uint64_t end_ms) {
    if (end_ms <= start_ms) return 0;
    return ((end_ms - start_ms) * preview_frames_per_second + 999) / 1000;
}

// How a preview runs: how long it waits, and who owns the peers its relay
// serves (see StillOptions).
struct PreviewOptions {
    // FFmpeg's wait for a byte from the relay.
    std::chrono::milliseconds relay_read = media::relay_read_timeout;
    // The longest time without a new frame.
    std::chrono::milliseconds stall = preview_stall_limit;
    PeerOwnerLookup peer_owner = platform::loopback_peer_owner;
};

// Starts the relay and the player for the preview from `start_ms` to
// `duration_ms`, the player on one of `threads` (the workspace's); a
// sentence when FFmpeg is missing or the relay or the player's thread
// cannot start.
core::Result<Playback, std::string> start_review_playback(std::shared_ptr<ReviewMedia> media, std::uint64_t start_ms,
                                                          std::uint64_t duration_ms,
                                                          std::shared_ptr<platform::Workers> threads,
                                                          const PreviewOptions& options = {});

// Called as the recording panel paints: takes at most one decoded frame
// every 80 ms (`now` given by tests), stops at the player's end, and
// applies its failure. A preview with no frame for its stall limit stops
// with "The preview stopped responding.". True when the workspace changed.
bool pump_review_playback(ReviewWorkspace& workspace,
                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace review_tools
