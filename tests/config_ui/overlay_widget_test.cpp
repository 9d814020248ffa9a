// What each overlay widget shows for the text the application passes: the
// texts by rule, and by picture (two texts that must show the same thing
// paint the same pixels, and a text that must differ paints others).

#include <gtest/gtest.h>

#include "paint/paint_test_support.h"

#include <string>
#include <vector>

#include "config_ui/overlay_widget.h"
#include "paint/graphics_resources.h"

namespace config_ui {
namespace {

using paint_test::shared_resources;

// Paints a widget at its base size times `scale`, with no pulse, and returns a copy of the pixels
// for comparing. A failed rendering gives an empty vector; two of those would compare equal, but
// the EXPECT has already failed the test by then.
std::vector<std::uint8_t> picture(OverlayWidget kind, std::string_view text, bool active = false, float scale = 1) {
    const WidgetSize base = overlay_widget_base_size(kind);
    auto surface = render_overlay_layer(shared_resources(), static_cast<std::int32_t>(std::lround(base.width * scale)),
                                        static_cast<std::int32_t>(std::lround(base.height * scale)), scale,
                                        {kind, text, active, 0});
    EXPECT_TRUE(surface.ok());
    if (!surface) return {};
    auto bytes = surface->bytes();
    // Copied because the surface is local and its bytes end with it.
    return {bytes.begin(), bytes.end()};
}

TEST(OverlayWidgetTexts, TitleAndValueByRule) {
    // Without a line feed the main overlay keeps a fixed title and shows the text as its value;
    // only the exact "Ostrel" is replaced by "Overlay ready". The timer reads "REC" plus a blank,
    // in capitals, as a running recording and trims the blanks around the rest, so "REC 10:00 "
    // gives "10:00". Bare "REC" lacks the blank and is shown as it is.
    struct Case {
        OverlayWidget kind;
        std::string text;
        std::string title;
        std::string value;
    } cases[] = {
        {OverlayWidget::MainOverlay, "Ostrel", "OSTREL COMPANION", "Overlay ready"},
        {OverlayWidget::MainOverlay, "Recording", "OSTREL COMPANION", "Recording"},
        {OverlayWidget::MainOverlay, "TRAINER \u00B7 2/5 CHECKS\nConfirm callsign", "TRAINER \u00B7 2/5 CHECKS",
         "Confirm callsign"},
        {OverlayWidget::MainOverlay, "a\nb\nc", "a", "b\nc"},  // split at the first line feed only
        {OverlayWidget::MainOverlay, "ostrel", "OSTREL COMPANION", "ostrel"},
        {OverlayWidget::MainOverlay, "", "OSTREL COMPANION", ""},
        {OverlayWidget::RecordingTimer, "REC  01:05", "RECORDING", "01:05"},
        {OverlayWidget::RecordingTimer, "REC 10:00 ", "RECORDING", "10:00"},
        {OverlayWidget::RecordingTimer, "REC ", "RECORDING", ""},
        {OverlayWidget::RecordingTimer, "REC", "RECORDER", "REC"},
        {OverlayWidget::RecordingTimer, "Saving", "RECORDER", "Saving"},
        {OverlayWidget::RecordingTimer, "Starting", "RECORDER", "Starting"},
        {OverlayWidget::RecordingTimer, "rec  01:05", "RECORDER", "rec  01:05"},
    };
    for (const Case& c : cases) {
        const OverlayWidgetTexts texts = overlay_widget_texts(c.kind, c.text);
        EXPECT_EQ(texts.title, c.title) << c.text;
        EXPECT_EQ(texts.value, c.value) << c.text;
    }
}

TEST(OverlayWidgetTexts, GuideLines) {
    using L = GuideLine;
    // Four blanks in a row separate a name from its keys. With five, the fifth stays at the front
    // of the keys, and three do not split, so the whole line goes into the second field with the
    // flag set. A carriage return before the line feed is dropped, and a final line feed adds no
    // line, while an empty line between others is kept. Lines after the fourth are left out.
    struct Case {
        std::string text;
        std::vector<GuideLine> lines;
    } cases[] = {
        {"Record    Ctrl+Shift+F9\nOverlay    Disabled",
         {L{"Record", "Ctrl+Shift+F9", false}, L{"Overlay", "Disabled", false}}},
        {"a    1\nb    2\nc    3\nd    4\ne    5\nf    6",
         {L{"a", "1", false}, L{"b", "2", false}, L{"c", "3", false}, L{"d", "4", false}}},
        {"Record    Ctrl+Shift+F9\r\nNo keys here\n",
         {L{"Record", "Ctrl+Shift+F9", false}, L{"", "No keys here", true}}},
        {"Three   blanks", {L{"", "Three   blanks", true}}},
        {"Mark     Shift+F1    x", {L{"Mark", " Shift+F1    x", false}}},  // the first four blanks split
        {"a    1\n\nb    2", {L{"a", "1", false}, L{"", "", true}, L{"b", "2", false}}},
        {"", {}},
        {"\n", {L{"", "", true}}},
    };
    for (const Case& c : cases) {
        // Compares the whole list, so a line too many or too few fails as well as a wrong one.
        EXPECT_EQ(overlay_widget_texts(OverlayWidget::ShortcutGuide, c.text).lines, c.lines) << c.text;
    }
}

// The same rule seen in the pixels: equivalent texts paint alike.
TEST(OverlayWidgetPictures, EquivalentTextsPaintAlikeAndOthersDiffer) {
    // Each differing text changes as little as possible. "REC  Saving" has the same value as
    // "Saving" but the title RECORDING, and the guide's last case differs only in its fourth line,
    // the last one that is shown. "Saving" against itself checks that painting twice gives the
    // same pixels.
    struct Case {
        OverlayWidget kind;
        std::string text;
        std::string same_as;
        std::string differs_from;
    } cases[] = {
        {OverlayWidget::MainOverlay, "Ostrel", "OSTREL COMPANION\nOverlay ready", "Recording"},
        {OverlayWidget::MainOverlay, "Recording", "OSTREL COMPANION\nRecording", "Ostrel"},
        {OverlayWidget::RecordingTimer, "REC  01:05", "REC 01:05", "REC  01:06"},
        {OverlayWidget::RecordingTimer, "Saving", "Saving", "REC  Saving"},
        // Six lines show only the first four.
        {OverlayWidget::ShortcutGuide, "a    1\nb    2\nc    3\nd    4\ne    5\nf    6",
         "a    1\nb    2\nc    3\nd    4", "a    1\nb    2\nc    3\nd    5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Painted once and used on both sides, so the two comparisons are about the same picture.
        const auto shown = picture(c.kind, c.text);
        EXPECT_EQ(shown, picture(c.kind, c.same_as));
        EXPECT_NE(shown, picture(c.kind, c.differs_from));
    }
}

TEST(OverlayWidgetPictures, ActiveTimerUsesTheWarmAccent) {
    // The dot at (14, 17, 8, 8): its centre pixel is the accent colour.
    auto probe = [](bool active) {
        // The text is the same for both probes, so only the active flag can change the colour.
        auto surface =
            render_overlay_layer(shared_resources(), 148, 42, 1, {OverlayWidget::RecordingTimer, "Saving", active, 0});
        EXPECT_TRUE(surface.ok());
        // The dot's centre is 14 + 4 across and 17 + 4 down. A failed rendering gives 0, which
        // matches neither colour below.
        return surface ? surface->pixel(18, 21) : 0u;
    };
    // The top byte is alpha. It is 0xff in both values, so the dot covers the card completely and
    // the card's colour does not mix into the result.
    EXPECT_EQ(probe(true), 0xffffb5aau);
    EXPECT_EQ(probe(false), 0xffb1edf7u);
}

TEST(OverlayWidgetPictures, FillsItsRectangleWithRoundedCornersAtEveryScale) {
    // The sizes are 184 x 46 and 276 x 69. The second round catches a painter that takes the
    // larger surface but draws at the base size.
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const WidgetSize base = overlay_widget_base_size(OverlayWidget::MainOverlay);
        const auto width = static_cast<std::int32_t>(std::lround(base.width * scale));
        const auto height = static_cast<std::int32_t>(std::lround(base.height * scale));
        auto surface = render_overlay_layer(shared_resources(), width, height, scale,
                                            {OverlayWidget::MainOverlay, "Ostrel", false, 0});
        ASSERT_TRUE(surface.ok());
        // Alpha is the top byte of a pixel, so the shift leaves a value from 0 to 255.
        auto alpha = [&](int x, int y) { return surface->pixel(x, y) >> 24; };
        EXPECT_EQ(alpha(0, 0), 0u) << "corner not rounded";
        EXPECT_EQ(alpha(width - 1, 0), 0u);
        // The limit is 240 of 255, which lets the card's body be slightly translucent.
        EXPECT_GE(alpha(width / 2, height / 2), 0xf0u) << "body missing";
        // At scale 1.5 this probes x = 273; a card drawn unscaled would end at 184 and leave this
        // pixel empty.
        EXPECT_GE(alpha(width - 3, height / 2), 0xf0u) << "body does not reach the right edge";
    }
}

}  // namespace
}  // namespace config_ui
