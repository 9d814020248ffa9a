/*
 * Defines the layout checks as inline functions that take a scale, and then the TextLines tests
 * that run each of them at several scales. A check paints through paint_pass and looks either at
 * the ink on the returned surface or, inside the lambda, at what the painter measured, cut or
 * noted. Noting of drawn texts is off until keep_drawn_texts is called, so what a pass draws
 * before that call stays out of the list. Since the tests are registered wherever this header is
 * included, a second source file of the same program that included it would define them twice.
 */
#pragma once
// Text laid out alike on both painters: a scrolled block moves by whole
// lines, an empty line between paragraphs keeps a line's height, a block is
// measured as tall as it is drawn, a pass that keeps its drawn texts notes
// where each showed, and a text its box cuts is reported as cut, and only
// such a text. Each painter's test program includes this once, and so runs
// the same tests (`TextLines.*`) on its painter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "paint/primitives.h"
#include "paint/text_layout.h"
#include "paint_test_support.h"
#include "scrolled_text_checks.h"

namespace paint {
// Boxes in failure messages as their corners.
inline void PrintTo(const PixelBox& box, std::ostream* out) {
    *out << "(" << box.x0 << ", " << box.y0 << ")..(" << box.x1 << ", " << box.y1 << ")";
}
}  // namespace paint

namespace paint_test {

// Heights are compared between texts and never with a number, which lets painters with different
// faces pass the same check.
inline void check_empty_lines_keep_their_height(float scale) {
    const paint::Rect box{10, 10, 300, 120};
    // Words without descenders: the last line's lowest ink is its baseline.
    const auto lowest_ink = [&](const std::string& text) {
        // The surface is 140 device pixels high at every scale, so at a larger scale it shows less
        // of the logical box.
        const paint::Surface s = paint_pass(320, 140, scale, [&](paint::Painter& p) {
            paint::draw_text_block(p, box, text, 14, 0xffffffff, paint::FontStyle::Regular, paint::FontRole::Text,
                                   paint::TextOverflow::KeepStart);
        });
        return ink_box(s).bottom;
    };
    // The first comparison fails if an empty line is shorter or taller than a filled one, the
    // second if it takes no room at all.
    const int blank = lowest_ink("First\n\nThird");
    EXPECT_EQ(blank, lowest_ink("First\nSecond\nThird")) << "scale " << scale;
    EXPECT_GT(blank, lowest_ink("First\nThird")) << "scale " << scale;
    // An empty line at the very start has no text before it to take its height from, so it is
    // tried apart.
    EXPECT_EQ(lowest_ink("\nSecond"), lowest_ink("First\nSecond")) << "a leading empty line, scale " << scale;

    // Measuring needs a painter with its scale set; the pass draws nothing and its surface goes
    // unused.
    paint_pass(320, 140, scale, [&](paint::Painter& p) {
        const auto lines = [&](const std::string& text) {
            return paint::detail::inspect_text_layout(p, box, text, 14, paint::FontStyle::Regular, paint::Align::Left,
                                                      paint::FontRole::Text)
                .line_count;
        };
        // The count is the number of line feeds plus one: two feeds make 3 lines, three make 4,
        // and a single closing feed still opens a second line.
        EXPECT_EQ(lines("First\n\nThird"), 3) << "scale " << scale;
        EXPECT_EQ(lines("First\n\n\nFourth"), 4) << "scale " << scale;
        EXPECT_EQ(lines("First\n"), 2) << "a closing line feed, scale " << scale;
        const auto tall = [&](const std::string& text) {
            return paint::scrolled_text_height(p, box, text, 14, paint::FontStyle::Regular, paint::FontRole::Text);
        };
        // The measured height has to agree with the drawn ink above, or a scrolled block would
        // stop short of its end.
        EXPECT_EQ(tall("First\n\nThird"), tall("First\nSecond\nThird")) << "scale " << scale;
    });
}

// Covers a single line, a forced break, a wrapped paragraph and two paragraphs with an empty line
// between them, since each adds to the height in another way.
inline void check_measured_as_drawn(float scale) {
    std::string paragraph;
    for (int i = 0; i < 12; ++i) paragraph += "Every word of a long refusal is read by the member who sent it. ";
    const std::vector<std::string> texts = {"One line", "Two\nlines", paragraph, paragraph + "\n\n" + paragraph};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << text.size() << " bytes");
        paint_pass(400, 300, scale, [&](paint::Painter& p) {
            // Measured at one height, drawn at another that rounds to other
            // device pixels.
            const float whole = paint::scrolled_text_height(p, {13.3f, 0, 280, 0}, text, 13, paint::FontStyle::Regular,
                                                            paint::FontRole::Semibold);
            // A failure here leaves this lambda only, and the remaining texts are still checked.
            ASSERT_GT(whole, 0);
            // The tolerance is two device pixels: 2 logical pixels at scale 1, 1 at scale 2.
            const float spare = 2 / scale;
            // The box is never lower than 39, so the one-line text gets more room than it
            // measured; the longer ones get their height plus the tolerance.
            const paint::ScrolledText shown =
                paint::draw_scrolled_text_block(p, {13.3f, 37.7f, 280, std::max(whole + spare, 39.0f)}, text, 13,
                                                0xffffffff, paint::FontStyle::Regular, paint::FontRole::Semibold, 0);
            EXPECT_EQ(shown.furthest, 0) << "the measured box scrolls";
            EXPECT_NEAR(shown.height, whole, spare);
            // Asks for an offset far beyond the text in a box 8 lower than it needs, then looks at
            // how far the block could really go.
            const paint::ScrolledText shorter =
                paint::draw_scrolled_text_block(p, {13.3f, 37.7f, 280, whole - 8}, text, 13, 0xffffffff,
                                                paint::FontStyle::Regular, paint::FontRole::Semibold, 1e9f);
            // For the short texts the box would be 39 or less, and nothing is claimed about
            // scrolling there.
            if (whole - 8 > 39) {
                EXPECT_GT(shorter.furthest, 0) << "a box a line short does not scroll";
            }
        });
    }
}

