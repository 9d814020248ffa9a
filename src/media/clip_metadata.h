#pragma once
// The JSON side file beside a clip ("{id}.json" beside "{id}.mp4"): the
// clip's duration, its marked positions and a name for each. It is tied to
// one exact state of the clip file (its size and last-write time) and is
// ignored, never deleted, once the clip changes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/time.h"
#include "core/uuid.h"
#include "media/probe.h"

namespace media {

struct Moment {
    std::uint64_t at_ms = 0;
    std::string name;  // may be empty
    bool operator==(const Moment&) const = default;
};

struct ClipMetadata {
    std::uint64_t size = 0;
    core::SystemTime modified_at{};
    std::optional<std::uint64_t> duration_ms;
    std::vector<std::uint64_t> markers_ms;
    std::vector<Moment> moments;
};

inline constexpr std::size_t kMaxMarkers = 128;
inline constexpr std::size_t kMaxMomentNameChars = 64;
inline constexpr std::uint64_t kMaxSideFileBytes = 65'536;

inline constexpr const char* kNoSavedMoments = "This clip no longer has saved moments.";
inline constexpr const char* kMomentGone = "This moment no longer exists.";

// The clip path with its extension replaced by "json".
std::filesystem::path side_file_path(const std::filesystem::path& clip_path);

// Control characters removed, then white space trimmed at both ends, at
// most 64 characters: never a blank at either end.
std::string normalize_moment_name(std::string_view name);

// Positions below the duration (600,000 when unknown), the first 128 of
// them in the given order, then sorted without duplicates.
std::vector<std::uint64_t> normalize_markers(const std::vector<std::uint64_t>& positions,
                                             std::optional<std::uint64_t> duration_ms);
// One moment per normalised position, named after the first given moment at
// exactly that position (else unnamed); other given moments are dropped.
std::vector<Moment> normalize_moments(const std::vector<std::uint64_t>& positions, const std::vector<Moment>& moments,
                                      std::optional<std::uint64_t> duration_ms);

// The normalised side file when it exists and belongs to this state of the
// clip; none otherwise (missing, too large, not JSON, wrong shape, another
// size or time). Never an error.
std::optional<ClipMetadata> read_clip_metadata(const std::filesystem::path& clip_path, const ClipFileInfo& info);
// The same rules over the side file's text (at most 64 KiB) already read.
std::optional<ClipMetadata> parse_clip_metadata(std::string_view text, const ClipFileInfo& info);
// Normalises and writes atomically; the writer's error text on failure.
core::Result<void> write_clip_metadata(const std::filesystem::path& clip_path, const ClipFileInfo& info,
                                       std::optional<std::uint64_t> duration_ms, const std::vector<Moment>& moments);
std::vector<Moment> read_saved_moments(const std::filesystem::path& clip_path, const ClipFileInfo& info);

// The positions marked during a recording become the clip's positions; a
// saved moment keeps its name when its position is among them.
core::Result<void> add_clip_markers(const std::filesystem::path& clips_folder, const core::Uuid& id,
                                    const std::vector<std::uint64_t>& positions);
core::Result<void> set_moment_name(const std::filesystem::path& clips_folder, const core::Uuid& id,
                                   std::uint64_t position_ms, std::string_view name);

}  // namespace media
