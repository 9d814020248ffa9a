// The real FFmpeg reading a private recording through the loopback relay
// from the development panel's byte ranges: stills, the retry near the end,
// the preview's frames, and nothing left running once the review closes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "media/media_test_support.h"
#include "media/relay_input.h"
#include "media/runner.h"
#include "review_fixtures.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/media_relay.h"
#include "review_tools/preview_playback.h"
#include "review_tools/review_actions.h"
#include "testing/dev_panel.h"
#include "testing/packet_table.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using core::Json;
using review_fixtures::ready_workspace;
using review_tools::ReviewWorkspace;
using testing_support::DevPanel;

const std::string clip_path = "/training-reviews/CADET_TRAINING/501/clips/drill-1";

class RelayFfmpeg : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_panel = std::make_unique<DevPanel>();
        s_files = std::make_unique<testing_support::TempDir>();
        // Two seconds at 30 frames a second: the last frame starts at 1,966.7 ms.
        media_test::make_h264_clip(clip(), "320x240", 30, "2");
    }
    static void TearDownTestSuite() {
        s_panel.reset();
        s_files.reset();
    }
    void SetUp() override {
        panel().reset();
        m_token = panel().mint_token();
        Json add = {{"id", "drill-1"}, {"file", clip().string()}};
        panel().control("POST", "/evidence/clips", &add);
    }
    static DevPanel& panel() { return *s_panel; }
    static std::filesystem::path clip() { return *s_files / "drill.mp4"; }

    std::shared_ptr<review_tools::ReviewMedia> open(review_tools::SessionFlag flag = review_tools::new_session_flag()) {
        auto media = review_tools::open_review_media(api::PanelEndpoint{panel().origin(), panel().ca_pem()}, m_token,
                                                     "CADET_TRAINING", 501, "drill-1", flag);
        EXPECT_TRUE(media.ok());
        return media.ok() ? std::move(media).value() : nullptr;
    }

    // FFmpeg's still of the same file read from disk, with the same output.
    static std::string local_still(std::uint64_t at_ms) { return local_still(clip(), at_ms); }
    static std::string local_still(const std::filesystem::path& file, std::uint64_t at_ms) {
        auto command = media::ffmpeg_command();
        EXPECT_TRUE(command.ok());
        command->args_of("-nostdin", "-ss", media::time_text(at_ms), "-f", "mov", "-i", file);
        media::push_review_still_output(*command);
        auto run = media::run_captured(std::move(*command));
        EXPECT_TRUE(run.ok() && run->exit_code == 0);
        return run.ok() ? run->stdout_bytes : std::string();
    }

    std::string m_token;
    static inline std::unique_ptr<DevPanel> s_panel;
    static inline std::unique_ptr<testing_support::TempDir> s_files;
};

using testing_support::wait_until;

// The preview's frames as the screen would take them, with a clock that
// moves 80 ms a paint, until playback ends.
std::vector<std::uint64_t> play_out(ReviewWorkspace& w) {
    std::vector<std::uint64_t> positions;
    auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until(
        [&] {
            if (review_tools::pump_review_playback(w, now) && w.view().playback) {
                positions.push_back(w.view().position_ms);
                EXPECT_TRUE(w.view().frame &&
                            review_tools::has_png_signature(std::string_view(
                                reinterpret_cast<const char*>(w.view().frame->data()), w.view().frame->size())));
                now += std::chrono::milliseconds(80);
            }
            return !w.view().playback;
        },
        "the preview's end"));
    return positions;
}

