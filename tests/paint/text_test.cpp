/*
 * Checks that text is drawn inside its rectangle with the expected font, size, line count and
 * pixels. The tests either draw through paint_pass and examine the pixels it returns, or use
 * facts() to read the numbers of a layout without looking at pixels. Tests that count kept
 * layouts, or compare pixels across passes, hand paint_pass graphics resources of their own,
 * because the layout cache lives in those resources. The icon table, the automatic font choice and
 * the clip details line are checked against fixed expected values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "paint/icon_glyphs.h"
#include "paint/primitives.h"
#include "paint/text_layout.h"
#include "paint/text_layout_cache_cairo.h"
#include "paint_test_support.h"
#include "text_lines_tests.h"
#include "text_width_table.h"

namespace {

using namespace paint_test;
using paint::Align;
using paint::FontRole;
using paint::FontStyle;

// Shared by the tests that need text to overflow or wrap. Its length matters: the ellipsis and
// line count checks rely on it being wider than boxes of 120 to 200 pixels.
const std::string kLong = "A text that is far too long for its box and must end in an ellipsis somewhere";

// Layout questions need a live Painter, so this runs a pass just to have one and carries the
// answer out through the captured variable. The rectangle and size are given before scaling, while
// the facts come back in device pixels.
paint::detail::TextLayoutFacts facts(paint::Rect rect, const std::string& text, float size, float scale = 1,
                                     FontRole role = FontRole::Text, FontStyle style = FontStyle::Regular) {
    paint::detail::TextLayoutFacts out;
    paint_pass(400, 200, scale, [&](paint::Painter& p) {
        out = paint::detail::inspect_text_layout(p, rect, text, size, style, Align::Left, role);
    });
    return out;
}

TEST(Text, NothingForEmptyTextOrEmptyRectangle) {
    struct Case {
        paint::Rect rect;
        std::string text;
    };
    // One case for the empty text, then zero width, zero height and a negative width, each with
    // text that would otherwise leave ink.
    const Case cases[] = {
        {{10, 10, 100, 30}, ""}, {{10, 10, 0, 30}, "Text"}, {{10, 10, 100, 0}, "Text"}, {{10, 10, -5, 30}, "Text"}};
    for (const Case& c : cases) {
        auto s = paint_pass(200, 60, 1, [&](paint::Painter& p) {
            paint::draw_text(p, c.rect, c.text, 14, 0xffffffff, FontStyle::Regular, Align::Left, FontRole::Text);
        });
        EXPECT_TRUE(all_transparent(s)) << c.text << " " << c.rect.width << "x" << c.rect.height;
    }
}

// Layouts are shaped once and kept across passes: a pass drawn from kept
// layouts has the same pixels as the pass that made them and as a pass
// over resources of its own, at any scale.
TEST(Text, KeptLayoutsDrawTheSamePixels) {
    // The four draws must need four different layouts, as the count below depends on it. kLong
    // appears twice, but with another box, role and style. Its first box is 30 high, under three
    // times the size (3 × 14 = 42), so it stays on one line; the second is 80 high and wraps.
    const auto scene = [](paint::Painter& p) {
        paint::draw_text(p, {10, 10, 300, 30}, "Cadet training", 16, 0xffffffff, FontStyle::Regular, Align::Left,
                         FontRole::Text);
        paint::draw_text(p, {10, 50, 120, 30}, kLong, 14, 0xffd0e0f0, FontStyle::Bold, Align::Centre,
                         FontRole::Semibold);
        paint::draw_text(p, {10, 90, 200, 80}, kLong, 14, 0xc0ffffff, FontStyle::Regular, Align::Left, FontRole::Text);
        paint::draw_text(p, {220, 90, 170, 40}, "Display", 26, 0xffffffff, FontStyle::Regular, Align::Left,
                         FontRole::Display);
    };
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        // Fresh resources for each scale, so that the count starts from an empty cache and no
        // layout from the other scale is included.
        auto resources = paint::init_graphics_resources();
        ASSERT_TRUE(resources.ok());
        const auto first = paint_pass(400, 200, scale, scene, *resources);
        ASSERT_NE(resources->text_layouts, nullptr);
        const std::size_t kept = resources->text_layouts->size();
        EXPECT_EQ(kept, 4u);
        // Same scene, scale and resources as the first pass, so each draw should find its kept
        // layout. An unchanged size shows that nothing was added.
        const auto again = paint_pass(400, 200, scale, scene, *resources);
        EXPECT_EQ(resources->text_layouts->size(), kept) << "the second pass shaped anew";
        auto other = paint::init_graphics_resources();
        ASSERT_TRUE(other.ok());
        const auto separate = paint_pass(400, 200, scale, scene, *other);
        EXPECT_FALSE(all_transparent(first));
        // std::equal with three iterators reads as many bytes from the second range as the first
        // one has. That holds here because the passes share width, height and scale; keep them the
        // same when changing one.
        EXPECT_TRUE(std::equal(first.bytes().begin(), first.bytes().end(), again.bytes().begin()));
        EXPECT_TRUE(std::equal(first.bytes().begin(), first.bytes().end(), separate.bytes().begin()));
    }
}

// The fonts made ready on a thread of their own at start are the ones the
// painting thread then draws with: the same families and the same pixels as
// a thread that loads them itself, drawn into a frame after the first as
// well (the hand-over happens once). Each case runs on a fresh thread, as
// pango's default font map is a thread's own.
TEST(Text, WarmedFontsDrawWhatUnwarmedOnesDo) {
    // Uses the four roles Text, Semibold, Display and Icon, so that every family gathered below
    // also takes part in the pixel comparison.
    const auto scene = [](paint::Painter& p) {
        paint::draw_text(p, {10, 10, 300, 30}, "Sign in with Ostrel  \u2197", 16, 0xffffffff, FontStyle::Regular,
                         Align::Left, FontRole::Text);
        paint::draw_text(p, {10, 50, 120, 30}, kLong, 13, 0xffd0e0f0, FontStyle::Regular, Align::Left,
                         FontRole::Semibold);
        paint::draw_text(p, {220, 90, 170, 60}, "Ostrel", 50, 0xffffffff, FontStyle::Bold, Align::Left,
                         FontRole::Display);
        paint::draw_text(p, {10, 150, 30, 30}, "\uE8BB", 11, 0xffffffff, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
    };
    struct Painted {
        std::vector<paint::FontFamily> families;
        std::vector<std::uint8_t> first, second;
    };
    // Returns plain bytes and family names, so nothing tied to the thread's font map outlives the
    // thread. The join comes before the return because the thread writes into the local result by
    // reference.
    const auto paint_on_own_thread = [&](bool warm) {
        Painted out;
        std::thread([&] {
            // The warm-up has to start before the resources are made, since they are what takes
            // over the loaded fonts.
            if (warm) paint::start_loading_fonts();
            auto resources = paint::init_graphics_resources();
            // A failed assertion here leaves just the thread's lambda, not the test. The result
            // then stays empty, which the checks after both runs must notice.
            ASSERT_TRUE(resources.ok()) << resources.error().message;
            out.families = {resources->text_family, resources->icon_family, resources->semibold_family.value(),
                            resources->display_family.value()};
            const auto first = paint_pass(400, 200, 1, scene, *resources);
            // Another scale than the first pass, so the text is needed at new pixel sizes after
            // the hand-over.
            const auto second = paint_pass(400, 200, 1.5f, scene, *resources);
            out.first.assign(first.bytes().begin(), first.bytes().end());
            out.second.assign(second.bytes().begin(), second.bytes().end());
        }).join();
        return out;
    };
    const Painted plain = paint_on_own_thread(false);
    const Painted warmed = paint_on_own_thread(true);
    // Guards against a false match: had both threads stopped early, two empty results would
    // compare equal.
    ASSERT_FALSE(plain.first.empty());
    EXPECT_EQ(warmed.families, plain.families);
    EXPECT_TRUE(warmed.first == plain.first);
    EXPECT_TRUE(warmed.second == plain.second);

    // A thread that starts the warm-up and never draws ends cleanly.
    std::thread([] { paint::start_loading_fonts(); }).join();
}

TEST(Text, KeptLayoutsStayWithinTheirBound) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    // A hundred distinct texts more than the cache may hold. The row number makes each string
    // different, so no draw can reuse the layout of an earlier one.
    const std::size_t texts = paint::detail::TextLayoutCache::kCapacity + 100;
    paint_pass(
        200, 40, 1,
        [&](paint::Painter& p) {
            for (std::size_t i = 0; i < texts; ++i) {
                paint::draw_text(p, {0, 0, 200, 40}, "Row " + std::to_string(i), 12, 0xffffffff, FontStyle::Regular,
                                 Align::Left, FontRole::Text);
            }
        },
        *resources);
    // Equality rather than an upper bound: the cache must still be full after the overflow, not
    // emptied when it reaches its limit.
    EXPECT_EQ(resources->text_layouts->size(), paint::detail::TextLayoutCache::kCapacity);
}

TEST(Text, OneLineWithEllipsisUnlessThreeSizesTall) {
    // The limit for wrapping is three times the size: 3 × 16 = 48. A height of 40 stays below it,
    // so the long text gets one line and an ellipsis.
    const auto one_line = facts({0, 0, 200, 40}, kLong, 16);
    EXPECT_EQ(one_line.line_count, 1);
    EXPECT_TRUE(one_line.ellipsized);

    // Exactly 48 high, which already counts as tall enough to wrap.
    const auto wrapped = facts({0, 0, 200, 48}, kLong, 16);
    EXPECT_GT(wrapped.line_count, 1);

    const auto fits = facts({0, 0, 200, 40}, "Short", 16);
    EXPECT_EQ(fits.line_count, 1);
    EXPECT_FALSE(fits.ellipsized);
}

TEST(Text, EllipsizedTextStaysInsideItsWidth) {
    auto s = paint_pass(300, 40, 1, [](paint::Painter& p) {
        paint::draw_text(p, {10, 0, 150, 40}, kLong, 16, 0xffffffff, FontStyle::Regular, Align::Left, FontRole::Text);
    });
    const InkBox box = ink_box(s);
    ASSERT_FALSE(box.empty());
    // The box runs from x 10 to 10 + 150 = 160, so ink must end before 160. The second bound fails
    // if the text is cut much earlier than the box requires.
    EXPECT_LT(box.right, 160);
    EXPECT_GT(box.right, 140) << "the line runs to the ellipsis at the end of the box";
}

TEST(Text, WrappedTextKeepsWholeLinesThatFit) {
    // 70 is above 3 × 16 = 48, so the text wraps, but at this size there is room for three lines
    // at most. The doubled text cannot fit in them, so the last line shown must carry the
    // ellipsis.
    const auto three = facts({0, 0, 150, 70}, kLong + " " + kLong, 16);
    EXPECT_GE(three.line_count, 2);
    EXPECT_LE(three.line_count, 3);
    EXPECT_TRUE(three.ellipsized);
}

TEST(Text, SizeFollowsTheDeviceScale) {
    // The pixel size is size times scale: 16 × 1.25 = 20.
    EXPECT_EQ(facts({0, 0, 100, 30}, "Text", 16, 1.25f).pixel_size, 20);
    EXPECT_EQ(facts({0, 0, 100, 30}, "Text", 11, 1.5f).pixel_size, 17);  // 16.5 rounds up
    // 0.2 would round to 0, so the size is held at a minimum of one pixel.
    EXPECT_EQ(facts({0, 0, 100, 30}, "Text", 0.2f, 1).pixel_size, 1);
    // The edges are scaled and the extent is taken between them: left 10.3 × 1.5 = 15.45 gives 15,
    // top 5.6 × 1.5 = 8.4 gives 8, and bottom (5.6 + 30) × 1.5 = 53.4 gives 53.
    const auto at_scale = facts({10.3f, 5.6f, 100, 30}, "Text", 12, 1.5f);
    EXPECT_EQ(at_scale.left, 15);
    EXPECT_EQ(at_scale.top, 8);
    EXPECT_EQ(at_scale.width, 165 - 15);  // (10.3 + 100) × 1.5 = 165.45
    EXPECT_EQ(at_scale.height, 53 - 8);
}

TEST(Text, ClippedToItsRectangle) {
    auto s = paint_pass(200, 120, 1, [](paint::Painter& p) {
        // Size 40 in a box 20 high: the glyphs are taller and the text wider than the rectangle,
        // so without clipping ink would fall outside x 20 to 120 and y 50 to 70.
        paint::draw_text(p, {20, 50, 100, 20}, "Wide Glyphs", 40, 0xffffffff, FontStyle::Regular, Align::Left,
                         FontRole::Text);
    });
    const InkBox box = ink_box(s);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.left, 20);
    EXPECT_GE(box.top, 50);
    EXPECT_LT(box.right, 120);
    EXPECT_LT(box.bottom, 70);
}

TEST(Text, CentredBothWays) {
    auto s = paint_pass(200, 60, 1, [](paint::Painter& p) {
        // These letters are symmetric and have no descenders, so the middle of their ink can stand
        // for the middle of the text. The expected centre is half the surface: 100 across and 30
        // down.
        paint::draw_text(p, {0, 0, 200, 60}, "HIH", 20, 0xffffffff, FontStyle::Regular, Align::Centre, FontRole::Text);
    });
    const InkBox box = ink_box(s, 60);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR((box.left + box.right) / 2.0, 100, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 30, 3);
}

TEST(Text, FamiliesByRole) {
    struct Case {
        FontRole role;
        FontStyle style;
        std::string family;
        int weight;
    };
    // Semibold is a weight of the Text family (600), while Display has a family of its own. Bold
    // lifts the weight from 400 to 700 in both Text and Display.
    const Case cases[] = {
        {FontRole::Text, FontStyle::Regular, "Inter", 400},
        {FontRole::Text, FontStyle::Bold, "Inter", 700},
        {FontRole::Semibold, FontStyle::Regular, "Inter", 600},
        {FontRole::Display, FontStyle::Regular, "Inter Display", 400},
        {FontRole::Display, FontStyle::Bold, "Inter Display", 700},
        {FontRole::Icon, FontStyle::Regular, "Material Icons", 400},
    };
    for (const Case& c : cases) {
        const auto f = facts({0, 0, 100, 30}, "Text", 14, 1, c.role, c.style);
        EXPECT_EQ(f.family, c.family) << int(c.role);
        EXPECT_EQ(f.weight, c.weight) << int(c.role);
    }
}

TEST(Text, AutoFontPicksSizeAndFace) {
    struct Case {
        paint::Rect rect;
        float size;
        bool bold;
        float want_size;
        FontRole want_role;
        FontStyle want_style;
    };
    // Small text is raised to 12 when the box has the height for it: 15 is enough for size 11, 12
    // is not enough for size 10. At size 14 bold is expressed by the Semibold role with Regular
    // style, whereas at 28 the Display role keeps the Bold style.
    const Case cases[] = {
        {{0, 0, 100, 30}, 10, false, 12, FontRole::Semibold, FontStyle::Regular},  // raised to 12
        {{0, 0, 100, 12}, 10, false, 10, FontRole::Text, FontStyle::Regular},      // too short to raise
        {{0, 0, 100, 15}, 11, false, 12, FontRole::Semibold, FontStyle::Regular},
        {{0, 0, 100, 30}, 14, true, 14, FontRole::Semibold, FontStyle::Regular},
        {{0, 0, 100, 30}, 14, false, 14, FontRole::Text, FontStyle::Regular},
        {{0, 0, 100, 40}, 22, false, 22, FontRole::Display, FontStyle::Regular},
        {{0, 0, 100, 40}, 28, true, 28, FontRole::Display, FontStyle::Bold},
    };
    for (const Case& c : cases) {
        const auto font = paint::detail::choose_auto_font(shared_resources(), c.rect, c.size,
                                                          c.bold ? FontStyle::Bold : FontStyle::Regular);
        EXPECT_EQ(font.size, c.want_size) << c.size << " in " << c.rect.height;
        EXPECT_EQ(font.role, c.want_role) << c.size << " in " << c.rect.height;
        EXPECT_EQ(font.style, c.want_style) << c.size << " in " << c.rect.height;
    }
}

TEST(Text, InvalidUtf8AndNulAreDrawnQuietly) {
    // Nothing printed, and the text after a NUL still drawn.
    using namespace std::string_literals;
    // The s suffix keeps the length of each literal, so the text with a leading NUL does not end
    // up empty. The last case is a UTF-8 lead byte with nothing after it.
    for (const std::string& text : {"ok \xff\xfe end"s, "\0end"s, "\xc3"s}) {
        // Starts before both passes so that warnings from the text libraries are caught too.
        // GoogleTest allows one stderr capture at a time, so it must be ended below before the
        // next text begins.
        testing::internal::CaptureStderr();
        auto s = paint_pass(200, 40, 1, [&](paint::Painter& p) {
            paint::draw_text(p, {0, 0, 200, 40}, text, 16, 0xffffffff, FontStyle::Regular, Align::Left, FontRole::Text);
        });
        // The icon role is run for its messages alone; its pixels are not examined.
        paint_pass(40, 40, 1, [&](paint::Painter& p) {
            paint::draw_text(p, {0, 0, 40, 40}, text, 16, 0xffffffff, FontStyle::Regular, Align::Left, FontRole::Icon);
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
        EXPECT_FALSE(ink_box(s).empty()) << text;
    }
}

TEST(IconGlyphs, EveryIconDrawsAndUnknownOnesDoNot) {
    for (const paint::IconGlyph& glyph : paint::icon_glyph_table()) {
        std::string text;
        core::append_utf8(text, glyph.id);
        auto s = paint_pass(40, 40, 1, [&](paint::Painter& p) {
            paint::draw_text(p, {0, 0, 40, 40}, text, 24, 0xffffffff, FontStyle::Regular, Align::Centre,
                             FontRole::Icon);
        });
        const InkBox box = ink_box(s, 100);
        // Stops at the first icon without ink, as the centre computed next would mean nothing for
        // an empty box.
        ASSERT_FALSE(box.empty()) << std::hex << unsigned(glyph.id) << " " << glyph.meaning;
        EXPECT_NEAR((box.left + box.right) / 2.0, 20, 3) << std::hex << unsigned(glyph.id);
    }
    // A private use code point that has no icon must leave no ink at all, not a replacement box.
    auto unknown = paint_pass(40, 40, 1, [](paint::Painter& p) {
        paint::draw_text(p, {0, 0, 40, 40}, "\xEE\x80\x80" /* U+E000 */, 24, 0xffffffff, FontStyle::Regular,
                         Align::Centre, FontRole::Icon);
    });
    EXPECT_TRUE(all_transparent(unknown));
}

