// Replay saves over real segments: made by the buffer's own FFmpeg command
// from frames that carry their number, joined by the real FFmpeg, checked by
// the probe gate and read back frame by frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "media/clip_library.h"
#include "media/probe.h"
#include "recording_tools/replay_fixture.h"
#include "recording_tools/replay_save.h"
#include "testing/thread_state.h"
#include "testing/wait.h"

namespace {

using namespace recording_tools;
using replay_testing::AppData;
using replay_testing::decoded_counters;
using replay_testing::kFrameHeight;
using replay_testing::kFrameWidth;
using replay_testing::make_fake_segments;
using replay_testing::make_segments;
using replay_testing::names_in;
using testing_support::TempDir;
namespace fs = std::filesystem;

// The counters of the clip, which must all be readable.
std::vector<std::uint32_t> clip_counters(const fs::path& clip) {
    std::vector<std::uint32_t> values;
    for (const auto& counter : decoded_counters(clip, kFrameWidth, kFrameHeight)) {
        // The number of values so far is the index of this frame. An unreadable one is entered as
        // 0, which keeps later frames at their places.
        EXPECT_TRUE(counter.has_value()) << "frame " << values.size() << " carries no counter";
        values.push_back(counter.value_or(0));
    }
    return values;
}

// Both ends are included: range(300, 1199) is 900 numbers, or 30 s at 30 frames a second.
std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = first; i <= last; ++i) values.push_back(i);
    return values;
}

// One session folder with 20 real segments (frames 0 to 1199), shared by
// the tests that only read it.
class ReplaySave : public testing::Test {
  protected:
    // The order matters: the session's folder is placed by the environment that AppData sets. The
    // flag is cleared because a repeated run of the suite starts with a new, empty folder.
    static void SetUpTestSuite() {
        s_app_data = std::make_unique<AppData>();
        s_session = replay_testing::new_session();
        s_segments_made = false;
    }
    static void TearDownTestSuite() {
        // The session goes first, since its folder lies inside the temporary folder that AppData
        // removes.
        s_session.reset();
        s_app_data.reset();
    }
    // Encoding is slow, so it is done once for the suite. The flag is set only after 1200 / 60 =
    // 20 segments have been counted, so after a failed attempt the next test tries again.
    void SetUp() override {
        if (s_segments_made) return;
        make_segments(folder(), 1200);
        ASSERT_EQ(list_replay_segments(folder())->size(), 20u);
        s_segments_made = true;
    }
    std::shared_ptr<ReplayShared> session() { return s_session; }
    const fs::path& folder() { return s_session->session_dir.path(); }

    // Saves, checks that no save folder and no partial file is left, and
    // returns the clip's counters.
    std::vector<std::uint32_t> saved_counters(std::uint64_t seconds) {
        TempDir clips;
        auto id = save_replay(session(), clips.path(), seconds);
        EXPECT_TRUE(id.ok()) << id.error().message;
        if (!id.ok()) return {};
        EXPECT_EQ(names_in(clips.path()),
                  (std::vector<std::string>{id->hyphenated() + ".json", id->hyphenated() + ".mp4"}));
        const fs::path clip = media::clip_path(clips.path(), *id);
        auto probe = media::probe_clip(clip);
        EXPECT_TRUE(probe.ok()) << probe.error().message;
        auto counters = clip_counters(clip);
        if (probe.ok()) {
            // Frames run at 30 a second, so 900 counters mean 30000 ms. The allowance of 70 ms is
            // about two frames.
            EXPECT_NEAR(static_cast<double>(probe->duration_ms), counters.size() * 1000.0 / 30, 70);
        }
        expect_no_save_folder();
        return counters;
    }
    void expect_no_save_folder() {
        // names_in ends folder names with "/", and apart from save folders the session holds only
        // files.
        for (const auto& name : names_in(folder())) EXPECT_FALSE(name.ends_with("/")) << name;
    }

    static inline std::unique_ptr<AppData> s_app_data;
    static inline std::shared_ptr<ReplayShared> s_session;
    static inline bool s_segments_made = false;
};

// The argument is a count of frames and starts at 1, while the counters start at 0. The segment is
// therefore (n - 1) / 60: 60 gives 59 / 60 = 0 and 61 gives 60 / 60 = 1.
TEST(ReplayTarget, SegmentKHoldsFrames60kPlus1To60kPlus60) {
    EXPECT_EQ(replay_target_segment(1), 0u);
    EXPECT_EQ(replay_target_segment(60), 0u);
    EXPECT_EQ(replay_target_segment(61), 1u);
    EXPECT_EQ(replay_target_segment(120), 1u);
    EXPECT_EQ(replay_target_segment(121), 2u);
    EXPECT_EQ(replay_target_segment(UINT32_MAX), (std::uint64_t{UINT32_MAX} - 1) / 60);
}

TEST_F(ReplaySave, AfterTheBufferStoppedTakesTheNewestSegments) {
    // 30 s: the last 15 segments; 90 s with only 20 there: all of them.
    EXPECT_EQ(saved_counters(30), range(300, 1199));
    EXPECT_EQ(saved_counters(90), range(0, 1199));
}

TEST_F(ReplaySave, WhileBufferingEndsAtTheSegmentOfTheNewestFrame) {
    session()->running = true;
    // Frame 301 is in segment 5; segments 6 to 19 are newer than the
    // moment asked for and stay out.
    session()->frames_written = 301;
    // (301 - 1) / 60 = 5. Only the segments 0 to 5 are there to take, so the clip is shorter than
    // asked for, and it runs to the end of segment 5, frame 359.
    EXPECT_EQ(saved_counters(30), range(0, 359));
    session()->frames_written = 1140;  // segment 18, the second newest
    // 60 s would be 30 segments, but only 0 to 18 lie at or before the target. Segment 18 ends
    // with frame 18 * 60 + 59 = 1139.
    EXPECT_EQ(saved_counters(60), range(0, 1139));
    // 15 segments ending at 18 begin at 4, whose first frame is 240.
    EXPECT_EQ(saved_counters(30), range(240, 1139));
    // The session is shared by the suite, so a later test would otherwise take the buffer for a
    // running one.
    session()->running = false;
}

