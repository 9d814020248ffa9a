// Comparison playback: the PNG stream reader and the frame pump on byte
// fixtures, the pacing of frames on an injected clock, and real playbacks of
// clips made at test time (the player under them, and the comparison's run
// to the end and cancelled in the middle).

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/bounded_channel.h"
#include "media/comparison_export.h"
#include "media/comparison_playback.h"
#include "media/media_test_support.h"
#include "media/player.h"
#include "media/suite_clips.h"
#include "platform/thread.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using media::PlaybackPoll;
using media_test::EnvGuard;
using media_test::ToolFolder;
namespace poll = media::playback_poll;

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}
// One chunk: length, type, data and a CRC the reader does not check.
std::string chunk(std::string_view type, std::string_view data) {
    return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) + "CRC!";
}
std::string image(std::size_t idat_bytes) {
    return std::string(kSignature) + chunk("IHDR", std::string(13, '\1')) +
           chunk("IDAT", std::string(idat_bytes, 'x')) + chunk("IEND", "");
}

// Reads `bytes` at most `piece` bytes a call, as a pipe hands them over.
media::ReadSome reader_of(std::string bytes, std::size_t piece) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at, piece](std::span<std::uint8_t> buffer) -> core::Result<std::size_t> {
        const std::size_t n = std::min({piece, buffer.size(), data->size() - *at});
        std::memcpy(buffer.data(), data->data() + *at, n);
        *at += n;
        return n;
    };
}

TEST(PngStreamReader, CutsImagesAtTheirEndChunk) {
    const std::string first = image(100);
    const std::string second = image(3);
    for (std::size_t piece : {1, 7, 65536}) {
        media::PngStreamReader reader(reader_of(first + second, piece), media::kPlaybackFrameLimits);
        auto a = reader.next_image();
        ASSERT_TRUE(a.ok() && a->has_value()) << piece;
        EXPECT_EQ(**a, first);
        auto b = reader.next_image();
        ASSERT_TRUE(b.ok() && b->has_value()) << piece;
        EXPECT_EQ(**b, second);
        auto end = reader.next_image();
        ASSERT_TRUE(end.ok()) << piece;
        EXPECT_FALSE(end->has_value());
    }
}

