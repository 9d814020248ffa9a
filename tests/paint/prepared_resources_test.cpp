// Resources made ahead on a thread of their own: the first drawing with
// them finds its scaled artwork and shaped text ready, and draws exactly
// what freshly made resources draw. A binary of its own, as the prepared
// resources go to the first caller of init_graphics_resources in the process.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "paint/artwork.h"
#include "paint/graphics_resources.h"
#include "paint/primitives.h"
#include "paint_test_support.h"

namespace {

using paint::Artwork;

// A picture with artwork and text, as a first frame draws them.
void first_frame(paint::Painter& p) {
    paint::draw_artwork(p, Artwork::Emblem, {10, 10, 120, 120});
    paint::draw_text(p, {140, 20, 200, 30}, "Ostrel Companion", 18, 0xffe8eef2, paint::FontStyle::Regular,
                     paint::Align::Left, paint::FontRole::Semibold);
}

paint::Surface draw_first_frame(paint::GraphicsResources& resources) {
    return paint_test::paint_pass(360, 150, 1.5f, first_frame, resources);
}

TEST(PreparedResources, FirstFrameFindsItsArtworkAndTextReadyAndDrawsTheSamePixels) {
    std::thread::id warmed_on;
    paint::prepare_graphics_resources([&](paint::GraphicsResources& resources) {
        warmed_on = std::this_thread::get_id();
        (void)draw_first_frame(resources);
    });
    auto prepared = paint::init_graphics_resources();
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_NE(warmed_on, std::thread::id{});
    EXPECT_NE(warmed_on, std::this_thread::get_id());
    ASSERT_EQ(prepared->artwork_cache.size(), 1u);
    EXPECT_EQ(prepared->artwork_cache.front().pixel_size, 180);
    const void* bitmap = prepared->artwork_cache.front().bitmap.native();
    ASSERT_TRUE(prepared->text_layouts);

    // Taken once: the next call makes fresh resources with empty caches.
    auto fresh = paint::init_graphics_resources();
    ASSERT_TRUE(fresh.ok()) << fresh.error().message;
    EXPECT_TRUE(fresh->artwork_cache.empty());
    EXPECT_FALSE(fresh->text_layouts);

    const paint::Surface ours = draw_first_frame(*prepared);
    const paint::Surface theirs = draw_first_frame(*fresh);
    ASSERT_EQ(prepared->artwork_cache.size(), 1u);
    EXPECT_EQ(prepared->artwork_cache.front().bitmap.native(), bitmap) << "the prepared bitmap was drawn, not remade";
    ASSERT_EQ(ours.bytes().size(), theirs.bytes().size());
    EXPECT_TRUE(std::equal(ours.bytes().begin(), ours.bytes().end(), theirs.bytes().begin()));
    EXPECT_FALSE(paint_test::all_transparent(ours));
}

TEST(PreparedResources, ASecondRequestWhileOneWaitsIsNotRun) {
    std::atomic<int> runs{0};
    paint::prepare_graphics_resources([&](paint::GraphicsResources&) { runs += 1; });
    paint::prepare_graphics_resources([&](paint::GraphicsResources&) { runs += 10; });
    ASSERT_TRUE(paint::init_graphics_resources().ok());
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
