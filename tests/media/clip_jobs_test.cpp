// The frame, trim and remux jobs: with the real FFmpeg on clips made at
// test time, and with a stand-in FFmpeg where a test must see the exact
// command line or make FFmpeg misbehave.

#include <gtest/gtest.h>

#include "media/clip_jobs.h"
#include "media/clip_library.h"
#include "media/media_test_support.h"
#include "media/probe.h"
#include "media/runner.h"
#include "media/suite_clips.h"

namespace {

using media_test::EnvGuard;
using media_test::ToolFolder;
using Args = std::vector<std::string>;

// Tests read the shared clips through `*clips` and write their results under `work`. A test that
// alters its source takes a copy with `copy_of` first, since a change to a shared clip would reach
// the other tests. The class passes itself to the base template and keeps `make_clips` static and
// public so that the base can call it without an instance.
class ClipJobs : public media_test::SuiteClips<ClipJobs> {
  public:
    // Each clip has its own use. three.mp4 is smaller than the preview limit and lasts exactly
    // 3000 ms, so boundary points are round numbers. full-hd.mp4 must be scaled down and lasts
    // only 500 ms, which makes it the clip of a different length. short.mp4 is shorter than the 34
    // ms step that the preview retry goes back.
    static void make_clips(const std::filesystem::path& folder) {
        media_test::make_h264_clip(folder / "three.mp4", "320x240", 30, "3");
        media_test::make_h264_clip(folder / "full-hd.mp4", "1920x1080", 30, "0.5");
        // One frame at 50 fps: a clip of 20 ms.
        media_test::run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=50", "-frames:v", "1", "-c:v",
                                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                     (folder / "short.mp4").string()});
    }

  protected:
    // A failed probe is recorded with EXPECT and comes back as 0, because ASSERT can only be used
    // in a function that returns void. A comparison with a real duration then fails as well, and
    // the test goes on to its next check.
    static std::uint64_t duration_of(const std::filesystem::path& path) {
        auto probe = media::probe_clip(path);
        EXPECT_TRUE(probe.ok()) << path << ": " << (probe.ok() ? "" : probe.error().message);
        return probe.ok() ? probe->duration_ms : 0;
    }
};

// --- preview frames -------------------------------------------------------

TEST_F(ClipJobs, PreviewIsAPngOfAtMost854x480) {
    // The sizes follow from fitting both sides while keeping the shape. 1920x1080 is limited by
    // its height: 480 * 16 / 9 = 853.3, hence 853 and not 854. 320x240 already fits, so it stays
    // as it is. The points at 2980 and 3000 lie after the start of the last frame (89 / 30 s =
    // 2966.7 ms) and succeed only through the second attempt at 2966 ms.
    struct Case {
        const char* clip;
        std::uint64_t point;
        std::uint32_t width, height;
    } cases[] = {
        {"full-hd.mp4", 100, 853, 480},                                 // 16:9 kept within 854 x 480
        {"three.mp4", 1000, 320, 240},                                  // never enlarged
        {"three.mp4", 0, 320, 240},     {"three.mp4", 3000, 320, 240},  // at the very end: 34 ms before it
        {"three.mp4", 2980, 320, 240},                                  // in the last 35 ms
    };
    for (const auto& c : cases) {
        auto png = media::preview_frame(*clips / c.clip, c.point);
        ASSERT_TRUE(png.ok()) << c.clip << " @" << c.point << ": " << png.error().message;
        // The length is given so that exactly the eight bytes of the PNG signature are compared.
        // The picture size is read only after that.
        EXPECT_TRUE(png->starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)));
        auto size = media_test::png_size(*png);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(*size, (std::pair{c.width, c.height})) << c.clip << " @" << c.point;
    }
}

