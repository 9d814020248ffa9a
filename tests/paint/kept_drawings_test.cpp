// Outlines, fills and texts laid through kept masks: the bytes of a first
// painting, one mask wherever a drawing moves by whole pixels, and only an
// outline's edges kept.

#include "paint/kept_drawings_cairo.h"
#include "paint/text_layout_cache_cairo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "paint/primitives.h"
#include "paint_test_support.h"

namespace {

using namespace paint_test;
using paint::Align;
using paint::FontRole;
using paint::FontStyle;

// One scene to compare: draw lays it over the frame's opaque background at the given scale, and
// kept says whether the resources should hold a mask once three frames are painted.
struct Case {
    std::string name;
    float scale;
    bool kept;  // whether a mask is kept
    std::function<void(paint::Painter&)> draw;
};

void outline(paint::Painter& p, paint::Rect rect, float radius, paint::Color color) {
    paint::stroke_rounded_rect(p, rect, radius, color);
}

void text(paint::Painter& p, paint::Rect rect, const std::string& s, float size, paint::Color color,
          Align align = Align::Left) {
    paint::draw_text(p, rect, s, size, color, FontStyle::Regular, align, FontRole::Text);
}

TEST(KeptDrawings, FramesFromCopiesMatchAFirstPainting) {
    const Case cases[] = {
        {"button outline", 1, true,
         [](auto& p) {
             outline(p, {20, 30, 150, 34}, 8, 0xff3a4b5c);
         }},
        {"translucent card outline", 1, true,
         [](auto& p) {
             outline(p, {10.5f, 12.25f, 300, 180}, 12, 0x40ffffff);
         }},
        {"outline at a fractional scale", 1.25f, true,
         [](auto& p) {
             outline(p, {13, 17, 201, 97}, 10, 0xc0d0e0f0);
         }},
        {"outline over the surface's edge", 1, true,
         [](auto& p) {
             // Reaches past two edges at once: it starts at -20 on the left, and 150 + 90 = 240 is
             // below the frame's 220.
             outline(p, {-20, 150, 120, 90}, 9, 0xffe0e0e0);
         }},
        {"outline cut by a clip on whole pixels", 1, true,
         [](auto& p) {
             p.clip_rect({0, 0, 100, 100});
             outline(p, {40, 40, 120, 60}, 8, 0xffe0e0e0);
         }},
        // Clips that cross pixels of the box go into the mask.
        {"outline cut by a clip across pixels", 1, true,
         [](auto& p) {
             // The edge at 100.5 covers half of pixel column 100, so that column's coverage
             // depends on the clip as well as on the outline.
             p.clip_rect({0, 0, 100.5f, 100});
             outline(p, {40, 40, 120, 60}, 8, 0xffe0e0e0);
         }},
        {"outline by a rounded clip's corner", 1.5f, true,
         [](auto& p) {
             p.clip_rounded_rect({0, 0, 200, 150}, 20);
             // The box's corner at (5, 5) is about 21.2 from (20, 20), the centre of the clip's
             // corner arc, and so outside its radius of 20. The outline's own rounded corner comes
             // only to about 17.9, so the clip crosses the box but not the line.
             outline(p, {5, 5, 120, 60}, 8, 0xffe0e0e0);
         }},
        {"field fill", 1, true,
         [](auto& p) {
             paint::fill_rounded_rect(p, {20, 30, 150, 34}, 6, 0xff2a3846);
         }},
        {"translucent fill at a fraction of a pixel and a fractional scale", 1.25f, true,
         [](auto& p) {
             paint::fill_rounded_rect(p, {10.5f, 12.25f, 201, 97}, 12, 0x40ffffff);
         }},
        {"fill over the surface's edge", 1, true,
         [](auto& p) {
             paint::fill_rounded_rect(p, {-20, 150, 120, 90}, 9, 0xffe0e0e0);
         }},
        {"fill by a rounded clip's corner", 1.5f, true,
         [](auto& p) {
             p.clip_rounded_rect({0, 0, 200, 150}, 20);
             paint::fill_rounded_rect(p, {5, 5, 120, 60}, 8, 0xff4a5b6c);
         }},
        {"one line", 1, true,
         [](auto& p) {
             text(p, {12, 20, 260, 30}, "Cadet training", 16, 0xffffffff);
         }},
        {"centred", 1.5f, true,
         [](auto& p) {
             text(p, {12, 20, 200, 30}, "Keep range", 14, 0xffe0f0ff, Align::Centre);
         }},
        {"translucent text, drawn as it is", 1.5f, false,
         [](auto& p) {
             // The same text as in the case before apart from its alpha of 0xa0, yet no mask is
             // expected. That goes for text: the translucent outline and fill cases expect one.
             text(p, {12, 20, 200, 30}, "Keep range", 14, 0xa0e0f0ff, Align::Centre);
         }},
        {"ellipsized", 1, true,
         [](auto& p) {
             text(p, {12, 60, 120, 24}, "A label far too long for its little box", 14, 0xffd0d0d0);
         }},
        {"wrapped over lines", 1.25f, true,
         [](auto& p) {
             paint::draw_text_block(p, {12, 60, 180, 90},
                                    "Several lines of a paragraph that wraps, with descenders: gjpqy, and Ärmel.", 13,
                                    0xffc0c8d0, FontStyle::Regular, FontRole::Text, paint::TextOverflow::KeepEnd);
         }},
        {"a character from another font", 1, true,
         [](auto& p) {
             text(p, {12, 100, 260, 30}, "Flank to the \u2197 stairs \u2299", 15, 0xffffffff);
         }},
        {"text and outline inside a rounded card", 1.25f, true,
         [](auto& p) {
             p.clip_rounded_rect({4, 4, 300, 200}, 16);
             auto inner = p.save_state();
             p.clip_rect({10, 10, 290, 190});
             outline(p, {40, 40, 200, 50}, 8, 0xffe0e0e0);
             text(p, {50, 50, 180, 30}, "Inside the card", 15, 0xffffffff);
         }},
        {"text cut by a clip on whole pixels", 1.5f, true,
         [](auto& p) {
             // 60 * 1.5 = 90, a whole device pixel. In the next case 61 * 1.25 = 76.25 leaves the
             // edge a quarter into its column, which makes a clip across pixels out of whole
             // logical numbers.
             p.clip_rect({0, 0, 60, 200});
             text(p, {12, 20, 260, 30}, "Cadet training", 16, 0xffffffff);
         }},
        {"text cut by a clip across pixels", 1.25f, true,
         [](auto& p) {
             p.clip_rect({0, 0, 61, 200});
             text(p, {12, 20, 260, 30}, "Cadet training", 16, 0xffffffff);
         }},
        {"text by a rounded clip's corner, in a panel at a fraction of a pixel", 1, true,
         [](auto& p) {
             p.clip_rect({0, 10.5f, 320, 200});
             // Lies wholly within the first clip, so the fractional top edge at 10.5 cuts nothing
             // further. What can cut the text, whose box begins at (10, 12), is this clip's top at
             // 14 and its corner.
             p.clip_rounded_rect({8, 14, 150, 80}, 14);
             text(p, {10, 12, 140, 22}, "Quartermaster's gear", 15, 0xffffffff);
         }},
        {"translucent text cut by a clip across pixels, drawn as it is", 1, false,
         [](auto& p) {
             p.clip_rect({0, 0, 61.5f, 200});
             text(p, {12, 20, 260, 30}, "Cadet training", 16, 0x80ffffff);
         }},
    };
    for (const Case& c : cases) {
        const auto frame = [&](paint::Painter& p) {
            // Has to come before draw: several cases set clips and leave them in place, and the
            // background would be cut by them too. Being opaque, it also gives translucent
            // drawings something to blend with, so a wrong blend shows in the bytes.
            p.fill_rect({0, 0, 320, 220}, 0xff1b2733);
            c.draw(p);
        };
        // New resources for each case, so the expected frame is a true first painting and the
        // count checked at the end owes nothing to other cases.
        auto fresh = paint::init_graphics_resources();
        ASSERT_TRUE(fresh.ok());
        const auto expected = paint_pass(320, 220, c.scale, frame, *fresh);
        auto kept = paint::init_graphics_resources();
        ASSERT_TRUE(kept.ok());
        // Drawn, then kept, then laid through the mask.
        for (int n = 1; n <= 3; ++n) {
            // The same resources take all three frames. The comparison is byte for byte, without
            // tolerance, so laying the mask must round exactly as drawing does.
            const auto again = paint_pass(320, 220, c.scale, frame, *kept);
            EXPECT_TRUE(std::ranges::equal(again.bytes(), expected.bytes())) << c.name << ", frame " << n;
        }
        // The holder can be null where nothing was kept, hence the test of the pointer first.
        // Comparing with c.kept works both ways: a mask kept for translucent text fails just as a
        // missing one does.
        EXPECT_EQ(kept->kept_drawings && kept->kept_drawings->size() > 0, c.kept) << c.name;
    }
}

// Letting go of what is kept (when a screen that drew much of its own goes)
// leaves neither masks nor text layouts, and the frames after it come out
// as before, their drawings kept again from their second sighting.
TEST(KeptDrawings, LettingGoKeepsNothingAndFramesComeOutTheSame) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const auto frame = [](paint::Painter& p) {
        p.fill_rect({0, 0, 320, 220}, 0xff1b2733);
        outline(p, {20, 30, 150, 34}, 8, 0xff3a4b5c);
        text(p, {12, 100, 260, 30}, "Cadet training", 16, 0xffffffff);
    };
    const auto expected = paint_pass(320, 220, 1.25f, frame, *resources);
    paint_pass(320, 220, 1.25f, frame, *resources);
    // Without these two, the emptiness checks after letting go would pass even if nothing had ever
    // been kept.
    ASSERT_TRUE(resources->kept_drawings && resources->kept_drawings->size() > 0);
    ASSERT_TRUE(resources->text_layouts && resources->text_layouts->size() > 0);

