/*
 * Checks the two lock files that guard an account's report recovery file. Holders compete as
 * results in one thread, as two threads and as a separate helper process; in each case the loser
 * must fail at once with the in-use text. A lock lives as long as the result that holds it, so
 * scopes and temporaries decide when it is free again. The helper process is steered through
 * pipes: its first output line tells the outcome, and closing its input lets a holder finish.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "upload_resume/recovery_location.h"

namespace upload_resume {
namespace {

using testing_support::TempDir;

constexpr const char* extensions[] = {"lock", "transfer.lock"};

class RecoveryLockTest : public ::testing::Test {
  protected:
    // The folder is declared before the location and so is constructed first, which this
    // initializer needs. Only the location is worked out here; nothing is created on disk yet.
    RecoveryLockTest() : location(*locate_report_recovery(42, dir.path())) {}
    std::filesystem::path lock_file(std::string_view extension) const {
        return location.path.parent_path() / (location.digest + "." + std::string(extension));
    }
    TempDir dir;
    RecoveryLocation location;
};

TEST_F(RecoveryLockTest, TheFirstLockCreatesTheFolderAndAnEmptyLockFile) {
    ASSERT_FALSE(std::filesystem::exists(location.path.parent_path()));
    auto lock = open_recovery_lock(location.path, "transfer.lock");
    ASSERT_TRUE(lock.ok()) << lock.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(location.path.parent_path()));
    EXPECT_EQ(std::filesystem::file_size(lock_file("transfer.lock")), 0u);
    EXPECT_FALSE(std::filesystem::exists(location.path));
}

TEST_F(RecoveryLockTest, ASecondHolderInThisProcessFailsAtOnce) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        auto first = open_recovery_lock(location.path, extension);
        ASSERT_TRUE(first.ok());
        // Even the same process is refused. Classic fcntl record locks would not do this, since
        // they belong to the process and would be granted twice.
        auto second = open_recovery_lock(location.path, extension);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().message, "The report recovery file is in use. Retry in a moment.");
    }
    // Released with their holders; the files stay and stay empty.
    for (const char* extension : extensions) {
        // The lock is a temporary that ends with the statement, so the file can be opened again
        // right away.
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
    EXPECT_TRUE(open_recovery_lock(other->path, "transfer.lock").ok());
}

TEST_F(RecoveryLockTest, BothLocksTogetherOrNeither) {
    {
        auto both = open_recovery_locks(location.path);
        ASSERT_TRUE(both.ok());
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
    // The failed attempt is still in scope here, so the transfer lock was given back by the
    // failure itself and not by a destructor at the end of the block.
    EXPECT_TRUE(open_recovery_lock(location.path, "transfer.lock").ok());
}

TEST_F(RecoveryLockTest, TwoThreadsContendOneWins) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::optional<core::Result<platform::FileLock>> results[2];
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (!go) std::this_thread::yield();
                // The result is stored outside the thread, so the winner keeps its lock until both
                // have tried. If it ended with the thread, the second thread could win as well.
                results[i].emplace(open_recovery_lock(location.path, extension));
            });
        }
        while (ready < 2) std::this_thread::yield();
        go = true;
        for (auto& thread : threads) thread.join();
        const int won = results[0]->ok() + results[1]->ok();
        EXPECT_EQ(won, 1);
        const auto& lost = results[0]->ok() ? *results[1] : *results[0];
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().message, recovery_in_use_text);
    }
}

TEST(RecoveryLock, APathWithoutAFolderIsRefused) {
    auto lock = open_recovery_lock("abc.json", "lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().message, "Missing recovery folder.");
}

TEST_F(RecoveryLockTest, AFolderThatCannotBeMadeIsTheSystemsText) {
    // A plain file with the folder's name makes creating the folder fail.
    testing_support::write_text(dir / "Report recovery", "a file where the folder goes");
    auto lock = open_recovery_lock(location.path, "lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.error().message.find("system error"), std::string::npos) << lock.error().message;
}

// ---- Another process ----

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    int stdin_fd = -1;
};

Child start_child(const std::filesystem::path& recovery_path, const char* extension, bool hold) {
    int out_pipe[2];
    int in_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the helper; the copies made by dup2 stay
    // open. Without it the helper would hold the write end of its own input and never see it
    // close.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(in_pipe[0], 0);
        execl(OSTREL_RECOVERY_LOCK_CHILD, OSTREL_RECOVERY_LOCK_CHILD, recovery_path.c_str(), extension,
              hold ? "hold" : "try", nullptr);
        // Reached only if exec failed. _exit leaves without running the test program's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // With the parent's write end closed, reading reports end of file when the helper dies without
    // printing.
    close(out_pipe[1]);
    close(in_pipe[0]);
    return Child{pid, fdopen(out_pipe[0], "r"), in_pipe[1]};
}

// Waits for the child's first line: it has the lock (or has failed) then.
std::string first_line(Child& child) {
    char buffer[512] = {};
    if (fgets(buffer, sizeof buffer, child.out) == nullptr) return "<nothing>";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

int finish(Child& child) {
    // Closing the input has to come before waiting, because a holder keeps its lock until then.
    // The result is the exit code, or -1 if a signal ended the helper.
    close(child.stdin_fd);
    fclose(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RecoveryLockTest, AnotherProcessHoldingALockFailsUsAtOnceAndBack) {
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        Child holder = start_child(location.path, extension, true);
        ASSERT_EQ(first_line(holder), "locked");
        auto ours = open_recovery_lock(location.path, extension);
        ASSERT_FALSE(ours.ok());
        EXPECT_EQ(ours.error().message, recovery_in_use_text);
        EXPECT_EQ(finish(holder), 0);

        // Ours held: the other process fails at once.
        auto held = open_recovery_lock(location.path, extension);
        ASSERT_TRUE(held.ok());
        Child second = start_child(location.path, extension, false);
        EXPECT_EQ(first_line(second), "The report recovery file is in use. Retry in a moment.");
        EXPECT_EQ(finish(second), 1);
    }
}

TEST_F(RecoveryLockTest, AKilledHolderReleasesItsLock) {
    Child holder = start_child(location.path, "transfer.lock", true);
    ASSERT_EQ(first_line(holder), "locked");
    kill(holder.pid, SIGKILL);
    // Reaps the killed helper first, so the process is gone and the system has dropped its lock
    // before the next attempt.
    finish(holder);
    EXPECT_TRUE(open_recovery_lock(location.path, "transfer.lock").ok());
}

}  // namespace
}  // namespace upload_resume