// Separates the two limits on the point. The fixed one, 600000 ms inclusive, is checked without
// any tool. The clip's own length only shows once FFmpeg is asked for a frame, so 3001 on a 3000
// ms clip gets the other message.
TEST_F(ClipJobs, PreviewRefusals) {
    auto beyond = media::preview_frame(*clips / "three.mp4", 3001);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().message, "The clip has no frame at that point.");

    // Refused before FFmpeg is even looked for.
    EnvGuard no_tools("PATH", std::nullopt);
    auto outside = media::preview_frame(*clips / "three.mp4", 600'001);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().message, "Select a point inside the clip to preview it.");
    // The largest point the fixed limit allows, though far past the end of this clip. It gets as
    // far as the search for FFmpeg, which shows that the limit is inclusive and that the clip's
    // length has not been consulted by then.
    auto tried = media::preview_frame(*clips / "three.mp4", 600'000);
    ASSERT_FALSE(tried.ok());
    EXPECT_EQ(tried.error().message, "FFmpeg was not found on PATH.");
    // PATH is still unset here, yet the error is number 2 (no such file) and not the missing
    // FFmpeg. The source file is therefore checked before the tools are looked up.
    auto missing = media::preview_frame(work / "missing.mp4", 0);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code, 2);
}

TEST_F(ClipJobs, PreviewCommandLineAndRetryRule) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 0");  // runs fine, finds no frame
    EnvGuard fake("PATH", tools.bin().string());
    const auto three = *clips / "three.mp4";

    auto none = media::preview_frame(three, 3000);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "The clip has no frame at that point.");
    // Builds the expected arguments, in which only the seek time varies. `-ss`, the protocol
    // whitelist and `-f mov` stand before `-i` because FFmpeg applies options to the file that
    // follows them. The commas inside `min()` carry a backslash, as a bare comma would end the
    // filter. The picture goes to standard output, so no file is left behind.
    auto render_args = [&](const char* at) {
        return Args{"-hide_banner",
                    "-loglevel",
                    "error",
                    "-n",
                    "-nostdin",
                    "-ss",
                    at,
                    "-protocol_whitelist",
                    "file",
                    "-f",
                    "mov",
                    "-i",
                    three.string(),
                    "-map",
                    "0:v:0",
                    "-frames:v",
                    "1",
                    "-vf",
                    "scale=w=min(854\\,iw):h=min(480\\,ih):force_original_aspect_ratio=decrease",
                    "-c:v",
                    "png",
                    "-threads",
                    "1",
                    "-f",
                    "image2pipe",
                    "pipe:1"};
    };
    // At the end: tried again 34 ms before it.
    EXPECT_EQ(tools.calls(), (std::vector<Args>{render_args("3.000"), render_args("2.966")}));

    // The second attempt happens when the point lies from d - 34 up to d, both included, and it
    // seeks to d - 34, or to 0 when the clip is shorter than that. One frame at 30 fps lasts 33.3
    // ms, so going back 34 ms lands at or before the start of the last one. For d = 3000 the
    // window is 2966 to 3000; for the 20 ms clip it starts at 0.
    struct Case {
        const char* clip;
        std::uint64_t point;
        std::vector<std::string> seeks;
    } cases[] = {
        {"three.mp4", 2966, {"2.966", "2.966"}},  // d - 34: retried
        {"three.mp4", 2965, {"2.965"}},           // d - 35: not retried
        {"three.mp4", 3001, {"3.001"}},           // past the end: not retried
        {"short.mp4", 0, {"0.000", "0.000"}},     // d < 34: retried at 0
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, because `calls()` returns everything recorded in its
        // folder and would mix the cases. The guard is declared after the folder, so it is
        // destroyed first and PATH does not outlive the folder it names.
        ToolFolder case_tools;
        case_tools.link_real("ffprobe");
        case_tools.write_fake("ffmpeg", "exit 0");
        EnvGuard case_path("PATH", case_tools.bin().string());
        auto result = media::preview_frame(*clips / c.clip, c.point);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "The clip has no frame at that point.");
        std::vector<std::string> seeks;
        // Argument 6 is the value after `-ss` in the list above. `at` throws on a shorter call,
        // where plain indexing would read past the end.
        for (const auto& call : case_tools.calls()) seeks.push_back(call.at(6));
        EXPECT_EQ(seeks, c.seeks) << c.clip << " @" << c.point;
    }
}

// Tells two outcomes apart: an FFmpeg that exits with an error is a render failure, while one that
// exits with 0 but prints something other than a PNG counts as having found no frame.
TEST_F(ClipJobs, RenderFailureAndNonPngOutput) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    {
        EnvGuard fake("PATH", tools.bin().string());
        auto failed = media::preview_frame(*clips / "three.mp4", 10);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message, "FFmpeg could not render a video preview frame.");
    }
    // No ffprobe is linked in this folder, and the answer is still the "no frame" message. A
    // missing duration must not replace it with an error of its own.
    ToolFolder garbage;
    garbage.write_fake("ffmpeg", "printf 'GIF89a...'");
    EnvGuard fake("PATH", garbage.bin().string());
    auto not_png = media::preview_frame(*clips / "three.mp4", 10);
    ASSERT_FALSE(not_png.ok());
    EXPECT_EQ(not_png.error().message, "The clip has no frame at that point.");
}

