// The clip probe gate: the file checks, the judgement of FFprobe's answer,
// and real clips made at test time.

#include <gtest/gtest.h>

#include "media/media_test_support.h"
#include "media/probe.h"

namespace {

using media_test::EnvGuard;

// Compared word for word, so a change to the message in the probe must be made here too.
constexpr const char* kRefused = "The clip must be a silent H.264 MP4 up to 10 minutes at 1080p or lower.";

// Callers pass the inside of the streams array and of the format object, without the brackets. An
// empty first argument therefore gives an empty array, and two streams are joined with a comma.
std::string probe_json(std::string streams, std::string format) {
    return R"({"programs": [], "streams": [)" + streams + R"(], "format": {)" + format + "}}";
}
std::string video(int w, int h, const char* codec = "h264") {
    return std::string(R"({"codec_name": ")") + codec + R"(", "codec_type": "video", "width": )" + std::to_string(w) +
           R"(, "height": )" + std::to_string(h) + "}";
}
// The duration is pasted in as it stands, so the caller supplies the JSON quotes. That lets a case
// give a bare number, which the gate must refuse.
std::string format(const char* duration) {
    return std::string(R"("format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": )") + duration;
}

TEST(JudgeProbeOutput, AcceptsAndMeasures) {
    // Durations are text in seconds and come out as whole milliseconds: 1.0625 s is 1062.5 ms and
    // becomes 1063, while 0.0004 s would round to 0 and is raised to 1. Exponents are read too, so
    // 2.5e1 is 25000. The last case has another key order, no spaces and the plain format name
    // "mp4".
    struct Case {
        std::string json;
        std::uint64_t ms;
    } cases[] = {
        {probe_json(video(1920, 1080), format(R"("3.000000")")), 3000},
        {probe_json(video(2, 2), format(R"("600.000000")")), 600000},
        {probe_json(video(320, 240), format(R"("0.0004")")), 1},     // raised to 1 ms
        {probe_json(video(320, 240), format(R"("1.0625")")), 1063},  // a half rounds up
        {probe_json(video(320, 240), format(R"("1.0004")")), 1000},
        {probe_json(video(1080, 1080), format(R"("2.5e1")")), 25000},
        {R"({"streams":[{"codec_type":"video","codec_name":"h264","width":64,"height":48}],)"
         R"("format":{"duration":"1.5","format_name":"mp4"}})",
         1500},
    };
    for (const auto& c : cases) {
        auto ms = media::judge_probe_output(c.json);
        ASSERT_TRUE(ms.ok()) << c.json << "\n" << ms.error().message;
        EXPECT_EQ(*ms, c.ms) << c.json;
    }
}

TEST(JudgeProbeOutput, RefusesEveryOtherKind) {
    const std::string audio = R"({"codec_name": "aac", "codec_type": "audio"})";
    // Most cases change one thing in an answer that would pass. The portrait clip has as many
    // pixels as 1920 x 1080, so the limit holds for each side and not for the area. "nan" and
    // "3.0s" catch a number reader that takes special values or stops at the first odd character.
    // Widths must be whole JSON numbers, and "Video" shows that case matters. The last two are
    // valid JSON of the wrong shape, and must get the same refusal.
    const std::string cases[] = {
        probe_json(video(1080, 1920), format(R"("3.0")")),  // portrait 1080p
        probe_json(video(1921, 1080), format(R"("3.0")")),
        probe_json(video(1, 1), format(R"("3.0")")),
        probe_json(video(320, 240, "hevc"), format(R"("3.0")")),        // H.265
        probe_json(video(320, 240) + "," + audio, format(R"("3.0")")),  // sound
        probe_json(audio, format(R"("3.0")")),
        probe_json("", format(R"("3.0")")),                   // no stream
        probe_json(video(320, 240), format(R"("600.001")")),  // too long
        probe_json(video(320, 240), format(R"("0")")),
        probe_json(video(320, 240), format(R"("-1")")),
        probe_json(video(320, 240), format(R"("nan")")),
        probe_json(video(320, 240), format(R"("3.0s")")),
        probe_json(video(320, 240), format(R"(3.0)")),               // a number, not text
        probe_json(video(320, 240), R"("format_name": "mov,mp4")"),  // no duration
        probe_json(video(320, 240), R"("format_name": "matroska,webm", "duration": "3.0")"),
        probe_json(video(320, 240), R"("duration": "3.0")"),  // no format name
        probe_json(R"({"codec_name": "h264", "codec_type": "video", "width": 320.0, "height": 240})",
                   format(R"("3.0")")),
        probe_json(R"({"codec_name": "h264", "codec_type": "Video", "width": 320, "height": 240})", format(R"("3.0")")),
        R"([1, 2])",
        R"({"streams": {}, "format": {}})",
    };
    for (const auto& json : cases) {
        auto ms = media::judge_probe_output(json);
        ASSERT_FALSE(ms.ok()) << json;
        EXPECT_EQ(ms.error().message, kRefused) << json;
    }
}

// Text that breaks off within the array is no JSON at all. The exact wording is left open; it must
// only exist and differ from the refusal, so that a broken answer can be told from an unsuitable
// clip.
TEST(JudgeProbeOutput, NotJsonGivesTheReadersOwnText) {
    auto ms = media::judge_probe_output("{\"streams\": [");
    ASSERT_FALSE(ms.ok());
    EXPECT_FALSE(ms.error().message.empty());
    EXPECT_NE(ms.error().message, kRefused);
}

TEST(CheckClipFile, SizeKindAndLinks) {
    testing_support::TempDir dir;
    // Makes a file of exactly the given size by stretching an empty one; its content is not a
    // clip, as this check looks only at the file itself.
    auto sized = [&](const char* name, std::uint64_t size) {
        auto path = dir / name;
        testing_support::write_text(path, "");
        std::filesystem::resize_file(path, size);  // sparse: no 100 MiB written
        return path;
    };
    // 100 x 1024 x 1024 bytes, the largest size accepted; one byte more is refused below.
    auto limit = sized("limit.mp4", 104'857'600);
    auto info = media::check_clip_file(limit);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->size, 104'857'600u);

    std::filesystem::create_directories(dir / "folder.mp4");
    // The link points at the file just accepted, so its refusal is due to being a link and not to
    // its target's size.
    std::filesystem::create_symlink(limit, dir / "link.mp4");
    for (const auto& refused :
         {sized("over.mp4", 104'857'601), sized("empty.mp4", 0), dir / "folder.mp4", dir / "link.mp4"}) {
        auto result = media::check_clip_file(refused);
        ASSERT_FALSE(result.ok()) << refused;
        EXPECT_EQ(result.error().message, "The clip must be a local file between 1 byte and 100 MiB.") << refused;
    }

    auto missing = media::check_clip_file(dir / "missing.mp4");
    ASSERT_FALSE(missing.ok());
    // A file that cannot be read gets its own text with the system's reason, apart from the
    // refusal for kind and size.
    EXPECT_EQ(missing.error().message, "The clip file could not be read (system error 2: No such file or directory).");
}

// Real clips, made once for the suite.
class RealClips : public ::testing::Test {
  protected:
    // Runs before any fixture object exists, so the PATH set by the member below does not apply
    // yet; the clips come from FFmpeg's fixed path instead.
    static void SetUpTestSuite() {
        dir = new testing_support::TempDir;
        using media_test::make_h264_clip;
        using media_test::run_real_ffmpeg;
        make_h264_clip(*dir / "good.mp4", "320x240", 30, "2");
        // At 30 frames per second, 0.2 s is 6 frames: enough for a 200 ms duration without the
        // cost of a long encode.
        make_h264_clip(*dir / "full-hd.mp4", "1920x1080", 30, "0.2");
        make_h264_clip(*dir / "portrait.mp4", "1080x1920", 30, "0.2");
        // A second input adds a tone, so the only fault of this clip is its AAC audio stream.
        run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i",
                         "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                         "yuv420p", "-c:a", "aac", (*dir / "sound.mp4").string()});
        run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t", "1", "-c:v", "libx265", "-preset",
                         "ultrafast", "-x265-params", "log-level=none", (*dir / "hevc.mp4").string()});
        // One second over the 600 s limit. At 16 x 16 and one frame per second it takes only 601
        // tiny frames.
        run_real_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x16:r=1", "-t", "601", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", (*dir / "long.mp4").string()});
        // The explicit format overrides the file ending, giving H.264 video in a Matroska
        // container that is merely named .mp4.
        run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t", "1", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", "-f", "matroska", (*dir / "matroska.mp4").string()});
        auto good = testing_support::read_text(*dir / "good.mp4");
        // Keeps only the first third of the bytes of a good clip, like a copy that broke off.
        testing_support::write_text(*dir / "truncated.mp4", good.substr(0, good.size() / 3));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, so the tests
    // share one folder and must not spoil its clips for each other.
    static testing_support::TempDir* dir;
    // Each test gets its own object, so PATH is fixed before its body runs and restored after it.
    EnvGuard path{"PATH", "/usr/bin:/bin"};
};
testing_support::TempDir* RealClips::dir = nullptr;

