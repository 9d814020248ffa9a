#pragma once
// How draw_text lays a text out, for the painter and its tests.

#include <string>
#include <string_view>

#include "paint/primitives.h"

namespace paint::detail {

struct TextLayoutFacts {
    bool drawn = false;  // false when nothing would be drawn
    int pixel_size = 0;
    std::string family;
    int weight = 0;
    int line_count = 0;
    bool ellipsized = false;
    int left = 0, top = 0, width = 0, height = 0;  // device pixels
    // Characters no font at hand has a glyph for (drawn as boxes).
    int unknown_glyphs = 0;
    // The text is one symbol that is drawn, not set in a font.
    bool drawn_symbol = false;
};

TextLayoutFacts inspect_text_layout(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style,
                                    Align align, FontRole family);

// The auto-font choice: size, role and style that draw_text_auto_font passes
// on.
struct AutoFont {
    float size;
    FontRole role;
    FontStyle style;
};
AutoFont choose_auto_font(const GraphicsResources& resources, Rect rect, float size, FontStyle weight);

}  // namespace paint::detail
