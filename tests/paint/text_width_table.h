#pragma once
// Texts with the width of their ink as the cairo painter draws them, at
// scale 1 from the left of a wide rectangle. The GDI+ painter sets the same
// faces (cut from the same Inter) and must land within a few pixels of
// these (its grid-fitted advances round glyph by glyph: 4 % at most, half
// a pixel a glyph for small bold text); the Linux tests hold the table to
// the cairo painter.

#include <string_view>

#include "paint/primitives.h"
#include "paint_test_support.h"

namespace paint_test {

struct MeasuredText {
    std::string_view text;
    float size;
    paint::FontRole role;
    paint::FontStyle style;
    int ink_width;  // device pixels
};

inline constexpr MeasuredText kMeasuredTexts[] = {
    {"Cadet training", 16, paint::FontRole::Text, paint::FontStyle::Regular, 106},
    {"Personnel actions", 14, paint::FontRole::Semibold, paint::FontStyle::Regular, 122},
    {"Recording Studio", 28, paint::FontRole::Display, paint::FontStyle::Regular, 201},
    {"Sign in with the Ostrel panel", 13, paint::FontRole::Text, paint::FontStyle::Bold, 179},
    {"Install Ostrel Companion", 28, paint::FontRole::Display, paint::FontStyle::Bold, 305},
};

// The width of the ink the text leaves, drawn white at scale 1 in
// (10, 10, 600, 60).
inline int drawn_ink_width(const MeasuredText& measured) {
    const paint::Surface s = paint_pass(640, 80, 1, [&](paint::Painter& p) {
        paint::draw_text(p, {10, 10, 600, 60}, measured.text, measured.size, 0xffffffff, measured.style,
                         paint::Align::Left, measured.role);
    });
    const InkBox box = ink_box(s, 40);
    return box.empty() ? 0 : box.right - box.left + 1;
}

}  // namespace paint_test
