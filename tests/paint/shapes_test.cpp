#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "paint/primitives.h"
#include "paint_test_support.h"

namespace {

using namespace paint_test;

// A busy background, so that laying a kept glow over it and drawing the glow
// onto it would show any difference in the "over".
void busy_background(paint::Painter& p, float w, float h) {
    paint::fill_rounded_gradient(p, {0, 0, w, h}, 1, 0xff10324a, 0xffd0a070);
    for (int i = 0; i < 12; ++i)
        p.fill_ellipse({7.3f * i, 5.1f * i, 40.5f, 33.25f}, 0x80000000u | (0x1f3b57u * static_cast<unsigned>(i + 1)));
}

// Where a kept drawing is tried: the surface, its scale, a move, and
// whether a rounded clip cuts in (then it is drawn, not kept).
struct Placement {
    int w, h;
    float scale, dx, dy;
    bool clipped;
};

// Paints `kept_or_drawn(painter, kept)` over a busy background for `frames`
// frames with one resources object, each frame compared with the drawing
// done directly; gives the resources back for a look at what they kept.
template <typename Paint>
paint::GraphicsResources expect_kept_like_drawn(const Placement& at, int frames, const Paint& kept_or_drawn,
                                                const std::string& what) {
    const float lw = static_cast<float>(at.w) / at.scale, lh = static_cast<float>(at.h) / at.scale;
    const auto draw = [&](paint::Painter& p, bool kept) {
        busy_background(p, lw, lh);
        auto saved = p.save_state();
        if (at.clipped) p.clip_rounded_rect({10, 10, lw - 20, lh - 20}, 9);
        p.translate(at.dx, at.dy);
        kept_or_drawn(p, kept);
    };
    const auto expected = paint_pass(at.w, at.h, at.scale, [&](paint::Painter& p) { draw(p, false); });
    auto resources = paint::init_graphics_resources();
    EXPECT_TRUE(resources.ok());
    for (int frame = 1; frame <= frames; ++frame) {
        const auto kept = paint_pass(
            at.w, at.h, at.scale, [&](paint::Painter& p) { draw(p, true); }, *resources);
        EXPECT_TRUE(std::ranges::equal(kept.bytes(), expected.bytes()))
            << what << " at " << at.scale << ", frame " << frame;
    }
    return std::move(resources).value();
}

// A kept glow leaves exactly the bytes of a drawn one: drawn the first time,
// copied the second, laid over from the copy after; at fractional places,
// over the surface's edges, at other scales, moved, and under a clip (drawn
// then, not kept). The first frame makes no copy: fresh memory for one costs
// that frame more than the drawing.
TEST(Glow, KeptGlowMatchesADrawnOne) {
    struct Case {
        Placement at;
        paint::Rect bounds;
        paint::Color centre;
    };
    const Case cases[] = {
        {{200, 150, 1, 0, 0, false}, {30.4f, 12.7f, 121.3f, 99.9f}, 0x9a2d7f8c},
        {{200, 150, 1, 0, 0, false}, {120.2f, -40.6f, 140.5f, 160.25f}, 0xff406080},
        {{300, 225, 1.5f, 0, 0, false}, {11, 58, 71, 71}, 0x55336677},
        {{250, 188, 1.25f, 0, 3.7f, false}, {-20.3f, 5.5f, 90.1f, 60.8f}, 0x7f80ff20},
        {{200, 150, 1, 0, 2.4f, true}, {30, 20, 100, 80}, 0xc0102030},
        // As large as a window's backdrop glow: its copy has memory of its own.
        {{1020, 690, 1, 0, 0, false}, {-744.6f, -538.2f, 1387.2f, 1414.5f}, 0x66243b8f},
    };
    for (const Case& c : cases) {
        const auto resources = expect_kept_like_drawn(
            c.at, 4,
            [&](paint::Painter& p, bool kept) {
                if (kept)
                    paint::fill_kept_glow(p, c.bounds, c.centre);
                else
                    paint::fill_glow(p, c.bounds, c.centre);
            },
            std::to_string(c.bounds.x) + "," + std::to_string(c.bounds.y));
        EXPECT_EQ(resources.glow_layers.size(), c.at.clipped ? 0u : 1u) << "kept once, only without a clip";
    }
    auto first_frame = paint::init_graphics_resources();
    ASSERT_TRUE(first_frame.ok());
    (void)paint_pass(
        200, 150, 1, [&](paint::Painter& p) { paint::fill_kept_glow(p, cases[0].bounds, cases[0].centre); },
        *first_frame);
    EXPECT_TRUE(first_frame->glow_layers.empty()) << "copied on its first frame";
}

// A kept fill leaves exactly the bytes of a drawn one on every frame: drawn
// the first time, copied the second, laid over from the copy after (a large
// opaque one's inside copied, not blended); at fractional places, over the
// surface's edge, at other scales, translucent, moved, and under a clip
// (drawn then, not kept).
TEST(Gradient, KeptFillMatchesADrawnOne) {
    struct Case {
        Placement at;
        paint::Rect rect;
        float radius;
        paint::Color first, second;
        bool copied_inside;  // an opaque inside large enough to copy, not blend
    };
    const Case cases[] = {
        {{200, 150, 1, 0, 0, false}, {30.4f, 12.7f, 121.3f, 99.9f}, 12, 0xff1c2a3b, 0xff0d1620, true},
        {{200, 150, 1, 0, 0, false}, {120.2f, -40.6f, 140.5f, 160.25f}, 8, 0xe0406080, 0x40203040, false},
        {{300, 225, 1.5f, 0, 0, false}, {11, 58, 71, 34}, 6, 0xff2f6fd0, 0xff1d4fa0, false},
        {{250, 188, 1.25f, 0.3f, 3.7f, false}, {-20.3f, 5.5f, 90.1f, 60.8f}, 10, 0xff80ff20, 0xff102030, true},
        {{200, 150, 1, 0, 2.4f, true}, {30, 20, 100, 80}, 12, 0xc0102030, 0xff405060, false},
    };
    for (const Case& c : cases) {
        const auto resources = expect_kept_like_drawn(
            c.at, 4,
            [&](paint::Painter& p, bool kept) {
                if (kept)
                    paint::fill_kept_rounded_gradient(p, c.rect, c.radius, c.first, c.second);
                else
                    paint::fill_rounded_gradient(p, c.rect, c.radius, c.first, c.second);
            },
            std::to_string(c.rect.x) + "," + std::to_string(c.rect.y));
        EXPECT_EQ(resources.fill_layers.size(), c.at.clipped ? 0u : 1u) << "kept once, only without a clip";
        if (resources.fill_layers.empty()) continue;
        const paint::KeptLayer& layer = resources.fill_layers.front();
        EXPECT_EQ(layer.opaque_x1 > layer.opaque_x0, c.copied_inside) << c.rect.x;
    }
}

// Fills that move every frame (a scrolling list) are never copied, and the
// copies of many fills that stay put are bounded.
TEST(Gradient, KeptFillsAreMadeOnlyForFillsThatStayAndAreBounded) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    for (int frame = 0; frame < 6; ++frame) {
        (void)paint_pass(
            400, 300, 1,
            [&](paint::Painter& p) {
                for (int i = 0; i < 5; ++i)
                    paint::fill_kept_rounded_gradient(p, {10, 40.0f * i - 3.5f * frame, 300, 36}, 8, 0xff1c2a3b,
                                                      0xff0d1620);
            },
            *resources);
    }
    EXPECT_TRUE(resources->fill_layers.empty()) << "fills that moved every frame were copied";