    paint::let_go_of_kept_drawings(*resources);
    EXPECT_FALSE(resources->kept_drawings && resources->kept_drawings->size() > 0);
    EXPECT_FALSE(resources->text_layouts && resources->text_layouts->size() > 0);
    // Three frames again, so that the first sighting, the keeping and the laying through a mask
    // are each compared with the frame from before.
    for (int n = 1; n <= 3; ++n) {
        const auto again = paint_pass(320, 220, 1.25f, frame, *resources);
        EXPECT_TRUE(std::ranges::equal(again.bytes(), expected.bytes())) << "frame " << n << " after letting go";
    }
    EXPECT_TRUE(resources->kept_drawings && resources->kept_drawings->size() > 0) << "kept again";
}

// A drawing that reaches beyond a clip is masked only within it, and the
// pixels that the clip's edges cross keep their share of the drawing: at a
// first painting, and laid from the kept mask.
TEST(KeptDrawings, AClipsEdgePixelsKeepTheirShare) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    for (int frame = 1; frame <= 3; ++frame) {
        const auto s = paint_pass(
            200, 150, 1,
            [](paint::Painter& p) {
                // Spans 10.5 to 100.5 across and 20.25 to 80.75 down. Columns 10 and 100 are
                // therefore half covered and rows 20 and 80 by three quarters, while columns 9 and
                // 101 and rows 19 and 81 lie wholly outside.
                p.clip_rounded_rect({10.5f, 20.25f, 90, 60.5f}, 8);
                // Larger than the clip on each side and drawn in opaque white on an empty surface,
                // so the alpha read afterwards is the clip's coverage itself.
                paint::fill_rounded_rect(p, {0, 0, 200, 150}, 4, 0xffffffff);
            },
            *resources);
        const struct {
            int x, y;
            bool part;  // partly covered, else not at all
        } pixels[] = {{10, 50, true}, {100, 50, true},  {50, 20, true},  {50, 80, true},
                      {9, 50, false}, {101, 50, false}, {50, 19, false}, {50, 81, false}};
        for (const auto& px : pixels) {
            const auto a = alpha(s.pixel(px.x, px.y));
            if (px.part)
                EXPECT_TRUE(a > 0 && a < 255) << px.x << ", " << px.y << ": " << a << ", frame " << frame;
            else
                EXPECT_EQ(a, 0u) << px.x << ", " << px.y << ", frame " << frame;
        }
        EXPECT_EQ(alpha(s.pixel(50, 50)), 255u) << "frame " << frame;
    }
    EXPECT_EQ(resources->kept_drawings->size(), 1u);
}