TEST_F(RelayFfmpeg, StillThroughTheRelayEqualsTheLocalStill) {
    auto media = open();
    ASSERT_TRUE(media);
    auto still = review_tools::decode_review_frame_near(media, 1000, 2000);
    ASSERT_TRUE(still.ok());
    EXPECT_TRUE(review_tools::has_png_signature(*still));
    EXPECT_EQ(media_test::png_size(*still), media_test::png_size(local_still(1000)));
    EXPECT_EQ(*still, local_still(1000));  // the same encoder over the same pixels

    // Every request the relay made of the panel is a range of at most 256 KiB.
    const auto log = panel().requests_to(clip_path);
    ASSERT_GE(log.size(), 2u);
    for (const auto& request : log) {
        const auto range = request.header("Range");
        ASSERT_TRUE(range);
        const auto dash = range->find('-');
        const auto first = std::stoull(range->substr(6, dash - 6));
        const auto last = std::stoull(range->substr(dash + 1));
        EXPECT_LE(last - first + 1, 262'144u) << *range;
    }
}

// What the relay asked of the panel for a still stays within a fifth more
// than FFmpeg needs (the header, and the key frame before the still up to
// the still, by the packet table), plus one chunk: it fetches pieces as
// FFmpeg asks for them, not the rest of the recording behind each request.
TEST_F(RelayFfmpeg, AStillFetchesLittleMoreThanFfmpegNeeds) {
    const auto recording = *s_files / "sharp.mp4";
    if (!std::filesystem::exists(recording)) {
        auto make = media::ffmpeg_command();
        ASSERT_TRUE(make.ok());
        // As the program records: a key frame every two seconds, no reordered
        // frames, sound; at the bitrate of a sharp recording.
        make->args_of("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                      "yuv420p", "-b:v", "12M", "-maxrate", "12M", "-bufsize", "12M", "-g", "60", "-keyint_min", "60",
                      "-sc_threshold", "0", "-bf", "0", "-c:a", "aac", "-movflags", "+faststart", recording);
        auto run = media::run_captured(std::move(make).value());
        ASSERT_TRUE(run.ok() && run->exit_code == 0);
    }
    const auto table = testing_support::read_packet_table(recording);
    ASSERT_TRUE(table);
    const std::uint64_t total = std::filesystem::file_size(recording);
    Json add = {{"id", "sharp-1"}, {"file", recording.string()}};
    panel().control("POST", "/evidence/clips", &add);
    auto opened = review_tools::open_review_media(api::PanelEndpoint{panel().origin(), panel().ca_pem()}, m_token,
                                                  "CADET_TRAINING", 501, "sharp-1", review_tools::new_session_flag());
    ASSERT_TRUE(opened.ok());
    const auto media = std::move(opened).value();

    // Just after a key frame, deep into a group of pictures, on a key frame,
    // and the last group.
    for (const std::uint64_t at : {2100u, 3900u, 6000u, 9500u}) {
        panel().clear_requests();
        auto still = review_tools::decode_review_frame_near(media, at, 10'000);
        ASSERT_TRUE(still.ok()) << at;
        EXPECT_EQ(*still, local_still(recording, at)) << at;
        std::uint64_t fetched = 0;
        for (const auto& request : panel().requests_to("/training-reviews/CADET_TRAINING/501/clips/sharp-1")) {
            const auto range = request.header("Range");
            ASSERT_TRUE(range);
            const auto dash = range->find('-');
            const auto first = std::stoull(range->substr(6, dash - 6));
            const auto last = std::min<std::uint64_t>(std::stoull(range->substr(dash + 1)), total - 1);
            fetched += last - first + 1;
        }
        const std::uint64_t needed = testing_support::still_bytes_needed(*table, at);
        EXPECT_LE(fetched, needed * 6 / 5 + 262'144) << "at " << at << " ms, " << needed << " bytes needed";
    }
}

// A light recording (a member's clip, 1.2 Mbit/s) plays through pieces of
// about half a second of it, not whole chunks, which are seconds of it that
// a preview stopped early fetched for nothing.
TEST_F(RelayFfmpeg, APreviewOfALightRecordingFetchesHalfSecondPieces) {
    const auto recording = *s_files / "light.mp4";
    {
        auto make = media::ffmpeg_command();
        ASSERT_TRUE(make.ok());
        make->args_of("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=6");
        media::push_clip_encode_args(*make, recording);
        auto run = media::run_captured(std::move(make).value());
        ASSERT_TRUE(run.ok() && run->exit_code == 0);
    }
    const std::uint64_t total = std::filesystem::file_size(recording);
    const std::uint64_t half_second = std::max<std::uint64_t>(65'536, total / 6000 * 500);
    ASSERT_LT(half_second, 262'144u) << "not a light recording: " << total << " bytes";

    std::mutex reads_mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;
    auto media = std::make_shared<review_tools::ReviewMedia>(
        [&](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            std::ifstream in(recording, std::ios::binary);
            const std::uint64_t end = std::min(last, total - 1);
            std::string bytes(end - first + 1, '\0');
            in.seekg(static_cast<std::streamoff>(first));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            std::lock_guard lock(reads_mutex);
            reads.emplace_back(first, end);
            return api::MediaRange{std::move(bytes), total};
        },
        total, review_tools::new_session_flag());
    {
        auto playback = review_tools::start_review_playback(
            media, 0, 6000, std::make_shared<platform::Workers>(review_tools::media_thread_name, 1));
        ASSERT_TRUE(playback.ok()) << playback.error();
        std::uint64_t frames = 0;
        ASSERT_TRUE(wait_until(
            [&] {
                auto taken = playback->player.take();
                if (std::holds_alternative<core::SenderGone>(taken)) return true;
                if (auto* message = std::get_if<review_tools::PreviewPlayer::Message>(&taken)) {
                    EXPECT_TRUE(std::holds_alternative<media::player_message::Frame>(*message));
                    ++frames;
                }
                return false;
            },
            "the preview's end"));
        EXPECT_EQ(frames, 72u);
    }
    ASSERT_TRUE(wait_until([] { return media::players_running() == 0 && review_tools::relay_threads_running() == 0; },
                           "the player's and the relay's threads to end"));

    std::lock_guard lock(reads_mutex);
    std::uint64_t fetched = 0;
    for (const auto& [first, last] : reads) {
        EXPECT_LE(last - first + 1, half_second) << first << "-" << last;
        fetched += last - first + 1;
    }
    EXPECT_GE(fetched, total);  // all of it, the preview having played to the end
}

TEST_F(RelayFfmpeg, NearTheEndTheDecodeRetriesBeforeTheEnd) {
    auto media = open();
    ASSERT_TRUE(media);
    // 20 ms before the end no frame starts later than the moment.
    auto first = review_tools::decode_review_frame(media, 1980);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->empty());
    auto near = review_tools::decode_review_frame_near(media, 1980, 2000);
    ASSERT_TRUE(near.ok());
    EXPECT_EQ(*near, local_still(1966));

    // At or past the end: no retry.
    auto past = review_tools::decode_review_frame_near(media, 2000, 2000);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(std::get<std::string>(past.error()), "The recording has no frame at this position.");
}

TEST_F(RelayFfmpeg, APanelRefusalWhileDecodingWinsOverFfmpegsFailure) {
    auto media = open();
    ASSERT_TRUE(media);
    Json fault = {{"path", clip_path}, {"status", 403}, {"times", 0}};
    panel().add_fault(fault);
    auto refused = review_tools::decode_review_frame_near(media, 1000, 2000);
    ASSERT_FALSE(refused.ok());
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(refused.error()));
    EXPECT_EQ(std::get<api::ApiError>(refused.error()).status, 403u);
}

TEST_F(RelayFfmpeg, PreviewYieldsTwelveFramesASecondUntilTheEnd) {
    auto media = open();
    ASSERT_TRUE(media);
    auto playback = review_tools::start_review_playback(
        media, 0, 1000, std::make_shared<platform::Workers>(review_tools::media_thread_name, 1));
    ASSERT_TRUE(playback.ok()) << playback.error();
    ReviewWorkspace w = ready_workspace(media, 0);
    test_setup::review_fields(w).playback = std::move(playback).value();
    const std::vector<std::uint64_t> expected = {0, 83, 166, 250, 333, 416, 500, 583, 666, 750, 833, 916};
    EXPECT_EQ(play_out(w), expected);
    EXPECT_EQ(w.view().message, "");

    // A paint sooner than 80 ms after a frame takes nothing.
    auto again = review_tools::start_review_playback(
        media, 0, 1000, std::make_shared<platform::Workers>(review_tools::media_thread_name, 1));
    ASSERT_TRUE(again.ok());
    test_setup::review_fields(w).playback = std::move(again).value();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return review_tools::pump_review_playback(w, start); }, "the first frame"));
    EXPECT_EQ(w.view().position_ms, 0u);
    test_setup::review_fields(w).playback->last_frame_at = start;
    // Each look tries 50 ms first: refused whether or not the second frame
    // is in yet, so the look that takes it at 80 ms saw it refused at 50.
    ASSERT_TRUE(wait_until(
        [&] {
            EXPECT_FALSE(review_tools::pump_review_playback(w, start + std::chrono::milliseconds(50)));
            return review_tools::pump_review_playback(w, start + std::chrono::milliseconds(80));
        },
        "the second frame"));
    EXPECT_EQ(w.view().position_ms, 83u);
    review_tools::close_review(w);
}