// While the buffer runs, a segment counts as finished once a newer one exists. Segment 19 has no
// successor, so a save must wait until the buffer stops or the time runs out.
TEST_F(ReplaySave, WaitsForFfmpegToFinishTheNewestSegment) {
    session()->running = true;
    session()->frames_written = 1200;  // segment 19, which nothing follows
    {
        SCOPED_TRACE("the buffer ends while the save waits: the segment is closed");
        // Ended once the save sleeps between its looks at the folder.
        const pid_t saving = testing_support::this_thread_id();
        std::thread stopper([this, saving] {
            EXPECT_TRUE(testing_support::wait_until([&] { return testing_support::thread_sleeps(saving); },
                                                    "the save to wait"));
            session()->running = false;
        });
        EXPECT_EQ(saved_counters(30), range(300, 1199));
        // Joined before the next block sets running again, which the stopper could otherwise undo.
        stopper.join();
    }
    {
        SCOPED_TRACE("nothing follows within 5 s");
        session()->running = true;
        TempDir clips;
        const auto started = std::chrono::steady_clock::now();
        auto id = save_replay(session(), clips.path(), 30);
        const auto waited = std::chrono::steady_clock::now() - started;
        // Reset before the checks, since a failed ASSERT_ returns at once and would leave the
        // shared session running.
        session()->running = false;
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, kReplayTargetLate);
        // The lower bound shows that the save used up its waiting time and did not give up early.
        EXPECT_GE(waited, kTargetWait);
        EXPECT_TRUE(fs::is_empty(clips.path()));
        expect_no_save_folder();
    }
}

TEST_F(ReplaySave, AFailedSaveLosesNothingAndTheNextOneWorks) {
    TempDir scratch;
    // Compared after the failures: neither may remove a segment or leave a save folder behind.
    const auto before = names_in(folder());
    {
        SCOPED_TRACE("the clips folder is gone");
        auto id = save_replay(session(), scratch / "missing", 30);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, kReplaySaveFailed);
    }
    {
        SCOPED_TRACE("FFmpeg is not on PATH");
        // PATH is pointed at an empty folder for this block only; the last save of the test needs
        // the real FFmpeg again.
        media_test::EnvGuard path("PATH", scratch.path().string());
        auto id = save_replay(session(), scratch.path(), 30);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, "FFmpeg was not found on PATH.");
    }
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    EXPECT_EQ(names_in(folder()), before);
    EXPECT_EQ(saved_counters(30), range(300, 1199));
}

TEST(ReplaySaveRefusals, EachGivesItsSentenceAndLeavesNothing) {
    AppData app_data;
    struct Case {
        const char* name;
        std::uint64_t seconds;
        bool running;
        std::uint32_t frames_written;
        std::vector<std::uint32_t> fake_segments;
        std::string expected;
    };
    // The fifth case has 61 frames written, so its target is segment (61 - 1) / 60 = 1, and both
    // files are newer than that. The last one gets past the choice of segments and fails only when
    // FFmpeg is given text instead of video.
    const std::vector<Case> cases = {
        {"45 seconds", 45, false, 0, {0, 1}, kReplayLengthRefused},
        {"0 seconds", 0, true, 100, {0, 1}, kReplayLengthRefused},
        {"buffering, no frame yet", 30, true, 0, {}, kReplayFilling},
        {"stopped, no segment", 60, false, 0, {}, kReplayFilling},
        {"nothing at or before the target", 30, true, 61, {5, 6}, kReplayFilling},
        {"segments that are no video", 30, false, 0, {0, 1, 2}, kReplaySaveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = replay_testing::new_session();
        make_fake_segments(session->session_dir.path(), c.fake_segments);
        session->running = c.running;
        session->frames_written = c.frames_written;
        TempDir clips;
        auto id = save_replay(session, clips.path(), c.seconds);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, c.expected);
        EXPECT_TRUE(fs::is_empty(clips.path()));
        // A refused save must neither use up the segments nor leave its own folder in the session.
        EXPECT_EQ(list_replay_segments(session->session_dir.path())->size(), c.fake_segments.size());
        EXPECT_EQ(replay_session_dirs(session->session_dir.path())->size(), 0u);
    }
    {
        SCOPED_TRACE("poisoned lock");
        auto session = replay_testing::new_session();
        // With two segments there and a valid length, the lock is the only reason left to refuse.
        make_fake_segments(session->session_dir.path(), {0, 1});
        EXPECT_THROW(session->segment_lock.with_lock([]() -> core::Result<void> { throw std::bad_alloc(); }),
                     std::bad_alloc);
        TempDir clips;
        auto id = save_replay(session, clips.path(), 30);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, kReplayUnavailable);
        EXPECT_EQ(replay_session_dirs(session->session_dir.path())->size(), 0u);
    }
    {
        SCOPED_TRACE("the session folder is gone");
        auto session = replay_testing::new_session();
        // Works because a new session's folder is empty. The save then meets ENOENT, and here the
        // system's error is passed on in the message.
        fs::remove(session->session_dir.path());
        TempDir clips;
        auto id = save_replay(session, clips.path(), 30);
        ASSERT_FALSE(id.ok());
        EXPECT_NE(id.error().message.find("(system error 2:"), std::string::npos) << id.error().message;
    }
}

}  // namespace
