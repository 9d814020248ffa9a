// The studio's comparison playback: the playheads follow the frames from
// where playback started, the end and failures leave their message, and a
// stop drops the frame but keeps the playheads.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recording_tools/studio_playback.h"
#include "studio_test_clips.h"
#include "testing/studio_setup.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using media_test::EnvGuard;
using media_test::ToolFolder;
using recording_tools::StudioState;

// Writes the durations straight into the state, as if both clips had been probed at 3000 ms. The
// random ids let a test check that a frame names the clips it was made from.
StudioState two_clips(std::uint64_t left_playhead, std::uint64_t right_playhead) {
    StudioState studio;
    auto& fields = test_setup::studio_fields(studio);
    fields.selected_clip = core::Uuid::random_v4();
    fields.comparison_clip = core::Uuid::random_v4();
    fields.left_duration_ms = 3000;
    fields.right_duration_ms = 3000;
    fields.left_playhead_ms = left_playhead;
    fields.right_playhead_ms = right_playhead;
    return studio;
}

// Pumps on a clock that jumps 1 s a turn (every frame is due) until the
// studio changes; the worker's pace decides, no fixed wait.
struct Pump {
    // Returns true once a pump changed the studio and false if the wait ran out, so a caller can
    // tell a stalled player from a step made.
    bool operator()(StudioState& studio) {
        return static_cast<bool>(testing_support::wait_until(
            [&] {
                clock += 1s;
                return recording_tools::pump_studio_playback(studio, clock);
            },
            "a change of the studio"));
    }
    // Kept between calls, so the time given to the studio only moves forward.
    media::PlaybackInstant clock{std::chrono::hours(1)};
};

class StudioPlayback : public ::testing::Test {
  protected:
    const std::filesystem::path left = studio_test::clips() / "left.mp4";
    const std::filesystem::path right = studio_test::clips() / "right.mp4";
    EnvGuard path{"PATH", "/usr/bin:/bin"};
};

// The remainders are 2000 and 500 ms in the first case, 100 and 3000 ms in the second. A playhead
// of 3500 in a clip of 3000 must count as nothing left, not as a huge unsigned difference.
TEST_F(StudioPlayback, ComparisonLengthIsTheShorterRemainder) {
    EXPECT_EQ(recording_tools::comparison_length(two_clips(1000, 2500)), 500u);
    EXPECT_EQ(recording_tools::comparison_length(two_clips(2900, 0)), 100u);
    EXPECT_EQ(recording_tools::comparison_length(two_clips(3500, 0)), 0u);  // a playhead past its end
}

TEST_F(StudioPlayback, PlayheadsFollowTheFramesToTheEnd) {
    StudioState studio = two_clips(2000, 1500);  // 1,000 ms to play: 24 frames
    ASSERT_TRUE(recording_tools::start_studio_playback(studio, left, right).ok());
    ASSERT_TRUE(studio.view().playback.has_value());
    EXPECT_EQ(studio.view().message, "Loading comparison\u2026");
    EXPECT_EQ(studio.view().playback->left_origin_ms, 2000u);
    EXPECT_EQ(studio.view().playback->right_origin_ms, 1500u);

    Pump pump;
    std::uint64_t last_left = 2000;
    // The change that ends playback clears it, so the loop stops there and the checks inside see
    // only changes made while playing. A wait that runs out ends the loop too; playback is then
    // still set and the assertion after the loop fails.
    while (pump(studio) && studio.view().playback) {
        ASSERT_TRUE(studio.view().comparison_frame.has_value());
        const auto& frame = *studio.view().comparison_frame;
        EXPECT_EQ(media_test::png_size(std::string(frame.png.begin(), frame.png.end())),
                  (std::pair<std::uint32_t, std::uint32_t>{640, 180}));
        EXPECT_EQ(frame.left_playhead_ms, studio.view().left_playhead_ms);
        EXPECT_EQ(frame.right_playhead_ms, studio.view().right_playhead_ms);
        EXPECT_EQ(frame.selected_clip, studio.view().selected_clip);
        EXPECT_EQ(frame.comparison_clip, studio.view().comparison_clip);
        // Both playheads move by the frame's position from their origins.
        EXPECT_EQ(studio.view().right_playhead_ms - 1500, studio.view().left_playhead_ms - 2000);
        // Equality is allowed because the first frame stands at position 0, which leaves the left
        // playhead at its origin of 2000.
        EXPECT_GE(studio.view().left_playhead_ms, last_left);
        last_left = studio.view().left_playhead_ms;
        EXPECT_TRUE(studio.view().message.empty());
    }
    ASSERT_FALSE(studio.view().playback.has_value());
    EXPECT_EQ(studio.view().message, "Comparison finished.");
    // The last of 24 frames stands at 23 x 1000 / 24 = 958 ms; the frame
    // stays on screen with the playheads it shows.
    EXPECT_EQ(studio.view().left_playhead_ms, 2958u);
    EXPECT_EQ(studio.view().right_playhead_ms, 2458u);
    ASSERT_TRUE(studio.view().comparison_frame.has_value());
    EXPECT_EQ(studio.view().comparison_frame->left_playhead_ms, 2958u);
}