TEST_F(RelayFfmpeg, TogglePlaybackNearTheEndStartsFromZero) {
    auto media = open();
    ASSERT_TRUE(media);
    for (const auto& [position, first] : {std::pair{1900ull, 0ull}, std::pair{1500ull, 1500ull}}) {
        ReviewWorkspace w = ready_workspace(media, position);
        auto result = review_tools::dispatch_review_action(w, review_tools::review_action::TogglePlayback{},
                                                           workflow::WorkflowState{});
        ASSERT_TRUE(std::holds_alternative<std::monostate>(result.value));
        ASSERT_TRUE(w.view().playback);
        ASSERT_TRUE(wait_until([&] { return review_tools::pump_review_playback(w); }, "a preview frame"));
        EXPECT_EQ(w.view().position_ms, first) << "from " << position;
        review_tools::close_review(w);
    }
}

TEST_F(RelayFfmpeg, ClosingTheReviewEndsTheThreadsAndFfmpeg) {
    const auto flag = review_tools::new_session_flag();
    auto media = open(flag);
    ASSERT_TRUE(media);
    ReviewWorkspace w = ready_workspace(media, 0);
    test_setup::review_fields(w).session_open = flag;
    auto playback = review_tools::start_review_playback(
        media, 0, 2000, std::make_shared<platform::Workers>(review_tools::media_thread_name, 1));
    ASSERT_TRUE(playback.ok());
    test_setup::review_fields(w).playback = std::move(playback).value();
    ASSERT_TRUE(wait_until([&] { return review_tools::pump_review_playback(w); }, "a preview frame"));
    EXPECT_GT(media::players_running(), 0);

    review_tools::close_review(w);
    media.reset();
    EXPECT_FALSE(flag->load());
    EXPECT_TRUE(wait_until([] { return media::players_running() == 0 && review_tools::relay_threads_running() == 0; },
                           "the player's and the relay's threads to end"));
    // No FFmpeg child of ours is left: the decoder reaps it before it ends
    // (the development panel is our child too).
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int pid = 0; in >> pid;) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            comm >> name;
            EXPECT_NE(name, "ffmpeg");
        }
    }

    // A decode after the close is refused without a request.
    panel().clear_requests();
    auto closed = review_tools::open_review_media(api::PanelEndpoint{panel().origin(), panel().ca_pem()}, m_token,
                                                  "CADET_TRAINING", 501, "drill-1", flag);
    ASSERT_FALSE(closed.ok());
    EXPECT_TRUE(panel().requests_to(clip_path).empty());
}

}  // namespace

