/*
 * Exercises where the application folder is placed, how the instance lock behaves between
 * processes, and which half-written files the two sweeps delete. The code under test finds its
 * folder through the environment, so EnvVar redirects it to a temporary folder for the length of a
 * test. Rivals for the lock are real child processes given the same folder; each reports on its
 * first output line, and the holders keep the lock until their input ends. Reading that first line
 * before going on is what fixes the order of events between processes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/app_data.h"
#include "testing/folder_opens.h"
#include "testing/line_child.h"
#include "testing/temp_dir.h"
#include "testing/thread_state.h"
#include "testing/wait.h"

using testing_support::LineChild;
using testing_support::TempDir;

namespace {

// The lock child with XDG_DATA_HOME set: its first line is "locked" or
// the error it met.
LineChild start_child(const std::filesystem::path& data_home, const char* mode) {
    // The variable goes into the child's environment alone. A test that also takes the lock in its
    // own process has to set XDG_DATA_HOME there too, or the two would use different folders.
    return LineChild(std::vector<std::string>{OSTREL_LOCK_CHILD, mode},
                     std::vector<std::string>{"XDG_DATA_HOME=" + data_home.string()});
}
// "try" matches no mode the child looks for, so it prints its result and exits at once, which
// gives the lock back. A call with a string literal still picks the other overload, because array
// to pointer ranks above pointer to bool.
LineChild start_child(const std::filesystem::path& data_home, bool hold) {
    return start_child(data_home, hold ? "hold" : "try");
}

// Changes one environment variable for a scope and puts the earlier state back at its end. Objects
// for the same name may be nested: they are destroyed in reverse order, so each restores what the
// one outside it had set. The environment belongs to the whole process, so a thread that reads it
// must be joined before the object goes.
class EnvVar {
  public:
    // A null value removes the variable. The old text is copied before the change, since setenv
    // and unsetenv may invalidate the pointer getenv returned.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Kept as a pointer, so the name must outlive the object; the tests pass string literals.
    const char* m_name;
    // Empty when the variable did not exist, which the destructor must tell apart from one set to
    // an empty text.
    std::optional<std::string> m_old;
};

}  // namespace

TEST(AppDataDir, FollowsTheUserDataFolder) {
    EnvVar data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(settings::app_data_dir(), std::filesystem::path("/srv/data/Ostrel Companion"));
    {
        // A relative XDG_DATA_HOME is passed over and the folder is built from HOME. At the end of
        // this block the outer "/srv/data" is back.
        EnvVar relative("XDG_DATA_HOME", "relative/data");
        EnvVar home("HOME", "/home/member");
        EXPECT_EQ(settings::app_data_dir(), std::filesystem::path("/home/member/.local/share/Ostrel Companion"));
    }
    EnvVar unset("XDG_DATA_HOME", nullptr);
    EnvVar no_home("HOME", nullptr);
    EXPECT_EQ(settings::app_data_dir(), std::nullopt);
    // Without a folder there is nowhere to put a lock file, so the lock fails with the fixed text
    // and not with a system error.
    auto lock = settings::acquire_instance_lock();
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().message, settings::kAppDataUnavailable);
}

TEST(InstanceLock, ASecondProcessFailsAtOnceWhileTheFirstHoldsIt) {
    TempDir tmp;
    auto first = start_child(tmp.path(), true);
    // The second child may start only after this line has been read; before it, either process
    // could win the lock.
    ASSERT_EQ(first.first_line(), "locked");

    auto second = start_child(tmp.path(), false);
    EXPECT_EQ(second.first_line(),
              "Ostrel Companion is already open or the system could not take the app lock. lock acquisition failed "
              "because the operation would block");
    // 1 is what the child returns after printing an error, 0 what it returns once it has held the
    // lock.
    EXPECT_EQ(second.finish(), 1);

    // The first copy is unaffected and still holds it.
    auto third = start_child(tmp.path(), false);
    // A failed attempt must not release the holder's lock, which a third attempt after the second
    // has ended would reveal.
    EXPECT_NE(third.first_line(), "locked");
    third.finish();
    EXPECT_EQ(first.finish(), 0);

    // Once it has ended, the lock file left behind does not stand in the way.
    ASSERT_TRUE(std::filesystem::exists(tmp / "Ostrel Companion" / "runtime.lock"));
    auto after = start_child(tmp.path(), false);
    EXPECT_EQ(after.first_line(), "locked");
    EXPECT_EQ(after.finish(), 0);
}

// A copy whose window has closed holds the lock while it ends: a new start
// waits for it and then starts, instead of refusing.
TEST(InstanceLock, ANewStartWaitsForACopyThatIsClosing) {
    TempDir tmp;
    EnvVar data("XDG_DATA_HOME", tmp.path().c_str());
    auto closing = start_child(tmp.path(), "closing");
    ASSERT_EQ(closing.first_line(), "locked");

    std::atomic<testing_support::ThreadId> waiter{0};
    // Filled on the new thread and read here only after the join, so it needs no lock of its own.
    std::optional<core::Result<platform::FileLock>> taken;
    // Until the join below the checks are EXPECT, not ASSERT: an ASSERT would leave the test with
    // a joinable thread, and destroying that ends the whole process.
    std::thread start([&] {
        waiter = testing_support::this_thread_id();
        taken.emplace(settings::acquire_instance_lock(testing_support::kWaitLimit));
    });
    // Seen waiting for the lock while the other copy still holds it.
    EXPECT_TRUE(testing_support::wait_until([&] { return testing_support::thread_sleeps(waiter.load()); },
                                            "the new start to wait for the closing copy"));
    // Ending the child's input lets it exit and drop the lock, which is what releases the waiting
    // thread. Joining before this would only wait out the limit.
    EXPECT_EQ(closing.finish(), 0);
    start.join();
    ASSERT_TRUE(taken && taken->ok()) << (taken ? taken->error().message : "no answer");
}

// A copy that is still closing once the wait is over, and one that is not
// closing at all (open): the first is said in words a member understands,
// the second refused at once however long the start would wait.
TEST(InstanceLock, AStartSaysWhetherTheOtherCopyIsOpenOrStillClosing) {
    TempDir tmp;
    EnvVar data("XDG_DATA_HOME", tmp.path().c_str());
    {
        auto closing = start_child(tmp.path(), "closing");
        ASSERT_EQ(closing.first_line(), "locked");
        // The child stays in its closing state until finish(), so this short wait is certain to
        // run out.
        auto refused = settings::acquire_instance_lock(std::chrono::milliseconds(300));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, "Ostrel Companion is still closing. Try again in a moment.");
        EXPECT_EQ(closing.finish(), 0);
    }
    auto open = start_child(tmp.path(), "hold");
    ASSERT_EQ(open.first_line(), "locked");
    // Half an hour is far longer than a test should run: a start that waited for an open copy
    // would show up as a hang.
    auto refused = settings::acquire_instance_lock(std::chrono::minutes(30));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "Ostrel Companion is already open or the system could not take the app lock. lock acquisition failed "
              "because the operation would block");
    EXPECT_EQ(open.finish(), 0);
}

TEST(InstanceLock, AnUncreatableFolderGivesTheSystemsText) {
    TempDir tmp;
    // A plain file stands where the data folder should be, so no folder can be created below it.
    testing_support::write_text(tmp / "not-a-folder", "x");
    EnvVar data("XDG_DATA_HOME", (tmp / "not-a-folder").c_str());
    auto lock = settings::acquire_instance_lock();
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.error().message.find("system error"), std::string::npos) << lock.error().message;
}

TEST(SweepLeftoverFiles, ClearsHalfWrittenFilesInTheFoldersWeWrite) {
    TempDir tmp;
    EnvVar data("XDG_DATA_HOME", tmp.path().c_str());
    const auto app = tmp / "Ostrel Companion";
    const std::string tmp_name = ".3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b.tmp";
    const std::string download_name = ".0c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f.download";
    // The empty name is the application folder itself. "Elsewhere" is the control: a folder that
    // neither sweep looks into.
    for (const char* folder : {"", "Drafts", "Clips", "Private previews", "Report recovery", "Elsewhere"}) {
        std::filesystem::create_directories(app / folder);
        testing_support::write_text(app / folder / tmp_name, "{\"half");
        testing_support::write_text(app / folder / download_name, "half a video");
        testing_support::write_text(app / folder / "kept.json", "{}");
    }
    // A clips folder that is a link is not entered.
    std::filesystem::create_directories(tmp / "linked");
    testing_support::write_text(tmp / "linked" / tmp_name, "x");

    // Five are the .tmp files of the application folder, Drafts, Private previews and Report
    // recovery, plus the .download file in Private previews. The two in Clips are left for the
    // next call.
    EXPECT_EQ(settings::sweep_leftover_files(), 5u);
    EXPECT_EQ(settings::sweep_leftover_clip_files(), 2u);
    const auto exists = [&](const std::filesystem::path& path) { return std::filesystem::exists(path); };
    for (const char* folder : {"", "Drafts", "Clips", "Private previews", "Report recovery"}) {
        EXPECT_FALSE(exists(app / folder / tmp_name)) << folder;
        EXPECT_TRUE(exists(app / folder / "kept.json")) << folder;
    }
    EXPECT_FALSE(exists(app / "Clips" / download_name));
    EXPECT_FALSE(exists(app / "Private previews" / download_name)) << "a private recording half downloaded";
    // A download name in any other folder, and any folder we do not write, stay.
    for (const char* folder : {"", "Drafts", "Report recovery", "Elsewhere"}) {
        EXPECT_TRUE(exists(app / folder / download_name)) << folder;
    }
    EXPECT_TRUE(exists(app / "Elsewhere" / tmp_name));

    // The real folder has to go first, since a link cannot be created over an existing name.
    std::filesystem::remove_all(app / "Clips");
    std::filesystem::create_directory_symlink(tmp / "linked", app / "Clips");
    EXPECT_EQ(settings::sweep_leftover_clip_files(), 0u);
    EXPECT_TRUE(exists(tmp / "linked" / tmp_name));
}

TEST(SweepLeftoverFiles, ClearsWhatAKilledPanelCopyOrClipJobLeftInClips) {
    TempDir tmp;
    EnvVar data("XDG_DATA_HOME", tmp.path().c_str());
    const auto clips = tmp / "Ostrel Companion" / "Clips";
    std::filesystem::create_directories(clips);
    const std::string id = "0c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f";
    // Killed while downloading a copy, and while probing it.
    testing_support::write_text(clips / ("." + id + ".partial.download"), "half a video");
    testing_support::write_text(clips / (id + ".partial.mp4"), "a whole video, never probed");
    // Names that are not ours, and the library's own clips, stay.
    const std::vector<std::string> kept = {id + ".mp4", id + ".json",
                                           "0C9D8E7F-6A5B-4C3D-9E1F-2A3B4C5D6E7F.partial.mp4", "notes.partial.mp4",
                                           "." + id + ".partial.mp4"};
    // The kept names each miss the pattern in one way: a finished clip or its data, an id in
    // capitals, no id at all, or a leading dot on the .mp4 form.
    for (const auto& name : kept) testing_support::write_text(clips / name, "x");
    // A folder whose name fits the pattern stays, because only files are removed. Its id differs
    // from the one above so that it does not collide with the file of that name.
    std::filesystem::create_directory(clips / ("1c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f.partial.mp4"));

    EXPECT_EQ(settings::sweep_leftover_clip_files(), 2u);
    EXPECT_FALSE(std::filesystem::exists(clips / ("." + id + ".partial.download")));
    EXPECT_FALSE(std::filesystem::exists(clips / (id + ".partial.mp4")));
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(clips / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(clips / ("1c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f.partial.mp4")));
}

TEST(SweepLeftoverFiles, ListsEachFolderOnceAndTheClipsFolderOnlyInItsOwnSweep) {
    TempDir tmp;
    EnvVar data("XDG_DATA_HOME", tmp.path().c_str());
    const auto app = tmp / "Ostrel Companion";
    const std::string id = "0c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f";
    // Every kind of leftover, wherever some kind of it is swept.
    const std::vector<std::string> leftovers = {"." + id + ".tmp", "." + id + ".download",
                                                "." + id + ".partial.download", id + ".partial.mp4"};
    std::vector<std::filesystem::path> folders;
    for (const char* folder : {"", "Drafts", "Clips", "Private previews", "Report recovery"}) {
        folders.push_back(app / folder);
        std::filesystem::create_directories(app / folder);
        for (const auto& name : leftovers) testing_support::write_text(app / folder / name, "half");
    }
    const auto clips = app / "Clips";
    // Created after the files are in place, so that the opens counted are those of the sweeps.
    testing_support::FolderOpens opens(folders);
    ASSERT_TRUE(opens.watching());

    // The start-up sweep: a library of any size is not read.
    EXPECT_EQ(settings::sweep_leftover_files(), 5u);
    auto listed = opens.take();
    // Exactly one open is expected even for Private previews, where two kinds of leftover are
    // cleared: both must be found in a single listing.
    for (const auto& folder : folders) EXPECT_EQ(listed[folder], folder == clips ? 0 : 1) << folder;
    for (const auto& name : leftovers) EXPECT_TRUE(std::filesystem::exists(clips / name)) << name;

    EXPECT_EQ(settings::sweep_leftover_clip_files(), 4u);
    // Each take() starts a new count, so the opens of the first sweep do not appear here.
    listed = opens.take();
    for (const auto& folder : folders) EXPECT_EQ(listed[folder], folder == clips ? 1 : 0) << folder;
    for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(clips / name)) << name;
}