TEST_F(StudioPlayback, StopDropsTheFrameAndKeepsThePlayheads) {
    StudioState studio = two_clips(0, 0);
    ASSERT_TRUE(recording_tools::start_studio_playback(studio, left, right).ok());
    Pump pump;
    ASSERT_TRUE(pump(studio));
    // The first frame stands at 0 ms and would leave both playheads at 0. Only a second change
    // moves them, which the check for a position above 0 needs.
    ASSERT_TRUE(pump(studio));
    ASSERT_TRUE(studio.view().playback.has_value());
    const std::uint64_t left_at = studio.view().left_playhead_ms;
    EXPECT_GT(left_at, 0u);

    EXPECT_TRUE(recording_tools::stop_studio_playback(studio));
    EXPECT_FALSE(studio.view().playback.has_value());
    EXPECT_FALSE(studio.view().comparison_frame.has_value());
    EXPECT_EQ(studio.view().left_playhead_ms, left_at);
    // Both sides started at 0 and move by the same frame position, so one value serves for both.
    EXPECT_EQ(studio.view().right_playhead_ms, left_at);
    EXPECT_FALSE(recording_tools::stop_studio_playback(studio));  // nothing runs now
    // Called directly and not through Pump, which would keep polling for a change that must not
    // come.
    EXPECT_FALSE(recording_tools::pump_studio_playback(studio));
    // The player may still be shutting down when the stop returns, so its end is polled for.
    // Waiting here also keeps the first player from overlapping the one started next.
    EXPECT_TRUE(testing_support::wait_until([] { return media::players_running() == 0; }, "the player's end"));

    // Playing again continues from where it stopped.
    ASSERT_TRUE(recording_tools::start_studio_playback(studio, left, right).ok());
    // The new origin is the playhead the stop left in the state; the test sets nothing in between.
    EXPECT_EQ(studio.view().playback->left_origin_ms, left_at);
    (void)recording_tools::stop_studio_playback(studio);
}

// The start itself succeeds although FFmpeg is bound to fail: the failure only reaches the studio
// through a later pump, which ends playback and puts the text in the message. FFprobe stays real,
// so the clips can still be examined and the failing tool is FFmpeg alone.
TEST_F(StudioPlayback, AFailureBecomesTheMessage) {
    ToolFolder tools;
    tools.link_real("ffprobe");
    tools.write_fake("ffmpeg", "exit 1");
    // Replaces the PATH set by the fixture, so the script is found in place of the real FFmpeg.
    EnvGuard fake("PATH", tools.bin().string());
    StudioState studio = two_clips(0, 0);
    ASSERT_TRUE(recording_tools::start_studio_playback(studio, left, right).ok());
    Pump pump;
    ASSERT_TRUE(pump(studio));
    EXPECT_FALSE(studio.view().playback.has_value());
    EXPECT_EQ(studio.view().message, "FFmpeg could not play the selected comparison.");
}

}  // namespace
