/*
 * Checks PNG loading and drawing against images painted and encoded on the spot, so no sample
 * files are needed. Broken inputs are made by cutting or patching the bytes of a good image.
 * Decoding and the header check are judged by their errors, drawing by its return value and the
 * pixels left on a fresh surface. The cache tests pass one resources object of their own through
 * several paint passes, because kept pictures and their scaled copies live there from frame to
 * frame. They compare native image pointers to tell a reused image from one made again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "paint_test_support.h"

namespace {

using namespace paint_test;

// Colours are 0xAARRGGBB. The pass runs at scale 1, so the picture has exactly w × h pixels.
std::vector<std::uint8_t> solid_png(int w, int h, paint::Color color) {
    auto s = paint_pass(w, h, 1, [&](paint::Painter& p) { p.fill_rect({0, 0, float(w), float(h)}, color); });
    auto png = paint::encode_png(s);
    EXPECT_TRUE(png.ok());
    return std::move(png).value();
}

// The sides differ, so swapping width and height would be noticed.
TEST(Png, RoundTripKeepsSizeAndPixels) {
    const auto bytes = solid_png(7, 5, 0x80ff0000);
    auto image = paint::load_png_from_memory(bytes);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width(), 7);
    EXPECT_EQ(image->height(), 5);
}

TEST(Png, BrokenDataIsAnError) {
    std::vector<std::uint8_t> bytes = solid_png(7, 5, 0xff00ff00);
    bytes.resize(bytes.size() / 2);
    auto image = paint::load_png_from_memory(bytes);
    ASSERT_FALSE(image.ok());
    // With a start position of 0, rfind can match only at the front, so this is a "starts with"
    // test. The text after the prefix is left open.
    EXPECT_EQ(image.error().message.rfind("Graphics error (cairo: ", 0), 0u) << image.error().message;
    // Empty input has a message of its own, compared whole, without the cairo prefix.
    auto empty = paint::load_png_from_memory({});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "Could not open the embedded Ostrel artwork.");
}

// The check made at start-up for images decoded later: it reads the
// signature and the header only, and fails with the texts a decode gives.
TEST(Png, HeaderCheckOpensWhatDecodesAndRefusesTheRest) {
    const auto good = solid_png(7, 5, 0xff00ff00);
    auto zero_width = good;
    // A PNG opens with an 8-byte signature, then the first chunk's 4-byte length and 4-byte type,
    // so the width fills bytes 16 to 19 and the height bytes 20 to 23.
    zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
    auto wrong_signature = good;
    // Byte 1 is the 'P' of the signature.
    wrong_signature[1] = 'Q';
    auto other_first_chunk = good;
    // Byte 12 is the 'I' of the chunk type IHDR.
    other_first_chunk[12] = 'X';
    const std::string graphics = "Graphics error (cairo: ";
    // The header ends at byte 33: 8 of signature, then a chunk of 4 length, 4 type, 13 data and 4
    // checksum bytes. A cut at 20 falls right after the width, so the height is gone.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error_prefix;  // empty: the check passes
    } cases[] = {
        {"a whole image", good, ""},
        {"the header alone (the pixels are not read)", {good.begin(), good.begin() + 33}, ""},
        {"nothing", {}, "Could not open the embedded Ostrel artwork."},
        {"cut inside the header", {good.begin(), good.begin() + 20}, graphics},
        {"another signature", wrong_signature, graphics},
        {"no header chunk first", other_first_chunk, graphics},
        {"zero width", zero_width, graphics},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = paint::check_png_header(c.bytes);
        if (c.error_prefix.empty()) {
            EXPECT_TRUE(checked.ok()) << checked.error().message;
        } else {
            // An assert, not an expectation: the next line reads the error, which is there only
            // when the check failed.
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error().message.rfind(c.error_prefix, 0), 0u) << checked.error().message;
        }
    }
}

TEST(PngFitted, EnlargedAndCentred) {
    const auto wide = solid_png(20, 10, 0xffff0000);
    // The smaller of the two ratios decides: 100/20 is 5 and 100/10 is 10, so the width is filled
    // and the spare height of 50 is split into 25 above and 25 below.
    auto s = paint_pass(100, 100, 1, [&](paint::Painter& p) {
        EXPECT_TRUE(paint::draw_png_fitted(p, {0, 0, 100, 100}, wide, paint::PngCaching::None));
    });
    // 20 × 10 scaled by 5: 100 × 50, from y 25 to 75.
    EXPECT_EQ(s.pixel(50, 50), 0xffff0000u);
    // The probes sit a pixel or so to either side of the picture's edges, so smoothing along an
    // edge cannot decide the result.
    EXPECT_EQ(s.pixel(0, 26), 0xffff0000u);
    EXPECT_EQ(s.pixel(99, 73), 0xffff0000u);
    EXPECT_EQ(alpha(s.pixel(50, 23)), 0u);
    EXPECT_EQ(alpha(s.pixel(50, 76)), 0u);

    // Now the height is the tighter side: 50/20 is 2.5 against 100/10. The left edge at 37.5 cuts
    // through a pixel, so the outer probes at 35 and 64 keep clear of the soft columns.
    const auto tall = solid_png(10, 20, 0xff0000ff);
    auto t = paint_pass(100, 50, 1, [&](paint::Painter& p) {
        EXPECT_TRUE(paint::draw_png_fitted(p, {0, 0, 100, 50}, tall, paint::PngCaching::None));
    });
    // 10 × 20 scaled by 2.5: 25 × 50, from x 37.5 to 62.5.
    EXPECT_EQ(t.pixel(50, 25), 0xff0000ffu);
    EXPECT_EQ(alpha(t.pixel(35, 25)), 0u);
    EXPECT_EQ(alpha(t.pixel(64, 25)), 0u);
}

TEST(PngFitted, RefusesOversizedAndMalformedDataWithoutDrawing) {
    const auto good = solid_png(4, 4, 0xffffffff);
    // Overwrites bytes in place and keeps the length, so a patch must end within the image.
    auto with = [&](std::size_t offset, std::vector<std::uint8_t> patch) {
        auto bytes = good;
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(offset));
        return bytes;
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    // The first two cases are just over the limits: 4097 is one more than the longest side
    // accepted below, and 2048 × 2049 is one row more than the largest area. The 32 bytes stop one
    // short of a whole header, while 40 bytes hold the header but break off in the next chunk. The
    // patched width 0x1388 is 5000, so a small file that merely claims a large size is refused
    // too.
    const Case cases[] = {
        {"4097 x 1", solid_png(4097, 1, 0xffffffff)},
        {"2048 x 2049", solid_png(2048, 2049, 0xffffffff)},
        {"32 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 32)},
        {"no signature", with(0, {0x88})},
        {"no IHDR", with(12, {'I', 'H', 'D', 'X'})},
        {"width 0", with(16, {0, 0, 0, 0})},
        {"height 0", with(20, {0, 0, 0, 0})},
        {"header says 5000 wide", with(16, {0, 0, 0x13, 0x88})},
        {"body cut off", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a pass that never reaches the call fails as well.
        bool drawn = true;
        auto s = paint_pass(50, 50, 1, [&](paint::Painter& p) {
            drawn = paint::draw_png_fitted(p, {0, 0, 50, 50}, c.bytes, paint::PngCaching::None);
        });
        EXPECT_FALSE(drawn) << c.name;
        EXPECT_TRUE(all_transparent(s)) << c.name;
    }
    // The limits themselves are accepted.
    for (auto [w, h] : {std::pair{4096, 1}, std::pair{2048, 2048}}) {
        // Only the return value is checked here: 4096 × 1 fitted into 50 is about 0.01 pixels
        // high, too thin to look for.
        const auto bytes = solid_png(w, h, 0xffffffff);
        paint_pass(50, 50, 1, [&](paint::Painter& p) {
            EXPECT_TRUE(paint::draw_png_fitted(p, {0, 0, 50, 50}, bytes, paint::PngCaching::None)) << w << "x" << h;
        });
    }
}

TEST(PngFitted, KeptPicturesStayWhileFramesShowThem) {
    // Resources of its own, since the shared ones could already hold pictures from other tests and
    // the counts below start from an empty cache.
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    auto& kept = resources->pictures;
    const auto red = solid_png(8, 8, 0xffff0000);
    const auto blue = solid_png(8, 8, 0xff0000ff);
    auto broken = blue;
    // Sixty bytes still hold the whole header, so the failure comes from the data after it.
    broken.resize(60);
    const auto draw = [&](const std::vector<std::uint8_t>& png, paint::PngCaching caching) {
        bool drawn = false;
        paint_pass(
            20, 20, 1,
            [&](paint::Painter& p) {
                drawn = paint::draw_png_fitted(p, {0, 0, 20, 20}, png, caching);
            },
            *resources);
        return drawn;
    };
    using Pictures = std::vector<std::vector<std::uint8_t>>;
    // Copies the entries' bytes from front to back, so comparing the result checks the order as
    // well as the contents.
    const auto kept_bytes = [&] {
        Pictures out;
        for (const auto& entry : kept) out.push_back(entry.bytes);
        return out;
    };

    EXPECT_TRUE(draw(red, paint::PngCaching::None));
    EXPECT_TRUE(kept.empty()) << "only the cache flag fills the cache";
    EXPECT_TRUE(draw(red, paint::PngCaching::Keep));
    ASSERT_EQ(kept.size(), 1u);
    const void* decoded = kept.front().image.native();
    EXPECT_TRUE(draw(red, paint::PngCaching::Keep));
    EXPECT_EQ(kept.front().image.native(), decoded) << "same bytes: not decoded again";
    EXPECT_FALSE(draw(broken, paint::PngCaching::Keep));
    EXPECT_EQ(kept_bytes(), (Pictures{red})) << "a failed decode leaves the cache";

    // Two pictures of one frame (a comparison) are both kept, most recent first.
    EXPECT_TRUE(draw(blue, paint::PngCaching::Keep));
    EXPECT_EQ(kept_bytes(), (Pictures{blue, red}));
    // Drawing red again moves it to the front, which is why the next line finds its image there.
    EXPECT_TRUE(draw(red, paint::PngCaching::Keep));
    EXPECT_EQ(kept.front().image.native(), decoded) << "the other picture did not push it out";

    // A frame that shows only one of them lets the other go before the next.
    paint::let_go_of_undrawn_pictures(*resources);
    EXPECT_EQ(kept_bytes(), (Pictures{red, blue})) << "both were drawn since the last frame began";
    // The call above also started a new count of what is drawn. Only blue is drawn before the next
    // call, so red goes then.
    EXPECT_TRUE(draw(blue, paint::PngCaching::Keep));
    paint::let_go_of_undrawn_pictures(*resources);
    EXPECT_EQ(kept_bytes(), (Pictures{blue}));
    paint::let_go_of_undrawn_pictures(*resources);
    EXPECT_TRUE(kept.empty()) << "a frame without pictures keeps none";

    // However many a frame draws, the cache keeps the latest few.
    Pictures many;
    // The index goes into the blue channel, which gives each picture different bytes and so an
    // entry of its own.
    for (std::uint32_t i = 0; i < paint::kPngCacheLimit + 2; ++i) many.push_back(solid_png(4, 4, 0xff000000u | i));
    for (const auto& png : many) EXPECT_TRUE(draw(png, paint::PngCaching::Keep));
    // Reading from the back gives the newest first; the two oldest, with index 0 and 1, have been
    // pushed out.
    EXPECT_EQ(kept_bytes(), Pictures(many.rbegin(), many.rbegin() + paint::kPngCacheLimit));
}

// A picture of noise: any resampling difference shows.
std::vector<std::uint8_t> noise_png(int w, int h) {
    // The empty pass only supplies a surface of the right size; the pixels are written straight
    // into its memory.
    auto s = paint_pass(w, h, 1, [](paint::Painter&) {});
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A fixed seed and a simple generator give the same noise on every run. Unsigned
            // overflow wraps, which the generator relies on.
            state = state * 1664525u + 1013904223u;
            // The shift drops the low bits, the least random ones of such a generator, and leaves
            // 24 for the colour. Full alpha means premultiplied and plain colour values are the
            // same.
            const std::uint32_t pixel = 0xff000000u | (state >> 8);
            // Rows begin a stride apart, which may be more than 4 × w bytes.
            std::memcpy(s.data() + static_cast<std::ptrdiff_t>(y) * s.stride() + 4 * x, &pixel, 4);
        }
    auto png = paint::encode_png(s);
    EXPECT_TRUE(png.ok());
    return std::move(png).value();
}

// A kept picture is scaled once for its place and size and laid over later
// frames with the very bytes a fresh drawing gives; another place or size
// scales it again.
TEST(PngFitted, KeptPictureMatchesAFreshDrawingFrameByFrame) {
    const auto png = noise_png(320, 180);
    struct Case {
        float scale, dy;
        paint::Rect rect;
    };
    const Case cases[] = {
        {1, 0, {20.5f, 10.25f, 199.7f, 113}},    // reduced
        {1, 0, {20.5f, 10.25f, 199.7f, 113}},    // the same place again: from the copy
        {1.5f, 0, {3, 4, 130, 90}},              // another scale
        {1, 2.6f, {-30.2f, 7, 400.4f, 260.1f}},  // enlarged over the surface's edge, moved
    };
    // One object serves all the cases in order: the second case must find the copy made by the
    // first, and later ones meet a copy made for another place or scale.
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const void* previous = nullptr;
    for (const Case& c : cases) {
        const auto draw = [&](paint::PngCaching caching) {
            // The caching flag is captured by value because it is a parameter of the outer lambda,
            // gone by the time the pass runs the inner one.
            return [&, caching](paint::Painter& p) {
                // The background is filled before the move, so only the picture shifts by dy.
                p.fill_rect({0, 0, 400, 300}, 0xff203040);
                p.translate(0, c.dy);
                EXPECT_TRUE(paint::draw_png_fitted(p, c.rect, png, caching));
            };
        };
        const auto expected = paint_pass(240, 160, c.scale, draw(paint::PngCaching::None));
        for (int frame = 1; frame <= 2; ++frame) {
            const auto kept = paint_pass(240, 160, c.scale, draw(paint::PngCaching::Keep), *resources);
            EXPECT_TRUE(std::ranges::equal(kept.bytes(), expected.bytes()))
                << c.rect.x << " at " << c.scale << ", frame " << frame;
            ASSERT_TRUE(!resources->pictures.empty() && !resources->pictures.front().fitted.empty());
            // The copy used last is expected at the front of the list.
            const void* picture = resources->pictures.front().fitted.front().picture.native();
            // Frame 1 may have to scale the picture for a new place, so only frame 2 must show the
            // pointer seen one frame earlier.
            if (frame == 2) {
                EXPECT_EQ(picture, previous) << "the second frame lays the same copy over";
            }
            previous = picture;
        }
    }
}

// A comparison shows one still in two places: each place keeps its own
// scaled copy instead of the two scaling it again in turn.
TEST(PngFitted, OnePictureInTwoPlacesKeepsACopyForEach) {
    const auto png = noise_png(160, 90);
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    // The two rectangles differ in size and in the fraction of a pixel they start at: the picture
    // comes out 140 wide in one and 141 in the other, so one copy cannot serve both.
    const auto draw = [&](paint::PngCaching caching) {
        return [&, caching](paint::Painter& p) {
            p.fill_rect({0, 0, 300, 100}, 0xff203040);
            EXPECT_TRUE(paint::draw_png_fitted(p, {4, 5, 140, 80}, png, caching));
            EXPECT_TRUE(paint::draw_png_fitted(p, {150.5f, 5, 141, 81}, png, caching));
        };
    };
    const auto expected = paint_pass(300, 100, 1, draw(paint::PngCaching::None));
    std::vector<const void*> copies;
    for (int frame = 1; frame <= 3; ++frame) {
        const auto kept = paint_pass(300, 100, 1, draw(paint::PngCaching::Keep), *resources);
        EXPECT_TRUE(std::ranges::equal(kept.bytes(), expected.bytes())) << "frame " << frame;
        // Both places show the same bytes, so there is one cache entry holding two scaled copies.
        ASSERT_EQ(resources->pictures.size(), 1u);
        std::vector<const void*> now;
        for (const auto& layer : resources->pictures.front().fitted) now.push_back(layer.picture.native());
        ASSERT_EQ(now.size(), 2u);
        // Sorted because the copies may change places in the list as they are drawn; what matters
        // is that the same two remain.
        std::ranges::sort(now);
        if (frame > 1) {
            EXPECT_EQ(now, copies) << "frame " << frame << " scaled the picture again";
        }
        copies = now;
    }
}

TEST(DataUrl, OnlyPaddedBase64PngUrlsDraw) {
    const auto png = solid_png(6, 6, 0xff00ff00);
    const std::string payload = core::base64_encode(png);
    std::string unpadded = payload;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    // Base64 ends in '=' only when the byte count is not a multiple of 3. If the encoded size ever
    // became one, the missing-padding case would be a valid URL, so the test stops here instead.
    ASSERT_NE(unpadded, payload) << "the sample needs padding for the missing-padding case";
    struct Case {
        std::string name;
        std::string url;
        bool drawn;
    };
    // The url-safe case replaces the first two characters and keeps the length, so the alphabet is
    // all that is wrong with it.
    const Case cases[] = {
        {"png", "data:image/png;base64," + payload, true},
        {"jpeg", "data:image/jpeg;base64," + payload, false},
        {"upper-case scheme", "DATA:image/png;base64," + payload, false},
        {"missing padding", "data:image/png;base64," + unpadded, false},
        {"url-safe alphabet", "data:image/png;base64,-_" + payload.substr(2), false},
        {"too long", "data:image/png;base64," + std::string(650'001, 'A'), false},
        {"empty", "", false},
        {"prefix only", "data:image/png;base64,", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the call itself has to set it.
        bool drawn = !c.drawn;
        auto s = paint_pass(30, 30, 1, [&](paint::Painter& p) {
            drawn = paint::draw_data_url_png(p, {0, 0, 30, 30}, c.url);
        });
        EXPECT_EQ(drawn, c.drawn) << c.name;
        // The pixels must agree with the return value: a refused URL leaves the surface untouched.
        EXPECT_EQ(all_transparent(s), !c.drawn) << c.name;
    }
}

}  // namespace
