// The studio's still previews with the real FFmpeg: a blurred frame within
// 854 x 480, the plain frame when there is nothing to blur, and a pair of
// plain frames for a comparison.

#include <gtest/gtest.h>

#include "media/clip_jobs.h"
#include "media/media_test_support.h"
#include "media/privacy_preview.h"
#include "media/suite_clips.h"

namespace {

using media::PrivacyArea;
using media_test::EnvGuard;
using media_test::ToolFolder;

// The eight bytes that open a PNG file. The length is spelled out, and the escape \x89 ends by
// itself because P is not a hex digit.
constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

class PrivacyPreview : public media_test::SuiteClips<PrivacyPreview> {
  public:
    static void make_clips(const std::filesystem::path& folder) {
        // A gray checkerboard of 16-pixel tiles: at X=0, Y=0 the tile sum is 0, which is even, so
        // luma is 40; at X=16, Y=0 it is 1, so luma is 200. The strong contrast is what the blur
        // test measures. The commas within the expression are escaped so that they are not taken
        // for separators between filters.
        media_test::make_lavfi_clip(folder / "board.mp4",
                                    "color=c=black:size=1920x1080:rate=30,format=yuv420p,"
                                    "geq=lum='if(mod(floor(X/16)+floor(Y/16)\\,2)\\,200\\,40)':cb=128:cr=128",
                                    "1");
        // Smaller than 854 x 480, so a preview keeps its size. Two seconds at 30 frames per second
        // give 60 frames, the last starting at 59/30 s, about 1966.7 ms.
        media_test::make_h264_clip(folder / "small.mp4", "320x240", 30, "2");
    }
};

TEST_F(PrivacyPreview, BlurredFrameWithin854x480) {
    const auto board = *clips / "board.mp4";
    // An empty area list gives the unblurred frame of the same moment, the baseline for the
    // comparisons below.
    auto plain = media::render_privacy_preview(board, 500, {});
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    // The area is in thousandths of the frame, not pixels: 500 by 500 reaches the middle of both
    // sides, whatever the clip's size.
    auto blurred = media::render_privacy_preview(board, 500, {{0, 0, 500, 500}});
    ASSERT_TRUE(blurred.ok()) << blurred.error().message;
    ASSERT_TRUE(blurred->starts_with(kSignature));
    auto size = media_test::png_size(*blurred);
    ASSERT_TRUE(size.has_value());
    EXPECT_LE(size->first, 854u);
    EXPECT_LE(size->second, 480u);
    // Blurring must not change the size, as the pixel comparisons below use one set of coordinates
    // for both pictures.
    EXPECT_EQ(size, media_test::png_size(*plain));

    // The top-left quarter is blurred, the rest is the plain frame.
    const auto before = media_test::decode_png(*plain, "gray");
    const auto after = media_test::decode_png(*blurred, "gray");
    const std::uint32_t w = before.width, h = before.height;
    // The 8-pixel margin keeps the samples off the picture's edge and off the border of the blur,
    // where both kinds of pixel mix. At a height of 480 the rows run from 8 to 231.
    const auto inside_before = media_test::pixel_stats(before, 8, 8, w / 2 - 8, h / 2 - 8);
    const auto inside_after = media_test::pixel_stats(after, 8, 8, w / 2 - 8, h / 2 - 8);
    // Guards the next check: a flat picture would have nothing to blur. Equal parts of 200 and 40
    // lie 80 from their mean, a variance of 6400 before scaling softens the tile edges.
    ASSERT_GT(inside_before.variance, 3000.0);
    EXPECT_LT(inside_after.variance, inside_before.variance / 20);
    // This rectangle spans both right-hand quarters and the next one the lower left, so together
    // they cover all that must stay sharp. Up to 3 gray levels of mean difference are allowed, as
    // the two pictures come from different filter graphs.
    EXPECT_LT(media_test::mean_abs_difference(before, after, w / 2 + 8, 8, w - 8, h - 8), 3.0);
    EXPECT_LT(media_test::mean_abs_difference(before, after, 8, h / 2 + 8, w / 2 - 8, h - 8), 3.0);
}

TEST_F(PrivacyPreview, WithoutAreasItIsThePlainFramePreview) {
    // The last point lies just before the final frame's start at about 1966.7 ms, so there is
    // still a frame to show.
    for (std::uint64_t point : {0, 1000, 1966}) {
        auto preview = media::render_privacy_preview(*clips / "small.mp4", point, {});
        auto frame = media::preview_frame(*clips / "small.mp4", point);
        ASSERT_TRUE(preview.ok() && frame.ok()) << point;
        // Compares the encoded PNG bytes, which is stricter than comparing pixels: size and
        // encoding must match too.
        EXPECT_EQ(*preview, *frame) << point;
    }
}

TEST_F(PrivacyPreview, AComparisonShowsTwoPlainFrames) {
    // The clips differ in picture and size, so a swapped pair would fail the checks below.
    auto pair = media::render_unblurred_preview(*clips / "board.mp4", 200, *clips / "small.mp4", 1500);
    ASSERT_TRUE(pair.ok()) << pair.error().message;
    EXPECT_EQ(pair->first, media::preview_frame(*clips / "board.mp4", 200).value());
    EXPECT_EQ(pair->second, media::preview_frame(*clips / "small.mp4", 1500).value());

    // The first error wins, from whichever side it comes.
    auto missing = media::render_unblurred_preview(*clips / "board.mp4", 200, *clips / "none.mp4", 0);
    ASSERT_FALSE(missing.ok());
    // System error 2 is "no such file". The first clip is readable, so the error can only stem
    // from the second.
    EXPECT_EQ(missing.error().system_code, 2);
}

TEST_F(PrivacyPreview, CommandLine) {
    ToolFolder tools;
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const std::vector<PrivacyArea> areas = {{100, 200, 400, 500}};
    (void)media::render_privacy_preview(*clips / "small.mp4", 2050, areas);
    const std::string graph = media::build_privacy_preview_filter(areas);
    // The min() terms keep a small clip from being enlarged: for 320 x 240 they give 320 and 240.
    EXPECT_TRUE(
        graph.ends_with(";[out]scale=w=min(854\\,iw):h=min(480\\,ih):force_original_aspect_ratio=decrease[preview]"));
    EXPECT_TRUE(graph.starts_with("[0:v]trim=start=0.000:end=600.000,setpts=PTS-STARTPTS[kept];"));
    EXPECT_EQ(tools.calls(), (std::vector<std::vector<std::string>>{{"-hide_banner",
                                                                     "-loglevel",
                                                                     "error",
                                                                     "-n",
                                                                     "-nostdin",
                                                                     "-ss",
                                                                     "2.050",
                                                                     "-protocol_whitelist",
                                                                     "file",
                                                                     "-f",
                                                                     "mov",
                                                                     "-i",
                                                                     (*clips / "small.mp4").string(),
                                                                     "-filter_complex_threads",
                                                                     "2",
                                                                     "-filter_complex",
                                                                     graph,
                                                                     "-map",
                                                                     "[preview]",
                                                                     "-frames:v",
                                                                     "1",
                                                                     "-c:v",
                                                                     "png",
                                                                     "-threads",
                                                                     "1",
                                                                     "-f",
                                                                     "image2pipe",
                                                                     "pipe:1"}}));
}

}  // namespace