TEST_F(RealClips, AcceptsConformingClips) {
    for (auto [name, ms] : {std::pair{"good.mp4", 2000u}, std::pair{"full-hd.mp4", 200u}}) {
        auto probe = media::probe_clip(*dir / name);
        ASSERT_TRUE(probe.ok()) << name << ": " << probe.error().message;
        EXPECT_EQ(probe->duration_ms, ms) << name;
        EXPECT_EQ(probe->file_info.size, std::filesystem::file_size(*dir / name));
    }
}

TEST_F(RealClips, RefusesEachNonConformingKind) {
    // The first four are read by FFprobe and then refused by the judgement; the last two already
    // fail in FFprobe, which gives another message.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"portrait.mp4", kRefused},
        {"sound.mp4", kRefused},
        {"hevc.mp4", kRefused},
        {"long.mp4", kRefused},
        {"truncated.mp4", "FFprobe could not read the completed MP4."},
        {"matroska.mp4", "FFprobe could not read the completed MP4."},
    };
    for (const auto& c : cases) {
        auto probe = media::probe_clip(*dir / c.name);
        ASSERT_FALSE(probe.ok()) << c.name;
        EXPECT_EQ(probe.error().message, c.text) << c.name;
    }
}

TEST_F(RealClips, RefusesLinksAndMissingFfprobe) {
    // The target is a clip that passes on its own, so only the link can be the reason for the
    // refusal.
    std::filesystem::create_symlink(*dir / "good.mp4", *dir / "link.mp4");
    auto linked = media::probe_clip(*dir / "link.mp4");
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().message, "The clip must be a local file between 1 byte and 100 MiB.");

    media_test::ToolFolder only_ffmpeg;
    only_ffmpeg.link_real("ffmpeg");
    // First PATH is unset, then it names a folder with FFmpeg alone. The first case also rules out
    // a search that falls back on default folders such as /usr/bin.
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional(only_ffmpeg.bin().string())}) {
        // Lies over the fixture's own guard and ends with each round, so the second round again
        // starts from the fixture's PATH.
        EnvGuard no_probe("PATH", value);
        auto probe = media::probe_clip(*dir / "good.mp4");
        ASSERT_FALSE(probe.ok());
        EXPECT_EQ(probe.error().message, "FFprobe was not found on PATH.");
    }
}

}  // namespace
