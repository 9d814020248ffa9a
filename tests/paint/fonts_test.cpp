// Runs under fontconfig setups that lack some of our fonts (the ctest
// entries point FONTCONFIG_FILE at them); each entry runs the tests of its
// setup only.

#include <gtest/gtest.h>

#include "paint/graphics_resources.h"
#include "paint/text_layout.h"
#include "paint_test_support.h"

namespace {

using paint::FontRole;
using paint::FontStyle;

TEST(WithoutInter, StartFailsNamingTheTextFont) {
    auto resources = paint::init_graphics_resources();
    ASSERT_FALSE(resources.ok());
    EXPECT_EQ(resources.error().message, "Fontconfig could not load an Inter text font.");
}

TEST(WithoutIconFont, StartFailsNamingTheIconFont) {
    auto resources = paint::init_graphics_resources();
    ASSERT_FALSE(resources.ok());
    EXPECT_EQ(resources.error().message, "Graphics error (font family \"Material Icons\" not found).");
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

}  // namespace