// --- trim -----------------------------------------------------------------

TEST_F(ClipJobs, TrimProducesAnAcceptedClipOfTheRangeWithItsMoments) {
    const auto source = copy_of("three.mp4");
    auto info = media::check_clip_file(source).value();
    ASSERT_TRUE(
        media::write_clip_metadata(source, info, 3000, {{500, "before"}, {1000, "start"}, {1500, "mid"}, {2000, "end"}})
            .ok());
    // A UUID name makes the destination a proper library clip, which is the condition for getting
    // a side file with the moments.
    const auto destination = media::clip_path(work.path(), core::Uuid::random_v4());
    auto trimmed = media::trim_clip(source, destination, 1000, 2000);
    ASSERT_TRUE(trimmed.ok()) << trimmed.error().message;
    EXPECT_EQ(duration_of(destination), 1000u);
    EXPECT_FALSE(std::filesystem::exists(media::trim_partial_path(destination)));
    auto side = media::read_clip_metadata(destination, media::check_clip_file(destination).value());
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->duration_ms, 1000u);
    // The range includes its start and excludes its end, and the moments are counted from the new
    // start. 500 lies before the range and is dropped, 1000 becomes 0, 1500 becomes 500, and 2000
    // equals the end and is dropped.
    EXPECT_EQ(side->moments, (std::vector<media::Moment>{{0, "start"}, {500, "mid"}}));

    // The end may be the probed duration itself.
    const auto whole = work / "whole.mp4";
    ASSERT_TRUE(media::trim_clip(source, whole, 0, 3000).ok());
    EXPECT_EQ(duration_of(whole), 3000u);
    EXPECT_FALSE(std::filesystem::exists(work / "whole.json"));  // not a clip name: no side file
}

TEST_F(ClipJobs, TrimCommandLine) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const auto source = *clips / "three.mp4";
    const auto destination = work / "X.part.mp4";
    // `-t` is the length of the range, and the frame limit is that length at 30 fps rounded up.
    // 1000 ms gives 30, 1001 ms gives 30.03 and so 31, and 1 ms gives 0.03 and so 1. Rounding down
    // would ask for no frames at all in the last case.
    struct Case {
        std::uint64_t start, end;
        const char *ss, *t, *frames;
    } cases[] = {
        {1000, 2000, "1.000", "1.000", "30"}, {0, 1001, "0.000", "1.001", "31"}, {5, 6, "0.005", "0.001", "1"}};
    for (const auto& c : cases) {
        auto failed = media::trim_clip(source, destination, c.start, c.end);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message, "FFmpeg could not prepare the trimmed clip.");
        auto calls = tools.calls();
        // `back()` on an empty vector is undefined, so the test stops here if FFmpeg was not run.
        // The last call is the one to look at because the three cases share one folder and their
        // calls add up.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (Args{"-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-n",
                                      "-nostdin",
                                      "-ss",
                                      c.ss,
                                      "-protocol_whitelist",
                                      "file",
                                      "-f",
                                      "mov",
                                      "-i",
                                      source.string(),
                                      "-t",
                                      c.t,
                                      "-frames:v",
                                      c.frames,
                                      "-map",
                                      "0:v:0",
                                      "-map_metadata",
                                      "-1",
                                      "-map_metadata:s:v",
                                      "-1",
                                      "-map_chapters",
                                      "-1",
                                      "-vf",
                                      std::string(media::kClipScaleFilter),
                                      "-r",
                                      "30",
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
                                      "-an",
                                      "-movflags",
                                      "+faststart",
                                      "-f",
                                      "mp4",
                                      (work / "X.part.partial.mp4").string()}));
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// Some rows break two rules at once, and the message shows which check came first: the time range,
// then the destination, then the source and its length. The first row has both a bad range and a
// taken destination, the fourth a taken destination and a missing source. Reordering the checks in
// `trim_clip` would change these messages.
TEST_F(ClipJobs, TrimRefusalsComeInTheOrderOfTheChecks) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    const auto source = *clips / "three.mp4";
    testing_support::write_text(work / "taken.mp4", "keep me");
    // A link to nowhere still occupies its name. `std::filesystem::exists` follows links and would
    // report this path as free, so the check has to look at the link itself.
    std::filesystem::create_symlink(work / "nowhere", work / "dangling.mp4");
    std::filesystem::create_directories(work / "folder.mp4");
    struct Case {
        std::filesystem::path source, destination;
        std::uint64_t start, end;
        const char* text;
    } cases[] = {
        {source, work / "taken.mp4", 2000, 2000, "Choose an end time after the start time and within 10 minutes."},
        {source, work / "new.mp4", 2000, 1000, "Choose an end time after the start time and within 10 minutes."},
        {source, work / "new.mp4", 0, 600'001, "Choose an end time after the start time and within 10 minutes."},
        {work / "missing.mp4", work / "taken.mp4", 0, 1000, "Choose a new path for the trimmed copy."},
        {source, work / "dangling.mp4", 0, 1000, "Choose a new path for the trimmed copy."},
        {source, work / "folder.mp4", 0, 1000, "Choose a new path for the trimmed copy."},
        {source, work / "new.mp4", 0, 3001, "The end time is after the clip finishes."},
        {*clips / "full-hd.mp4", work / "new.mp4", 0, 501, "The end time is after the clip finishes."},
    };
    // The cases can share new.mp4 because a refusal creates nothing. The last two rows are each
    // one millisecond past the probed length, 3001 against 3000 and 501 against 500, and need the
    // real ffprobe to be refused.
    for (const auto& c : cases) {
        auto result = media::trim_clip(c.source, c.destination, c.start, c.end);
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().message, c.text) << c.destination << " " << c.start << "-" << c.end;
    }
    EXPECT_TRUE(tools.calls().empty());  // FFmpeg never ran
    EXPECT_EQ(testing_support::read_text(work / "taken.mp4"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(work / "new.mp4"));
}

