// A relay that stops answering FFmpeg: the still and the preview end with
// their message once their bound has passed, and the member can ask again.
// The real relay and FFmpeg on both systems; the bounds are shortened one
// at a time, the other made longer than the test's wait, so each case ends
// only through the bound it names (without it, the wait runs out).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "media/player.h"
#include "media/runner.h"
#include "platform/loopback_socket.h"
#include "platform/thread.h"
#include "review_fixtures.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/media_relay.h"
#include "review_tools/preview_playback.h"
#include "review_tools/review_actions.h"
#include "review_tools/review_jobs.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using review_tools::ReviewWorkspace;
using testing_support::wait_until;

// Longer than any wait of the test: the bound a case does not shorten.
constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);

// Whose connections the relays serve: the owner check as the program makes
// it, but on Windows. Under Wine the TCP owner table is read through Wine's
// server, which on a loaded machine takes seconds to minutes a connection
// (docs/wine-gaps.md), long enough for the program's bounds to end a decode
// that waits for it; there the tests take our own user's word for each
// peer, as the relay's tests do.
#if defined(_WIN32)
std::optional<platform::UserId> our_own_user(const platform::AcceptedConnection&, std::uint16_t) {
    return platform::current_user_id();
}
constexpr review_tools::PeerOwnerLookup kPeerOwner = our_own_user;
#else
constexpr review_tools::PeerOwnerLookup kPeerOwner = platform::loopback_peer_owner;
#endif

std::string text_of(const review_tools::ReviewFailure& failure) {
    if (const auto* text = std::get_if<std::string>(&failure)) return *text;
    return "the panel's error: " + std::get<api::ApiError>(failure).message;
}

// A two-second recording whose range reads wait while the gate is shut:
// the relay then sends FFmpeg an answer's head at most, and nothing more.
// Once open, the reads serve the file, and those that waited go on.
class HeldRecording {
  public:
    explicit HeldRecording(const std::filesystem::path& file) : m_gate(std::make_shared<Gate>()) {
        std::ifstream in(file, std::ios::binary);
        m_gate->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Lets a relay thread still waiting end.
    ~HeldRecording() { open(); }
    HeldRecording(const HeldRecording&) = delete;
    HeldRecording& operator=(const HeldRecording&) = delete;

    std::shared_ptr<review_tools::ReviewMedia> media() const {
        const std::uint64_t total = m_gate->bytes.size();
        // The relay's threads share the gate, so it outlives them.
        return std::make_shared<review_tools::ReviewMedia>(
            [gate = m_gate, total](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
                std::unique_lock lock(gate->mutex);
                gate->opened.wait(lock, [&] { return gate->open; });
                const std::uint64_t end = std::min(last, total - 1);
                return api::MediaRange{gate->bytes.substr(first, end - first + 1), total};
            },
            total, review_tools::new_session_flag());
    }

    void open() {
        {
            std::lock_guard lock(m_gate->mutex);
            m_gate->open = true;
        }
        m_gate->opened.notify_all();
    }

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::string bytes;
    };
    std::shared_ptr<Gate> m_gate;
};

// Runs `work` on a thread of its own and waits, within the tests' bound, for
// what it returns; then opens `held`, so that a run the bound did not end
// goes on and is joined. None when it did not answer within the bound.
template <class Work>
auto answer_while_held(HeldRecording& held, Work work, std::string_view what) -> std::optional<decltype(work())> {
    std::optional<decltype(work())> answer;
    std::mutex mutex;
    std::thread run([&] {
        auto got = work();
        std::lock_guard lock(mutex);
        answer.emplace(std::move(got));
    });
    const ::testing::AssertionResult answered = wait_until(
        [&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        },
        what);
    held.open();
    run.join();
    EXPECT_TRUE(answered);
    if (!answered) return std::nullopt;
    return answer;
}

class DecodeBounds : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_files = std::make_unique<testing_support::TempDir>();
        auto make = media::ffmpeg_command();
        ASSERT_TRUE(make.ok()) << make.error().message;
        make->args_of("-nostdin", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2");
        media::push_encoder_args(*make);
        make->args_of("-movflags", "+faststart", "-f", "mp4", clip());
        auto made = media::run_silent(std::move(make).value());
        ASSERT_TRUE(made.ok() && *made == 0) << "FFmpeg could not make the recording";
    }
    static void TearDownTestSuite() { s_files.reset(); }
    static std::filesystem::path clip() { return *s_files / "held.mp4"; }

    // Nothing of a decode is left running once its case ends.
    static void expect_all_ended() {
        EXPECT_TRUE(
            wait_until([] { return media::players_running() == 0 && review_tools::relay_threads_running() == 0; },
                       "the player's and the relay's threads to end"));
    }

    static inline std::unique_ptr<testing_support::TempDir> s_files;
};

