/*
 * Checks how the two recovery locks behave when planted links, competing threads, other processes
 * and a killed holder get in the way. The fixture gives each test its own temporary folder and a
 * location inside it, and the tests call open_recovery_lock or open_recovery_locks on that
 * location. A lock lasts as long as the result object that holds it, so the scope of each variable
 * decides who holds what. Contention from outside comes from a child program that reports on its
 * first line of output before the test goes on.
 */
#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "evidence_upload/recovery_location.h"
#include "testing/line_child.h"
#include "testing/temp_dir.h"

namespace evidence_upload {
namespace {

using testing_support::LineChild;
using testing_support::TempDir;

// The loops below run over both names, so a rule proved for the short lock is proved for the
// transfer lock too.
constexpr const char* extensions[] = {"lock", "transfer.lock"};

class RecoveryLockTest : public ::testing::Test {
  protected:
    // The result is dereferenced unchecked, so locating must succeed for an absolute temporary
    // path. Nothing is created on disk here.
    RecoveryLockTest() : location(*locate_report_recovery(42, dir.path())) {}
    // Rebuilds the lock's file name from the digest, so tests can plant or measure the file
    // without asking the code under test.
    std::filesystem::path lock_file(std::string_view extension) const {
        return location.path.parent_path() / (location.digest + "." + std::string(extension));
    }
    // Must stay declared before location: members are initialised in declaration order, and
    // location is computed from dir.path().
    TempDir dir;
    RecoveryLocation location;
};

TEST_F(RecoveryLockTest, TheFirstLockCreatesTheFolderAndAnEmptyLockFile) {
    // Without this check the later is_directory test could pass on a folder that was there from
    // the start.
    ASSERT_FALSE(std::filesystem::exists(location.path.parent_path()));
    auto lock = open_recovery_lock(location.path, "transfer.lock");
    ASSERT_TRUE(lock.ok()) << lock.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(location.path.parent_path()));
    EXPECT_EQ(std::filesystem::file_size(lock_file("transfer.lock")), 0u);
    // Taking a lock must not create the recovery file itself, since its existence would look like
    // a stored report.
    EXPECT_FALSE(std::filesystem::exists(location.path));
}

TEST_F(RecoveryLockTest, LinksPlantedInTheMembersFoldersAreNotFollowed) {
    // The folder itself replaced by a link: its target keeps its mode.
    const std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // Set explicitly so that the umask has no say; a lock that tightened the folder's mode through
    // the link would show up in the comparison below.
    std::filesystem::permissions(elsewhere, std::filesystem::perms(0755));
    std::filesystem::create_directory_symlink(elsewhere, location.path.parent_path());
    for (const char* extension : extensions) {
        auto lock = open_recovery_lock(location.path, extension);
        EXPECT_FALSE(lock.ok()) << extension;
    }
    EXPECT_EQ(std::filesystem::status(elsewhere).permissions(), std::filesystem::perms(0755));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // A dangling link at a lock's name: nothing is created where it points.
    std::filesystem::remove(location.path.parent_path());
    // A real folder takes the link's place, so the failures below can come only from the link at
    // the lock file's own name.
    std::filesystem::create_directories(location.path.parent_path());
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        const std::filesystem::path target = dir / (std::string("planted-") + extension);
        std::filesystem::create_symlink(target, lock_file(extension));
        auto lock = open_recovery_lock(location.path, extension);
        EXPECT_FALSE(lock.ok());
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(RecoveryLockTest, ASecondHolderInThisProcessFailsAtOnce) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        auto first = open_recovery_lock(location.path, extension);
        ASSERT_TRUE(first.ok());
        // Tried while first is still in scope, so the refusal is caused by a live holder in the
        // same process.
        auto second = open_recovery_lock(location.path, extension);
        ASSERT_FALSE(second.ok());
        // The message is spelled out here, whereas other tests compare with recovery_in_use_text;
        // a change to the constant is noticed in this place.
        EXPECT_EQ(second.error().message, "The report recovery file is in use. Retry in a moment.");
    }
    // Released with their holders; the files stay and stay empty.
    for (const char* extension : extensions) {
        // The result is a temporary, so its lock is released at the end of this statement.
        EXPECT_TRUE(open_recovery_lock(location.path, extension).ok());
        EXPECT_EQ(std::filesystem::file_size(lock_file(extension)), 0u);
    }
}

TEST_F(RecoveryLockTest, TheTwoLocksAreIndependentAndHeldTogether) {
    auto transfer = open_recovery_lock(location.path, "transfer.lock");
    auto short_lock = open_recovery_lock(location.path, "lock");
    ASSERT_TRUE(transfer.ok());
    ASSERT_TRUE(short_lock.ok());
    // Another account's locks are its own.
    auto other = locate_report_recovery(43, dir.path());
    // Account 42's transfer lock is still held at this point, so success shows that 43 maps to a
    // different lock file.
    EXPECT_TRUE(open_recovery_lock(other->path, "transfer.lock").ok());
}

