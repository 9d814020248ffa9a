// Runs under fontconfig setups that lack some of our fonts (the ctest
// entries point FONTCONFIG_FILE at them); each entry runs the tests of its
// setup only.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "paint/graphics_resources.h"
#include "paint/text_layout.h"
#include "paint_test_support.h"

namespace {

using paint::FontRole;
using paint::FontStyle;

// The start's error, with the fonts looked up where they are used and with
// them made ready on a thread of their own first (on a fresh thread each,
// as a font map is a thread's own).
std::string start_error(bool warmed) {
    std::string message = "started";
    std::thread([&] {
        if (warmed) paint::start_loading_fonts();
        auto resources = paint::init_graphics_resources();
        if (!resources.ok()) message = resources.error().message;
    }).join();
    return message;
}

TEST(WithoutInter, StartFailsNamingTheTextFont) {
    for (const bool warmed : {false, true})
        EXPECT_EQ(start_error(warmed), "Fontconfig could not load an Inter text font.") << warmed;
}

TEST(WithoutIconFont, StartFailsNamingTheIconFont) {
    for (const bool warmed : {false, true})
        EXPECT_EQ(start_error(warmed), "Graphics error (font family \"Material Icons\" not found).") << warmed;
}

TEST(WithoutSemiboldOrDisplay, EmphasisIsBoldAndLargeTextUsesTheTextFamily) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok()) << resources.error().message;
    EXPECT_FALSE(resources->semibold_family.has_value());
    EXPECT_FALSE(resources->display_family.has_value());
    EXPECT_EQ(resources->text_family, (paint::FontFamily{"Inter", 400}));

    struct Case {
        FontRole role;
        FontStyle style;
        int weight;
    };
    for (const Case c :
         {Case{FontRole::Semibold, FontStyle::Regular, 700}, Case{FontRole::Display, FontStyle::Regular, 400},
          Case{FontRole::Display, FontStyle::Bold, 700}}) {
        paint::detail::TextLayoutFacts facts;
        paint_test::paint_pass(
            100, 40, 1,
            [&](paint::Painter& p) {
                facts = paint::detail::inspect_text_layout(p, {0, 0, 100, 40}, "Text", 24, c.style, paint::Align::Left,
                                                           c.role);
            },
            *resources);
        EXPECT_EQ(facts.family, "Inter") << int(c.role);
        EXPECT_EQ(facts.weight, c.weight) << int(c.role);
    }
    // Small text raised to 12 px stays in the regular face without a
    // semibold one.
    const auto font = paint::detail::choose_auto_font(*resources, {0, 0, 100, 30}, 10, FontStyle::Regular);
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.role, FontRole::Text);
    EXPECT_EQ(font.style, FontStyle::Regular);
}

// Only the fonts the program ships with (Inter and Material Icons): the
// studio's button symbols are all set in Inter or drawn, never boxes.
TEST(ShippedFontsOnly, StudioSymbolsHaveGlyphs) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok()) << resources.error().message;
    for (const char* label :
         {"\u2196", "\u2197", "\u2199", "\u2198", "\u2039", "\u203a", "\u22121s", "Right \u22121s", "\u2299"}) {
        paint::detail::TextLayoutFacts facts;
        auto surface = paint_test::paint_pass(
            40, 30, 1,
            [&](paint::Painter& p) {
                facts = paint::detail::inspect_text_layout(p, {0, 0, 40, 30}, label, 12, FontStyle::Regular,
                                                           paint::Align::Centre, FontRole::Semibold);
                paint::draw_text(p, {0, 0, 40, 30}, label, 12, 0xffffffff, FontStyle::Regular, paint::Align::Centre,
                                 FontRole::Semibold);
            },
            *resources);
        EXPECT_TRUE(facts.drawn) << label;
        EXPECT_EQ(facts.unknown_glyphs, 0) << label;
        EXPECT_FALSE(paint_test::all_transparent(surface)) << label;
    }
    paint::detail::TextLayoutFacts circled;
    paint_test::paint_pass(
        40, 30, 1,
        [&](paint::Painter& p) {
            circled = paint::detail::inspect_text_layout(p, {0, 0, 40, 30}, "\u2299", 12, FontStyle::Regular,
                                                         paint::Align::Centre, FontRole::Semibold);
        },
        *resources);
    EXPECT_TRUE(circled.drawn_symbol) << "Inter has no circled dot: it is drawn";
}

}  // namespace
