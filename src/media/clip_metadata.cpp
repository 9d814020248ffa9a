/*
 * Reads, normalises and writes the JSON side file of a clip. Text from disk goes through a strict
 * parse, then a comparison with the clip's size and time, then the normalisers; a write goes
 * through the same normalisers first, so both directions keep the same limits. The two edit
 * functions check the clip file, read the side file for that state, change the list in memory and
 * write the whole file again. Nothing is remembered between calls.
 */
#include "media/clip_metadata.h"

#include <algorithm>

#include "core/json.h"
#include "core/json_file.h"
#include "core/text.h"
#include "media/clip_library.h"
#include "platform/read_only_file.h"

namespace media {

// Replaces the last extension and lets `replace_extension` supply the dot: "a.partial.mp4" gives
// "a.partial.json".
std::filesystem::path side_file_path(const std::filesystem::path& clip_path) {
    std::filesystem::path side = clip_path;
    side.replace_extension("json");
    return side;
}

std::string normalize_moment_name(std::string_view name) {
    // The display form goes first: trimmed before it, "\x07 a" would keep
    // the blank that the bell hid. The cut can end on a blank, so the end is
    // trimmed once more.
    const std::string visible = core::sanitize_display_text(name, name.size(), core::LineFeeds::Drop);
    const std::string cut = core::truncate_chars(core::trim_unicode_space(visible), kMaxMomentNameChars);
    return std::string(core::trim_unicode_space(cut));
}

std::vector<std::uint64_t> normalize_markers(const std::vector<std::uint64_t>& positions,
                                             std::optional<std::uint64_t> duration_ms) {
    const std::uint64_t limit = duration_ms.value_or(kMaxClipMs);
    std::vector<std::uint64_t> kept;
    // The cap counts in stored order, before sorting: of a longer list the
    // first 128 valid positions stay, not the smallest.
    for (std::uint64_t p : positions) {
        // Tested before each push, so `kept` never grows past 128. Duplicates still count here,
        // since they are removed later: 128 copies of 5000 followed by 6000 leave just 5000.
        if (kept.size() == kMaxMarkers) break;
        // The end itself is outside: with a duration of 10000, 9999 stays and 10000 goes.
        if (p < limit) kept.push_back(p);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

std::vector<Moment> normalize_moments(const std::vector<std::uint64_t>& positions, const std::vector<Moment>& moments,
                                      std::optional<std::uint64_t> duration_ms) {
    std::vector<Moment> result;
    for (std::uint64_t p : normalize_markers(positions, duration_ms)) {
        // The search stops at the first exact match, so of two moments at 2000 the earlier in the
        // list gives the name. The list need not be sorted.
        auto named = std::find_if(moments.begin(), moments.end(), [p](const Moment& m) { return m.at_ms == p; });
        result.push_back(Moment{p, named == moments.end() ? std::string() : normalize_moment_name(named->name)});
    }
    return result;
}

namespace {

// Takes whole numbers from 0 up, whether the JSON value holds them signed or unsigned; -1, 2.5 and
// a string give none.
std::optional<std::uint64_t> read_u64(const core::Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto s = value.get<std::int64_t>();
        if (s >= 0) return static_cast<std::uint64_t>(s);
    }
    return std::nullopt;
}

// The stored members, before normalisation; none for a wrong shape.
std::optional<ClipMetadata> parse_side_file(std::string_view text) {
    auto parsed = core::parse_json(text);  // refuses a member given twice
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const core::Json& root = *parsed;
    ClipMetadata data;

    // Size, time and the marker array are required; duration and moments may be missing. One bad
    // entry refuses the whole file instead of being skipped.
    auto size = root.find("size");
    if (size == root.end()) return std::nullopt;
    auto size_value = read_u64(*size);
    if (!size_value) return std::nullopt;
    data.size = *size_value;

    auto modified = root.find("modifiedAt");
    if (modified == root.end() || !modified->is_string()) return std::nullopt;
    auto instant = core::parse_rfc3339(modified->get_ref<const std::string&>());
    if (!instant) return std::nullopt;
    data.modified_at = *instant;

    if (auto duration = root.find("durationMs"); duration != root.end() && !duration->is_null()) {
        auto value = read_u64(*duration);
        if (!value) return std::nullopt;
        data.duration_ms = *value;
    }

    auto markers = root.find("markersMs");
    if (markers == root.end() || !markers->is_array()) return std::nullopt;
    for (const auto& marker : *markers) {
        auto value = read_u64(marker);
        if (!value) return std::nullopt;
        data.markers_ms.push_back(*value);
    }

    if (auto moments = root.find("moments"); moments != root.end()) {
        if (!moments->is_array()) return std::nullopt;
        for (const auto& moment : *moments) {
            if (!moment.is_object()) return std::nullopt;
            auto at = moment.find("atMs");
            auto name = moment.find("name");
            if (at == moment.end() || name == moment.end() || !name->is_string()) return std::nullopt;
            auto at_value = read_u64(*at);
            if (!at_value) return std::nullopt;
            data.moments.push_back(Moment{*at_value, name->get<std::string>()});
        }
    }
    return data;
}

}  // namespace

std::optional<ClipMetadata> read_clip_metadata(const std::filesystem::path& clip_path, const ClipFileInfo& info) {
    auto bytes = platform::read_small_file(side_file_path(clip_path), kMaxSideFileBytes);
    if (!bytes) return std::nullopt;
    return parse_clip_metadata(*bytes, info);
}

std::optional<ClipMetadata> parse_clip_metadata(std::string_view text, const ClipFileInfo& info) {
    if (text.size() > kMaxSideFileBytes) return std::nullopt;
    auto data = parse_side_file(text);
    if (!data) return std::nullopt;
    // Both must match exactly, so the time that `write_clip_metadata` stores has to parse back to
    // the same instant, or the side file counts as belonging to another state.
    if (data->size != info.size || data->modified_at != info.modified) return std::nullopt;

    // A duration out of range costs only itself: 0 becomes unknown and the rest is kept. This goes
    // first because the duration is the limit for the positions below.
    if (data->duration_ms && (*data->duration_ms < 1 || *data->duration_ms > kMaxClipMs)) data->duration_ms.reset();
    data->markers_ms = normalize_markers(data->markers_ms, data->duration_ms);
    // Works from the markers just normalised, so both lists hold the same positions at the same
    // indexes. A moment without a marker is dropped; a marker without a moment gets an empty name.
    data->moments = normalize_moments(data->markers_ms, data->moments, data->duration_ms);
    return data;
}

// The markers are taken from the moments, so the two stored lists agree. `info` is stored as given
// and must describe the clip as it is now, or later reads will ignore the file.
core::Result<void> write_clip_metadata(const std::filesystem::path& clip_path, const ClipFileInfo& info,
                                       std::optional<std::uint64_t> duration_ms, const std::vector<Moment>& moments) {
    std::vector<std::uint64_t> positions;
    positions.reserve(moments.size());
    for (const auto& m : moments) positions.push_back(m.at_ms);
    // Duplicates merge under the first name: 3000 "a", 1000 "b", 3000 "c" is stored as 1000 "b",
    // 3000 "a".
    const auto normalized = normalize_moments(positions, moments, duration_ms);

    core::OrderedJson value = core::OrderedJson::object();
    value["size"] = info.size;
    value["modifiedAt"] = core::format_rfc3339_utc(info.modified);
    value["durationMs"] = duration_ms ? core::OrderedJson(*duration_ms) : core::OrderedJson(nullptr);
    auto markers = core::OrderedJson::array();
    auto moment_values = core::OrderedJson::array();
    for (const auto& m : normalized) {
        markers.push_back(m.at_ms);
        core::OrderedJson moment = core::OrderedJson::object();
        moment["atMs"] = m.at_ms;
        moment["name"] = m.name;
        moment_values.push_back(std::move(moment));
    }
    value["markersMs"] = std::move(markers);
    value["moments"] = std::move(moment_values);
    return core::write_json_atomically(side_file_path(clip_path), value);
}

std::vector<Moment> read_saved_moments(const std::filesystem::path& clip_path, const ClipFileInfo& info) {
    auto data = read_clip_metadata(clip_path, info);
    return data ? std::move(data->moments) : std::vector<Moment>{};
}

// Replaces the saved positions instead of adding to them: with 1000 "a" and 2000 "b" saved,
// positions 2000 and 3000 leave 2000 "b" and an unnamed 3000. Without a usable side file, one is
// written with unnamed moments and an unknown duration.
core::Result<void> add_clip_markers(const std::filesystem::path& clips_folder, const core::Uuid& id,
                                    const std::vector<std::uint64_t>& positions) {
    const auto path = clip_path(clips_folder, id);
    auto info = check_clip_file(path);
    if (!info) return info.take_error();
    auto side = read_clip_metadata(path, *info);
    std::optional<std::uint64_t> duration = side ? side->duration_ms : std::nullopt;
    auto moments = normalize_moments(positions, side ? side->moments : std::vector<Moment>{}, duration);
    return write_clip_metadata(path, *info, duration, moments);
}

core::Result<void> set_moment_name(const std::filesystem::path& clips_folder, const core::Uuid& id,
                                   std::uint64_t position_ms, std::string_view name) {
    const auto path = clip_path(clips_folder, id);
    auto info = check_clip_file(path);
    if (!info) return info.take_error();
    auto side = read_clip_metadata(path, *info);
    // Unlike `add_clip_markers`, this needs a usable side file, as a name can only go to a
    // position already saved.
    if (!side) return core::Error{kNoSavedMoments};
    auto moment = std::find_if(side->moments.begin(), side->moments.end(),
                               [position_ms](const Moment& m) { return m.at_ms == position_ms; });
    if (moment == side->moments.end()) return core::Error{kMomentGone};
    moment->name = normalize_moment_name(name);
    // The list was normalised when read, so this write changes the one name and keeps the other
    // entries.
    return write_clip_metadata(path, *info, side->duration_ms, side->moments);
}

}  // namespace media
