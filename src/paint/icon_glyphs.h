#pragma once
// The program names its glyph icons by code point (the values the pages
// give, e.g. U+E713 for settings). The icon font we ship with has its own
// code points, so this one table maps each icon to a glyph of that font, or
// to a small drawing where the font has nothing that fits (the thin window
// buttons). A few symbols of button labels that our text font lacks (the
// circled dot) are drawings too, in whatever family the label is set.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace paint {

enum class DrawnIcon : std::uint8_t { None, Minimize, Maximize, Restore, Close, CircledDot };

struct IconGlyph {
    char32_t id;          // the program's icon identifier
    char32_t font_glyph;  // code point in the icon font, 0 when drawn
    DrawnIcon drawn;
    std::string_view meaning;
};

std::span<const IconGlyph> icon_glyph_table();
const IconGlyph* find_icon_glyph(char32_t id);

// The text to lay out in the icon font: known icons become the font's code
// points, unknown private-use code points are dropped (they would show an
// unrelated glyph of the font), other characters stay.
std::string icon_font_text(std::string_view text);

// The drawing that stands for a text, when the text is one drawn icon (or
// one drawn symbol).
DrawnIcon drawn_icon_for(std::string_view text);

}  // namespace paint