TEST_F(DecodeBounds, AStillFromASilentRelayFailsWithinItsBoundAndCanBeAskedAgain) {
    const struct {
        const char* bound;
        review_tools::StillOptions options;
        std::chrono::milliseconds shortened;
    } cases[] = {
        {"the still's time limit", {kNever, 2s, kPeerOwner, {}}, 2s},
        {"FFmpeg's read timeout", {1s, kNever, kPeerOwner, {}}, 1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        HeldRecording held(clip());
        const auto media = held.media();
        // The relay ends on these, as on the workspace's in the program: its
        // connection is still held when the still has its answer.
        review_tools::StillOptions options = c.options;
        options.relay_end = std::make_shared<platform::Workers>("still-relay", 2);
        const auto started = std::chrono::steady_clock::now();
        const auto still = answer_while_held(
            held, [&] { return review_tools::decode_review_frame_near(media, 1000, 2000, options); },
            "the still to end");
        const auto took = std::chrono::steady_clock::now() - started;
        if (!still) continue;
        ASSERT_FALSE(still->ok());
        EXPECT_EQ(text_of(still->error()), review_tools::frame_decode_failed_text);
        // Not an FFmpeg that failed at once for another reason.
        EXPECT_GE(took, c.shortened);

        // Asked again with the program's bounds, now that the relay answers:
        // the still comes.
        review_tools::StillOptions program_bounds;
        program_bounds.peer_owner = kPeerOwner;
        auto again = review_tools::decode_review_frame_near(media, 1000, 2000, program_bounds);
        ASSERT_TRUE(again.ok()) << text_of(again.error());
        EXPECT_TRUE(review_tools::has_png_signature(*again));
        expect_all_ended();
    }
}

// The still the review asks for when a clip is opened: its relay ends on the
// workspace's threads, so the answer comes within the still's bound while
// the relay's read is still held (as a panel that stopped answering holds
// it), not when that read ends.
TEST_F(DecodeBounds, TheReviewsStillAnswersWhileItsRelayIsStillHeld) {
    HeldRecording held(clip());
    ReviewWorkspace w = review_fixtures::ready_workspace(held.media(), 0);
    auto dispatched = review_tools::open_review_clip(w, "drill-1", 1000);
    auto* job = std::get_if<review_tools::ReviewJob>(&dispatched.value);
    ASSERT_TRUE(job);
    auto& frame = std::get<review_tools::FrameJob>(job->kind);
    frame.still.run = 2s;
    frame.still.peer_owner = kPeerOwner;

    const auto outcome = answer_while_held(
        held, [&] { return review_tools::run_review_job(*job, api::PanelEndpoint{}, ""); }, "the still's answer");
    ASSERT_TRUE(outcome);
    const auto* text = std::get_if<std::string>(&outcome->value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, review_tools::frame_decode_failed_text);
    review_tools::close_review(w);
    expect_all_ended();
}

TEST_F(DecodeBounds, APreviewFromASilentRelayStopsWithinItsBoundAndCanBeStartedAgain) {
    const struct {
        const char* bound;
        review_tools::PreviewOptions options;
        std::chrono::milliseconds shortened;
        std::string_view message;
    } cases[] = {
        {"the preview's watchdog", {kNever, 2s, kPeerOwner}, 2s, "The preview stopped responding."},
        // FFmpeg gives up and exits with an error: the decoder's own text.
        {"FFmpeg's read timeout", {1s, kNever, kPeerOwner}, 1s, "The video decoder could not finish this recording."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        HeldRecording held(clip());
        ReviewWorkspace w = review_fixtures::ready_workspace(held.media(), 0);

        const auto started = std::chrono::steady_clock::now();
        auto playback =
            review_tools::start_review_playback(w.view().clip_media, 0, 2000, w.view().media_threads, c.options);
        ASSERT_TRUE(playback.ok()) << playback.error();
        test_setup::review_fields(w).playback = std::move(playback).value();
        const ::testing::AssertionResult stopped = wait_until(
            [&] {
                review_tools::pump_review_playback(w);
                return !w.view().playback;
            },
            "the preview to stop");
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(stopped);
        if (!stopped) {
            review_tools::close_review(w);
            continue;
        }
        held.open();
        EXPECT_EQ(w.view().message, c.message);
        EXPECT_FALSE(w.view().frame);
        EXPECT_GE(took, c.shortened);

        // The member's control starts it again.
        auto toggled = review_tools::dispatch_review_action(w, review_tools::review_action::TogglePlayback{},
                                                            workflow::WorkflowState{});
        EXPECT_TRUE(std::holds_alternative<std::monostate>(toggled.value));
        EXPECT_TRUE(w.view().playback);
        // And a preview started again with the program's bounds, now that
        // the relay answers, shows frames (started here for the peer check
        // above).
        review_tools::stop_review_playback(w);
        review_tools::PreviewOptions program_bounds;
        program_bounds.peer_owner = kPeerOwner;
        auto again =
            review_tools::start_review_playback(w.view().clip_media, 0, 2000, w.view().media_threads, program_bounds);
        ASSERT_TRUE(again.ok()) << again.error();
        test_setup::review_fields(w).playback = std::move(again).value();
        EXPECT_TRUE(wait_until([&] { return review_tools::pump_review_playback(w) && w.view().frame; },
                               "a frame of the preview started again"));
        review_tools::close_review(w);
        expect_all_ended();
    }
}

}  // namespace
