/*
 * Pins down the raw pixels a painting leaves: which sizes a surface refuses, its byte order, the
 * clearing and scaling at the start of a painting, the window icon's bytes and a copy that spares
 * given boxes. Some tests hand a lambda to paint_pass and read the surface it returns. Those that
 * need junk in the surface beforehand, or an error back, create the surface and begin the painting
 * themselves. The pixel checks compare exact values, so a change in rounding or byte order shows
 * up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint_test_support.h"

namespace {

using namespace paint_test;

TEST(Surface, RefusesSizesWithoutDrawableArea) {
    // One bad side is enough to refuse, whichever side it is, and a negative size gets the same
    // message as a zero one.
    const std::pair<int, int> cases[] = {{0, 10}, {10, 0}, {0, 0}, {-1, 5}, {5, -20}};
    for (auto [w, h] : cases) {
        auto surface = paint::create_surface(w, h);
        ASSERT_FALSE(surface.ok()) << w << " x " << h;
        EXPECT_EQ(surface.error().message, "The window has no drawable area.");
    }
}

TEST(Surface, PixelsArePremultipliedBlueGreenRedAlphaTopDown) {
    auto s = paint_pass(4, 3, 1, [](paint::Painter& p) {
        p.fill_rect({0, 0, 4, 1}, 0xff112233);
        p.fill_rect({0, 2, 4, 1}, 0x80ff0000);
    });
    // Four pixels of four bytes each fill 16 bytes, so rows of this width carry no padding.
    EXPECT_EQ(s.stride(), 16);
    const std::uint8_t* row0 = s.data();
    EXPECT_EQ(row0[0], 0x33);
    EXPECT_EQ(row0[1], 0x22);
    EXPECT_EQ(row0[2], 0x11);
    EXPECT_EQ(row0[3], 0xff);
    const std::uint8_t* row2 = s.data() + 2 * s.stride();
    EXPECT_EQ(row2[0], 0);
    EXPECT_EQ(row2[1], 0);
    EXPECT_EQ(row2[2], 0x80);  // red scaled by its alpha
    EXPECT_EQ(row2[3], 0x80);
    // The middle row is never painted and has to stay fully transparent.
    EXPECT_EQ(s.pixel(1, 1), 0u);
}

TEST(Surface, BeginPaintingLeavesTheSurfaceTransparent) {
    auto surface = paint::create_surface(32, 16);
    ASSERT_TRUE(surface.ok());
    // Junk goes in first, so that a transparent surface can only be the work of begin_painting.
    std::memset(surface->data(), 0xab, surface->bytes().size());
    {
        // The painter lives in its own block and is gone before the pixels are read.
        auto painter = paint::begin_painting(*surface, shared_resources(), 1.25f);
        ASSERT_TRUE(painter.ok());
    }
    EXPECT_TRUE(all_transparent(*surface));
}

TEST(Surface, BeginPaintingRefusesAScaleThatIsNoScale) {
    auto surface = paint::create_surface(8, 8);
    ASSERT_TRUE(surface.ok());
    // NaN is listed because it compares false with everything: a plain test for scale <= 0 would
    // let it through.
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto painter = paint::begin_painting(*surface, shared_resources(), scale);
        ASSERT_FALSE(painter.ok()) << scale;
        // rfind from position 0 matches at the start only, so this pins the prefix and leaves the
        // rest of the message free.
        EXPECT_EQ(painter.error().message.rfind("Graphics error (cairo: ", 0), 0u) << painter.error().message;
    }
}

TEST(Surface, LogicalPixelsAreScaledOnce) {
    // At scale 2 the rectangle from 5 to 15 covers device pixels 10 up to, but not including, 30.
    // Were the scale applied twice, it would start at 20 and pixel 10 would be empty.
    auto s = paint_pass(40, 40, 2, [](paint::Painter& p) { p.fill_rect({5, 5, 10, 10}, 0xffffffff); });
    EXPECT_EQ(alpha(s.pixel(10, 10)), 255u);
    EXPECT_EQ(alpha(s.pixel(29, 29)), 255u);
    EXPECT_EQ(alpha(s.pixel(30, 30)), 0u);
    EXPECT_EQ(alpha(s.pixel(9, 9)), 0u);
}

TEST(WindowIcon, UnpremultipliesAndSwapsToRgba) {
    struct Case {
        std::uint8_t bgra[4];
        std::uint8_t rgba[4];
    };
    // Each colour becomes value * 255 / alpha, cut to a whole number: 40 at alpha 128 gives 79.7
    // and so 79, where rounding would give 80. 200 at alpha 100 would give 510 and is held at 255.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},               // transparent stays
        {{40, 80, 120, 128}, {239, 159, 79, 128}},  // truncating division
        {{10, 20, 30, 255}, {30, 20, 10, 255}},     // opaque: only swapped
        {{1, 1, 1, 1}, {255, 255, 255, 1}},
        {{200, 0, 0, 100}, {0, 0, 255, 100}},  // over-bright input is capped
        {{5, 6, 7, 0}, {7, 6, 5, 0}},          // alpha 0 keeps its bytes
    };
    for (const Case& c : cases) {
        const auto out = paint::straight_rgba_from_premultiplied(c.bgra);
        ASSERT_EQ(out.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.rgba[i]) << "byte " << i << " of " << int(c.bgra[0]) << "," << int(c.bgra[1]) << ","
                                         << int(c.bgra[2]) << "," << int(c.bgra[3]);
    }
}

TEST(WindowIcon, IsTheEmblemWithATransparentBorder) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const auto icon = paint::render_window_icon(*resources);
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->size(), 64u * 64u * 4u);
    // Four bytes a pixel, 64 pixels a row: alpha is byte 3 of the pixel it points to.
    auto at = [&](int x, int y) { return &(*icon)[(static_cast<std::size_t>(y) * 64 + x) * 4]; };
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(at(i, 0)[3], 0) << i;
        EXPECT_EQ(at(0, i)[3], 0) << i;
        EXPECT_EQ(at(63, i)[3], 0) << i;
    }
    EXPECT_EQ(at(32, 32)[3], 255);
}

}  // namespace

// Every pixel outside the holes comes from the source, every pixel inside
// keeps what it was: holes that overlap, nest, touch, cross the edges or
// lie beyond them alike.
TEST(Surface, CopyExceptHolesLeavesExactlyTheHoles) {
    struct Case {
        const char* name;
        std::vector<paint::PixelBox> holes;
    };
    // Boxes are half-open, so the touching pair meets at x = 5 and covers the whole surface,
    // leaving nothing to copy, while the empty one, with x0 equal to x1, holds no pixel.
    const Case cases[] = {
        {"none", {}},
        {"one inside", {{3, 2, 7, 5}}},
        {"overlapping", {{1, 1, 6, 4}, {4, 2, 9, 6}}},
        {"one within another", {{1, 1, 9, 7}, {3, 2, 5, 4}}},
        {"touching", {{0, 0, 5, 8}, {5, 0, 10, 8}}},
        {"across the edges", {{-4, -2, 3, 3}, {8, 6, 20, 20}}},
        {"beyond the surface", {{12, 0, 16, 8}, {0, 9, 10, 12}}},
        {"empty", {{4, 4, 4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from = paint::create_surface(10, 8);
        auto to = paint::create_surface(10, 8);
        ASSERT_TRUE(from.ok() && to.ok());
        // One repeated byte makes every pixel the same word, which tells source from target
        // whatever the channel order.
        std::memset(from->data(), 0x11, from->bytes().size());
        std::memset(to->data(), 0x77, to->bytes().size());
        paint::copy_pixels_except(*to, *from, c.holes);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                // The expectation asks each pixel about every hole in turn, so it does not depend
                // on how the copy splits its rows.
                const bool in_hole = std::ranges::any_of(
                    c.holes, [&](const paint::PixelBox& h) { return x >= h.x0 && x < h.x1 && y >= h.y0 && y < h.y1; });
                EXPECT_EQ(to->pixel(x, y), in_hole ? 0x77777777u : 0x11111111u) << x << ", " << y;
            }
        }
    }
}
