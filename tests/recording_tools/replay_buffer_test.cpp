// The replay buffer's folders and files without a game: working folders,
// the segment name rule, pruning, the poisoned lock, the frame writer and
// the start-up clean.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/system_words.h"
#include "recording_tools/replay_buffer.h"
#include "recording_tools/replay_fixture.h"
#include "recording_tools/work_dir.h"
#include "settings/app_data.h"

namespace {

using namespace recording_tools;
using replay_testing::AppData;
using replay_testing::make_fake_segments;
using replay_testing::names_in;
using testing_support::TempDir;
using testing_support::write_text;
namespace fs = std::filesystem;

// Accepts exactly 32 characters, each a digit or a lower-case a to f. A hyphenated id fails on its
// length, an upper-case one on its letters.
bool is_simple_uuid(const std::string& name) {
    return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The inner scope is the point of the test: the folder must exist while its owner lives and be
// gone once the scope has closed.
TEST(WorkDir, IsANewFolderWithAUuidNameRemovedWithItsOwner) {
    TempDir base;
    fs::path made;
    {
        // Neither "a" nor "b" exists yet, so the call has to make the missing parents as well.
        auto dir = create_work_dir(base / "a" / "b");
        ASSERT_TRUE(dir.ok()) << dir.error().message;
        // Copied out, because the path is needed after the owner has been destroyed.
        made = dir->path();
        EXPECT_EQ(made.parent_path(), base / "a" / "b");
        EXPECT_TRUE(is_simple_uuid(made.filename().string())) << made;
        write_text(made / "segment-00000000.mp4", "x");
        // The link points at the base, which holds the working folder itself. A removal that
        // followed links would take the base along.
        fs::create_symlink(base.path(), made / "link");
        auto other = create_work_dir(base / "a" / "b");
        ASSERT_TRUE(other.ok());
        EXPECT_NE(other->path(), made);
    }
    EXPECT_FALSE(fs::exists(made));
    // The link went, not what it pointed to.
    EXPECT_TRUE(fs::exists(base.path()));
}

// Removal takes the files directly inside the folder but does not descend into subfolders. The
// last step, removing the folder itself, then fails because "inner" is still there, so a failed
// call has already deleted "file".
TEST(WorkDir, RemovingLeavesSubfoldersAndThenFails) {
    TempDir base;
    fs::create_directories(base / "w" / "inner");
    write_text(base / "w" / "file", "x");
    write_text(base / "w" / "inner" / "kept", "x");
    auto removed = remove_work_dir(base / "w");
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().message.find("Could not remove the folder"), std::string::npos);
    EXPECT_EQ(names_in(base / "w"), std::vector<std::string>{"inner/"});
    EXPECT_TRUE(fs::exists(base / "w" / "inner" / "kept"));

    // fs::remove deletes one file or one empty folder, so the file has to go before the folder
    // that holds it.
    fs::remove(base / "w" / "inner" / "kept");
    fs::remove(base / "w" / "inner");
    EXPECT_TRUE(remove_work_dir(base / "w").ok());
    EXPECT_FALSE(fs::exists(base / "w"));
}

// The three blocks tell apart a link somewhere above the base, which is accepted, from a base that
// is itself a link or a file, which is refused.
TEST(WorkDir, OnlyTheBaseItselfMustBeARealFolder) {
    TempDir root;
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "linked-parent");
    {
        SCOPED_TRACE("a link above the base is fine");
        auto dir = create_work_dir(root / "linked-parent" / "Replay buffer");
        ASSERT_TRUE(dir.ok()) << dir.error().message;
        // Looked up through the real folder, which shows that the new folder was made behind the
        // link.
        EXPECT_TRUE(fs::is_directory(root / "real" / "Replay buffer" / dir->path().filename()));
    }
    {
        SCOPED_TRACE("the base a link");
        fs::create_directories(root / "elsewhere");
        fs::create_directory_symlink(root / "elsewhere", root / "base-link");
        // The link leads to an existing, empty folder, so the refusal can come only from the base
        // being a link. That folder must stay empty: the check has to come before anything is
        // created.
        auto dir = create_work_dir(root / "base-link");
        ASSERT_FALSE(dir.ok());
        EXPECT_EQ(dir.error().message, kNoLocalWorkingDir);
        EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    }
    {
        SCOPED_TRACE("the base a file");
        write_text(root / "file", "x");
        auto dir = create_work_dir(root / "file");
        ASSERT_FALSE(dir.ok());
    }
}