    const int many = static_cast<int>(paint::kFillLayerLimit) + 20;
    for (int frame = 0; frame < 3; ++frame) {
        (void)paint_pass(
            400, 300, 1,
            [&](paint::Painter& p) {
                for (int i = 0; i < many; ++i)
                    paint::fill_kept_rounded_gradient(
                        p, {static_cast<float>(i % 20) * 19, static_cast<float>(i / 20) * 40, 18, 30}, 6, 0xff1c2a3b,
                        0xff0d1620);
            },
            *resources);
    }
    EXPECT_EQ(resources->fill_layers.size(), paint::kFillLayerLimit);
}

TEST(RoundedRect, CornersAreAntiAliasedAndEdgesSolid) {
    auto s = paint_pass(80, 60, 1, [](paint::Painter& p) {
        paint::fill_rounded_rect(p, {10, 10, 60, 40}, 10, 0xffffffff);
    });
    EXPECT_EQ(alpha(s.pixel(40, 30)), 255u);
    EXPECT_EQ(alpha(s.pixel(10, 10)), 0u) << "outside the corner arc";
    EXPECT_EQ(alpha(s.pixel(40, 10)), 255u) << "straight top edge on whole pixels";
    EXPECT_EQ(alpha(s.pixel(40, 9)), 0u);
    int partial = 0;
    for (int i = 0; i < 10; ++i) {
        const unsigned a = alpha(s.pixel(10 + i, 10 + i));
        partial += a > 0 && a < 255;
    }
    EXPECT_GE(partial, 1) << "the arc has soft pixels";
}