// The encode itself succeeds here, so the comparison of the source before and after the run is
// what must stop the trim. A copy is used as the source because the script appends a byte to it.
TEST_F(ClipJobs, TrimNoticesASourceReplacedWhileFfmpegRan) {
    const auto source = copy_of("three.mp4");
    ToolFolder tools;
    tools.link_real("ffprobe");
    // Writes a perfectly good partial file, but the source changes meanwhile.
    tools.write_fake("ffmpeg", "for a; do last=$a; done\n/bin/cp '" + (*clips / "three.mp4").string() +
                                   "' \"$last\"\nprintf x >> '" + source.string() + "'");
    EnvGuard fake("PATH", tools.bin().string());
    const auto destination = work / "copy.mp4";
    auto result = media::trim_clip(source, destination, 0, 1000);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The source clip changed while the trimmed copy was being prepared.");
    EXPECT_FALSE(std::filesystem::exists(media::trim_partial_path(destination)));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(ClipJobs, TrimDeletesAPartialThatFailsTheGate) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "for a; do last=$a; done\nprintf 'not a video' > \"$last\"");
    EnvGuard fake("PATH", tools.bin().string());
    const auto destination = work / "copy.mp4";
    auto result = media::trim_clip(*clips / "three.mp4", destination, 0, 1000);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "FFprobe could not read the completed MP4.");
    EXPECT_FALSE(std::filesystem::exists(media::trim_partial_path(destination)));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// --- remux ----------------------------------------------------------------

