#pragma once
// The light preview of a private recording: FFmpeg reads it through a
// loopback relay and writes 12 PNG frames a second (at most 640 x 360) to a
// pipe; a decoder thread reads them one by one into a channel that holds
// one, so FFmpeg runs no faster than the screen takes frames.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "media/png_stream.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/review_workspace.h"

namespace review_tools {

inline constexpr std::string_view decoder_unfinished_text = "The video decoder could not finish this recording.";
inline constexpr std::string_view invalid_frame_text = "The review video decoder returned an invalid frame.";
inline constexpr std::string_view frame_limit_text = "The review video preview exceeds its frame limit.";
inline constexpr std::string_view frame_ended_early_text = "The review video frame ended early.";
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

// Starts the relay and the decoder thread for the preview from `start_ms`
// to `duration_ms`; a sentence when FFmpeg is missing or the relay cannot
// start.
core::Result<Playback, std::string> start_review_playback(std::shared_ptr<ReviewMedia> media, std::uint64_t start_ms,
                                                          std::uint64_t duration_ms);

// Called as the recording panel paints: takes at most one decoded frame
// every 80 ms (`now` given by tests), stops at the decoder's end, and
// applies an error. True when the workspace changed.
bool pump_review_playback(ReviewWorkspace& workspace,
                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Decoder threads of previews still running; for the tests that check a
// stopped preview leaves none behind.
int preview_decoders_running();

}  // namespace review_tools