// A clip set while the transform was mirrored cannot be told in pixels: the
// text and outline under it are drawn through it, not left out, and not kept.
TEST(KeptDrawings, UnderAClipSetMirroredTheDrawingIsDrawn) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    // Two frames, because a drawing is kept from its second sighting: after a single one the count
    // at the end would say nothing.
    for (int frame = 1; frame <= 2; ++frame) {
        const auto s = paint_pass(
            320, 220, 1,
            [](paint::Painter& p) {
                p.scale_by(-1, 1);
                // In mirrored coordinates -320 to 0 is 0 to 320 on the surface, so the clip covers
                // the full width and nothing should be cut. The second flip undoes the mirroring,
                // and only the clip still stems from it.
                p.clip_rect({-320, 0, 320, 220});
                p.scale_by(-1, 1);
                text(p, {12, 20, 260, 30}, "Cadet training", 16, 0xffffffff);
                outline(p, {20, 80, 150, 34}, 8, 0xffe0e0e0);
            },
            *resources);
        EXPECT_FALSE(all_transparent(s)) << "frame " << frame;
        // Half way down the outline's left side, 80 + 34 / 2 = 97, clear of the corners' radius of
        // 8. With no background painted, alpha here can only come from the outline.
        EXPECT_GT(alpha(s.pixel(20, 97)), 0u) << "the outline's left edge, frame " << frame;
    }
    EXPECT_FALSE(resources->kept_drawings && resources->kept_drawings->size() > 0);
}

