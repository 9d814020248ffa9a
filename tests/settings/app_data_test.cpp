#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/app_data.h"
#include "testing/temp_dir.h"

using testing_support::TempDir;

namespace {

// Runs the lock child with XDG_DATA_HOME set; returns its first line.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    int stdin_fd = -1;
};

Child start_child(const std::filesystem::path& data_home, bool hold) {
    int out_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(in_pipe[0], 0);
        close(out_pipe[0]);
        close(in_pipe[1]);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        execl(OSTREL_LOCK_CHILD, OSTREL_LOCK_CHILD, hold ? "hold" : "try", nullptr);
        _exit(127);
    }
    close(out_pipe[1]);
    close(in_pipe[0]);
    return Child{pid, fdopen(out_pipe[0], "r"), in_pipe[1]};
}

std::string first_line(Child& child) {
    char buffer[512] = {};
    if (fgets(buffer, sizeof buffer, child.out) == nullptr) return "<nothing>";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

int finish(Child& child) {
    close(child.stdin_fd);
    fclose(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EnvVar {
  public:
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
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(AppDataDir, FollowsTheUserDataFolder) {
    EnvVar data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(settings::app_data_dir(), std::filesystem::path("/srv/data/Ostrel Companion"));
    {
        EnvVar relative("XDG_DATA_HOME", "relative/data");
        EnvVar home("HOME", "/home/member");
        EXPECT_EQ(settings::app_data_dir(), std::filesystem::path("/home/member/.local/share/Ostrel Companion"));
    }
    EnvVar unset("XDG_DATA_HOME", nullptr);
    EnvVar no_home("HOME", nullptr);
    EXPECT_EQ(settings::app_data_dir(), std::nullopt);
    auto lock = settings::acquire_instance_lock();
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().message, settings::kAppDataUnavailable);
}

TEST(InstanceLock, ASecondProcessFailsAtOnceWhileTheFirstHoldsIt) {
    TempDir tmp;
    Child first = start_child(tmp.path(), true);
    ASSERT_EQ(first_line(first), "locked");

    Child second = start_child(tmp.path(), false);
    EXPECT_EQ(first_line(second),
              "Ostrel Companion is already open or the system could not take the app lock. lock acquisition failed "
              "because the operation would block");
    EXPECT_EQ(finish(second), 1);

    // The first copy is unaffected and still holds it.
    Child third = start_child(tmp.path(), false);
    EXPECT_NE(first_line(third), "locked");
    finish(third);
    EXPECT_EQ(finish(first), 0);

    // Once it has ended, the lock file left behind does not stand in the way.
    ASSERT_TRUE(std::filesystem::exists(tmp / "Ostrel Companion" / "runtime.lock"));
    Child after = start_child(tmp.path(), false);
    EXPECT_EQ(first_line(after), "locked");
    EXPECT_EQ(finish(after), 0);
}

TEST(InstanceLock, AnUncreatableFolderGivesTheSystemsText) {
    TempDir tmp;
    testing_support::write_text(tmp / "not-a-folder", "x");
    EnvVar data("XDG_DATA_HOME", (tmp / "not-a-folder").c_str());
    auto lock = settings::acquire_instance_lock();
    ASSERT_FALSE(lock.ok());
    EXPECT_NE(lock.error().message.find("system error"), std::string::npos) << lock.error().message;
}
