// The edit export: its filter graph as text, its limits, and real exports
// with the real FFmpeg of clips made at test time, judged by probing the
// result and by the pixels of decoded frames.

#include <gtest/gtest.h>

#include "media/clip_library.h"
#include "media/edit_export.h"
#include "media/media_test_support.h"
#include "media/probe.h"
#include "media/suite_clips.h"

namespace {

using media::EditRange;
using media::Moment;
using media::PrivacyArea;
using media_test::EnvGuard;
using media_test::ToolFolder;

// The size cap as the filter text must spell it. Taking the smaller of 1280 and the input width,
// and of 720 and the input height, shrinks large pictures and never enlarges small ones: 1920x1080
// becomes 1280x720 and 640x360 stays. Both sides stay even, which yuv420p needs. The commas inside
// min() are escaped because a bare comma would start the next filter.
constexpr const char* kScale =
    "scale=w=min(1280\\,iw):h=min(720\\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1";

// The expected text for area i: the picture is split, a patch is cropped from one copy, blurred,
// and laid over the other copy at the same place. Edges and sizes are in thousandths of the
// picture; dividing by 2000, rounding and doubling gives even pixels, sizes rounded up and offsets
// down. At 640 wide, w 430 gives ceil(137.6)*2 = 276 and l 570 gives floor(182.4)*2 = 364.
std::string area_statements(int i, int w, int h, int l, int t, const std::string& next) {
    const std::string n = std::to_string(i);
    // The link called next chains the areas: area 0 ends in [image1], which area 1 reads as its
    // input, and the last one ends in [out]. The blur radius is held to a third of the patch's
    // shorter side because boxblur refuses a radius above half of it. A 276x124 patch reaches the
    // cap of 24 for luma, and its 138x62 chroma planes the cap of 12.
    return "[image" + n + "]split[background" + n + "][patch" + n + "];[patch" + n + "]crop=w='max(2,ceil(iw*" +
           std::to_string(w) + "/2000)*2)':h='max(2,ceil(ih*" + std::to_string(h) + "/2000)*2)':x='floor(iw*" +
           std::to_string(l) + "/2000)*2':y='floor(ih*" + std::to_string(t) +
           "/2000)*2',boxblur=luma_radius='min(24,min(w,h)/3)':luma_power=4:chroma_radius='min(12,min(cw,ch)/3)':"
           "chroma_power=4[blurred" +
           n + "];[background" + n + "][blurred" + n + "]overlay=x='floor(main_w*" + std::to_string(l) +
           "/2000)*2':y='floor(main_h*" + std::to_string(t) + "/2000)*2'[" + next + "]";
}

// Whole strings are compared, so label names, statement order and number format are all fixed
// here. Milliseconds must come out as seconds with three decimals: 61005 as 61.005 and 100 as
// 0.100.
TEST(EditFilter, GraphsAsText) {
    struct Case {
        const char* name;
        std::vector<EditRange> ranges;
        std::vector<PrivacyArea> areas;
        // With several ranges the input is split into one copy per range, and the trimmed parts
        // are joined by concat. The setpts step restarts each part at zero, where concat expects
        // its segments to begin. A single range needs neither split nor concat.
        std::string graph;
    } cases[] = {
        {"one range, no area",
         {{1500, 61005}},
         {},
         std::string("[0:v]trim=start=1.500:end=61.005,setpts=PTS-STARTPTS[kept];[kept]") + kScale + "[out]"},
        {"one range, one area",
         {{0, 600000}},
         {{0, 0, 430, 340}},
         std::string("[0:v]trim=start=0.000:end=600.000,setpts=PTS-STARTPTS[kept];[kept]") + kScale + "[image0];" +
             area_statements(0, 430, 340, 0, 0, "out")},
        {"two ranges, two areas",
         {{500, 1500}, {2500, 3500}},
         {{0, 0, 430, 340}, {570, 660, 1000, 1000}},
         std::string("[0:v]split=2[src0][src1];"
                     "[src0]trim=start=0.500:end=1.500,setpts=PTS-STARTPTS[part0];"
                     "[src1]trim=start=2.500:end=3.500,setpts=PTS-STARTPTS[part1];"
                     "[part0][part1]concat=n=2:v=1:a=0[kept];[kept]") +
             kScale + "[image0];" + area_statements(0, 430, 340, 0, 0, "image1") + ";" +
             area_statements(1, 430, 340, 570, 660, "out")},
        {"three ranges",
         {{0, 100}, {100, 200}, {1000, 2000}},
         {},
         std::string("[0:v]split=3[src0][src1][src2];"
                     "[src0]trim=start=0.000:end=0.100,setpts=PTS-STARTPTS[part0];"
                     "[src1]trim=start=0.100:end=0.200,setpts=PTS-STARTPTS[part1];"
                     "[src2]trim=start=1.000:end=2.000,setpts=PTS-STARTPTS[part2];"
                     "[part0][part1][part2]concat=n=3:v=1:a=0[kept];[kept]") +
             kScale + "[out]"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::build_edit_filter(c.ranges, c.areas), c.graph) << c.name;
}

// Area edges are left, top, right and bottom in thousandths of the picture. An area must span at
// least 25 each way and may touch 1000 but not pass it.
TEST(EditFilter, AreaLimitsAndFrameCount) {
    EXPECT_TRUE(media::privacy_area_is_valid({0, 0, 25, 25}));
    EXPECT_TRUE(media::privacy_area_is_valid({975, 975, 1000, 1000}));
    EXPECT_FALSE(media::privacy_area_is_valid({0, 0, 24, 500}));     // 24 wide
    EXPECT_FALSE(media::privacy_area_is_valid({0, 0, 500, 24}));     // 24 high
    EXPECT_FALSE(media::privacy_area_is_valid({0, 0, 1001, 500}));   // past the right edge
    EXPECT_FALSE(media::privacy_area_is_valid({0, 0, 500, 1001}));   // past the bottom
    EXPECT_FALSE(media::privacy_area_is_valid({500, 0, 100, 500}));  // right of its own right edge

    // Thirty frames a second, rounded up so that a started frame counts: 4000 ms is exactly 120
    // frames, 4001 ms is 120.03 and becomes 121.
    EXPECT_EQ(media::export_frame_count(4000), 120u);
    EXPECT_EQ(media::export_frame_count(4001), 121u);
    EXPECT_EQ(media::export_frame_count(100), 3u);
}

// A range includes its start and excludes its end, so 1000 is carried over and 2000 is not. The
// new time is the old one less the range start plus the offset: 1500 - 1000 + 700 = 1200.
TEST(EditFilter, MomentsFollowTheirRange) {
    const std::vector<Moment> saved = {{999, "before"}, {1000, "start"}, {1500, "inside"}, {2000, "end"}};
    // Filled beforehand to show that moments are appended and earlier ones stay, which lets one
    // list collect the moments of several ranges in turn.
    std::vector<Moment> out = {{5, "earlier"}};
    media::carry_range_moments(saved, {1000, 2000}, 700, out);
    EXPECT_EQ(out, (std::vector<Moment>{{5, "earlier"}, {700, "start"}, {1200, "inside"}}));
}

// --- real exports -----------------------------------------------------------

class EditExport : public media_test::SuiteClips<EditExport> {
  public:
    // At 640x360 the board is under the export's size cap, so exported frames keep their size and
    // can be compared with the source pixel by pixel. The commas inside geq are escaped, or they
    // would end the filter early.
    static void make_clips(const std::filesystem::path& folder) {
        // A still checkerboard of 8-pixel squares: every patch of it has a
        // high pixel variance that a blur must take away.
        media_test::make_lavfi_clip(folder / "board.mp4",
                                    "color=c=black:size=640x360:rate=30,format=yuv420p,"
                                    "geq=lum='if(mod(floor(X/8)+floor(Y/8)\\,2)\\,200\\,40)':cb=128:cr=128",
                                    "4");
    }

  protected:
    // Bare file names of the library folder, sorted because directory_iterator gives no fixed
    // order. Tests compare the full list, so a leftover file makes them fail as surely as a
    // missing one.
    std::vector<std::filesystem::path> folder_entries() const {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(library.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder exports go to. GoogleTest builds a new fixture object for each test, so no test
    // sees another's exports.
    testing_support::TempDir library;
};

// Runs the real tools from end to end: saved moments, time order, length, picture size, blurred
// and untouched pixels, and the state of the source afterwards.
TEST_F(EditExport, TwoRangesAndTwoAreasMakeABlurredClipOfTheirLength) {
    // Moments are saved against a copy, so the clip that the other tests read from the suite
    // folder stays without them.
    const auto source = copy_of("board.mp4");
    auto info = media::check_clip_file(source);
    ASSERT_TRUE(info.ok());
    // The times sit on the edges of the two ranges: 500 and 1499 are the first and last
    // milliseconds kept of the first range, while 1500 and 3500 are range ends and must be dropped
    // along with 400.
    ASSERT_TRUE(media::write_clip_metadata(source, *info, 4000,
                                           {{400, "outside"},
                                            {500, "first start"},
                                            {1499, "first last"},
                                            {1500, "first end"},
                                            {2600, "second"},
                                            {3500, "second end"}})
                    .ok());

    // Given out of order: exported in time order.
    const std::vector<PrivacyArea> areas = {{0, 0, 430, 340}, {570, 660, 1000, 1000}};
    auto id = media::export_edit(source, library.path(), {{2500, 3500}, {500, 1500}}, areas);
    ASSERT_TRUE(id.ok()) << id.error().message;

    const auto made = media::clip_path(library.path(), *id);
    // Exactly the clip and its metadata file, both named after the returned id; a partial output
    // left behind would show up as a third entry.
    EXPECT_EQ(folder_entries(),
              (std::vector<std::filesystem::path>{id->hyphenated() + ".json", id->hyphenated() + ".mp4"}));
    auto probe = media::probe_clip(made);
    ASSERT_TRUE(probe.ok()) << probe.error().message;
    // The tolerance is just over one frame, which lasts 33.3 ms at 30 frames a second.
    EXPECT_NEAR(double(probe->duration_ms), 2000.0, 34.0);
    EXPECT_EQ(media_test::video_size(made), (std::pair<std::uint32_t, std::uint32_t>{640, 360}));

    // The moments inside the kept ranges, on the new time line: the second
    // range starts at 1,000 ms.
    auto library_clips = media::scan_clip_library(library.path());
    ASSERT_EQ(library_clips.size(), 1u);
    // New times are counted from the start of the output: 1499 - 500 = 999, and 2600 - 2500 + 1000
    // = 1100.
    EXPECT_EQ(library_clips[0].moments,
              (std::vector<Moment>{{0, "first start"}, {999, "first last"}, {1100, "second"}}));

    // Pixels: the areas cover x 0-276, y 0-124 and x 364-640, y 236-360 of
    // the 640 x 360 picture. Measured a few pixels inside and outside them.
    const auto before = media_test::decode_clip_frame(source, 1000, "gray");
    struct Box {
        std::uint32_t x0, y0, x1, y1;
    };
    // One time in the first range, one at the join and one near the end, so a blur that covered
    // only one of the joined parts would fail.
    for (std::uint64_t at : {100, 1000, 1900}) {
        const auto after = media_test::decode_clip_frame(made, at, "gray");
        // Each box lies 8 pixels inside its area, away from the edge where the blurred patch meets
        // the sharp picture.
        for (Box inside : {Box{8, 8, 268, 116}, Box{372, 244, 632, 352}}) {
            const auto source_stats = media_test::pixel_stats(before, inside.x0, inside.y0, inside.x1, inside.y1);
            const auto blurred = media_test::pixel_stats(after, inside.x0, inside.y0, inside.x1, inside.y1);
            // Guards the test itself: on a flat source the blur check would mean nothing. The
            // board's luma is half 40 and half 200, each 80 from the mean of 120, which makes a
            // variance of 6400 as drawn.
            ASSERT_GT(source_stats.variance, 5000.0);
            EXPECT_LT(blurred.variance, source_stats.variance / 20) << "at " << at << " ms, box x " << inside.x0;
            // A blur keeps the average brightness. An area painted black would also lose its
            // variance, but it fails here.
            EXPECT_NEAR(blurred.mean, source_stats.mean, 12.0);
        }
        // The strip between the two areas, the part above the second area and the part below the
        // first. Together they show that the blur does not spill over in either direction.
        for (Box outside : {Box{290, 8, 350, 352}, Box{372, 8, 632, 220}, Box{8, 140, 268, 352}}) {
            const auto source_stats = media_test::pixel_stats(before, outside.x0, outside.y0, outside.x1, outside.y1);
            const auto kept = media_test::pixel_stats(after, outside.x0, outside.y0, outside.x1, outside.y1);
            // Some loss is allowed for lossy encoding.
            EXPECT_GT(kept.variance, source_stats.variance * 0.8) << "at " << at << " ms, box x " << outside.x0;
            // Variance alone would accept a shifted board; the pixel difference does not, since a
            // shift of one 8-pixel square swaps light and dark everywhere.
            EXPECT_LT(media_test::mean_abs_difference(before, after, outside.x0, outside.y0, outside.x1, outside.y1),
                      10.0)
                << "at " << at << " ms, box x " << outside.x0;
        }
    }
    // The source is as it was.
    auto after_info = media::check_clip_file(source);
    ASSERT_TRUE(after_info.ok());
    EXPECT_EQ(*after_info, *info);
}

// An empty range list means the whole clip, so an edit may consist of areas only.
TEST_F(EditExport, AreasAloneKeepTheWholeClip) {
    auto id = media::export_edit(*clips / "board.mp4", library.path(), {}, {{275, 285, 725, 715}});
    ASSERT_TRUE(id.ok()) << id.error().message;
    auto probe = media::probe_clip(media::clip_path(library.path(), *id));
    ASSERT_TRUE(probe.ok()) << probe.error().message;
    EXPECT_NEAR(double(probe->duration_ms), 4000.0, 34.0);
}

// The limits of the ranges and areas, with a stand-in FFmpeg that fails:
// an accepted edit reaches FFmpeg and ends with its failure text.
TEST_F(EditExport, LimitsOfRangesAndAreas) {
    // PATH is replaced as a whole, so a lookup through it finds only these two tools. The real
    // ffprobe stays because the limits depend on the clip's probed length. The guard is declared
    // after the folder and so destroyed first, which restores PATH before the folder goes.
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const auto source = *clips / "board.mp4";  // 4,000 ms
    // Every case here fails, so the exact message is what tells a refused edit from one that
    // passed the checks and reached FFmpeg.
    const char* ranges_refused = "Choose ranges of at least 0.1 seconds that do not overlap and are inside the clip.";
    const char* areas_refused = "Choose up to four privacy areas inside the image.";
    const char* reached_ffmpeg = "FFmpeg could not export this recording edit.";
    struct Case {
        const char* name;
        std::vector<EditRange> ranges;
        // Areas, unlike ranges, may overlap: four identical ones are accepted.
        std::vector<PrivacyArea> areas;
        const char* text;
    } cases[] = {
        {"99 ms", {{1000, 1099}}, {}, ranges_refused},
        {"100 ms", {{1000, 1100}}, {}, reached_ffmpeg},
        {"ending at the clip's end", {{3900, 4000}}, {}, reached_ffmpeg},
        {"ending after it", {{3900, 4001}}, {}, ranges_refused},
        {"backwards", {{2000, 1000}}, {}, ranges_refused},
        {"touching", {{1000, 2000}, {2000, 3000}}, {}, reached_ffmpeg},
        {"1 ms of overlap", {{1000, 2001}, {2000, 3000}}, {}, ranges_refused},
        {"overlap given out of order", {{2000, 3000}, {1000, 2001}}, {}, ranges_refused},
        {"an area 24 wide", {{1000, 2000}}, {{0, 0, 24, 500}}, areas_refused},
        {"an area to 1001", {{1000, 2000}}, {{0, 0, 1001, 500}}, areas_refused},
        {"four areas", {}, {{0, 0, 25, 25}, {0, 0, 25, 25}, {0, 0, 25, 25}, {0, 0, 25, 25}}, reached_ffmpeg},
        {"twelve equal ranges", std::vector<EditRange>(12, EditRange{0, 100}), {}, ranges_refused},
    };
    for (const auto& c : cases) {
        auto result = media::export_edit(source, library.path(), c.ranges, c.areas);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().message, c.text) << c.name;
    }
    // Neither a refused edit nor a failed FFmpeg run may leave a file in the library.
    EXPECT_TRUE(folder_entries().empty());
}

// Fixes the full argument list, read back from the log that the fake ffmpeg writes before it exits
// with 1.
TEST_F(EditExport, CommandLine) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const auto source = *clips / "board.mp4";

    // No range: the whole clip, 0 to its probed duration (4,000 ms, 120
    // frames). Ranges out of order are sorted before they are judged, so an
    // overlap hidden by the order never reaches FFmpeg.
    (void)media::export_edit(source, library.path(), {}, {{570, 0, 1000, 340}});
    (void)media::export_edit(source, library.path(), {{3000, 4000}, {0, 1000}, {1000, 3001}}, {});
    auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 1u);  // the second one overlaps
    (void)media::export_edit(source, library.path(), {{2999, 4000}, {0, 1000}, {1000, 2999}}, {});
    // The log is read anew and grows with each run, so the list now holds the first call and this
    // one. Ranges that merely touch, at 1000 and 2999, are accepted.
    calls = tools.calls();
    ASSERT_EQ(calls.size(), 2u);

    // Arguments are compared in order, as FFmpeg applies options to the next file named. Among
    // them, -n refuses to overwrite a file, the protocol list limits FFmpeg to local files, -an
    // drops sound, and the two -1 maps drop the source's metadata and chapters.
    auto expected = [&](const std::string& graph, const char* frames, const std::string& output) {
        return std::vector<std::string>{"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-n",
                                        "-protocol_whitelist",
                                        "file",
                                        "-f",
                                        "mov",
                                        "-i",
                                        source.string(),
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
                                        graph,
                                        "-map",
                                        "[out]",
                                        "-map_metadata",
                                        "-1",
                                        "-map_chapters",
                                        "-1",
                                        "-frames:v",
                                        frames,
                                        "-movflags",
                                        "+faststart",
                                        "-f",
                                        "mp4",
                                        output};
    };
    const std::vector<PrivacyArea> area = {{570, 0, 1000, 340}};
    const std::vector<EditRange> whole = {{0, 4000}};
    // The output name holds an id made during the export, so it is taken from the call itself and
    // checked separately below. The graph may come from build_edit_filter because EditFilter tests
    // pin its text.
    EXPECT_EQ(calls[0], expected(media::build_edit_filter(whole, area), "120", calls[0].back()));
    const std::vector<EditRange> sorted = {{0, 1000}, {1000, 2999}, {2999, 4000}};
    // The sorted ranges add up to 1000 + 1999 + 1001 = 4000 ms, again 120 frames.
    EXPECT_EQ(calls[1], expected(media::build_edit_filter(sorted, {}), "120", calls[1].back()));
    for (const auto& call : calls) {
        const std::filesystem::path output = call.back();
        EXPECT_EQ(output.parent_path(), library.path());
        const std::string name = output.filename().string();
        ASSERT_TRUE(name.ends_with(".partial.mp4")) << name;
        // The suffix .partial.mp4 is 12 characters long, and what stands before it must parse as a
        // UUID. The ASSERT above ensures the name is long enough for the subtraction.
        EXPECT_TRUE(core::Uuid::parse(name.substr(0, name.size() - 12)).has_value()) << name;
    }
    EXPECT_TRUE(folder_entries().empty());
}

}  // namespace