namespace {

// A stand-in FFmpeg that writes more than a frame may be: the decoder stops
// reading at the limit. It also shows the environment the child got.
TEST(RelayDecoderLimits, OutputBeyondTheFrameLimitFailsAndTheChildLosesProxySettings) {
    media_test::ToolFolder tools;
    testing_support::TempDir dir;
    const auto env_file = dir / "env";
    tools.write_fake("ffmpeg", "case \"$*\" in *protocol=http*) exit 0;; esac\n/usr/bin/env > '" + env_file.string() +
                                   "'\n/usr/bin/head -c 3000000 /dev/zero\nexit 0\n");
    media_test::EnvGuard path("PATH", tools.bin().string());
    media_test::EnvGuard proxy("http_proxy", "http://proxy.invalid:3128");
    media_test::EnvGuard all_proxy("ALL_PROXY", "socks5://proxy.invalid:1080");
    media_test::EnvGuard report("FFREPORT", "file=/tmp/x.log");
    auto media = std::make_shared<review_tools::ReviewMedia>(
        [](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            return api::MediaRange{std::string(last - first + 1, 'x'), 1000};
        },
        1000, review_tools::new_session_flag());
    auto decoded = review_tools::decode_review_frame(media, 0);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(std::get<std::string>(decoded.error()), "FFmpeg could not decode the selected frame from private media.");

    std::ifstream in(env_file);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(env.find("http_proxy="), std::string::npos);
    EXPECT_EQ(env.find("ALL_PROXY="), std::string::npos);
    EXPECT_EQ(env.find("FFREPORT="), std::string::npos);
    EXPECT_NE(env.find("\nno_proxy=127.0.0.1\n"), std::string::npos);
    EXPECT_NE(env.find("\nNO_PROXY=127.0.0.1\n"), std::string::npos);
    EXPECT_NE(env.find("PATH="), std::string::npos);  // the rest stays
}

}  // namespace

