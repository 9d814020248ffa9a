// FFmpeg and FFprobe on Windows: found on PATH by its rules, run through
// the process layer, the probe gate on clips the Windows FFmpeg made, and
// the player with its pipe, stop and reaping. The tools start slowly under
// Wine, so the runs are few and short.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "media/comparison_playback.h"
#include "media/player.h"
#include "media/probe.h"
#include "media/runner.h"
#include "platform/env.h"
#include "platform/process.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

// Sets PATH for one scope and puts the test's own value back.
class PathGuard {
  public:
    explicit PathGuard(const std::string& value) : m_saved(platform::env_var("PATH")) {
        testing_support::set_env("PATH", value.c_str());
    }
    ~PathGuard() { testing_support::set_env("PATH", m_saved.value_or("").c_str()); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

  private:
    std::optional<std::string> m_saved;
};

void touch(const std::filesystem::path& path) { testing_support::write_text(path, "MZ"); }

TEST(WindowsTools, FoundByWindowsPathRules) {
    testing_support::TempDir dir;
    // An earlier folder holding a folder named ffmpeg.exe, a relative entry
    // naming a folder that holds the tool, then the quoted folder whose
    // name holds a semicolon.
    std::filesystem::create_directories(dir / "early" / "ffmpeg.exe");
    std::filesystem::create_directories(dir / "semi;colon");
    touch(dir / "semi;colon" / "ffmpeg.exe");
    std::filesystem::create_directories(dir / "relative");
    touch(dir / "relative" / "ffmpeg.exe");
    const auto our_folder = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string early = (dir / "early").string();
    const std::string quoted = "\"" + (dir / "semi;colon").string() + "\"";
    {
        PathGuard path(early + ";relative;.;" + quoted);
        EXPECT_EQ(media::find_on_path("ffmpeg"), dir / "semi;colon" / "ffmpeg.exe");
        // FFprobe is nowhere: the tools are missing together.
        EXPECT_FALSE(media::media_tools_available());
        touch(dir / "any.mp4");
        EXPECT_EQ(media::probe_clip(dir / "any.mp4").error().message, media::kFfprobeMissing);
    }
    {
        PathGuard path("relative;.");
        EXPECT_EQ(media::find_on_path("ffmpeg"), std::nullopt);
        EXPECT_EQ(media::ffmpeg_command().error().message, "FFmpeg was not found on PATH.");
    }
    std::filesystem::current_path(our_folder);
}

TEST(WindowsTools, TheProbeGateAcceptsAClipTheWindowsFfmpegMadeAndRefusesOtherFiles) {
    ASSERT_TRUE(media::media_tools_available()) << "the Windows FFmpeg and FFprobe must be on PATH (WINEPATH)";
    testing_support::TempDir dir;
    const auto clip = dir / "made here.mp4";
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok()) << command.error().message;
    // The encoder's arguments, not the clip encode's: the npm FFmpeg (4.1)
    // predates the scale filter's force_divisible_by (docs/wine-gaps.md).
    command->args_of("-nostdin", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1");
    media::push_encoder_args(*command);
    command->args_of("-movflags", "+faststart", "-f", "mp4", clip);
    // FFmpeg's own words when it fails: nothing else says why.
    command->std_in = platform::StreamMode::Null;
    command->std_out = platform::StreamMode::Null;
    command->std_err = platform::StreamMode::Pipe;
    platform::RunOptions keep;
    keep.keep_stderr = true;
    auto made = platform::run_process(command->to_spec(), keep);
    ASSERT_TRUE(made.ok()) << made.error().message;
    ASSERT_EQ(made->exit_code, 0) << "FFmpeg's exit code; it wrote:\n" << made->err;

    auto probe = media::probe_clip(clip);
    if (!probe.ok()) {
        media::ToolCommand probe_tool;
        probe_tool.program = media::find_on_path(media::kFfprobeName).value_or("ffprobe");
        probe_tool.args_of("-v", "error", "-show_format", "-show_streams", clip);
        probe_tool.std_in = platform::StreamMode::Null;
        probe_tool.std_out = platform::StreamMode::Pipe;
        probe_tool.std_err = platform::StreamMode::Pipe;
        auto shown = platform::run_process(probe_tool.to_spec(), keep);
        FAIL() << probe.error().message << "; FFprobe on its own said:\n"
               << (shown.ok() ? shown->out + shown->err : shown.error().message);
    }
    EXPECT_EQ(probe->duration_ms, 1000u);
    EXPECT_EQ(probe->file_info.size, std::filesystem::file_size(clip));

    // Not an MP4 at all: FFprobe's failure, in our words.
    const auto text = dir / "text.mp4";
    testing_support::write_text(text, "not a clip");
    auto refused = media::probe_clip(text);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, media::kFfprobeFailed);
}

