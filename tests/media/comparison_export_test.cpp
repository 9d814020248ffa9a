// The side-by-side comparison: its graph as text, and real exports of clips
// made at test time, judged by the pixels of each half.

#include <gtest/gtest.h>

#include "media/clip_library.h"
#include "media/comparison_export.h"
#include "media/media_test_support.h"
#include "media/probe.h"
#include "media/suite_clips.h"

namespace {

using media_test::EnvGuard;
using media_test::ToolFolder;

// Milliseconds become seconds with three decimals, 61005 giving 61.005. Resetting the timestamps
// after each trim makes both halves start at zero, so that hstack pairs their frames from the
// beginning.
TEST(ComparisonFilter, GraphsOfTheExportAndThePlayback) {
    EXPECT_EQ(media::build_comparison_filter(1500, 61005, 2000, 30, 640, 360),
              "[0:v]trim=start=1.500:duration=2.000,setpts=PTS-STARTPTS,fps=30,"
              "scale=640:360:force_original_aspect_ratio=decrease:force_divisible_by=2,"
              "pad=640:360:(ow-iw)/2:(oh-ih)/2,setsar=1[side0];"
              "[1:v]trim=start=61.005:duration=2.000,setpts=PTS-STARTPTS,fps=30,"
              "scale=640:360:force_original_aspect_ratio=decrease:force_divisible_by=2,"
              "pad=640:360:(ow-iw)/2:(oh-ih)/2,setsar=1[side1];"
              "[side0][side1]hstack=inputs=2:shortest=1[out]");
    // The playback's smaller halves at 24 frames per second use the same graph, and a start of
    // zero still prints its three decimals.
    EXPECT_EQ(media::build_comparison_filter(0, 0, 600000, 24, 320, 180),
              "[0:v]trim=start=0.000:duration=600.000,setpts=PTS-STARTPTS,fps=24,"
              "scale=320:180:force_original_aspect_ratio=decrease:force_divisible_by=2,"
              "pad=320:180:(ow-iw)/2:(oh-ih)/2,setsar=1[side0];"
              "[1:v]trim=start=0.000:duration=600.000,setpts=PTS-STARTPTS,fps=24,"
              "scale=320:180:force_original_aspect_ratio=decrease:force_divisible_by=2,"
              "pad=320:180:(ow-iw)/2:(oh-ih)/2,setsar=1[side1];"
              "[side0][side1]hstack=inputs=2:shortest=1[out]");
}

// The arguments are the start, the length and the clip's duration.
TEST(ComparisonFilter, FitsWithinAClip) {
    EXPECT_TRUE(media::comparison_fits(1000, 2000, 3000));   // ends exactly at the end
    EXPECT_FALSE(media::comparison_fits(1001, 2000, 3000));  // one past it
    // The length of 0 matters: subtracting the start from the duration first would wrap to a huge
    // remainder, and any length would seem to fit.
    EXPECT_FALSE(media::comparison_fits(4000, 0, 3000));     // starts past it
    // UINT64_MAX + 2 wraps to 1, which a plain comparison of the sum with 3,000 would accept.
    EXPECT_FALSE(media::comparison_fits(UINT64_MAX, 2, 3000));
    EXPECT_FALSE(media::comparison_fits(2, UINT64_MAX, 3000));  // a sum that would wrap
}

class ComparisonExport : public media_test::SuiteClips<ComparisonExport> {
  public:
    // Both clips last two seconds at 30 frames per second. The starts and lengths in the tests are
    // chosen against that.
    static void make_clips(const std::filesystem::path& folder) {
        // 4:3 in red and a wide 3.2:1 in blue: in their 640 x 360 halves the
        // first gets bars left and right, the second above and below.
        media_test::make_lavfi_clip(folder / "red.mp4", "color=c=red:size=320x240:rate=30", "2");
        media_test::make_lavfi_clip(folder / "blue.mp4", "color=c=blue:size=640x200:rate=30", "2");
    }