TEST(PngStreamReader, Refusals) {
    const char* invalid = "FFmpeg returned an invalid playback frame.";
    const char* too_large = "A comparison frame exceeds the preview size limit.";
    const std::string head = std::string(kSignature) + chunk("IHDR", std::string(13, '\1'));  // 33 bytes
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"not a PNG", "GIF89a" + std::string(100, '\0'), invalid},
        {"a signature cut short", std::string(kSignature.substr(0, 5)), invalid},
        {"a chunk cut short", head + be32(10) + "IDATxx", invalid},
        {"no end chunk", head + chunk("IDAT", "x"), invalid},
        // 33 + 524,243 + 12 = 524,288: the largest image there may be.
        {"at the limit, then cut", head + be32(524'243) + "IDAT", invalid},
        {"one byte over the limit", head + be32(524'244) + "IDAT", too_large},
        // A 32-bit sum would wrap to 33 + 0xFFFFFFF0 + 12 - 2^32 = 29.
        {"a length that wraps 32 bits", head + be32(0xFFFF'FFF0u) + "IDAT", too_large},
    };
    for (const auto& c : cases) {
        media::PngStreamReader reader(reader_of(c.bytes, 4096), media::kPlaybackFrameLimits);
        auto result = reader.next_image();
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().message, c.text) << c.name;
    }

    // The largest image passes whole.
    const std::string largest = head + chunk("IDAT", std::string(524'243 - 12 - 12, 'x')) + chunk("IEND", "");
    ASSERT_EQ(largest.size(), 524'288u - 12);
    media::PngStreamReader reader(reader_of(largest, 65536), media::kPlaybackFrameLimits);
    auto whole = reader.next_image();
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(**whole, largest);
}

// The one pump both decoder threads run: what it reads, what it sends
// through a real channel, and why it stopped.
TEST(PngFramePump, StopsWhereItsUserSays) {
    const std::string images[] = {image(10), image(20), image(30)};
    const std::string all = images[0] + images[1] + images[2];
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::uint64_t> stop_at;   // images read when stop_before_read says stop
        std::optional<std::uint64_t> past_end;  // first index that lies past the end
        bool receiver_gone;
        std::size_t sent;
        std::uint64_t images_read;
        bool stream_ended;
        const char* error;
    } cases[] = {
        {"every image, then the end", all, {}, {}, false, 3, 3, true, nullptr},
        {"stopped before a read", all, 2, {}, false, 2, 2, false, nullptr},
        {"an image past the end is read, not sent", all, {}, 1, false, 1, 2, false, nullptr},
        {"a receiver that let go", all, {}, {}, true, 0, 1, false, nullptr},
        {"a stream cut inside an image",
         images[0] + images[1].substr(0, 20),
         {},
         {},
         false,
         1,
         1,
         false,
         "FFmpeg returned an invalid playback frame."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = core::make_bounded_channel<std::string>(8);
        std::optional<core::ChannelReceiver<std::string>> kept(std::move(receiver));
        if (c.receiver_gone) kept.reset();
        media::PngStreamReader reader(reader_of(c.bytes, 7), media::kPlaybackFrameLimits);
        std::vector<std::uint64_t> asked;
        media::FramePump<std::string> pump;
        pump.stop_before_read = [&](std::uint64_t read) {
            asked.push_back(read);
            return c.stop_at && read >= *c.stop_at;
        };
        pump.frame_of = [&](std::uint64_t index, std::string png) -> std::optional<std::string> {
            if (c.past_end && index >= *c.past_end) return std::nullopt;
            return std::to_string(index) + ":" + png;
        };
        auto pumped = media::pump_png_frames(reader, sender, pump);
        if (c.error) {
            ASSERT_FALSE(pumped.ok());
            EXPECT_EQ(pumped.error().message, c.error);
        } else {
            ASSERT_TRUE(pumped.ok()) << pumped.error().message;
            EXPECT_EQ(pumped->images_read, c.images_read);
            EXPECT_EQ(pumped->stream_ended, c.stream_ended);
        }
        // Asked before every read, with the count read so far.
        for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], i);
        std::size_t sent = 0;
        while (kept) {
            auto message = kept->try_receive();
            auto* frame = std::get_if<std::string>(&message);
            if (!frame) break;
            EXPECT_EQ(*frame, std::to_string(sent) + ":" + images[sent]);
            ++sent;
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(PlaybackPacing, FrameLimitAndDueTimes) {
    EXPECT_EQ(media::playback_frame_limit(1000), 24u);
    EXPECT_EQ(media::playback_frame_limit(1001), 25u);
    EXPECT_EQ(media::playback_frame_limit(100), 3u);
    EXPECT_EQ(media::playback_frame_due_ms(0), 0u);
    EXPECT_EQ(media::playback_frame_due_ms(1), 41u);
    EXPECT_EQ(media::playback_frame_due_ms(2), 83u);
    EXPECT_EQ(media::playback_frame_due_ms(3), 125u);
    EXPECT_EQ(media::playback_frame_due_ms(24), 1000u);
}

// A playback fed by the test instead of a worker.
struct FedPlayback {
    explicit FedPlayback(std::size_t room) {
        auto [s, r] = core::make_bounded_channel<media::ComparisonPlayer::Message>(room);
        sender.emplace(std::move(s));
        playback.emplace(media::ComparisonPlayback{media::ComparisonPlayer::fed_by(std::move(r)), std::nullopt, 0});
    }
    void send_frame(std::string name) {
        ASSERT_TRUE(
            sender->send(media::player_message::Frame{sent++, std::vector<std::uint8_t>(name.begin(), name.end())}));
    }
    PlaybackPoll poll_at(std::chrono::milliseconds after) {
        return media::take_due_playback_frames(*playback, start + after);
    }
    std::optional<core::ChannelSender<media::ComparisonPlayer::Message>> sender;
    std::optional<media::ComparisonPlayback> playback;
    std::uint64_t sent = 0;
    const media::PlaybackInstant start{std::chrono::hours(1)};
};

std::string shown(const PlaybackPoll& p) {
    if (auto* f = std::get_if<poll::Frame>(&p))
        return std::string(f->png.begin(), f->png.end()) + "@" + std::to_string(f->position_ms);
    if (std::holds_alternative<poll::Nothing>(p)) return "nothing";
    if (std::holds_alternative<poll::Finished>(p)) return "finished";
    return "failed: " + std::get<poll::Failed>(p).text;
}

TEST(PlaybackPacing, FramesAreDueAt24PerSecondFromTheFirstShown) {
    FedPlayback fed(16);
    EXPECT_EQ(shown(fed.poll_at(0ms)), "nothing");  // none ready yet
    for (const char* name : {"f0", "f1", "f2", "f3", "f4"}) fed.send_frame(name);
    // The first frame is shown at once, whenever it comes; the clock of the
    // others starts there.
    EXPECT_EQ(shown(fed.poll_at(500ms)), "f0@0");
    EXPECT_EQ(shown(fed.poll_at(540ms)), "nothing");
    EXPECT_EQ(shown(fed.poll_at(541ms)), "f1@41");
    EXPECT_EQ(shown(fed.poll_at(582ms)), "nothing");
    EXPECT_EQ(shown(fed.poll_at(583ms)), "f2@83");
    EXPECT_EQ(shown(fed.poll_at(625ms)), "f3@125");
    EXPECT_EQ(shown(fed.poll_at(666ms)), "f4@166");
    EXPECT_EQ(fed.playback->frames_taken, 5u);
    EXPECT_EQ(shown(fed.poll_at(2000ms)), "nothing");  // due, but none waits
    fed.sender.reset();
    EXPECT_EQ(shown(fed.poll_at(2000ms)), "finished");
}

TEST(PlaybackPacing, AUiThatFallsBehindTakesThreeAndShowsTheLast) {
    FedPlayback fed(16);
    for (int i = 0; i < 8; ++i) fed.send_frame("f" + std::to_string(i));
    EXPECT_EQ(shown(fed.poll_at(0ms)), "f0@0");
    // At 1 s frames 1 to 7 are all due: three are taken, the last shown.
    EXPECT_EQ(shown(fed.poll_at(1000ms)), "f3@125");
    EXPECT_EQ(fed.playback->frames_taken, 4u);
    EXPECT_EQ(shown(fed.poll_at(1000ms)), "f6@250");
    // The sender goes with one frame still waiting: it is shown, then the
    // end.
    fed.sender.reset();
    EXPECT_EQ(shown(fed.poll_at(1000ms)), "f7@291");
    EXPECT_EQ(shown(fed.poll_at(1000ms)), "finished");
}

TEST(PlaybackPacing, AFailureDropsTheFramesOfItsCall) {
    FedPlayback fed(16);
    fed.send_frame("f0");
    ASSERT_TRUE(fed.sender->send(std::string("It broke.")));
    EXPECT_EQ(shown(fed.poll_at(0ms)), "f0@0");
    EXPECT_EQ(shown(fed.poll_at(10ms)), "nothing");  // the failure waits behind frame 1's due time
    EXPECT_EQ(shown(fed.poll_at(41ms)), "failed: It broke.");
}

TEST(PlaybackThread, ItsNameFitsLinux) {
    std::promise<std::string> name;
    platform::Workers threads(media::kPlaybackThreadName, 1);
    ASSERT_TRUE(threads.start([&name] { name.set_value(platform::current_thread_name()); }).ok());
    EXPECT_EQ(name.get_future().get(), "comparison-play");
    EXPECT_EQ(platform::fit_thread_name("short"), "short");
    // Never cut inside a character: "é" is two bytes at 15 and 16.
    EXPECT_EQ(platform::fit_thread_name("comparison-pla\xc3\xa9"), "comparison-pla");
    EXPECT_EQ(platform::fit_thread_name("comparison-pl\xc3\xa9"), "comparison-pl\xc3\xa9");
}

// --- real playback -----------------------------------------------------------

// Workers of a player's own, as the studio keeps them; joined when the last
// player that shares them goes.
std::shared_ptr<platform::Workers> player_threads() {
    return std::make_shared<platform::Workers>(media::kPlaybackThreadName, 2);
}

class RealPlayback : public media_test::SuiteClips<RealPlayback> {
  public:
    static void make_clips(const std::filesystem::path& folder) {
        media_test::make_h264_clip(folder / "left.mp4", "320x240", 30, "3");
        media_test::make_h264_clip(folder / "right.mp4", "640x360", 30, "3");
        media_test::make_h264_clip(folder / "long.mp4", "640x360", 30, "30");
    }

  protected:
    // Polls on a clock that jumps a second a call, so every frame is due,
    // until something other than nothing arrives: the worker's pace decides,
    // no fixed wait.
    PlaybackPoll next(media::ComparisonPlayback& playback) {
        PlaybackPoll p = poll::Nothing{};
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                clock += 1s;
                p = media::take_due_playback_frames(playback, clock);
                return !std::holds_alternative<poll::Nothing>(p);
            },
            "the playback's next report"));
        return p;
    }
    // Waits until every player's thread has ended.
    static void wait_for_worker_end() {
        EXPECT_TRUE(testing_support::wait_until([] { return media::players_running() == 0; }, "the player's end"));
    }
    static bool process_exists(int pid) {
        // A zombie still has its /proc entry; a reaped child has none.
        return std::filesystem::exists("/proc/" + std::to_string(pid));
    }
    // Alive and not a zombie waiting to be reaped.
    static bool process_runs(int pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const auto state_at = line.rfind(") ");
        return state_at != std::string::npos && state_at + 2 < line.size() && line[state_at + 2] != 'Z';
    }

    media::PlaybackInstant clock{std::chrono::hours(1)};
};

TEST_F(RealPlayback, PlaysEveryFrameThenFinishes) {
    auto playback =
        media::start_comparison_playback(*clips / "left.mp4", *clips / "right.mp4", 1000, 1500, 1001, player_threads());
    ASSERT_TRUE(playback.ok()) << playback.error().message;
    std::uint64_t frames = 0;
    for (;;) {
        auto p = next(*playback);
        if (std::holds_alternative<poll::Finished>(p)) break;
        auto* frame = std::get_if<poll::Frame>(&p);
        ASSERT_NE(frame, nullptr) << shown(p);
        EXPECT_EQ(
            media_test::png_size(std::string_view(reinterpret_cast<const char*>(frame->png.data()), frame->png.size())),
            (std::pair<std::uint32_t, std::uint32_t>{640, 180}));
        frames = playback->frames_taken;
    }
    EXPECT_EQ(frames, 25u);  // 1,001 ms at 24 per second
    playback = core::Error{};
    wait_for_worker_end();
}

// The player under every preview, fed a real clip's frames as PNG images:
// it hands on the frames wanted and not one more, whatever FFmpeg would
// write, and its thread reaps FFmpeg and ends each time.
TEST_F(RealPlayback, ThePlayerHandsOnTheFramesWantedAndNoMore) {
    using Player = media::Player<std::string>;
    struct Case {
        const char* name;
        std::optional<int> written;  // the frames FFmpeg writes; none: all 900 of the clip
        std::uint64_t wanted;
        std::uint64_t handed_on;
        bool stream_ended;  // else FFmpeg was still writing and was killed
    } cases[] = {
        {"FFmpeg ends after the frames wanted", 12, 12, 12, true},
        {"FFmpeg ends before them", 5, 8, 5, true},
        {"FFmpeg would write on", std::nullopt, 10, 10, false},
        {"one frame of many", std::nullopt, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on the player's thread before its sender goes, so read
        // once the channel says so.
        auto ended = std::make_shared<std::optional<bool>>();
        media::PlayerJob<std::string> job;
        job.channel_room = 2;
        job.limits = media::kPlaybackFrameLimits;
        job.frame_limit = c.wanted;
        job.command = [written = c.written,
                       clip = *clips / "long.mp4"](const std::atomic<bool>&) -> core::Result<media::ToolCommand> {
            auto command = media::ffmpeg_command();
            if (!command) return command.take_error();
            command->args_of("-nostdin", "-i", clip.string());
            if (written) command->args_of("-frames:v", std::to_string(*written));
            command->args_of("-vf", "scale=64:36", "-c:v", "png", "-f", "image2pipe", "pipe:1");
            return command;
        };
        job.report = [ended](media::PlayerEnd end) -> std::optional<std::string> {
            if (auto* not_started = std::get_if<media::player_end::NotStarted>(&end)) return not_started->error.message;
            auto& ran = std::get<media::player_end::Ran>(end);
            if (!ran.pumped) return ran.pumped.error().message;
            *ended = ran.pumped->stream_ended;
            if (ran.pumped->stream_ended && (!ran.exit_code || *ran.exit_code != 0)) return "FFmpeg failed.";
            return std::nullopt;
        };
        auto player = media::start_player(std::move(job), player_threads());
        ASSERT_TRUE(player.ok()) << player.error().message;

        std::vector<std::uint64_t> indexes;
        std::vector<std::string> failures;
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                for (;;) {
                    auto taken = player->take();
                    auto* message = std::get_if<Player::Message>(&taken);
                    if (!message) return std::holds_alternative<core::SenderGone>(taken);
                    if (auto* frame = std::get_if<media::player_message::Frame>(message)) {
                        indexes.push_back(frame->index);
                    } else {
                        failures.push_back(std::get<std::string>(*message));
                    }
                }
            },
            "the player's end"));
        EXPECT_EQ(failures, std::vector<std::string>{});
        std::vector<std::uint64_t> expected(c.handed_on);
        for (std::uint64_t i = 0; i < expected.size(); ++i) expected[i] = i;
        EXPECT_EQ(indexes, expected);
        EXPECT_EQ(*ended, std::optional<bool>(c.stream_ended));
        wait_for_worker_end();
    }
}

TEST_F(RealPlayback, StoppingMidStreamEndsTheWorkerAndFfmpeg) {
    auto playback =
        media::start_comparison_playback(*clips / "long.mp4", *clips / "long.mp4", 0, 0, 29'000, player_threads());
    ASSERT_TRUE(playback.ok()) << playback.error().message;
    ASSERT_TRUE(std::holds_alternative<poll::Frame>(next(*playback)));
    const int pid = playback->player.process_id();
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(process_exists(pid));
    // Not polled for a while: the worker waits on the full channel.
    playback->player.stop();
    EXPECT_EQ(shown(next(*playback)), "finished");  // a stop is silent
    playback = core::Error{};
    wait_for_worker_end();
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(RealPlayback, DroppingTheHandleEndsTheWorkerAndFfmpeg) {
    auto playback =
        media::start_comparison_playback(*clips / "long.mp4", *clips / "long.mp4", 0, 0, 29'000, player_threads());
    ASSERT_TRUE(playback.ok()) << playback.error().message;
    int pid = 0;
    ASSERT_TRUE(testing_support::wait_until([&] { return (pid = playback->player.process_id()) != 0; },
                                            "the playback's FFmpeg"));
    // No explicit stop: only the handle goes, which stops the player.
    playback = core::Error{};
    wait_for_worker_end();
    EXPECT_FALSE(process_exists(pid));
}

// The program's end tells the players' workers to end while the handles are
// still held: FFmpeg is killed at once, and the run, waiting on the full
// channel, ends and reaps it when the handle goes.
TEST_F(RealPlayback, ToldToEndKillsFfmpegWhileTheHandleIsHeld) {
    auto threads = player_threads();
    auto playback = media::start_comparison_playback(*clips / "long.mp4", *clips / "long.mp4", 0, 0, 29'000, threads);
    ASSERT_TRUE(playback.ok()) << playback.error().message;
    ASSERT_TRUE(std::holds_alternative<poll::Frame>(next(*playback)));
    const int pid = playback->player.process_id();
    ASSERT_NE(pid, 0);
    threads->tell_to_end();
    EXPECT_TRUE(testing_support::wait_until([&] { return !process_runs(pid); }, "FFmpeg's end once told"));
    playback = core::Error{};
    threads.reset();
    wait_for_worker_end();
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(RealPlayback, RefusedLengthsStartNoThread) {
    for (std::uint64_t length : {0, 99, 600'001}) {
        auto playback =
            media::start_comparison_playback(*clips / "left.mp4", *clips / "right.mp4", 0, 0, length, player_threads());
        ASSERT_FALSE(playback.ok()) << length;
        EXPECT_EQ(playback.error().message, "Seek earlier in both clips to play their comparison.");
    }
}

TEST_F(RealPlayback, CommandLine) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    EnvGuard fake("PATH", tools.bin().string());
    auto playback =
        media::start_comparison_playback(*clips / "left.mp4", *clips / "right.mp4", 1000, 1500, 1001, player_threads());
    ASSERT_TRUE(playback.ok()) << playback.error().message;
    EXPECT_EQ(shown(next(*playback)), "failed: FFmpeg could not play the selected comparison.");
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-n",
                                               "-nostdin",
                                               "-ss",
                                               "1.000",
                                               "-protocol_whitelist",
                                               "file",
                                               "-f",
                                               "mov",
                                               "-i",
                                               (*clips / "left.mp4").string(),
                                               "-ss",
                                               "1.500",
                                               "-protocol_whitelist",
                                               "file",
                                               "-f",
                                               "mov",
                                               "-i",
                                               (*clips / "right.mp4").string(),
                                               "-filter_complex_threads",
                                               "2",
                                               "-filter_complex",
                                               media::build_comparison_filter(0, 0, 1001, 24, 320, 180),
                                               "-map",
                                               "[out]",
                                               "-frames:v",
                                               "25",
                                               "-c:v",
                                               "png",
                                               "-pix_fmt",
                                               "rgb24",
                                               "-threads",
                                               "1",
                                               "-f",
                                               "image2pipe",
                                               "pipe:1"};
    EXPECT_EQ(tools.calls(), (std::vector<std::vector<std::string>>{expected}));
}

}  // namespace
