#pragma once
// The clip library: the `Clips` folder of the application-data folder, one
// "{id}.mp4" per clip with its side file beside it. The folder listing is
// the library; there is no index. Finished clips enter it only through
// `publish_clip`, which never replaces a file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/time.h"
#include "core/uuid.h"
#include "media/clip_metadata.h"

namespace media {

struct LocalClip {
    core::Uuid id;
    std::uint64_t size = 0;
    core::SystemTime created{};  // the birth time; the last-write time where the file system keeps none
    core::SystemTime modified{};
    std::optional<std::uint64_t> duration_ms;  // from a valid side file
    std::vector<std::uint64_t> markers_ms;     // ascending, no duplicates
    std::vector<Moment> moments;               // one per marker
};

inline constexpr const char* kNoDestinationFolder = "The clip destination has no folder.";
inline constexpr const char* kNoDestinationName = "The clip destination has no file name.";
inline constexpr const char* kNoPreparedName = "The prepared clip has no file name.";

// "<app data>/Clips", created when missing.
core::Result<std::filesystem::path> clips_dir();

// folder / "{id}.mp4", the id hyphenated in lower case.
std::filesystem::path clip_path(const std::filesystem::path& folder, const core::Uuid& id);
// The id when the file name is exactly "{id}.mp4" with the id hyphenated in
// lower case; none for anything else ("{id}.partial.mp4", "{ID}.MP4", ...).
std::optional<core::Uuid> clip_id_from_path(const std::filesystem::path& path);

// The clips of the folder, newest first (a stable sort by creation time).
// Reads the listing and the side files only; never opens an MP4. An
// unreadable folder gives an empty list.
std::vector<LocalClip> scan_clip_library(const std::filesystem::path& folder);

// Moves the partial file (looked for under its own name in the destination's
// folder) to the destination, never over an existing file, and writes the
// side file when the destination is a clip name. On failure nothing at the
// destination changed and the partial file is still there.
core::Result<void> publish_clip(const std::filesystem::path& partial_path, const std::filesystem::path& destination,
                                std::uint64_t duration_ms, const std::vector<Moment>& moments);

// Deletes "{id}.mp4" (its failure is returned) and then "{id}.json".
core::Result<void> discard_clip(const std::filesystem::path& folder, const core::Uuid& id);
// Deletes the file and its side file, ignoring every failure.
void remove_clip_with_sidecar(const std::filesystem::path& path);

// Owns a clip file that must not outlive its owner (a prepared upload copy,
// a downloaded preview): dropping the guard deletes the file and its side
// file.
class TemporaryClip {
  public:
    explicit TemporaryClip(std::filesystem::path path) : m_path(std::move(path)) {}
    TemporaryClip(TemporaryClip&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    TemporaryClip& operator=(TemporaryClip&& other) noexcept;
    TemporaryClip(const TemporaryClip&) = delete;
    TemporaryClip& operator=(const TemporaryClip&) = delete;
    ~TemporaryClip();

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// "<app data>/Private previews" (not created).
core::Result<std::filesystem::path> private_previews_dir();
// Deletes leftover "{uuid}.mp4" and "{uuid}.json" files of the private
// previews folder (any usual UUID form, either case). Never fails; leaves
// everything else, and does nothing when the folder is a link.
void clean_private_previews();

}  // namespace media
