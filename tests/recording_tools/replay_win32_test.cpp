// The instant-replay buffer on Windows, fed by the stand-in game (the
// system's capture cannot run under Wine), with the Windows FFmpeg: the
// segments it writes, and a 30-second save of them, a clip that passes the
// probe gate with the game's frames in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "capture/stand_in_game_win32.h"
#include "media/runner.h"
#include "recording_tools/replay_buffer.h"
#include "recording_tools/replay_save.h"
#include "recording_tools/work_dir.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using testing_support::wait_until;

TEST(WindowsReplay, ASaveOfTheBufferIsAClipWithTheGamesFramesInOrder) {
    ASSERT_TRUE(media::media_tools_available()) << "the Windows FFmpeg and FFprobe must be on PATH (WINEPATH)";
    capture_testing::StandInGame game;
    testing_support::TempDir root;
    auto folder = recording_tools::create_work_dir(root / "Replay buffer");
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    auto shared = std::make_shared<recording_tools::ReplayShared>(std::move(*folder));
    const auto session = shared->session_dir.path();
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};

    std::optional<core::Result<void>> buffered;
    std::thread worker([&] { buffered = recording_tools::run_replay_buffer(shared, game.window(), stop, counter); });

    // Three whole segments and a fourth begun.
    EXPECT_TRUE(wait_until(
        [&] {
            auto names = recording_tools::list_replay_segments(session);
            return names.ok() && names->size() >= 4;
        },
        "four segments"));
    testing_support::TempDir clips;
    auto saved = recording_tools::save_replay(shared, clips.path(), 30);
    stop = true;
    worker.join();
    ASSERT_TRUE(buffered.has_value());
    EXPECT_TRUE(buffered->ok()) << buffered->error().message;
    ASSERT_TRUE(saved.ok()) << saved.error().message;

    // At least the three segments FFmpeg had finished: six seconds.
    EXPECT_TRUE(capture_testing::clip_holds_game_frames_in_order(clips / (saved->hyphenated() + ".mp4"), 5900, 180));
    // The save's own folder is gone; the buffer's segments stay with the
    // session until its last holder lets go.
    auto left = recording_tools::replay_session_dirs(session);
    ASSERT_TRUE(left.ok());
    EXPECT_TRUE(left->empty());
}

}  // namespace