TEST(ReplaySession, PreparedInTheReplayFolderOfTheAppDataFolder) {
    {
        AppData app_data;
        auto session = prepare_replay_session();
        ASSERT_TRUE(session.ok()) << session.error().message;
        // A copy, because the session that owns the path is dropped a few lines below.
        const fs::path folder = (*session)->session_dir.path();
        EXPECT_EQ(folder.parent_path(), app_data.replay_dir());
        EXPECT_EQ((*session)->frames_written.load(), 0u);
        EXPECT_FALSE((*session)->running.load());
        // Putting an error into the result releases the shared pointer it held, here the last
        // owner. The session's own folder goes with it, while the replay folder around it stays
        // for later sessions.
        session = core::Error{"dropped"};
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::exists(app_data.replay_dir()));
    }
    {
        // Both variables have to go, since by the XDG rules a missing XDG_DATA_HOME falls back to
        // a folder under HOME.
        media_test::EnvGuard no_data_home("XDG_DATA_HOME", std::nullopt);
        media_test::EnvGuard no_home("HOME", std::nullopt);
        auto session = prepare_replay_session();
        ASSERT_FALSE(session.ok());
        EXPECT_EQ(session.error().message, core::kSystemWords.work_folders_unavailable);
    }
    {
        AppData app_data;
        fs::create_directories(app_data.root / "elsewhere");
        // The parent has to exist before a link can be made in it. The replay folder itself must
        // not exist yet, or making the link would throw.
        fs::create_directories(app_data.dir());
        fs::create_directory_symlink(app_data.root / "elsewhere", app_data.replay_dir());
        auto session = prepare_replay_session();
        ASSERT_FALSE(session.ok());
        EXPECT_EQ(session.error().message, kNoLocalWorkingDir);
    }
}

TEST(ReplaySegments, OnlyFilesNamedLikeSegmentsCount) {
    TempDir folder;
    // Given out of order, so the sorted list expected below also shows that the listing sorts.
    make_fake_segments(folder.path(), {3, 0, 12, 1});
    // The near misses each break one part of the rule: seven digits, nine digits, a letter among
    // the digits, a capital S, an upper-case extension, and a further ending. The last two names
    // are not close at all.
    for (const char* other :
         {"segment-0000001.mp4", "segment-000000001.mp4", "segment-0000000a.mp4", "Segment-00000002.mp4",
          "segment-00000002.MP4", "segment-00000002.mp4.tmp", "notes.txt", "segments.txt"}) {
        write_text(folder / other, "x");
    }
    // A right name is not enough: neither a folder nor a link counts, even when the link leads to
    // a real segment.
    fs::create_directory(folder / "segment-00000005.mp4");
    fs::create_symlink(folder / "segment-00000000.mp4", folder / "segment-00000006.mp4");

    auto names = list_replay_segments(folder.path());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, (std::vector<std::string>{"segment-00000000.mp4", "segment-00000001.mp4", "segment-00000003.mp4",
                                                "segment-00000012.mp4"}));
    // Numbers are padded with zeros to eight digits; 12345678 fills them exactly.
    EXPECT_EQ(replay_segment_name(7), "segment-00000007.mp4");
    EXPECT_EQ(replay_segment_name(12345678), "segment-12345678.mp4");

    auto missing = list_replay_segments(folder / "missing");
    ASSERT_FALSE(missing.ok());
    // Error 2 is ENOENT. A missing folder is reported as a failure and not as an empty list.
    EXPECT_NE(missing.error().message.find("(system error 2:"), std::string::npos) << missing.error().message;
}

// Consecutive numbers from first on: numbers(100, 3) gives 100, 101, 102, and a count of 0 gives
// an empty list.
std::vector<std::uint32_t> numbers(std::uint32_t first, std::uint32_t count) {
    std::vector<std::uint32_t> list;
    for (std::uint32_t i = 0; i < count; ++i) list.push_back(first + i);
    return list;
}