// Goes from texts that must not be reported to texts that must be, in one pass, so the list also
// shows that the earlier draws added nothing.
inline void check_cut_texts_are_reported(float scale) {
    const std::string long_text = "A text that is far too long for its box and must end in an ellipsis";
    paint_pass(400, 200, scale, [&](paint::Painter& p) {
        // Keeping drawn texts is switched on here to show that it leaves the list of cut texts as
        // it should be.
        p.keep_drawn_texts();
        paint::draw_text(p, {10, 10, 300, 20}, "Fits", 14, 0xffffffff, paint::FontStyle::Regular, paint::Align::Left,
                         paint::FontRole::Text);
        // The same long text in a box 120 high wraps and fits; it is the height, not the length of
        // the text, that decides.
        paint::draw_text(p, {10, 40, 300, 120}, long_text, 14, 0xffffffff, paint::FontStyle::Regular,
                         paint::Align::Left, paint::FontRole::Text);
        (void)paint::draw_scrolled_text_block(p, {10, 40, 60, 20}, long_text, 14, 0xffffffff, paint::FontStyle::Regular,
                                              paint::FontRole::Text, 0);
        // front() is read only when the expectation fails, and then the list is not empty.
        EXPECT_TRUE(p.cut_texts().empty()) << "scale " << scale << ": " << p.cut_texts().front();
        paint::draw_text(p, {10, 10, 120, 20}, long_text, 14, 0xffffffff, paint::FontStyle::Regular, paint::Align::Left,
                         paint::FontRole::Text);
        // The box has room for more than one line but not for the whole text, so a block is
        // reported as a single line is.
        paint::draw_text_block(p, {10, 40, 120, 45}, long_text + " again", 14, 0xffffffff, paint::FontStyle::Regular,
                               paint::FontRole::Text, paint::TextOverflow::KeepStart);
        // Comparing whole vectors checks count, order and content together; the entries are the
        // uncut texts.
        EXPECT_EQ(p.cut_texts(), (std::vector<std::string>{long_text, long_text + " again"})) << "scale " << scale;
    });
}

