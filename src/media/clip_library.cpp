/*
 * Finds, publishes and deletes clip files, with the UUID in the file name tying a clip to its id.
 * A prepared file enters through publish_clip, which renames it and then writes its metadata;
 * scan_clip_library later reads name, file info and metadata back into a list. Deleting a clip
 * also tries to delete its side file. Apart from the library, TemporaryClip deletes the file it
 * holds when it goes, and clean_private_previews clears files with UUID names from the previews
 * folder.
 */
#include "media/clip_library.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/system_words.h"
#include "platform/file_stat.h"
#include "platform/fs.h"
#include "settings/app_data.h"

namespace media {

core::Result<std::filesystem::path> clips_dir() {
    auto base = settings::app_data_dir();
    if (!base) return core::Error{core::kSystemWords.clips_folder_unavailable};
    auto folder = *base / settings::kClipsFolder;
    auto created = platform::create_directories(folder);
    if (!created) return created.take_error();
    return folder;
}

std::filesystem::path clip_path(const std::filesystem::path& folder, const core::Uuid& id) {
    return folder / (id.hyphenated() + ".mp4");
}

namespace {

// The name's extension and stem, split at the last point unless that point
// is the first character.
bool split_name(const std::string& name, std::string_view& stem, std::string_view& extension) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    // Both views point into name, so they are valid only as long as the caller's string lives. The
    // name a.partial.mp4 splits into a.partial and mp4.
    stem = std::string_view(name).substr(0, dot);
    extension = std::string_view(name).substr(dot + 1);
    return true;
}

}  // namespace

std::optional<core::Uuid> clip_id_from_path(const std::filesystem::path& path) {
    const std::string name = platform::path_to_utf8(path.filename());
    if (name == "..") return std::nullopt;
    std::string_view stem, extension;
    if (!split_name(name, stem, extension) || extension != "mp4") return std::nullopt;
    auto id = core::Uuid::parse(stem);
    // Only the exact text that clip_path writes is accepted, so an id and its file name convert
    // both ways. This also keeps a trim's "{uuid}.partial.mp4" out of the library, as its stem
    // ends in ".partial".
    if (!id || id->hyphenated() != stem) return std::nullopt;
    return id;
}

std::vector<LocalClip> scan_clip_library(const std::filesystem::path& folder) {
    std::vector<LocalClip> clips;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that cannot be opened counts as an empty library.
    if (ec) return clips;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // A failure on the way ends the scan with the clips found so far.
        if (ec) break;
        const auto& entry_path = it->path();
        auto id = clip_id_from_path(entry_path);
        if (!id) continue;
        auto stat = platform::stat_no_follow(entry_path);
        // A link or a folder is passed over even when it is named like a clip.
        if (!stat || stat->kind != platform::FileKind::Regular) continue;

        LocalClip clip;
        clip.id = *id;
        clip.size = stat->size;
        clip.modified = core::SystemTime(stat->modified);
        // Some file systems give no creation time; the modification time then takes its place in
        // the sort below.
        clip.created = core::SystemTime(stat->created.value_or(stat->modified));
        // A clip whose metadata cannot be read is still listed, without the saved duration,
        // markers and moments.
        if (auto side = read_clip_metadata(entry_path, ClipFileInfo{clip.size, clip.modified})) {
            clip.duration_ms = side->duration_ms;
            clip.markers_ms = std::move(side->markers_ms);
            clip.moments = std::move(side->moments);
        }
        clips.push_back(std::move(clip));
    }
    // Newest first; clips with equal creation times keep the order in which the folder listed
    // them.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const LocalClip& a, const LocalClip& b) { return a.created > b.created; });
    return clips;
}