TEST(ReplayPruning, KeepsTheNewest47SegmentsAndNothingElseIsTouched) {
    AppData app_data;
    struct Case {
        const char* name;
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t expected_first;
    };
    // The fourth value is the lowest number that survives. With 60 segments from 100 on, 60 - 47 =
    // 13 have to go, which are 100 to 112, so 113 to 159 stay.
    const Case cases[] = {
        {"47 segments", 0, 47, 0},
        {"48 segments: the lowest goes", 0, 48, 1},
        {"60 segments from 100", 100, 60, 113},
        {"none", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so no segments of the previous case are in the folder.
        auto session = replay_testing::new_session();
        const fs::path folder = session->session_dir.path();
        make_fake_segments(folder, numbers(c.first, c.count));
        // Three bystanders that pruning must pass over: a file one digit short of a segment name,
        // a folder whose name merely begins like one, and a folder with a uuid name.
        write_text(folder / "segment-0000001.mp4", "not a segment");
        fs::create_directory(folder / "segment-00000000.mp4.d");
        fs::create_directory(folder / "0123456789abcdef0123456789abcdef");

        ASSERT_TRUE(prune_replay_segments(*session).ok());
        auto left = list_replay_segments(folder);
        ASSERT_TRUE(left.ok());
        std::vector<std::string> expected;
        // The cap of 47 turns the case into the survivors: 48 segments from 0 give numbers(1, 47),
        // which is 1 to 47. Fewer than 47 are expected back unchanged.
        for (auto n : numbers(c.expected_first, std::min<std::uint32_t>(c.count, 47))) {
            expected.push_back(replay_segment_name(n));
        }
        EXPECT_EQ(*left, expected);
        EXPECT_TRUE(fs::exists(folder / "segment-0000001.mp4"));
        EXPECT_TRUE(fs::exists(folder / "segment-00000000.mp4.d"));
        EXPECT_TRUE(fs::exists(folder / "0123456789abcdef0123456789abcdef"));
    }
}

TEST(ReplayLock, AnExceptionInsideLeavesItPoisonedForPruningAndWriting) {
    AppData app_data;
    auto session = replay_testing::new_session();
    // Three more than pruning keeps, so the first write has something to delete.
    make_fake_segments(session->session_dir.path(), numbers(0, 50));

    std::size_t written = 0;
    // The frame size is 4 bytes, so each write below is one whole frame. The sink counts its
    // bytes, which later shows that a refused write did not reach it.
    ReplayWriter writer(session, 4, [&](std::span<const std::uint8_t> bytes) {
        written += bytes.size();
        return core::success();
    });
    const std::uint8_t frame[4] = {1, 2, 3, 4};
    // The first write prunes at once.
    ASSERT_TRUE(write_replay_frame(writer, frame).ok());
    EXPECT_EQ(list_replay_segments(session->session_dir.path())->size(), 47u);
    EXPECT_EQ(session->frames_written.load(), 1u);

    // The exception has to reach the caller unchanged and still leave the lock marked. From then
    // on whatever needs the lock fails with an error and does not throw.
    EXPECT_THROW(session->segment_lock.with_lock([]() -> core::Result<void> { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_TRUE(session->segment_lock.poisoned());

    auto pruned = prune_replay_segments(*session);
    ASSERT_FALSE(pruned.ok());
    EXPECT_EQ(pruned.error().message, kReplayUnavailable);

    // The next write is due to prune: it fails with the lock's sentence and
    // writes nothing.
    writer.next_prune = std::chrono::steady_clock::now();
    auto refused = write_replay_frame(writer, frame);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, kReplayUnavailable);
    // Still the 4 bytes of the first write: the pruning comes before the sink is called, so its
    // failure keeps the frame back.
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(session->frames_written.load(), 1u);
    // The flag stands for a sink that failed. Here the sink was not reached, so it must stay
    // unset.
    EXPECT_FALSE(writer.input_failed);
}

TEST(ReplayWriter, CountsWholeFramesAndPrunesAtMostOncePerSecond) {
    AppData app_data;
    auto session = replay_testing::new_session();
    const fs::path folder = session->session_dir.path();
    // The frame size is 8 bytes, but a write may carry any part or multiple of it.
    ReplayWriter writer(session, 8, [](std::span<const std::uint8_t>) { return core::success(); });
    const std::uint8_t bytes[12] = {};
    ASSERT_TRUE(write_replay_frame(writer, std::span(bytes, 8)).ok());
    EXPECT_EQ(session->frames_written.load(), 1u);
    // Halves of frames add up.
    ASSERT_TRUE(write_replay_frame(writer, std::span(bytes, 4)).ok());
    EXPECT_EQ(session->frames_written.load(), 1u);
    // 8 + 4 + 12 = 24 bytes so far, which is three frames of 8.
    ASSERT_TRUE(write_replay_frame(writer, std::span(bytes, 12)).ok());
    EXPECT_EQ(session->frames_written.load(), 3u);

    // Pruned on the first write; the next one is not due for a second.
    make_fake_segments(folder, numbers(0, 49));
    ASSERT_TRUE(write_replay_frame(writer, std::span(bytes, 8)).ok());
    // 49 is over the limit of 47, yet nothing goes, because the first write moved next_prune
    // ahead.
    EXPECT_EQ(list_replay_segments(folder)->size(), 49u);
    // Setting the time back makes pruning due at once and spares the test a real wait.
    writer.next_prune = std::chrono::steady_clock::now();
    ASSERT_TRUE(write_replay_frame(writer, std::span(bytes, 8)).ok());
    // 49 - 47 = 2, so segments 0 and 1 are gone and 2 is the first left.
    EXPECT_EQ(list_replay_segments(folder)->front(), "segment-00000002.mp4");
    // The write must also have set the next time. Asking for 500 ms of the full second leaves room
    // for a slow machine.
    EXPECT_GT(writer.next_prune, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));

    ReplayWriter broken(session, 8, [](std::span<const std::uint8_t>) -> core::Result<void> {
        return core::Error{"Could not write to ffmpeg (system error 32: Broken pipe)."};
    });
    auto failed = write_replay_frame(broken, std::span(bytes, 8));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(broken.input_failed);
    // The two writers share one session. The first brought it 40 bytes, which is 5 frames, and the
    // failed write adds none.
    EXPECT_EQ(session->frames_written.load(), 5u);
}

TEST(ReplayClean, RemovesLeftoverSessionsAndOnlyThose) {
    AppData app_data;
    const fs::path replay = app_data.replay_dir();
    // Session names count in lower and in upper case, so both of these must go. The third id names
    // a save folder inside a session.
    const std::string session_a = "0123456789abcdef0123456789abcdef";
    const std::string session_b = "ABCDEF0123456789ABCDEF0123456789";
    const std::string save = "fedcba9876543210fedcba9876543210";
    // This session needs cleaning on two levels: the save folder has to be emptied and removed
    // before the session folder can go.
    fs::create_directories(replay / session_a / save);
    make_fake_segments(replay / session_a, numbers(0, 5));
    make_fake_segments(replay / session_a / save, numbers(2, 3));
    write_text(replay / session_a / save / "segments.txt", "file 'segment-00000002.mp4'\n");
    fs::create_directories(replay / session_b);
    // Not ours: a folder with another name, a file with a session's name,
    // a link with a session's name (and what it points to), and a folder
    // inside a session that is not named like a save.
    fs::create_directories(replay / "not-a-session");
    write_text(replay / "not-a-session" / "segment-00000000.mp4", "x");
    write_text(replay / "00000000000000000000000000000001", "x");
    fs::create_directories(app_data.root / "target");
    write_text(app_data.root / "target" / "segment-00000000.mp4", "x");
    fs::create_directory_symlink(app_data.root / "target", replay / "00000000000000000000000000000002");
    fs::create_directories(replay / "0123456789abcdef0123456789abcde0" / "keep");
    write_text(replay / "0123456789abcdef0123456789abcde0" / "keep" / "file", "x");

    clean_replay_sessions();

    // names_in adds "/" to real folders only, so the two entries without it are the file and the
    // link.
    EXPECT_EQ(names_in(replay),
              (std::vector<std::string>{"00000000000000000000000000000001", "00000000000000000000000000000002",
                                        "0123456789abcdef0123456789abcde0/", "not-a-session/"}));
    EXPECT_TRUE(fs::exists(app_data.root / "target" / "segment-00000000.mp4"));
    EXPECT_TRUE(fs::exists(replay / "not-a-session" / "segment-00000000.mp4"));
    // A session holding a foreign folder loses its files but stays.
    EXPECT_EQ(names_in(replay / "0123456789abcdef0123456789abcde0"), std::vector<std::string>{"keep/"});
}

TEST(ReplayClean, LeavesAReplayFolderThatIsALinkAlone) {
    AppData app_data;
    const std::string session = "0123456789abcdef0123456789abcdef";
    // A session that would be cleaned if it lay in a real replay folder, so its survival shows
    // that the link was not followed.
    fs::create_directories(app_data.root / "elsewhere" / session);
    make_fake_segments(app_data.root / "elsewhere" / session, numbers(0, 2));
    fs::create_directories(app_data.dir());
    fs::create_directory_symlink(app_data.root / "elsewhere", app_data.replay_dir());
    clean_replay_sessions();
    EXPECT_EQ(names_in(app_data.root / "elsewhere" / session),
              (std::vector<std::string>{"segment-00000000.mp4", "segment-00000001.mp4"}));

    // Without an application-data folder there is nothing to clean.
    media_test::EnvGuard no_data_home("XDG_DATA_HOME", std::nullopt);
    media_test::EnvGuard no_home("HOME", std::nullopt);
    // Nothing is checked afterwards: the call only has to return without throwing.
    clean_replay_sessions();
}

}  // namespace
