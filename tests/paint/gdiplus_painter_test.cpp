// The GDI+ painter, run under Wine (and Windows): small scenes drawn with
// the real painter and checked by their structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "paint/artwork.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "paint/text_layout.h"
#include "paint_test_support.h"
#include "testing/dev_panel.h"
#include "text_lines_tests.h"
#include "text_width_table.h"

namespace {

using namespace paint_test;
using paint::Align;
using paint::FontRole;
using paint::FontStyle;

// Takes the worst of the four 8-bit channels, alpha included, so that one tolerance bounds them
// all: 0xff102030 against 0xff142031 gives 4. With a sum, small roundings in several channels
// would add up.
int channel_distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return worst;
}

TEST(GdiplusPainter, StartsWithTheFontsItCarries) {
    paint::GraphicsResources& res = shared_resources();
    // Without the Windows faces (a bare Wine prefix) the shipped ones stand in.
    EXPECT_FALSE(res.text_family.name.empty());
    EXPECT_FALSE(res.icon_family.name.empty());
    EXPECT_TRUE(res.semibold_family.has_value());
    EXPECT_TRUE(res.display_family.has_value());
}

TEST(GdiplusPainter, FilledRectangleCoversItsDevicePixelsAtEveryScale) {
    struct Case {
        float scale;
        int x0, y0, x1, y1;  // device pixels covered, inclusive
    };
    // Logical edges times the scale give the device edges, and the last covered pixel is one
    // before the far edge. At 1.5 the rectangle from 10 to 30 across runs from 15 to 45, so 44 is
    // the last column, and 10 to 20 down gives 15 to 29. The edges fall on whole pixels at these
    // scales, which is why the box can be compared exactly.
    for (const Case c : {Case{1, 10, 10, 29, 19}, Case{2, 20, 20, 59, 39}, Case{1.5f, 15, 15, 44, 29}}) {
        const paint::Surface s = paint_pass(80, 60, c.scale, [](paint::Painter& p) {
            p.fill_rect({10, 10, 20, 10}, 0xff3366cc);
        });
        const InkBox box = ink_box(s);
        EXPECT_EQ(box.left, c.x0) << c.scale;
        EXPECT_EQ(box.top, c.y0) << c.scale;
        EXPECT_EQ(box.right, c.x1) << c.scale;
        EXPECT_EQ(box.bottom, c.y1) << c.scale;
        EXPECT_EQ(s.pixel((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2), 0xff3366ccu) << c.scale;
    }
    // Half-transparent colour lands premultiplied, as on the other backend.
    const paint::Surface s = paint_pass(20, 20, 1, [](paint::Painter& p) { p.fill_rect({0, 0, 20, 20}, 0x80ff0000); });
    // Red 0xff times alpha 0x80 over 255 is stored as 0x80, with the alpha beside it unchanged;
    // the tolerance of 1 leaves room for rounding in the blend.
    EXPECT_LE(channel_distance(s.pixel(5, 5), 0x80800000), 1);
}

TEST(GdiplusPainter, GradientRunsFromTheFirstColourToTheSecond) {
    const paint::Surface s = paint_pass(200, 100, 1, [](paint::Painter& p) {
        paint::fill_rounded_gradient(p, {0, 0, 200, 100}, 4, 0xff102030, 0xffc0d0e0);
    });
    // Sampled a few pixels inside, because the corners themselves are cut away. Each colour
    // channel climbs by 0xb0, or 176 steps, from end to end, so 12 steps allow for being about 7 %
    // along the way.
    EXPECT_LE(channel_distance(s.pixel(3, 3), 0xff102030), 12);
    EXPECT_LE(channel_distance(s.pixel(196, 96), 0xffc0d0e0), 12);
    // Along the other diagonal the colour is the midway one.
    EXPECT_LE(channel_distance(s.pixel(196, 3), s.pixel(3, 96)), 12);
    EXPECT_EQ(alpha(s.pixel(0, 0)), 0u) << "the rounded corner stays empty";
}

TEST(GdiplusPainter, ClipHoldsUntilTheStateIsRestored) {
    const paint::Surface s = paint_pass(60, 40, 1, [](paint::Painter& p) {
        {
            // Has to be a named object taken before the clip is set: it restores the state when it
            // goes out of scope at the closing brace. A temporary would go at the end of its own
            // statement, and the clip would then reach the second fill.
            auto saved = p.save_state();
            p.clip_rect({10, 10, 20, 10});
            p.fill_rect({0, 0, 60, 40}, 0xffff0000);
        }
        p.fill_rect({50, 30, 10, 10}, 0xff00ff00);
    });
    EXPECT_EQ(s.pixel(15, 15), 0xffff0000u);
    EXPECT_EQ(s.pixel(5, 5), 0u);
    EXPECT_EQ(s.pixel(35, 15), 0u);
    EXPECT_EQ(s.pixel(55, 35), 0xff00ff00u) << "the clip is gone after the restore";
}

TEST(GdiplusPainter, RoundedClipAndTransformsNest) {
    const paint::Surface s = paint_pass(100, 100, 2, [](paint::Painter& p) {
        auto saved = p.save_state();
        // The translation is in logical units, and the scale of the pass applies to it: 10 becomes
        // 20 device pixels, and the clip, 30 wide, spans 20 to 80.
        p.translate(10, 10);
        EXPECT_TRUE(p.clip_rounded_rect({0, 0, 30, 30}, 15));
        // A radius of zero is refused with false, and the earlier circle stays in force: the pixel
        // at (22, 22), inside the square but outside the circle, still comes out empty.
        EXPECT_FALSE(p.clip_rounded_rect({0, 0, 30, 30}, 0));
        p.fill_rect({0, 0, 50, 50}, 0xffffffff);
    });
    // A circle of device radius 30 around (50, 50).
    EXPECT_EQ(s.pixel(50, 50), 0xffffffffu);
    EXPECT_EQ(s.pixel(22, 22), 0u);
    EXPECT_EQ(s.pixel(50, 21), 0xffffffffu);
    EXPECT_EQ(s.pixel(85, 50), 0u);
}

TEST(GdiplusPainter, GlowFadesFromItsCentreToNothing) {
    const paint::Surface s = paint_pass(100, 100, 1, [](paint::Painter& p) {
        paint::fill_glow(p, {0, 0, 100, 100}, 0xc0408060);
    });
    EXPECT_GE(alpha(s.pixel(50, 50)), 0xb0u);
    // Compares two pixels on one vertical line, 47 and 20 from the centre, so the test fixes the
    // direction of the fade and not its curve. The corner pixel below is about 67 away, beyond the
    // 50 to the nearest edge.
    EXPECT_LT(alpha(s.pixel(50, 3)), alpha(s.pixel(50, 30)));
    EXPECT_EQ(alpha(s.pixel(2, 2)), 0u);
}

// Wine's GDI+ fills paths without anti-aliasing (docs/wine-gaps.md): there a
// circle's edge is whole pixels; Windows blends it. Either way the shape
// covers what it should.
TEST(GdiplusPainter, PathEdgesAreBlendedExceptUnderWine) {
    const paint::Surface s = paint_pass(60, 60, 1, [](paint::Painter& p) {
        p.fill_ellipse({5, 5, 50, 50}, 0xffffffff);
    });
    int partial = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (alpha(s.pixel(x, y)) > 0 && alpha(s.pixel(x, y)) < 255) ++partial;
    EXPECT_EQ(s.pixel(30, 30), 0xffffffffu);
    EXPECT_EQ(s.pixel(6, 6), 0u);
    const InkBox box = ink_box(s, 127);
    // The ellipse runs from 5 to 55, so its outermost columns are 5 and 54. One pixel of slack
    // takes in both blended and whole-pixel edges.
    EXPECT_NEAR(box.left, 5, 1);
    EXPECT_NEAR(box.right, 54, 1);
    if (testing_support::running_under_wine())
        EXPECT_EQ(partial, 0) << "Wine now blends path edges: update docs/wine-gaps.md";
    else
        EXPECT_GT(partial, 20);
}

TEST(GdiplusPainter, PngRoundTripKeepsEveryPixel) {
    // The first fill covers the whole surface and the colours are opaque, so premultiplying
    // changes nothing and the pixels can be asked back exactly. With a translucent colour,
    // rounding on the way through the straight alpha of a PNG could shift a channel.
    const paint::Surface scene = paint_pass(64, 48, 1, [](paint::Painter& p) {
        p.fill_rect({0, 0, 64, 48}, 0xff203040);
        p.fill_rect({8, 8, 20, 12}, 0xffe0a010);
        p.fill_rect({30, 20, 30, 20}, 0xff10c0f0);
    });
    auto png = paint::encode_png(scene);
    ASSERT_TRUE(png.ok()) << png.error().message;
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ((*png)[1], 'P');
    auto image = paint::load_png_from_memory(*png);
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);
    const paint::Surface back = paint_pass(64, 48, 1, [&](paint::Painter& p) {
        // The target has the image's own size, so one image pixel lands on one surface pixel;
        // scaling would blend neighbours and break the equality below.
        EXPECT_TRUE(paint::draw_png_fitted(p, {0, 0, 64, 48}, *png, paint::PngCaching::None));
    });
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (back.pixel(x, y) != scene.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(GdiplusPainter, PngRefusalsDrawNothing) {
    EXPECT_FALSE(paint::load_png_from_memory(std::vector<std::uint8_t>{1, 2, 3}).ok());
    const paint::Surface s = paint_pass(40, 40, 1, [](paint::Painter& p) {
        EXPECT_FALSE(paint::draw_data_url_png(p, {0, 0, 40, 40}, "data:image/jpeg;base64,AAAA"));
        EXPECT_FALSE(
            paint::draw_png_fitted(p, {0, 0, 40, 40}, std::vector<std::uint8_t>(40, 0), paint::PngCaching::Keep));
    });
    // The refused draws aim at the whole surface, so a placeholder or a partial drawing would
    // leave ink here.
    EXPECT_TRUE(all_transparent(s));
}

TEST(GdiplusPainter, ArtworkIsDrawnThroughItsCache) {
    paint::GraphicsResources& res = shared_resources();
    const paint::Surface s = paint_pass(80, 80, 1, [](paint::Painter& p) {
        paint::draw_artwork(p, paint::Artwork::CadetBureau, {10, 10, 60, 60});
    });
    // The cadet badge is opaque over its whole square.
    EXPECT_EQ(alpha(s.pixel(40, 40)), 255u);
    EXPECT_EQ(alpha(s.pixel(12, 12)), 255u);
    EXPECT_EQ(alpha(s.pixel(5, 5)), 0u);
    EXPECT_FALSE(res.artwork_cache.empty());
    auto icon = paint::render_window_icon(res);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->size(), 64u * 64u * 4u);
}

TEST(GdiplusPainter, TextIsMeasuredAsTheLinuxPainterMeasuresIt) {
    for (const MeasuredText& measured : kMeasuredTexts) {
        // Small bold glyphs fit to the grid gain up to half a pixel each.
        const double glyph_rounding = measured.style == FontStyle::Bold ? 0.5 * measured.text.size() : 0.0;
        // The largest allowance applies. Up to 75 pixels of ink the flat 3 outweighs the 4 %; at
        // 200 the share gives 8; a bold text of size 30 gets at least 15.
        EXPECT_NEAR(drawn_ink_width(measured), measured.ink_width,
                    std::max({3.0, measured.ink_width * 0.04, glyph_rounding}))
            << measured.text;
    }
}

// Bold text is set in the shipped bold faces: more ink than the regular
// weight (a bold request that fell back to it would leave the same), and the
// bold face's own width (a regular face thickened would be far wider).
TEST(GdiplusPainter, BoldTextIsSetInTheBoldFace) {
    struct Case {
        std::string_view text;
        float size;
        FontRole role;
    };
    for (const Case c : {Case{"Install Ostrel Companion", 28, FontRole::Display},
                         Case{"Sign in with the Ostrel panel", 13, FontRole::Text}}) {
        int ink[2] = {0, 0};
        int width[2] = {0, 0};
        for (const FontStyle style : {FontStyle::Regular, FontStyle::Bold}) {
            const paint::Surface s = paint_pass(640, 80, 1, [&](paint::Painter& p) {
                paint::draw_text(p, {10, 10, 600, 60}, c.text, c.size, 0xffffffff, style, paint::Align::Left, c.role);
            });
            // The style doubles as the array index, which needs Regular to be 0 and Bold to be 1;
            // the comparisons after the loop rely on that order.
            const auto i = static_cast<std::size_t>(style);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 640; ++x) ink[i] += alpha(s.pixel(x, y)) > 100 ? 1 : 0;
            const InkBox box = ink_box(s, 40);
            // Both box edges are inclusive, hence the added 1. Missing ink counts as width 0, so a
            // text that drew in neither style fails the strict comparisons below.
            width[i] = box.empty() ? 0 : box.right - box.left + 1;
        }
        // Integer arithmetic, multiplying before dividing to keep precision: with 500 regular
        // pixels the bold text needs more than 600.
        EXPECT_GT(ink[1], ink[0] * 6 / 5) << c.text << ": regular " << ink[0] << ", bold " << ink[1];
        // Inter's bold advances run about 6 % wider than its regular ones.
        EXPECT_GT(width[1], width[0]) << c.text;
        EXPECT_LT(width[1], width[0] * 11 / 10) << c.text << ": regular " << width[0] << ", bold " << width[1];
    }
}