// The player on Windows, fed the Windows FFmpeg's test pattern as PNG
// images (the comparison's own graph needs a newer FFmpeg than the npm one,
// docs/wine-gaps.md): it hands on the frames wanted through FFmpeg's pipe,
// kills an FFmpeg that would write more, and a stop while FFmpeg waits on
// the full channel kills it; each time the thread reaps FFmpeg and ends.
TEST(WindowsTools, ThePlayerHandsOnTheFramesWantedAndStops) {
    ASSERT_TRUE(media::media_tools_available()) << "the Windows FFmpeg and FFprobe must be on PATH (WINEPATH)";
    using Player = media::Player<std::string>;
    const auto start = [](int seconds, std::uint64_t wanted) {
        media::PlayerJob<std::string> job;
        job.channel_room = 2;
        job.limits = media::kPlaybackFrameLimits;
        job.frame_limit = wanted;
        job.command = [seconds](const std::atomic<bool>&) -> core::Result<media::ToolCommand> {
            auto command = media::ffmpeg_command();
            if (!command) return command.take_error();
            command->args_of("-nostdin", "-f", "lavfi", "-i",
                             "testsrc=size=64x48:rate=24:duration=" + std::to_string(seconds), "-c:v", "png", "-f",
                             "image2pipe", "pipe:1");
            return command;
        };
        job.report = [](media::PlayerEnd end) -> std::optional<std::string> {
            if (auto* not_started = std::get_if<media::player_end::NotStarted>(&end)) return not_started->error.message;
            auto& ran = std::get<media::player_end::Ran>(end);
            if (!ran.pumped) return ran.pumped.error().message;
            if (ran.pumped->stream_ended && (!ran.exit_code || *ran.exit_code != 0)) return "FFmpeg failed.";
            return std::nullopt;
        };
        return media::start_player(std::move(job), std::make_shared<platform::Workers>("windows-player", 1));
    };
    // The frames' indexes and the failures until the player ends.
    const auto play_out = [](Player& player) {
        std::vector<std::uint64_t> indexes;
        std::vector<std::string> failures;
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                auto taken = player.take();
                if (auto* message = std::get_if<Player::Message>(&taken)) {
                    if (auto* frame = std::get_if<media::player_message::Frame>(message))
                        indexes.push_back(frame->index);
                    else
                        failures.push_back(std::get<std::string>(*message));
                    return false;
                }
                return std::holds_alternative<core::SenderGone>(taken);
            },
            "the player's end"));
        EXPECT_EQ(failures, std::vector<std::string>{});
        return indexes;
    };
    const auto ended = [] {
        return testing_support::wait_until([] { return media::players_running() == 0; }, "the player's thread to end");
    };
    std::vector<std::uint64_t> all(24);
    for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;

    // FFmpeg ends by itself after the frames wanted.
    auto whole = start(1, 24);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(play_out(*whole), all);
    EXPECT_TRUE(ended());

    // FFmpeg would write 48: the player takes 10 and kills it.
    auto cut = start(2, 10);
    ASSERT_TRUE(cut.ok()) << cut.error().message;
    EXPECT_EQ(play_out(*cut), std::vector<std::uint64_t>(all.begin(), all.begin() + 10));
    EXPECT_TRUE(ended());

    // A stop while FFmpeg waits on the full channel.
    auto stopped = start(60, 1440);
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    ASSERT_TRUE(testing_support::wait_until([&] { return stopped->process_id() != 0; }, "the player's FFmpeg"));
    stopped->stop();
    EXPECT_TRUE(std::holds_alternative<core::SenderGone>(stopped->take()));
    EXPECT_TRUE(ended());
}

}  // namespace