TEST(RoundedRect, RadiusZeroOrNegativeDrawsNothing) {
    for (float radius : {0.0f, -4.0f}) {
        auto s = paint_pass(40, 40, 1, [&](paint::Painter& p) {
            paint::fill_rounded_rect(p, {5, 5, 30, 30}, radius, 0xffffffff);
            paint::fill_rounded_gradient(p, {5, 5, 30, 30}, radius, 0xffffffff, 0xff000000);
        });
        EXPECT_TRUE(all_transparent(s)) << radius;
    }
}

TEST(RoundedRect, LargeRadiusGivesACapsule) {
    auto s = paint_pass(100, 40, 1, [](paint::Painter& p) {
        paint::fill_rounded_rect(p, {0, 0, 100, 40}, 100, 0xffffffff);
    });
    EXPECT_EQ(alpha(s.pixel(0, 0)), 0u);
    EXPECT_EQ(alpha(s.pixel(99, 39)), 0u);
    EXPECT_EQ(alpha(s.pixel(1, 20)), 255u) << "round ends reach the sides at mid height";
    EXPECT_EQ(alpha(s.pixel(50, 0)), 255u);
    EXPECT_LT(alpha(s.pixel(4, 4)), 128u);
}

TEST(Gradient, EndsAtTheGivenColoursOnTheDiagonal) {
    // Square and wide: the corners on the other diagonal are the midway
    // colour whatever the aspect ratio.
    for (float w : {100.0f, 200.0f}) {
        auto s = paint_pass(200, 100, 1, [&](paint::Painter& p) {
            paint::fill_rounded_gradient(p, {0, 0, w, 100}, 4, 0xffff0000, 0xff0000ff);
        });
        const int W = static_cast<int>(w);
        const auto first = s.pixel(3, 3);
        const auto last = s.pixel(W - 4, 96);
        EXPECT_GE(red(first), 240u) << w;
        EXPECT_LE(blue(first), 15u) << w;
        EXPECT_GE(blue(last), 240u) << w;
        EXPECT_LE(red(last), 15u) << w;
        for (auto mid : {s.pixel(W - 4, 3), s.pixel(3, 96)}) {
            EXPECT_NEAR(static_cast<int>(red(mid)), 128, 16) << w;
            EXPECT_NEAR(static_cast<int>(blue(mid)), 128, 16) << w;
        }
    }
}

TEST(Outline, IsOneDevicePixelOnWholePixels) {
    struct Case {
        float scale;
        paint::Rect rect;
        int x, row, outside_above, outside_below;
    };
    // Scale 1: corners round to 10 and 40, the line runs on rows 10 and 39.
    // Scale 1.5: the rectangle (10, 10, 40, 30) spans device rows 15 to 60.
    const Case cases[] = {{1.0f, {10.2f, 10.2f, 40, 30}, 30, 10, 9, 11}, {1.5f, {10, 10, 40, 30}, 45, 59, 58, 60}};
    for (const Case& c : cases) {
        auto s = paint_pass(100, 100, c.scale,
                            [&](paint::Painter& p) { paint::stroke_rounded_rect(p, c.rect, 4, 0xffffffff); });
        EXPECT_EQ(alpha(s.pixel(c.x, c.row)), 255u) << c.scale;
        EXPECT_EQ(alpha(s.pixel(c.x, c.outside_above)), 0u) << c.scale;
        EXPECT_EQ(alpha(s.pixel(c.x, c.outside_below)), 0u) << c.scale;
    }
}