TEST_F(RecoveryLockTest, BothLocksTogetherOrNeither) {
    {
        auto both = open_recovery_locks(location.path);
        ASSERT_TRUE(both.ok());
        // Both locks are held by the one result, so each single request must fail while it is in
        // scope.
        EXPECT_EQ(open_recovery_lock(location.path, "transfer.lock").error().message, recovery_in_use_text);
        EXPECT_EQ(open_recovery_lock(location.path, "lock").error().message, recovery_in_use_text);
    }
    // A held short lock (a recovery step) keeps a sweep or cancel out, and
    // the transfer lock it took on the way is given back.
    auto step = open_recovery_lock(location.path, "lock");
    ASSERT_TRUE(step.ok());
    auto both = open_recovery_locks(location.path);
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error().message, recovery_in_use_text);
    // The failed result is still in scope here, so a transfer lock left inside it would make this
    // fail.
    EXPECT_TRUE(open_recovery_lock(location.path, "transfer.lock").ok());
}

TEST_F(RecoveryLockTest, TwoThreadsContendOneWins) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Kept outside the threads so that the winner's lock outlives its thread. If it were
        // released on thread exit, the slower thread could win as well and the count would be 2.
        std::optional<core::Result<platform::FileLock>> results[2];
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            // The index is captured by value because the loop changes i while the threads run.
            threads.emplace_back([&, i] {
                ++ready;
                while (!go) std::this_thread::yield();
                results[i].emplace(open_recovery_lock(location.path, extension));
            });
        }
        while (ready < 2) std::this_thread::yield();
        // Opened once both threads have reported ready, so that their attempts overlap as closely
        // as possible.
        go = true;
        for (auto& thread : threads) thread.join();
        const int won = results[0]->ok() + results[1]->ok();
        EXPECT_EQ(won, 1);
        // If both had won, this would pick a successful result, and the assertion below stops
        // before error() is read.
        const auto& lost = results[0]->ok() ? *results[1] : *results[0];
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().message, recovery_in_use_text);
    }
}

TEST(RecoveryLock, APathWithoutAFolderIsRefused) {
    // A bare file name has an empty parent path, so there is no folder to put the lock file in.
    auto lock = open_recovery_lock("abc.json", "lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().message, "Missing recovery folder.");
}

TEST_F(RecoveryLockTest, AFolderThatCannotBeMadeIsTheSystemsText) {
    // A regular file under the folder's name makes creating the folder fail.
    testing_support::write_text(dir / "Report recovery", "a file where the folder goes");
    auto lock = open_recovery_lock(location.path, "lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.error().message.find("system error"), std::string::npos) << lock.error().message;
    // No lock is held by anyone: trying again would not help.
    EXPECT_EQ(lock.error().kind, core::ErrorKind::Failed);
}

// ---- Another process ----

// The lock child on one recovery file's lock: its first line is "locked"
// once it holds the lock, or the error it met.
LineChild start_child(const std::filesystem::path& recovery_path, const char* extension, bool hold) {
    // The child needs all three arguments and exits with 2 otherwise. Any last word other than
    // "hold" makes it exit right after printing, which drops the lock.
    return LineChild(
        std::vector<std::string>{OSTREL_RECOVERY_LOCK_CHILD, recovery_path.string(), extension, hold ? "hold" : "try"});
}

TEST_F(RecoveryLockTest, AnotherProcessHoldingALockFailsUsAtOnceAndBack) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        auto holder = start_child(location.path, extension, true);
        // Waiting for this line settles the order: the child has the lock before our attempt
        // starts.
        ASSERT_EQ(holder.first_line(), "locked");
        auto ours = open_recovery_lock(location.path, extension);
        ASSERT_FALSE(ours.ok());
        EXPECT_EQ(ours.error().message, recovery_in_use_text);
        // A kind the caller can test: held for a moment, worth a later try.
        EXPECT_EQ(ours.error().kind, core::ErrorKind::Busy);
        // Status 0 means the child got the lock and ran until its input ended. Its lock is gone
        // with it, which the next attempt relies on.
        EXPECT_EQ(holder.finish(), 0);

        // Ours held: the other process fails at once.
        auto held = open_recovery_lock(location.path, extension);
        ASSERT_TRUE(held.ok());
        auto second = start_child(location.path, extension, false);
        EXPECT_EQ(second.first_line(), "The report recovery file is in use. Retry in a moment.");
        // The child returns 1 when the lock was refused, as opposed to 2 for missing arguments.
        EXPECT_EQ(second.finish(), 1);
    }
}

TEST_F(RecoveryLockTest, AKilledHolderReleasesItsLock) {
    auto holder = start_child(location.path, "transfer.lock", true);
    ASSERT_EQ(holder.first_line(), "locked");
    // SIGKILL cannot be caught, so no destructor runs in the child and the lock has to go with the
    // process.
    kill(holder.pid(), SIGKILL);
    // The signal is only sent above; the child must have ended before the lock is tried again.
    holder.finish();
    EXPECT_TRUE(open_recovery_lock(location.path, "transfer.lock").ok());
}

}  // namespace
}  // namespace evidence_upload