core::Result<void> publish_clip(const std::filesystem::path& partial_path, const std::filesystem::path& destination,
                                std::uint64_t duration_ms, const std::vector<Moment>& moments) {
    if (destination.empty()) return platform::system_error("The clip destination path is empty", ENOENT);
    std::error_code ec;
    auto absolute = std::filesystem::absolute(destination, ec);
    if (ec) return platform::system_error("The clip destination could not be resolved", ec.value());
    // Dots are resolved in the text alone: /clips/new/.. becomes /clips/, whose file name is empty
    // and is refused below.
    absolute = absolute.lexically_normal();

    // A bare root such as / names no file and has no folder above it.
    if (absolute.relative_path().empty()) return core::Error{kNoDestinationFolder};
    // canonical fails on a folder that does not exist, so a missing one is an error and is not
    // created. The rename and the flush then use this one resolved folder.
    auto resolved_folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return platform::system_error("The clip destination folder could not be resolved", ec.value());

    const auto destination_name = absolute.filename();
    if (destination_name.empty() || destination_name == "." || destination_name == "..")
        return core::Error{kNoDestinationName};
    const auto partial_name = partial_path.filename();
    if (partial_name.empty() || partial_name == "." || partial_name == "..") return core::Error{kNoPreparedName};

    // Only the name of partial_path counts: the prepared file must already lie in the
    // destination's folder.
    const auto final_path = resolved_folder / destination_name;
    auto moved = platform::rename_no_replace(resolved_folder / partial_name, final_path);
    if (!moved) return moved.take_error();
    // The move itself is done; a failed flush of the folder must not make the
    // caller treat the clip as unpublished.
    (void)platform::sync_directory(resolved_folder);

    // Only files named as library clips get metadata; for another name the duration and moments
    // are dropped. A failed write is ignored because the clip is already in place.
    if (clip_id_from_path(final_path)) {
        if (auto info = check_clip_file(final_path)) {
            (void)write_clip_metadata(final_path, *info, duration_ms, moments);
        }
    }
    return core::success();
}

core::Result<void> discard_clip(const std::filesystem::path& folder, const core::Uuid& id) {
    const auto path = clip_path(folder, id);
    std::error_code ec;
    // remove returns false without an error when nothing was there, which is reported as ENOENT.
    // The side file is touched only after this, so a clip that could not be deleted keeps its
    // metadata.
    if (!std::filesystem::remove(path, ec)) {
        return platform::system_error("The clip could not be deleted", ec ? ec.value() : ENOENT);
    }
    std::filesystem::remove(side_file_path(path), ec);
    return core::success();
}

// Unlike discard_clip, this goes on to the side file even if the clip was missing or could not be
// removed, and reports nothing, since its callers below have no way to return an error.
void remove_clip_with_sidecar(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(side_file_path(path), ec);
}

TemporaryClip& TemporaryClip::operator=(TemporaryClip&& other) noexcept {
    // Without this test, assigning an object to itself would delete the file it goes on holding.
    if (this != &other) {
        if (!m_path.empty()) remove_clip_with_sidecar(m_path);
        // The other object is left empty, so its destructor does not delete the file that has
        // moved here.
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryClip::~TemporaryClip() {
    if (!m_path.empty()) remove_clip_with_sidecar(m_path);
}

// Unlike clips_dir, this only names the folder and does not create it.
core::Result<std::filesystem::path> private_previews_dir() {
    auto base = settings::app_data_dir();
    if (!base) return core::Error{core::kSystemWords.work_folders_unavailable};
    return *base / settings::kPrivatePreviewsFolder;
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_simple_uuid(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), is_hex);
}

bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these four places.
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

// The usual text forms of a UUID: 32 digits, hyphenated, braced or as a URN,
// in either case.
bool reads_as_uuid(std::string_view text) {
    if (is_simple_uuid(text) || is_hyphenated_uuid(text)) return true;
    // Two braces around 36 characters make 38.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') return is_hyphenated_uuid(text.substr(1, 36));
    constexpr std::string_view urn = "urn:uuid:";
    if (text.size() == urn.size() + 36) {
        auto prefix = text.substr(0, urn.size());
        // urn is in lower case already, so only the given prefix is folded: URN:UUID: matches too.
        bool same = std::equal(prefix.begin(), prefix.end(), urn.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
        return same && is_hyphenated_uuid(text.substr(urn.size()));
    }
    return false;
}

}  // namespace

void clean_private_previews() {
    auto folder = private_previews_dir();
    if (!folder) return;
    auto stat = platform::stat_no_follow(*folder);
    // A link standing in for the folder is left alone: we delete only in a
    // folder that is really ours.
    if (!stat || stat->kind != platform::FileKind::Directory) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(*folder, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& path = it->path();
        auto entry = platform::stat_no_follow(path);
        // Folders and links stay, whatever their names.
        if (!entry || entry->kind == platform::FileKind::Directory || entry->kind == platform::FileKind::Symlink)
            continue;
        const std::string name = platform::path_to_utf8(path.filename());
        std::string_view stem, extension;
        if (!split_name(name, stem, extension) || (extension != "json" && extension != "mp4")) continue;
        // With the extension test above, this spares files under other names. It takes more forms
        // than clip_id_from_path, which accepts one.
        if (!reads_as_uuid(stem)) continue;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

}  // namespace media