// A drawing moved by whole device pixels is laid from the mask kept where it
// was first: one mask serves every such place (the rows of a scrolled list),
// and each shows what drawing it there shows.
TEST(KeptDrawings, OneMaskServesEveryPlaceWholePixelsApart) {
    struct Moved {
        std::string name;
        float scale;
        std::function<void(paint::Painter&, float x, float y)> draw;
    };
    const Moved cases[] = {
        {"text", 1,
         [](auto& p, float x, float y) {
             text(p, {x, y, 200, 28}, "Recording Studio", 15, 0xffe8eef4);
         }},
        {"outline", 1,
         [](auto& p, float x, float y) {
             outline(p, {x, y, 150, 34}, 8, 0xffe8eef4);
         }},
        {"outline at a fractional scale", 1.25f,
         [](auto& p, float x, float y) {
             // The added 0.25 keeps the outline off the pixel grid: at 12 its top is 12.25 * 1.25
             // = 15.3125. Moving to 132 gives 165.3125, the same fraction, which is what lets one
             // mask serve both places.
             outline(p, {x, y + 0.25f, 150, 34}, 8, 0xffe8eef4);
         }},
        {"fill", 1,
         [](auto& p, float x, float y) {
             paint::fill_rounded_rect(p, {x, y, 150, 34}, 6, 0xff2a3846);
         }},
        {"translucent fill at a fraction of a pixel and a fractional scale", 1.25f,
         [](auto& p, float x, float y) {
             paint::fill_rounded_rect(p, {x + 0.25f, y, 150.5f, 34}, 9, 0x80c8d4e0);
         }},
    };
    for (const Moved& c : cases) {
        const auto at = [&](float x, float y) {
            // x and y are copied because the returned lambda outlives the call that received them;
            // the case is held by reference and lasts through the loop's turn.
            return [&, x, y](paint::Painter& p) {
                p.fill_rect({0, 0, 300, 200}, 0xff1b2733);
                c.draw(p, x, y);
            };
        };
        auto resources = paint::init_graphics_resources();
        ASSERT_TRUE(resources.ok());
        for (int n = 0; n < 2; ++n) paint_pass(300, 200, c.scale, at(8, 12), *resources);
        ASSERT_NE(resources->kept_drawings, nullptr) << c.name;
        EXPECT_EQ(resources->kept_drawings->size(), 1u) << c.name;
        // At 1.25, four logical pixels are five device pixels.
        for (const auto& [x, y] : {std::pair{48.0f, 132.0f}, std::pair{8.0f, 4.0f}}) {
            auto fresh = paint::init_graphics_resources();
            ASSERT_TRUE(fresh.ok());
            const auto expected = paint_pass(300, 200, c.scale, at(x, y), *fresh);
            // Twice in each place: if a moved drawing counted as a new one, its second sighting
            // would keep another mask, and the size checked afterwards would no longer be 1.
            for (int n = 1; n <= 2; ++n) {
                const auto laid = paint_pass(300, 200, c.scale, at(x, y), *resources);
                EXPECT_TRUE(std::ranges::equal(laid.bytes(), expected.bytes()))
                    << c.name << " at " << x << ", " << y << ", frame " << n;
            }
            EXPECT_EQ(resources->kept_drawings->size(), 1u) << c.name << ": kept again at " << x << ", " << y;
        }
    }
}