TEST(IconGlyphs, TableIsSortedAndUnique) {
    const auto table = paint::icon_glyph_table();
    // Strictly less covers both properties at once: an equal neighbour is a duplicate, a greater
    // one is out of order.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id);
    for (const auto& g : table) {
        // Compares addresses, so the lookup must return the table's own row and not a copy of it.
        EXPECT_EQ(paint::find_icon_glyph(g.id), &g);
        // Unequal truth values mean exactly one of the two is set: an icon comes either from a
        // font glyph or from a drawn shape, never both or neither.
        EXPECT_TRUE((g.font_glyph != 0) != (g.drawn != paint::DrawnIcon::None)) << std::hex << unsigned(g.id);
    }
    EXPECT_EQ(paint::find_icon_glyph(0xE700), nullptr);
}

// Pins the process to UTC for the length of a test and puts the earlier time zone back afterwards,
// so other tests in the same program are not affected.
class ClipDetails : public ::testing::Test {
  protected:
    // Local time is the machine's; UTC makes the expected texts fixed.
    void SetUp() override {
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the environment changes.
        const char* tz = std::getenv("TZ");
        if (tz) m_saved = tz;
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; it is repeated after the restore for the same reason.
        tzset();
    }
    void TearDown() override {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string m_saved;
    // Tells an unset TZ from one set to an empty string, which would have to be restored
    // differently.
    bool m_had = false;
};

TEST_F(ClipDetails, FormatsTimeSizeAndAttachment) {
    // 2026-03-05 14:07:00 UTC.
    const auto time = core::SystemTime(std::chrono::seconds(1772719620));
    struct Case {
        std::uint64_t bytes;
        bool attached;
        std::string text;
    };
    // Sizes are divided by 1,048,576: 13,107,200 gives 12.5 and 1,572,864 gives 1.5. Zero is still
    // printed, and without an attachment the last separator goes as well.
    const Case cases[] = {
        {13'107'200, true, "05 Mar, 14:07  \u00B7  12.5 MiB  \u00B7  Attached"},
        {1'572'864, false, "05 Mar, 14:07  \u00B7  1.5 MiB"},
        {0, false, "05 Mar, 14:07  \u00B7  0.0 MiB"},
    };
    for (const Case& c : cases) EXPECT_EQ(paint::format_clip_details(time, c.bytes, c.attached), c.text);
}

// The table the Windows painter's widths are compared with is the cairo
// painter's own.
TEST(Text, InkWidthsAreTheTableTheWindowsPainterIsHeldTo) {
    // A text that leaves no ink measures 0 and so fails here, as every width in the table is above
    // 100.
    for (const MeasuredText& measured : kMeasuredTexts)
        EXPECT_NEAR(drawn_ink_width(measured), measured.ink_width, 1) << measured.text;
}

}  // namespace
