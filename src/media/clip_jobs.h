#pragma once
// Blocking FFmpeg jobs on one clip, run on worker threads: a preview frame
// as PNG, a re-encoded cut of a range, and the whole clip repacked for a
// report. The copy jobs probe their source, never overwrite anything, and
// check afterwards that the source did not change while FFmpeg ran.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "media/clip_metadata.h"

namespace media {

inline constexpr const char* kFfmpegMissing = "FFmpeg was not found on PATH.";
inline constexpr const char* kPreviewRenderFailed = "FFmpeg could not render a video preview frame.";
inline constexpr const char* kPreviewPointOutside = "Select a point inside the clip to preview it.";
inline constexpr const char* kNoFrameAtPoint = "The clip has no frame at that point.";
inline constexpr const char* kTrimRangeInvalid = "Choose an end time after the start time and within 10 minutes.";
inline constexpr const char* kTrimDestinationTaken = "Choose a new path for the trimmed copy.";
inline constexpr const char* kTrimEndAfterClip = "The end time is after the clip finishes.";
inline constexpr const char* kTrimFailed = "FFmpeg could not prepare the trimmed clip.";
inline constexpr const char* kTrimSourceChanged = "The source clip changed while the trimmed copy was being prepared.";
inline constexpr const char* kRemuxDestinationTaken = "The prepared evidence path is already in use.";
inline constexpr const char* kRemuxFailed = "FFmpeg could not prepare this recording for the report.";
inline constexpr const char* kRemuxMismatch = "The prepared evidence does not match the selected recording.";

// One frame at or after the point, scaled to at most 854 x 480, as the PNG
// bytes FFmpeg wrote (empty when it found no frame there).
core::Result<std::string> render_frame_png(const std::filesystem::path& clip, std::uint32_t point_ms);
// A PNG of the clip at the point; a point in the clip's last 35 ms falls
// back to 34 ms before its end.
core::Result<std::string> preview_frame(const std::filesystem::path& clip, std::uint64_t point_ms);

// The moments in [start, end), moved to start at 0.
std::vector<Moment> carry_trim_moments(const std::vector<Moment>& moments, std::uint64_t start_ms,
                                       std::uint64_t end_ms);
// "X.mp4" -> "X.partial.mp4", in the destination's folder.
std::filesystem::path trim_partial_path(const std::filesystem::path& destination);

// A re-encoded copy of [start, end) at a path that must not exist yet. On
// failure no partial file is left and the destination was not created.
core::Result<void> trim_clip(const std::filesystem::path& source, const std::filesystem::path& destination,
                             std::uint64_t start_ms, std::uint64_t end_ms);
// The whole clip repacked (video copied, nothing else kept) at a path that
// must not exist yet. On failure the destination may exist: the caller
// deletes it.
core::Result<void> remux_for_report(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace media