TEST(Glow, FadesFromTheCentreToTransparentAtTheEdge) {
    auto s = paint_pass(100, 100, 1, [](paint::Painter& p) { paint::fill_glow(p, {0, 0, 100, 100}, 0xffffffff); });
    EXPECT_GE(alpha(s.pixel(50, 50)), 245u);
    EXPECT_LE(alpha(s.pixel(50, 1)), 10u);
    EXPECT_EQ(alpha(s.pixel(0, 0)), 0u);
    EXPECT_GT(alpha(s.pixel(50, 25)), alpha(s.pixel(50, 5)));
}

TEST(Clip, HoldsUntilTheStateIsRestored) {
    auto s = paint_pass(60, 60, 1, [](paint::Painter& p) {
        {
            auto saved = p.save_state();
            p.clip_rect({10, 10, 20, 20});
            p.fill_rect({0, 0, 60, 30}, 0xffffffff);
        }
        p.fill_rect({0, 50, 60, 10}, 0xffffffff);
    });
    EXPECT_EQ(alpha(s.pixel(15, 15)), 255u);
    EXPECT_EQ(alpha(s.pixel(5, 15)), 0u);
    EXPECT_EQ(alpha(s.pixel(35, 15)), 0u);
    EXPECT_EQ(alpha(s.pixel(15, 5)), 0u);
    EXPECT_EQ(alpha(s.pixel(5, 55)), 255u) << "clip lifted after the restore";
}

TEST(Card, HighlightLineOnlyFromSixtyTwoTall) {
    auto with_line = paint_pass(120, 80, 1, [](paint::Painter& p) { paint::draw_card(p, {0, 0, 120, 62}, 12); });
    auto without = paint_pass(120, 80, 1, [](paint::Painter& p) { paint::draw_card(p, {0, 0, 120, 61}, 12); });
    // The line lifts row 1 above the gradient just below it.
    auto lift = [](const paint::Surface& s) { return int(green(s.pixel(60, 1))) - int(green(s.pixel(60, 3))); };
    EXPECT_GE(lift(with_line), 5);
    EXPECT_LE(lift(without), 1);
}

TEST(StatCard, HasANoteGlyphFrom151Wide) {
    auto red_ink_in_note = [](float width) {
        auto s = paint_pass(200, 80, 1, [&](paint::Painter& p) {
            paint::draw_stat_card(p, {0, 0, width, 79}, "", "", "\xEE\x9F\xB4" /* U+E7F4 */, 0xffff0000, 23);
        });
        int count = 0;
        for (int y = 12; y < 32; ++y)
            for (int x = static_cast<int>(width) - 34; x < static_cast<int>(width) - 13; ++x) {
                const auto px = s.pixel(x, y);
                count += red(px) > 150 && green(px) < 90;
            }
        return count;
    };
    EXPECT_EQ(red_ink_in_note(150), 0);
    EXPECT_GT(red_ink_in_note(151), 10);
}

TEST(ImageWithOpacity, CoversOneDevicePixelPerPixelAndFades) {
    auto picture = paint_pass(10, 10, 1, [](paint::Painter& p) { p.fill_rect({0, 0, 10, 10}, 0xff00ff00); });
    struct Case {
        float opacity;
        unsigned centre_alpha;
    };
    for (const Case c : {Case{1.5f, 255}, Case{1.0f, 255}, Case{0.5f, 128}, Case{-1.0f, 0}}) {
        auto s = paint_pass(40, 40, 2, [&](paint::Painter& p) {
            EXPECT_TRUE(paint::draw_image_with_opacity(p, picture, {20, 20, 10, 10}, 2, c.opacity));
        });
        EXPECT_NEAR(static_cast<int>(alpha(s.pixel(25, 25))), static_cast<int>(c.centre_alpha), 1) << c.opacity;
        EXPECT_EQ(alpha(s.pixel(29, 29)), c.centre_alpha > 0 ? alpha(s.pixel(25, 25)) : 0u);
        EXPECT_EQ(alpha(s.pixel(19, 25)), 0u);
        EXPECT_EQ(alpha(s.pixel(30, 25)), 0u);
    }
}

}  // namespace