TEST(GdiplusPainter, CutTextEndsInAnEllipsisWithinItsWidth) {
    const std::string text = "A text that is far too long for its box and must end in an ellipsis somewhere";
    const paint::Rect narrow{10, 10, 150, 30};
    paint::detail::TextLayoutFacts facts;
    const paint::Surface s = paint_pass(300, 60, 1, [&](paint::Painter& p) {
        facts =
            paint::detail::inspect_text_layout(p, narrow, text, 14, FontStyle::Regular, Align::Left, FontRole::Text);
        paint::draw_text(p, narrow, text, 14, 0xffffffff, FontStyle::Regular, Align::Left, FontRole::Text);
    });
    EXPECT_TRUE(facts.ellipsized);
    EXPECT_EQ(facts.line_count, 1);
    const InkBox box = ink_box(s, 40);
    ASSERT_FALSE(box.empty());
    EXPECT_LE(box.right, 159);
    // The cut keeps as much as fits: the ink reaches close to the edge.
    EXPECT_GE(box.right, 140);

    // Three sizes tall, it wraps onto whole lines instead.
    paint_pass(300, 120, 1, [&](paint::Painter& p) {
        // Replaces the facts of the earlier pass, whose checks therefore have to come first. The
        // height of 48 holds three sizes of 14, which make 42; the 30 of the narrow box does not.
        facts = paint::detail::inspect_text_layout(p, {10, 10, 150, 48}, text, 14, FontStyle::Regular, Align::Left,
                                                   FontRole::Text);
    });
    EXPECT_GE(facts.line_count, 2);

    // A short text is not cut.
    paint_pass(300, 60, 1, [&](paint::Painter& p) {
        facts =
            paint::detail::inspect_text_layout(p, narrow, "Short", 14, FontStyle::Regular, Align::Left, FontRole::Text);
    });
    EXPECT_FALSE(facts.ellipsized);
}

TEST(GdiplusPainter, IconsAndDrawnSymbolsLeaveInk) {
    const paint::Surface s = paint_pass(120, 40, 1, [](paint::Painter& p) {
        paint::draw_text(p, {0, 0, 40, 40}, "\uE713", 20, 0xffffffff, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        paint::draw_text(p, {60, 0, 40, 40}, "\uE8BB", 12, 0xffffffff, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
    });
    // Counts clearly visible pixels in the columns from x0 up to but not including x1. The two
    // symbols' boxes are 20 columns apart, so neither count takes in the other's box.
    const auto ink_in = [&](int x0, int x1) {
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = x0; x < x1; ++x)
                if (alpha(s.pixel(x, y)) > 100) ++count;
        return count;
    };
    EXPECT_GT(ink_in(0, 40), 20) << "the settings glyph";
    EXPECT_GT(ink_in(60, 100), 8) << "the drawn close button";
}

}  // namespace
