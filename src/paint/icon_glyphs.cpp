/*
 * Turns icon identifiers found in text into something that can be shown: a glyph of the icon font,
 * or a shape drawn without it. Both text functions look characters up in one constant table by
 * binary search. One rewrites a whole string for the font, and the other reports the drawn shape
 * when the text is a single identifier. A private-use identifier with font glyph 0 vanishes from
 * the rewritten string, so its shape has to be asked for separately.
 */
#include "paint/icon_glyphs.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace paint {

namespace {

// Sorted by identifier. The glyphs are Material Icons code points.
constexpr std::array<IconGlyph, 30> kIcons{{
    {0x2299, 0, DrawnIcon::CircledDot, "circled dot (the centre privacy preset)"},
    {0xE70D, 0xE5CF, DrawnIcon::None, "chevron down (demotion)"},
    {0xE70E, 0xE5CE, DrawnIcon::None, "chevron up (promotion)"},
    {0xE713, 0xE8B8, DrawnIcon::None, "settings"},
    {0xE714, 0xE04B, DrawnIcon::None, "video camera"},
    {0xE721, 0xE8B6, DrawnIcon::None, "search"},
    {0xE73E, 0xE5CA, DrawnIcon::None, "tick"},
    {0xE765, 0xE312, DrawnIcon::None, "keyboard"},
    {0xE76C, 0xE5CC, DrawnIcon::None, "chevron right"},
    {0xE77B, 0xE7FD, DrawnIcon::None, "person"},
    {0xE7BA, 0xE002, DrawnIcon::None, "warning"},
    {0xE7BE, 0xE80C, DrawnIcon::None, "education"},
    {0xE7F4, 0xE30C, DrawnIcon::None, "monitor"},
    {0xE81C, 0xE889, DrawnIcon::None, "history"},
    {0xE823, 0xE8B5, DrawnIcon::None, "clock"},
    {0xE896, 0xE2C4, DrawnIcon::None, "download"},
    {0xE898, 0xE2C6, DrawnIcon::None, "upload"},
    {0xE8A5, 0xE873, DrawnIcon::None, "document"},
    {0xE8A7, 0xE89E, DrawnIcon::None, "open in new window"},
    {0xE8B2, 0xE02C, DrawnIcon::None, "film"},
    {0xE8B7, 0xE2C7, DrawnIcon::None, "folder"},
    {0xE8BB, 0, DrawnIcon::Close, "close window"},
    {0xE8F1, 0xE54B, DrawnIcon::None, "library"},
    {0xE90B, 0xE43A, DrawnIcon::None, "film editing"},
    {0xE90F, 0xE869, DrawnIcon::None, "tools"},
    {0xE921, 0, DrawnIcon::Minimize, "minimise window"},
    {0xE922, 0, DrawnIcon::Maximize, "maximise window"},
    {0xE923, 0, DrawnIcon::Restore, "restore window"},
    {0xE946, 0xE88E, DrawnIcon::None, "information"},
    {0xE9D2, 0xE871, DrawnIcon::None, "dashboard"},
}};

bool is_private_use(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

}  // namespace

std::span<const IconGlyph> icon_glyph_table() { return kIcons; }

// Relies on the table's order: 0xE70F lands on the entry for 0xE713, the ids differ, and the
// result is null. A found pointer refers to constant data and stays valid.
const IconGlyph* find_icon_glyph(char32_t id) {
    const auto it = std::lower_bound(kIcons.begin(), kIcons.end(), id,
                                     [](const IconGlyph& g, char32_t value) { return g.id < value; });
    return (it != kIcons.end() && it->id == id) ? &*it : nullptr;
}

// Not to be applied twice: 0xE713 becomes 0xE8B8, which is no identifier itself and would be
// dropped the second time.
std::string icon_font_text(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = core::next_char(text, pos);
        // Ordinary characters pass through, NUL excepted. So does 0x2299, which is in the table
        // but outside the private-use range.
        if (!is_private_use(c)) {
            if (c != 0) core::append_utf8(out, c);
            continue;
        }
        const IconGlyph* glyph = find_icon_glyph(c);
        if (glyph && glyph->font_glyph != 0) core::append_utf8(out, glyph->font_glyph);
    }
    return out;
}

DrawnIcon drawn_icon_for(std::string_view text) {
    std::size_t pos = 0;
    if (text.empty()) return DrawnIcon::None;
    const char32_t c = core::next_char(text, pos);
    // `pos` now stands after the first character, so anything following it, even a space, means no
    // drawn icon.
    if (pos != text.size()) return DrawnIcon::None;
    const IconGlyph* glyph = find_icon_glyph(c);
    return glyph ? glyph->drawn : DrawnIcon::None;
}

}  // namespace paint
