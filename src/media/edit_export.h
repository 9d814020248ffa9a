#pragma once
// The studio's edited copy of a clip: the kept ranges joined in time order,
// scaled like every library clip, with up to four rectangles blurred. The
// source is never changed; the result is a new clip of the library, and the
// source's saved moments inside the kept ranges follow it to their new
// times. Also the output half of every studio export, shared with the
// side-by-side comparison.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/uuid.h"
#include "media/clip_metadata.h"
#include "media/probe.h"
#include "media/runner.h"

namespace media {

// A kept range of a clip, in milliseconds from its start.
struct EditRange {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool operator==(const EditRange&) const = default;
};

// A rectangle to blur in thousandths of the frame: left and right of its
// width, top and bottom of its height; 0 is the left or top edge, 1000 the
// right or bottom edge.
struct PrivacyArea {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
    bool operator==(const PrivacyArea&) const = default;
};

inline constexpr std::size_t kMaxKeptRanges = 12;
inline constexpr std::size_t kMaxPrivacyAreas = 4;
inline constexpr std::uint64_t kMinKeptRangeMs = 100;
// A blur patch narrower or lower than this (per mille) would be a few
// pixels of smear that hides nothing.
inline constexpr std::uint16_t kMinPrivacyAreaSide = 25;

inline constexpr const char* kEditNothingChosen = "Choose a kept range or a privacy area before exporting.";
inline constexpr const char* kPrivacyAreasRefused = "Choose up to four privacy areas inside the image.";
inline constexpr const char* kTooManyKeptRanges = "Choose up to twelve kept ranges.";
inline constexpr const char* kKeptRangesRefused =
    "Choose ranges of at least 0.1 seconds that do not overlap and are inside the clip.";
inline constexpr const char* kExportFailed = "FFmpeg could not export this recording edit.";
inline constexpr const char* kExportSourceChanged = "A source clip changed while the copy was being prepared.";

// At least 25 per mille wide and high, and inside the frame.
bool privacy_area_is_valid(const PrivacyArea& area);

// The -filter_complex graph of an edit, ending in the label "[out]". Takes 1
// to 12 valid ranges in ascending start order and 0 to 4 valid areas; holds
// integers only.
std::string build_edit_filter(std::span<const EditRange> ranges, std::span<const PrivacyArea> areas);

// Appends the moments with range start <= at < range end to `out`, moved to
// `offset` + (at - range start), in the order given.
void carry_range_moments(const std::vector<Moment>& moments, const EditRange& range, std::uint64_t offset_ms,
                         std::vector<Moment>& out);

// Frames at 30 per second that cover `duration_ms`, rounded up.
std::uint64_t export_frame_count(std::uint64_t duration_ms);

// Appends the encoder and output arguments to a command that already holds
// its inputs, then runs it to completion with every stream on the null
// device: the system's text when it cannot run, kExportFailed when FFmpeg
// exits with anything but 0.
core::Result<void> push_export_output_args(ToolCommand command, std::string_view graph, std::uint64_t duration_ms,
                                           const std::filesystem::path& output);

// The source as it is now (a regular file, no link followed) must have the
// size and last-write time its probe saw.
core::Result<void> check_source_unchanged(const std::filesystem::path& path, const ClipFileInfo& probed);

// The edited copy as a new clip of `clips_folder`; its id. Lists may be
// empty (no range keeps the whole clip). On failure nothing new is left in
// the folder.
core::Result<core::Uuid> export_edit(const std::filesystem::path& source, const std::filesystem::path& clips_folder,
                                     std::vector<EditRange> ranges, const std::vector<PrivacyArea>& areas);

// "{id}.partial.mp4" in the folder: where an export writes before it is
// published under "{id}.mp4".
std::filesystem::path export_partial_path(const std::filesystem::path& clips_folder, const core::Uuid& id);

}  // namespace media
