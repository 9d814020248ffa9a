#pragma once
// Two clips side by side, each from its own start point, for the same
// length: the picture graph shared by the comparison export (a new library
// clip, 1280 x 360) and the comparison playback (640 x 180 images).

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"
#include "core/uuid.h"

namespace media {

inline constexpr std::uint64_t kMinComparisonMs = 100;
inline constexpr std::uint64_t kMaxComparisonMs = 600'000;

inline constexpr const char* kComparisonLengthRefused = "Choose a comparison between 0.1 seconds and 10 minutes.";
inline constexpr const char* kComparisonPastClipEnd = "The comparison exceeds the end of one of the clips.";
inline constexpr const char* kNoSecondRecording = "Choose a second recording.";

// The -filter_complex graph: input 0 on the left, input 1 on the right, each
// cut from its start for `duration_ms`, brought to `fps`, fitted into
// `side_width` x `side_height` with its own aspect kept and black bars
// around it; the joined stream, labelled "[out]", ends with the shorter
// side.
std::string build_comparison_filter(std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                    std::uint64_t duration_ms, std::uint32_t fps, std::uint32_t side_width,
                                    std::uint32_t side_height);

// Whether `start` + `duration` stays within a clip of `clip_ms` (a sum that
// overflows does not).
bool comparison_fits(std::uint64_t start_ms, std::uint64_t duration_ms, std::uint64_t clip_ms);

// The pair as a new clip of `clips_folder` (1280 x 360, 30 frames per
// second, no moments); its id. On failure nothing new is left there.
core::Result<core::Uuid> export_comparison(const std::filesystem::path& left, const std::filesystem::path& right,
                                           const std::filesystem::path& clips_folder, std::uint64_t left_start_ms,
                                           std::uint64_t right_start_ms, std::uint64_t duration_ms);

}  // namespace media
