#pragma once
// Still previews of the recording studio: one frame of the selected clip
// with its privacy areas blurred exactly as an export will blur them, or
// one plain frame of each of two clips for a comparison. Each is a single
// short FFmpeg run writing one PNG (at most 854 x 480) to its output.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "media/edit_export.h"

namespace media {

inline constexpr const char* kPrivacyPreviewRefused = "Choose a frame and privacy areas inside the clip.";
inline constexpr const char* kPrivacyPreviewFailed = "FFmpeg could not preview the privacy blur at that point.";

// The preview graph: the edit graph of one range from 0 to ten minutes with
// the areas, then reduced to fit 854 x 480, labelled "[preview]".
std::string build_privacy_preview_filter(const std::vector<PrivacyArea>& areas);

// The PNG of the clip at the point with the areas blurred; with no area,
// exactly `preview_frame` of the point.
core::Result<std::string> render_privacy_preview(const std::filesystem::path& clip, std::uint64_t point_ms,
                                                 const std::vector<PrivacyArea>& areas);

// `preview_frame` of the left clip, then of the right clip; the first error.
core::Result<std::pair<std::string, std::string>> render_unblurred_preview(const std::filesystem::path& left,
                                                                           std::uint64_t left_point_ms,
                                                                           const std::filesystem::path& right,
                                                                           std::uint64_t right_point_ms);

}  // namespace media
