/*
 * Checks of text layout that take a scale and paint through paint_pass, reporting by gtest
 * expectations inside the painting lambda. One compares the ink and the line counts of texts with
 * and without empty lines, one compares a measured height with what the scrolled block then draws,
 * and one reads the painter's list of cut texts after each group of draws. They are inline
 * functions and register no test themselves, so a test body has to call them with the scales it
 * wants.
 */
#pragma once
// Text laid out alike on both painters: an empty line between paragraphs
// keeps a line's height, a block is measured as tall as it is drawn, and a
// text its box cuts is reported as cut, and only such a text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/primitives.h"
#include "paint/text_layout.h"
#include "paint_test_support.h"

namespace paint_test {

// Works by comparing texts with each other, not with fixed heights, so it holds whatever line
// height the painter's font has.
inline void check_empty_lines_keep_their_height(float scale) {
    const paint::Rect box{10, 10, 300, 120};
    // Words without descenders: the last line's lowest ink is its baseline.
    const auto lowest_ink = [&](const std::string& text) {
        const paint::Surface s = paint_pass(320, 140, scale, [&](paint::Painter& p) {
            paint::draw_text_block(p, box, text, 14, 0xffffffff, paint::FontStyle::Regular, paint::FontRole::Text,
                                   paint::TextOverflow::KeepStart);
        });
        return ink_box(s).bottom;
    };
    // Equal to the text with a word in the middle means the empty line is as tall as a filled one;
    // lower than the text of two lines means it was not dropped.
    const int blank = lowest_ink("First\n\nThird");
    EXPECT_EQ(blank, lowest_ink("First\nSecond\nThird")) << "scale " << scale;
    EXPECT_GT(blank, lowest_ink("First\nThird")) << "scale " << scale;
    EXPECT_EQ(lowest_ink("\nSecond"), lowest_ink("First\nSecond")) << "a leading empty line, scale " << scale;

    // This pass is run only for its painter, which the measuring calls need; nothing is drawn and
    // the surface is discarded.
    paint_pass(320, 140, scale, [&](paint::Painter& p) {
        const auto lines = [&](const std::string& text) {
            return paint::detail::inspect_text_layout(p, box, text, 14, paint::FontStyle::Regular, paint::Align::Left,
                                                      paint::FontRole::Text)
                .line_count;
        };
        EXPECT_EQ(lines("First\n\nThird"), 3) << "scale " << scale;
        EXPECT_EQ(lines("First\n\n\nFourth"), 4) << "scale " << scale;
        // Each line feed starts a line, even with nothing after it: one feed makes two lines.
        EXPECT_EQ(lines("First\n"), 2) << "a closing line feed, scale " << scale;
        const auto tall = [&](const std::string& text) {
            return paint::scrolled_text_height(p, box, text, 14, paint::FontStyle::Regular, paint::FontRole::Text);
        };
        EXPECT_EQ(tall("First\n\nThird"), tall("First\nSecond\nThird")) << "scale " << scale;
    });
}

inline void check_measured_as_drawn(float scale) {
    std::string paragraph;
    for (int i = 0; i < 12; ++i) paragraph += "Every word of a long refusal is read by the member who sent it. ";
    // The byte count in the trace tells the four texts apart: 8, 9, 768 and 1538.
    const std::vector<std::string> texts = {"One line", "Two\nlines", paragraph, paragraph + "\n\n" + paragraph};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << text.size() << " bytes");
        paint_pass(400, 300, scale, [&](paint::Painter& p) {
            // Measured at one height, drawn at another that rounds to other
            // device pixels.
            const float whole = paint::scrolled_text_height(p, {13.3f, 0, 280, 0}, text, 13, paint::FontStyle::Regular,
                                                            paint::FontRole::Semibold);
            // In a lambda a failed ASSERT leaves only the lambda, so the loop goes on to the next
            // text.
            ASSERT_GT(whole, 0);
            // Two device pixels in logical units, about 1.33 at scale 1.5: the room allowed for
            // rounding between the two positions.
            const float spare = 2 / scale;
            const paint::ScrolledText shown =
                paint::draw_scrolled_text_block(p, {13.3f, 37.7f, 280, std::max(whole + spare, 39.0f)}, text, 13,
                                                0xffffffff, paint::FontStyle::Regular, paint::FontRole::Semibold, 0);
            // furthest is the largest offset the block can scroll to, so 0 means that all of the
            // text fits.
            EXPECT_EQ(shown.furthest, 0) << "the measured box scrolls";
            EXPECT_NEAR(shown.height, whole, spare);
            // The box is now 8 too short and the offset asked for lies far past the end.
            const paint::ScrolledText shorter =
                paint::draw_scrolled_text_block(p, {13.3f, 37.7f, 280, whole - 8}, text, 13, 0xffffffff,
                                                paint::FontStyle::Regular, paint::FontRole::Semibold, 1e9f);
            // The short texts leave too small a box for this to mean anything, so only boxes
            // taller than 39 are held to it.
            if (whole - 8 > 39) {
                EXPECT_GT(shorter.furthest, 0) << "a box a line short does not scroll";
            }
        });
    }
}

inline void check_cut_texts_are_reported(float scale) {
    const std::string long_text = "A text that is far too long for its box and must end in an ellipsis";
    // The first three draws must report nothing: a short text, a long one with room to wrap, and a
    // scrolled block, whose hidden lines can still be reached.
    paint_pass(400, 200, scale, [&](paint::Painter& p) {
        paint::draw_text(p, {10, 10, 300, 20}, "Fits", 14, 0xffffffff, paint::FontStyle::Regular, paint::Align::Left,
                         paint::FontRole::Text);
        paint::draw_text(p, {10, 40, 300, 120}, long_text, 14, 0xffffffff, paint::FontStyle::Regular,
                         paint::Align::Left, paint::FontRole::Text);
        (void)paint::draw_scrolled_text_block(p, {10, 40, 60, 20}, long_text, 14, 0xffffffff, paint::FontStyle::Regular,
                                              paint::FontRole::Text, 0);
        // gtest evaluates the streamed message only on failure, when the list has an entry, so
        // front() is never called on an empty list.
        EXPECT_TRUE(p.cut_texts().empty()) << "scale " << scale << ": " << p.cut_texts().front();
        paint::draw_text(p, {10, 10, 120, 20}, long_text, 14, 0xffffffff, paint::FontStyle::Regular, paint::Align::Left,
                         paint::FontRole::Text);
        // The added word makes this text differ from the one before, so the list shows which draw
        // reported what.
        paint::draw_text_block(p, {10, 40, 120, 45}, long_text + " again", 14, 0xffffffff, paint::FontStyle::Regular,
                               paint::FontRole::Text, paint::TextOverflow::KeepStart);
        // The list holds the full texts as they were passed in, not the shortened ones, in the
        // order they were drawn.
        EXPECT_EQ(p.cut_texts(), (std::vector<std::string>{long_text, long_text + " again"})) << "scale " << scale;
    });
}

}  // namespace paint_test