// A fill's mask serves its own size and place within a pixel, in any
// colour: one moved by a fraction of a pixel, grown, rounded otherwise or
// recoloured shows what a first painting shows.
TEST(KeptDrawings, AFillMovedResizedOrRecolouredShowsWhatAFirstPaintingShows) {
    const auto at = [](paint::Rect rect, float radius, paint::Color color) {
        return [=](paint::Painter& p) {
            p.fill_rect({0, 0, 300, 200}, 0xff1b2733);
            paint::fill_rounded_rect(p, rect, radius, color);
        };
    };
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    for (int n = 0; n < 2; ++n) paint_pass(300, 200, 1.25f, at({20, 30, 150, 34}, 6, 0xff2a3846), *resources);
    // The first step repeats the kept fill, and each later one changes a single thing about it:
    // place, width, radius or colour. At 1.25 the move takes the left edge from 25 to 25.625, so
    // the old mask laid at the nearest whole pixel would show wrong edges.
    const std::tuple<paint::Rect, float, paint::Color> steps[] = {
        {{20, 30, 150, 34}, 6, 0xff2a3846}, {{20.5f, 30, 150, 34}, 6, 0xff2a3846}, {{20, 30, 151, 34}, 6, 0xff2a3846},
        {{20, 30, 150, 34}, 9, 0xff2a3846}, {{20, 30, 150, 34}, 6, 0xffc8d4e0},
    };
    for (const auto& [rect, radius, color] : steps) {
        auto fresh = paint::init_graphics_resources();
        ASSERT_TRUE(fresh.ok());
        const auto expected = paint_pass(300, 200, 1.25f, at(rect, radius, color), *fresh);
        // The second frame catches a step whose first painting is right but whose own kept mask is
        // not.
        for (int n = 1; n <= 2; ++n) {
            const auto laid = paint_pass(300, 200, 1.25f, at(rect, radius, color), *resources);
            EXPECT_TRUE(std::ranges::equal(laid.bytes(), expected.bytes()))
                << rect.x << ", " << rect.width << ", " << radius << ", " << color << ", frame " << n;
        }
    }
}

// A card's outline keeps its edges, not its inside; however many outlines
// come and go, the copies stay within their bound.
TEST(KeptDrawings, OutlinesKeepTheirEdgesWithinTheBound) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const auto card = [](float width) {
        return [width](paint::Painter& p) { outline(p, {20, 20, width, 400}, 12, 0xff3a4b5c); };
    };
    for (int n = 0; n < 2; ++n) paint_pass(640, 440, 1, card(600), *resources);
    ASSERT_NE(resources->kept_drawings, nullptr);
    ASSERT_EQ(resources->kept_drawings->size(), 1u);
    // 600 * 400 / 8 is 30000 bytes. At a byte a pixel the whole box would take 240000, and even
    // one bit a pixel would reach the limit, so the inside cannot be in the copy.
    EXPECT_LT(resources->kept_drawings->bytes(), std::size_t{600} * 400 / 8);

    auto other = paint::init_graphics_resources();
    ASSERT_TRUE(other.ok());
    // Three hundred widths make as many different outlines, each painted twice so that it is kept.
    // They go into resources of their own, so the first card has no part in the sums.
    for (int width = 300; width < 600; ++width) {
        for (int n = 0; n < 2; ++n) paint_pass(640, 440, 1, card(static_cast<float>(width)), *other);
    }
    EXPECT_LE(other->kept_drawings->bytes(), paint::detail::KeptDrawings::kByteLimit);
    // The bound alone would also be met by keeping nothing; this asks that a good number of
    // outlines stay.
    EXPECT_GT(other->kept_drawings->size(), 10u);
}

}  // namespace
