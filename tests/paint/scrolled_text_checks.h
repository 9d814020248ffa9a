#pragma once
// A text block that scrolls, held alike on both painters: it moves up by
// whole lines near the offset asked, never past the point where its last
// lines fill the rectangle, and draws nothing outside the rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "paint/primitives.h"
#include "paint_test_support.h"

namespace paint_test {

inline void check_scrolled_text_block(float scale) {
    constexpr int kLines = 20;
    std::string text;
    for (int i = 1; i <= kLines; ++i) text += "Scrolled line " + std::to_string(i) + (i < kLines ? "\n" : "");
    const paint::Rect box{10, 20, 200, 100};
    struct Shown {
        paint::ScrolledText placed;
        std::optional<paint::Surface> surface;
    };
    const auto show = [&](const std::string& shown, float offset) {
        Shown out;
        out.surface = paint_pass(240, 160, scale, [&](paint::Painter& p) {
            out.placed = paint::draw_scrolled_text_block(p, box, shown, 14, 0xffffffff, paint::FontStyle::Regular,
                                                         paint::FontRole::Text, offset);
        });
        return out;
    };
    const float device_pixel = 1 / scale + 0.01f;

    const Shown top = show(text, 0);
    const float height = top.placed.height;
    const float pitch = height / kLines;
    EXPECT_EQ(top.placed.shift, 0) << scale;
    EXPECT_GT(height, box.height * 2) << scale;
    // The furthest shift shows the last lines whole, starting on a line.
    EXPECT_GE(top.placed.furthest, height - box.height - device_pixel) << scale;
    EXPECT_LT(top.placed.furthest, height - box.height + pitch) << scale;
    const InkBox ink = ink_box(*top.surface);
    ASSERT_FALSE(ink.empty()) << scale;
    EXPECT_GE(ink.top, std::floor(box.y * scale)) << scale;
    EXPECT_LE(ink.bottom, std::ceil((box.y + box.height) * scale)) << scale;

    // Whole lines near the offset, never beyond the furthest.
    const Shown some = show(text, 3.4f * pitch);
    EXPECT_NEAR(some.placed.shift, 3 * pitch, device_pixel) << scale;
    const auto a = some.surface->bytes();
    const auto b = top.surface->bytes();
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << scale;
    for (const float past : {1e9f, std::numeric_limits<float>::infinity()}) {
        const Shown end = show(text, past);
        EXPECT_EQ(end.placed.shift, end.placed.furthest) << scale;
        EXPECT_EQ(end.placed.height, height) << scale;
    }
    for (const float nothing : {-50.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(show(text, nothing).placed.shift, 0) << scale;

    // A text that fits does not move; an empty one takes nothing.
    const Shown fits = show("Two\nlines", 50);
    EXPECT_EQ(fits.placed.shift, 0) << scale;
    EXPECT_EQ(fits.placed.furthest, 0) << scale;
    EXPECT_GT(fits.placed.height, 0) << scale;
    const Shown empty = show("", 50);
    EXPECT_EQ(empty.placed.height, 0) << scale;
    EXPECT_TRUE(all_transparent(*empty.surface)) << scale;
}

}  // namespace paint_test
