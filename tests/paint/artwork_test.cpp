/*
 * Paints artwork, bureau badges and the set-up emblem onto off-screen surfaces, then checks the
 * pixels and what the graphics resources kept. A test that looks at caching makes its own
 * resources and hands them to paint_pass, so state carries over from one draw or pass to the next;
 * the others judge the surface alone. Three stores are watched: scaled bitmaps by artwork and
 * pixel size, decoded images, and the layers kept for repeated frames. Exact comparisons take
 * their reference from the paint code itself, either a first painting with fresh resources or a
 * scale made at run time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "paint/artwork.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "paint_test_support.h"

namespace {

using namespace paint_test;
using paint::Artwork;

// Holds what tells cache entries apart. The defaulted comparison lets whole lists be compared at
// once, order included.
struct Key {
    Artwork artwork;
    int size;
    bool operator==(const Key&) const = default;
};

// Keeps the cache's own order, most recent first. Bitmaps are left out, so equal keys do not prove
// that a bitmap was reused.
std::vector<Key> cache_keys(const paint::GraphicsResources& r) {
    std::vector<Key> keys;
    for (const auto& e : r.artwork_cache) keys.push_back({e.artwork, e.pixel_size});
    return keys;
}

TEST(ArtworkCache, ReusesEntriesAndKeepsTheMostRecentFirst) {
    auto res = paint::init_graphics_resources();
    ASSERT_TRUE(res.ok());
    paint_pass(
        100, 100, 1.25f,
        [&](paint::Painter& p) {
            // The key holds device pixels: 48 * 1.25 = 60.
            paint::draw_artwork(p, Artwork::Emblem, {0, 0, 48, 48});
            // Leaves only the lambda on failure, but that is enough to keep front() below from
            // reading an empty cache.
            ASSERT_EQ(cache_keys(*res), (std::vector<Key>{{Artwork::Emblem, 60}}));
            const void* first = res->artwork_cache.front().bitmap.native();

            // 30 * 1.25 = 37.5, which is rounded up to 38.
            paint::draw_artwork(p, Artwork::CadetBureau, {0, 0, 30, 30});
            // Another position but the same size, so this must hit the first entry and move it
            // back to the front.
            paint::draw_artwork(p, Artwork::Emblem, {10, 10, 48, 48});
            EXPECT_EQ(cache_keys(*res), (std::vector<Key>{{Artwork::Emblem, 60}, {Artwork::CadetBureau, 38}}));
            EXPECT_EQ(res->artwork_cache.front().bitmap.native(), first) << "the bitmap is reused, not made again";
        },
        *res);
}

TEST(ArtworkCache, SizesAreClampedToOneAndFiveHundredTwelve) {
    auto res = paint::init_graphics_resources();
    ASSERT_TRUE(res.ok());
    paint_pass(
        100, 100, 1.5f,
        [&](paint::Painter& p) {
            // 600 * 1.5 = 900 is cut to 512, and 0.4 * 1.5 = 0.6 gives 1, so a tiny rectangle
            // still gets a bitmap of at least one pixel.
            paint::draw_artwork(p, Artwork::Emblem, {0, 0, 600, 600});
            paint::draw_artwork(p, Artwork::Emblem, {0, 0, 0.4f, 0.4f});
        },
        *res);
    EXPECT_EQ(cache_keys(*res), (std::vector<Key>{{Artwork::Emblem, 1}, {Artwork::Emblem, 512}}));
    EXPECT_EQ(res->artwork_cache.back().bitmap.width(), 512);
}

TEST(ArtworkCache, HoldsSixteenEntries) {
    auto res = paint::init_graphics_resources();
    ASSERT_TRUE(res.ok());
    paint_pass(
        40, 40, 1,
        [&](paint::Painter& p) {
            // At scale 1 the side is the pixel size, so this makes 17 different keys. The last one
            // pushes out size 1, the least recently used, and leaves 17 down to 2.
            for (int n = 1; n <= 17; ++n) paint::draw_artwork(p, Artwork::PersonnelBureau, {0, 0, float(n), float(n)});
        },
        *res);
    std::vector<Key> expected;
    for (int n = 17; n >= 2; --n) expected.push_back({Artwork::PersonnelBureau, n});
    EXPECT_EQ(cache_keys(*res), expected);
}

TEST(BureauBadge, ClippedToACircleInsideTheRectangle) {
    auto s = paint_pass(100, 100, 1, [](paint::Painter& p) { paint::draw_bureau_badge(p, {0, 0, 100, 100}, 1, 1); });
    EXPECT_EQ(alpha(s.pixel(50, 50)), 255u);
    EXPECT_EQ(alpha(s.pixel(50, 3)), 255u) << "ring at the top, inside the circle";
    // The point at the middle of the top edge is clear too, while row 3 is opaque: the circle is
    // slightly smaller than the rectangle.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{97, 2}, std::pair{2, 97}, std::pair{97, 97}, std::pair{50, 0}})
        EXPECT_EQ(alpha(s.pixel(x, y)), 0u) << x << "," << y << ": the badge's black corners are cut away";
}

TEST(BureauBadge, KindChoosesTheBadgeAndOpacityIsClamped) {
    auto paint_badge = [](std::uint8_t kind, float opacity) {
        return paint_pass(100, 100, 1, [&](paint::Painter& p) {
            paint::draw_bureau_badge(p, {0, 0, 100, 100}, kind, opacity);
        });
    };
    auto paint_art = [](Artwork a) {
        return paint_pass(100, 100, 1, [&](paint::Painter& p) { paint::draw_artwork(p, a, {0, 0, 100, 100}); });
    };
    const auto cadet = paint_badge(1, 1);
    const auto personnel = paint_badge(0, 1);
    const auto cadet_art = paint_art(Artwork::CadetBureau);
    int same_as_cadet = 0, differs_from_personnel = 0;
    // Only the middle is compared, since the badge is cut to a circle and the plain artwork is
    // not. The square's corners lie about 28 pixels from the centre, well inside the circle.
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x) {
            same_as_cadet += cadet.pixel(x, y) == cadet_art.pixel(x, y);
            differs_from_personnel += cadet.pixel(x, y) != personnel.pixel(x, y);
        }
    // All 1600 pixels must agree, so the badge has to place and scale its artwork just as a plain
    // draw does.
    EXPECT_EQ(same_as_cadet, 40 * 40);
    EXPECT_GT(differs_from_personnel, 200);

    EXPECT_EQ(alpha(paint_badge(1, 1.5f).pixel(50, 50)), 255u);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(static_cast<int>(alpha(paint_badge(1, 0.5f).pixel(50, 50))), 128, 1);
    EXPECT_TRUE(all_transparent(paint_badge(1, -0.2f)));
    // Kinds 0 and 1 have a badge; kind 2 draws nothing.
    EXPECT_TRUE(all_transparent(paint_badge(2, 1)));
}

// Badges and emblems go through a copy of what they draw, kept from their
// second frame on, in round clips too: every frame has the bytes of a first
// painting with fresh resources, at fractional scales and over the
// surface's edge (drawn onto the frame, the wizard's badge below came out
// one off at a few pixels of its rim against its copy). Ones that move
// every frame are not kept.
TEST(KeptArtwork, FramesMatchAFirstPaintingAndAreKeptFromTheSecond) {
    // Only the artwork and the banner move with dy; the backdrop stays still.
    const auto page = [](paint::Painter& p, float dy) {
        paint::fill_rounded_gradient(p, {0, 0, 1000, 200}, 1, 0xff10324a, 0xffd0a070);
        // The overlapping, roughly half-opaque ellipses give an uneven backdrop, so a kept copy
        // that blends differently from a first painting shows up in the bytes.
        for (int i = 0; i < 30; ++i)
            p.fill_ellipse({9.7f * i, 6.1f * i, 40.5f, 33.25f},
                           0x80000000u | (0x1f3b57u * static_cast<unsigned>(i + 1)));
        // Starts left of the surface, so part of the emblem is cut off by its edge.
        paint::draw_artwork(p, Artwork::Emblem, {-10.5f, 150.3f + dy, 46, 46});
        // A wizard's banner as the cadet pages have it: its badge in a round
        // clip, its watermark in the banner's clip inside the page's.
        const paint::Rect banner{232, 58 + dy, 756, 90};
        paint::fill_rounded_gradient(p, banner, 10, 0xff253433, 0xff19252e);
        paint::draw_bureau_badge(p, {247, 65 + dy, 76, 76}, 1, 1);
        auto saved = p.save_state();
        p.clip_rect({0, 8.5f, 1000, 191.5f});
        p.clip_rounded_rect({4, 12, 992, 186}, 12);
        p.clip_rounded_rect(banner, 10);
        // Runs past the right edge (832.05 + 201.1 = 1033.15) and the bottom (37.3 + 201.1 =
        // 238.4) of the 1000 by 200 page.
        paint::draw_bureau_badge(p, {832.05f, 37.3f + dy, 201.1f, 201.1f}, 1, 0.21f);
    };
    for (const float scale : {1.0f, 1.5f}) {
        const auto w = static_cast<std::int32_t>(1000 * scale), h = static_cast<std::int32_t>(200 * scale);
        auto fresh = paint::init_graphics_resources();
        ASSERT_TRUE(fresh.ok());
        const auto expected = paint_pass(
            w, h, scale, [&](paint::Painter& p) { page(p, 0); }, *fresh);
        // Must outlive the three frames: the layers are kept in the resources, and new ones for
        // each frame would never reach the second-frame case.
        auto kept = paint::init_graphics_resources();
        ASSERT_TRUE(kept.ok());
        for (int frame = 1; frame <= 3; ++frame) {
            const auto again = paint_pass(
                w, h, scale, [&](paint::Painter& p) { page(p, 0); }, *kept);
            EXPECT_TRUE(std::ranges::equal(again.bytes(), expected.bytes())) << scale << ", frame " << frame;
            // Three layers for three pieces: the emblem and the two badges.
            EXPECT_EQ(kept->fill_layers.size(), frame == 1 ? 0u : 3u) << scale << ", frame " << frame;
        }
    }
    auto moving = paint::init_graphics_resources();
    ASSERT_TRUE(moving.ok());
    // The offsets are 0, 1.5, 3 and 4.5, so no frame repeats the place of the one before and no
    // copy would be of use.
    for (int frame = 0; frame < 4; ++frame)
        (void)paint_pass(
            1000, 200, 1, [&](paint::Painter& p) { page(p, 1.5f * frame); }, *moving);
    EXPECT_TRUE(moving->fill_layers.empty());
}

TEST(EmbeddedArtwork, SizesAndSourceSquaresFitTheImages) {
    struct Case {
        Artwork artwork;
        int side;
    };
    for (const Case c :
         {Case{Artwork::Emblem, 1024}, Case{Artwork::CadetBureau, 640}, Case{Artwork::PersonnelBureau, 720}}) {
        auto image = paint::load_png_from_memory(paint::embedded_png(c.artwork));
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image->width(), c.side);
        EXPECT_EQ(image->height(), c.side);
        const auto sq = paint::artwork_source_square(c.artwork);
        // A square reaching past the image would make the scaler read outside its pixels.
        EXPECT_LE(sq.x + sq.side, c.side);
        EXPECT_LE(sq.y + sq.side, c.side);
    }
    // The emblem's badge fills its source square and nothing lies outside it.
    auto res = paint::init_graphics_resources();
    ASSERT_TRUE(res.ok());
    auto full = paint_pass(
        796, 796, 1,
        [&](paint::Painter& p) {
            paint::draw_artwork(p, Artwork::Emblem, {0, 0, 796, 796});
        },
        *res);
    const InkBox box = ink_box(full, 20);
    // The same margin on all four sides: the last column is 795, and 795 - 789 = 6.
    EXPECT_LE(box.left, 6);
    EXPECT_LE(box.top, 6);
    EXPECT_GE(box.right, 789);
    EXPECT_GE(box.bottom, 789);
}

TEST(PrescaledArtwork, EveryBitmapEqualsTheRunTimeScaleOfTheEmbeddedImage) {
    const auto table = paint::prescaled_artwork();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(table.empty());
    for (const paint::PrescaledArtwork& p : table) {
        SCOPED_TRACE(testing::Message() << "artwork " << int(p.artwork) << " at " << p.side);
        const std::vector<std::uint32_t> built(p.pixels, p.pixels + std::size_t(p.side) * std::size_t(p.side));
        const std::vector<std::uint32_t> now = paint::scale_artwork_pixels(p.artwork, p.side);
        ASSERT_EQ(now.size(), built.size());
        // Fails when an embedded image or the scaler changes and the built-in pixels are not made
        // again.
        EXPECT_TRUE(now == built);
    }
}

TEST(PrescaledArtwork, DrawnWithoutDecodingOtherSizesDecodeOnFirstUse) {
    auto res = paint::init_graphics_resources();
    ASSERT_TRUE(res.ok());
    const int built = paint::prescaled_artwork().front().side;
    const Artwork built_artwork = paint::prescaled_artwork().front().artwork;
    // The enum value is the index of the image's slot, which stays empty until that artwork is
    // first decoded.
    const auto decoded = [&](Artwork a) { return res->artwork_images.at(std::size_t(a)).has_value(); };

    auto at_built_size = paint_pass(
        600, 600, 1,
        [&](paint::Painter& p) {
            paint::draw_artwork(p, built_artwork, {0, 0, float(built), float(built)});
        },
        *res);
    EXPECT_FALSE(decoded(Artwork::Emblem) || decoded(Artwork::CadetBureau) || decoded(Artwork::PersonnelBureau));
    // A prebuilt bitmap still takes its place in the cache under the usual key.
    EXPECT_EQ(cache_keys(*res), (std::vector<Key>{{built_artwork, built}}));

    // Copied into place row by row: the picture of a fresh scale at that size.
    const auto scaled = paint::scale_artwork_pixels(built_artwork, built);
    ASSERT_EQ(scaled.size(), std::size_t(built) * std::size_t(built));
    int differing = 0;
    // Both sides are row-major from the top left. The surface is 600 wide, so the built size must
    // not exceed that for these reads.
    for (int y = 0; y < built; ++y)
        for (int x = 0; x < built; ++x)
            differing += at_built_size.pixel(x, y) != scaled[std::size_t(y) * std::size_t(built) + std::size_t(x)];
    EXPECT_EQ(differing, 0);

    paint_pass(
        600, 600, 1,
        [&](paint::Painter& p) {
            // This relies on 57 not being a prebuilt size of this artwork; adding it to the table
            // would leave the image undecoded and fail the check below.
            paint::draw_artwork(p, Artwork::CadetBureau, {0, 0, 57, 57});
        },
        *res);
    EXPECT_TRUE(decoded(Artwork::CadetBureau));
    EXPECT_FALSE(decoded(Artwork::PersonnelBureau));
}

TEST(SetupEmblem, StaysInsideThePanel) {
    // The surface is 75 pixels wider than the panel, so paint that spills over lands where it can
    // be seen.
    auto s = paint_pass(300, 420, 1, [](paint::Painter& p) { paint::draw_setup_emblem(p, {0, 0, 225, 420}, 12); });
    EXPECT_GT(alpha(s.pixel(112, 201)), 0u) << "the emblem at the centre of the rings";
    EXPECT_GT(alpha(s.pixel(220, 201)), 0u) << "the glow reaches the panel's edge";
    // The panel covers columns 0 to 224, so column 226 lies just beyond its edge; every seventh
    // row is sampled.
    for (int y = 0; y < 420; y += 7) EXPECT_EQ(alpha(s.pixel(226, y)), 0u) << y;
}

}  // namespace