  protected:
    // A member of the fixture, so each test gets its own empty library. One test counts exactly
    // one clip in it and the other expects none.
    testing_support::TempDir library;
};

TEST_F(ComparisonExport, BothClipsSideBySideEachInItsOwnAspect) {
    const auto red = *clips / "red.mp4";
    auto info = media::check_clip_file(red);
    ASSERT_TRUE(info.ok());
    // Gives the red source a saved moment, so that the empty list checked at the end means
    // something.
    ASSERT_TRUE(media::write_clip_metadata(red, *info, 2000, {{600, "a moment"}}).ok());

    // Starts where the red clip's remainder is exactly the length.
    auto id = media::export_comparison(red, *clips / "blue.mp4", library.path(), 1000, 200, 1000);
    ASSERT_TRUE(id.ok()) << id.error().message;
    const auto made = media::clip_path(library.path(), *id);
    auto probe = media::probe_clip(made);
    ASSERT_TRUE(probe.ok()) << probe.error().message;
    // 34 ms is just over one frame at 30 frames per second, which allows the length to be off by a
    // single frame.
    EXPECT_NEAR(double(probe->duration_ms), 1000.0, 34.0);
    EXPECT_EQ(media_test::video_size(made), (std::pair<std::uint32_t, std::uint32_t>{1280, 360}));

    // Taken from the middle of the one-second export. In rgb24 the channels 0, 1 and 2 are red,
    // green and blue.
    const auto frame = media_test::decode_clip_frame(made, 500, "rgb24");
    auto colour = [&](std::uint32_t x, std::uint32_t y) {
        return std::array<int, 3>{frame.at(x, y, 0), frame.at(x, y, 1), frame.at(x, y, 2)};
    };
    // The bounds are loose because lossy encoding and the conversion to YUV and back shift pure
    // colours a little.
    auto is_red = [](std::array<int, 3> c) { return c[0] > 180 && c[1] < 60 && c[2] < 60; };
    auto is_blue = [](std::array<int, 3> c) { return c[2] > 180 && c[0] < 60 && c[1] < 60; };
    auto is_black = [](std::array<int, 3> c) { return c[0] < 30 && c[1] < 30 && c[2] < 30; };
    // Left half: 480 x 360 of red between bars 80 wide.
    EXPECT_TRUE(is_red(colour(320, 180)));
    // 320 x 240 grows by 1.5 to 480 x 360, so the red covers x from 80 to 559. This point and the
    // next lie about 10 pixels inside opposite corners, which catches a picture that is too small
    // or off centre.
    EXPECT_TRUE(is_red(colour(90, 10)));
    EXPECT_TRUE(is_red(colour(550, 350)));
    // The middle of the left bar, x from 0 to 79; the next point is in the right bar, x from 560
    // to 639.
    EXPECT_TRUE(is_black(colour(40, 180)));
    EXPECT_TRUE(is_black(colour(600, 180)));
    // Right half: 640 x 200 of blue between bars 80 high.
    EXPECT_TRUE(is_blue(colour(960, 180)));
    // The right half starts at x = 640. The blue already has the full width of 640, so it keeps
    // its 200 rows, y from 80 to 279, and again two near-corner points are checked.
    EXPECT_TRUE(is_blue(colour(650, 90)));
    EXPECT_TRUE(is_blue(colour(1270, 270)));
    // One point in each bar, the upper covering y from 0 to 79 and the lower y from 280 to 359.
    EXPECT_TRUE(is_black(colour(960, 40)));
    EXPECT_TRUE(is_black(colour(960, 320)));

    // No moments travel into a comparison.
    auto library_clips = media::scan_clip_library(library.path());
    // Has to stop the test on a wrong count, since the next line reads the first element.
    ASSERT_EQ(library_clips.size(), 1u);
    EXPECT_TRUE(library_clips[0].moments.empty());
}

// The fake ffmpeg fails at once, so the test sees the arguments without encoding anything, while
// the real ffprobe can still examine the clips.
TEST_F(ComparisonExport, CommandLineAndLengthLimits) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const auto red = *clips / "red.mp4";
    const auto blue = *clips / "blue.mp4";

    // 100 and 2,000 ms both run exactly to the end of the red clip, from starts of 1,900 and 0.
    for (std::uint64_t length : {100, 2000}) {
        auto result = media::export_comparison(red, blue, library.path(), 2000 - length, 0, length);
        ASSERT_FALSE(result.ok());
        // This message is about FFmpeg failing, so both lengths got past the checks before it.
        EXPECT_EQ(result.error().message, "FFmpeg could not export this recording edit.") << length;
    }
    auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Order matters to FFmpeg: options placed before an -i apply to that input, so the protocol
    // and format limits are repeated for each clip. 100 ms at 30 frames per second gives the 3
    // after -frames:v. The output path is not known in advance, so the last entry is taken from
    // the call itself.
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-n",
                                               "-protocol_whitelist",
                                               "file",
                                               "-f",
                                               "mov",
                                               "-i",
                                               red.string(),
                                               "-protocol_whitelist",
                                               "file",
                                               "-f",
                                               "mov",
                                               "-i",
                                               blue.string(),
                                               "-an",
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "veryfast",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-b:v",
                                               "1200k",
                                               "-maxrate",
                                               "1200k",
                                               "-bufsize",
                                               "1200k",
                                               "-r",
                                               "30",
                                               "-nostdin",
                                               "-filter_complex_threads",
                                               "2",
                                               "-filter_complex",
                                               media::build_comparison_filter(1900, 0, 100, 30, 640, 360),
                                               "-map",
                                               "[out]",
                                               "-map_metadata",
                                               "-1",
                                               "-map_chapters",
                                               "-1",
                                               "-frames:v",
                                               "3",
                                               "-movflags",
                                               "+faststart",
                                               "-f",
                                               "mp4",
                                               calls[0].back()};
    EXPECT_EQ(calls[0], expected);
    // Counted from the end, past the output path, "mp4", "-f", "+faststart" and "-movflags", the
    // sixth entry is the frame count: 2,000 ms at 30 per second is 60.
    EXPECT_EQ(calls[1].at(calls[1].size() - 6), "60");  // frames of 2,000 ms
    // A failed export must leave nothing behind in the library, not even a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(library.path()));
}

}  // namespace
