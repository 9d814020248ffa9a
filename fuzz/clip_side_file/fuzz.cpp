// A clip's JSON side file ("{id}.json", at most 64 KiB) as anything may
// have left it. Whatever it holds, what is read obeys the invariants every
// reader relies on, and writes back to the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/text.h"
#include "core/time.h"
#include "fuzz_check.h"
#include "media/clip_metadata.h"

namespace {

void check_name(const std::string& name) {
    FUZZ_CHECK(core::count_chars(name) <= media::kMaxMomentNameChars);
    FUZZ_CHECK(core::trim_unicode_space(name).size() == name.size());
    for (std::size_t pos = 0; pos < name.size();) FUZZ_CHECK(!core::is_control_char(core::next_char(name, pos)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_name(media::normalize_moment_name(text));

    // The side file only counts for the clip state it names, so take that
    // state from the file itself to reach the rules behind the match.
    media::ClipFileInfo info{};
    if (const auto parsed = core::parse_json(text); parsed && parsed->is_object()) {
        if (const auto size_member = parsed->find("size");
            size_member != parsed->end() && size_member->is_number_unsigned()) {
            info.size = size_member->get<std::uint64_t>();
        }
        if (const auto modified = parsed->find("modifiedAt"); modified != parsed->end() && modified->is_string()) {
            info.modified = core::parse_rfc3339(modified->get<std::string>()).value_or(core::SystemTime{});
        }
    }
    const auto data_read = media::parse_clip_metadata(text, info);
    if (!data_read) return 0;

    const auto& markers = data_read->markers_ms;
    FUZZ_CHECK(markers.size() <= media::kMaxMarkers);
    FUZZ_CHECK(std::adjacent_find(markers.begin(), markers.end(), std::greater_equal<>()) == markers.end());
    FUZZ_CHECK(data_read->moments.size() == markers.size());
    const std::uint64_t limit = data_read->duration_ms.value_or(media::kMaxClipMs);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        FUZZ_CHECK(markers[i] < limit);
        FUZZ_CHECK(data_read->moments[i].at_ms == markers[i]);
        check_name(data_read->moments[i].name);
    }
    // Normalising what was read changes nothing.
    FUZZ_CHECK(media::normalize_moments(markers, data_read->moments, data_read->duration_ms) == data_read->moments);
    return 0;
}