// Each text set to fit its rectangle is noted with that rectangle in device
// pixels and what the clip and the surface leave of it; a block that keeps
// its end or scrolls is not, nor anything of a pass not asked.
inline void check_drawn_texts_are_noted(float scale) {
    // Scales the corners, not the sides. Every coordinate used below is a multiple of ten, so at
    // 1.5 they still fall on whole pixels: 10 to 210 becomes 15 to 315.
    const auto device = [&](float x0, float y0, float x1, float y1) {
        const auto at = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
        return paint::PixelBox{at(x0), at(y0), at(x1), at(y1)};
    };
    const auto line = [](paint::Painter& p, paint::Rect rect, const std::string& text) {
        paint::draw_text(p, rect, text, 14, 0xffffffff, paint::FontStyle::Regular, paint::Align::Left,
                         paint::FontRole::Text);
    };
    // 400 x 200 logical pixels.
    const auto side = [&](float v) { return static_cast<std::int32_t>(std::lround(v * scale)); };
    // paint_pass takes device pixels, so the sides are scaled here to keep the surface's edges at
    // 400 and 200 logical pixels at every scale.
    paint_pass(side(400), side(200), scale, [&](paint::Painter& p) {
        line(p, {10, 10, 100, 20}, "Unasked");
        // Drawn before the request, so it must neither show up now nor be added later.
        ASSERT_TRUE(p.drawn_texts().empty()) << "scale " << scale;
        p.keep_drawn_texts();
        line(p, {10, 10, 200, 20}, "Whole");
        {
            // The state lasts as long as this variable, so the clip ends at the closing brace and
            // does not reach the next text.
            const auto saved = p.save_state();
            p.clip_rect({0, 0, 400, 20});
            // The box spans 10 to 30 and the clip ends at 20: the noted box keeps its full height
            // and only the shown part is halved.
            line(p, {10, 10, 200, 20}, "Half under the clip");
        }
        // The box runs to 500 and 210 but the surface ends at 400 and 200, which is where the
        // shown part must stop.
        line(p, {300, 190, 200, 20}, "Past the corner");
        // Lies wholly below the surface and is noted all the same, with an empty shown box.
        line(p, {10, 300, 200, 20}, "Off the surface");
        {
            const auto saved = p.save_state();
            // Noted boxes are in surface coordinates, so the shift is part of them: 10, 10 becomes
            // 30, 50.
            p.translate(20, 40);
            line(p, {10, 10, 200, 20}, "Moved");
        }
        line(p, {250, 10, 20, 20}, "\uE8BB");  // a drawn symbol
        // Of the next three blocks only this one is noted; the others may show another part of
        // their text than its start.
        paint::draw_text_block(p, {10, 60, 300, 60}, "From the top", 14, 0xffffffff, paint::FontStyle::Regular,
                               paint::FontRole::Text, paint::TextOverflow::KeepStart);
        paint::draw_text_block(p, {10, 60, 300, 60}, "Its end in view", 14, 0xffffffff, paint::FontStyle::Regular,
                               paint::FontRole::Text, paint::TextOverflow::KeepEnd);
        (void)paint::draw_scrolled_text_block(p, {10, 60, 300, 60}, "Scrolled", 14, 0xffffffff,
                                              paint::FontStyle::Regular, paint::FontRole::Text, 0);
        struct Noted {
            std::string text;
            paint::PixelBox box;
            paint::PixelBox shown;
        };
        // In drawing order, with the full box first and then the part left by the clip and the
        // surface.
        const Noted want[] = {
            {"Whole", device(10, 10, 210, 30), device(10, 10, 210, 30)},
            {"Half under the clip", device(10, 10, 210, 30), device(10, 10, 210, 20)},
            {"Past the corner", device(300, 190, 500, 210), device(300, 190, 400, 200)},
            {"Off the surface", device(10, 300, 210, 320), paint::PixelBox{}},
            {"Moved", device(30, 50, 230, 70), device(30, 50, 230, 70)},
            {"\uE8BB", device(250, 10, 270, 30), device(250, 10, 270, 30)},
            {"From the top", device(10, 60, 310, 120), device(10, 60, 310, 120)},
        };
        const std::vector<paint::DrawnText>& noted = p.drawn_texts();
        // Must be an ASSERT: the loop runs over the noted texts and would read past the end of
        // want if there were more of them.
        ASSERT_EQ(noted.size(), std::size(want)) << "scale " << scale;
        for (std::size_t i = 0; i < noted.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << want[i].text);
            EXPECT_EQ(noted[i].text, want[i].text);
            EXPECT_EQ(noted[i].box, want[i].box);
            EXPECT_EQ(noted[i].shown, want[i].shown);
            // Being clipped or off the surface is not being cut: none of these texts is marked as
            // ended by an ellipsis.
            EXPECT_FALSE(noted[i].ellipsized);
            // whole() must be false for exactly the three texts that the clip or the surface's
            // edge takes something from.
            EXPECT_EQ(noted[i].whole(), want[i].shown == want[i].box);
        }
        EXPECT_TRUE(p.cut_texts().empty()) << "scale " << scale;
    });
}

}  // namespace paint_test

TEST(TextLines, AScrolledBlockMovesByWholeLinesUpToItsLastLines) {
    for (const float scale : {1.0f, 1.5f}) paint_test::check_scrolled_text_block(scale);
}

TEST(TextLines, AnEmptyLineKeepsItsHeight) {
    // At 1.5 line heights can fall between device pixels, which is where a rounding difference
    // between empty and filled lines would appear.
    for (const float scale : {1.0f, 1.5f, 2.0f}) paint_test::check_empty_lines_keep_their_height(scale);
}

TEST(TextLines, ABlockIsMeasuredAsTallAsItIsDrawn) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) paint_test::check_measured_as_drawn(scale);
}

TEST(TextLines, DrawnTextsAreNotedWhereTheyShow) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) paint_test::check_drawn_texts_are_noted(scale);
}

TEST(TextLines, TextsDrawnCutAreReported) {
    // Each scale gets its own pass and so its own list of cut texts; nothing carries over from one
    // scale to the next.
    for (const float scale : {1.0f, 1.5f, 2.0f}) paint_test::check_cut_texts_are_reported(scale);
}