TEST_F(ClipJobs, RemuxKeepsTheDurationAndPassesTheGate) {
    // The expected duration is probed from each source instead of written down, so the same check
    // serves clips of 3000, 500 and 20 ms. The single-frame clip is the one where losing a frame
    // would lose everything.
    for (const char* name : {"three.mp4", "full-hd.mp4", "short.mp4"}) {
        const auto destination = work / (std::string("report-") + name);
        auto remuxed = media::remux_for_report(*clips / name, destination);
        ASSERT_TRUE(remuxed.ok()) << name << ": " << remuxed.error().message;
        EXPECT_EQ(duration_of(destination), duration_of(*clips / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(work / "report-three.json"));
}

// Both paths are bad, so the message reveals the order: a source looked at first would have given
// an error about the missing file.
TEST_F(ClipJobs, RemuxOntoAnExistingPathIsRefusedBeforeTheSourceIsProbed) {
    testing_support::write_text(work / "taken.mp4", "keep me");
    auto result = media::remux_for_report(work / "missing-source.mp4", work / "taken.mp4");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The prepared evidence path is already in use.");
    EXPECT_EQ(testing_support::read_text(work / "taken.mp4"), "keep me");
}

// Covers three ways a remux fails: FFmpeg exits with an error, FFmpeg delivers the wrong clip, and
// FFmpeg is not there at all.
TEST_F(ClipJobs, RemuxCommandLineAndFailures) {
    const auto source = *clips / "three.mp4";
    {
        ToolFolder tools;
        tools.link_real("ffprobe");
        tools.write_fake("ffmpeg", "exit 1");
        EnvGuard fake("PATH", tools.bin().string());
        auto failed = media::remux_for_report(source, work / "out.mp4");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message, "FFmpeg could not prepare this recording for the report.");
        // Comparing the whole list also shows that a failed remux is not tried again. The video is
        // copied without encoding, while audio, subtitles, data streams, metadata and chapters are
        // left out. Unlike a trim, FFmpeg writes straight to the destination here.
        EXPECT_EQ(tools.calls(), (std::vector<Args>{{"-hide_banner",
                                                     "-loglevel",
                                                     "error",
                                                     "-n",
                                                     "-nostdin",
                                                     "-protocol_whitelist",
                                                     "file",
                                                     "-f",
                                                     "mov",
                                                     "-i",
                                                     source.string(),
                                                     "-map",
                                                     "0:v:0",
                                                     "-c:v",
                                                     "copy",
                                                     "-an",
                                                     "-sn",
                                                     "-dn",
                                                     "-map_metadata",
                                                     "-1",
                                                     "-map_metadata:s:v",
                                                     "-1",
                                                     "-map_chapters",
                                                     "-1",
                                                     "-movflags",
                                                     "+faststart",
                                                     "-f",
                                                     "mp4",
                                                     (work / "out.mp4").string()}}));
    }
    {
        // FFmpeg "succeeds" with a clip of another length.
        ToolFolder tools;
        tools.link_real("ffprobe");
        // The copy is a valid MP4, so probing it succeeds. Only its length gives it away: 500 ms
        // against the 3000 ms of the source.
        tools.write_fake("ffmpeg",
                         "for a; do last=$a; done\n/bin/cp '" + (*clips / "full-hd.mp4").string() + "' \"$last\"");
        EnvGuard fake("PATH", tools.bin().string());
        auto mismatch = media::remux_for_report(source, work / "other.mp4");
        ASSERT_FALSE(mismatch.ok());
        EXPECT_EQ(mismatch.error().message, "The prepared evidence does not match the selected recording.");
    }
    ToolFolder only_probe;
    only_probe.link_real("ffprobe");
    EnvGuard no_ffmpeg("PATH", only_probe.bin().string());
    // Both jobs run while the list is being built, before the first check, and share one result
    // type, which lets a single loop test them. With ffprobe present and FFmpeg absent, each must
    // name FFmpeg as the missing tool.
    for (auto result :
         {media::remux_for_report(source, work / "a.mp4"), media::trim_clip(source, work / "b.mp4", 0, 10)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "FFmpeg was not found on PATH.");
    }
    EXPECT_FALSE(std::filesystem::exists(work / "b.partial.mp4"));
}

// 1000 is inside and becomes 0, 1999 becomes 999, while 999 and 2000 fall outside. The input is
// deliberately unsorted: "e" at 1500 comes out last as 500, so the function keeps the given order
// and does not sort.
TEST(CarryTrimMoments, HalfOpenRangeShiftedToZero) {
    std::vector<media::Moment> moments = {{999, "a"}, {1000, "b"}, {1999, "c"}, {2000, "d"}, {1500, "e"}};
    EXPECT_EQ(media::carry_trim_moments(moments, 1000, 2000),
              (std::vector<media::Moment>{{0, "b"}, {999, "c"}, {500, "e"}}));
    // Only the last extension is set aside, so "X.part.mp4" keeps its ".part". A name without an
    // extension still gets ".mp4" at the end.
    EXPECT_EQ(media::trim_partial_path("/c/X.part.mp4"), "/c/X.part.partial.mp4");
    EXPECT_EQ(media::trim_partial_path("/c/X"), "/c/X.partial.mp4");
}

}  // namespace