namespace {

// A still of a long recording reads little more than FFmpeg needs (the
// header and one group of pictures), not megabytes ahead of it.
TEST(RelayReadAhead, AStillReadsLittleMoreThanFfmpegNeeds) {
    testing_support::TempDir dir;
    const auto clip = dir / "long.mp4";
    {
        auto make = media::ffmpeg_command();
        ASSERT_TRUE(make.ok());
        // 8 Mbit/s, a key frame every second, the index at the front.
        make->args_of("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=16", "-an", "-c:v", "libx264",
                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-b:v", "8M", "-maxrate", "8M", "-bufsize", "8M",
                      "-g", "30", "-movflags", "+faststart", clip);
        auto run = media::run_captured(std::move(make).value());
        ASSERT_TRUE(run.ok() && run->exit_code == 0);
    }
    const std::uint64_t total = std::filesystem::file_size(clip);
    std::atomic<std::uint64_t> read{0};
    auto media = std::make_shared<review_tools::ReviewMedia>(
        [&](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            std::ifstream in(clip, std::ios::binary);
            const std::uint64_t end = std::min(last, total - 1);
            std::string bytes(end - first + 1, '\0');
            in.seekg(static_cast<std::streamoff>(first));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            read.fetch_add(bytes.size());
            return api::MediaRange{std::move(bytes), total};
        },
        total, review_tools::new_session_flag());
    auto still = review_tools::decode_review_frame_near(media, 8000, 16'000);
    ASSERT_TRUE(still.ok());
    // Each of FFmpeg's connections may run a chunk and a small socket buffer
    // ahead; two seconds of the recording cover the header and the group.
    const std::uint64_t per_second = total / 16;
    EXPECT_LT(read.load(), 2 * per_second + 4 * 262'144) << "of " << total << " bytes";
}

}  // namespace
