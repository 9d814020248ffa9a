/*
 * Starts a program with posix_spawn in its own process group, under an environment merged from
 * ours and the overrides, and collects its exit status. The constructor throws when the spawn
 * fails, so a Program that exists has a child. wait_exit and the destructor share m_status: once
 * it is set the child has been reaped, and neither waits on that pid again.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "testing/wait.h"

extern char** environ;

namespace program_runner {

std::filesystem::path program_path() {
    const char* binary_dir = std::getenv("OSTREL_BINARY_DIR");
    if (!binary_dir) throw std::runtime_error("OSTREL_BINARY_DIR is not set");
    return std::filesystem::path(binary_dir) / "src" / "ostrel-companion";
}

Program::Program(const std::filesystem::path& executable, const std::map<std::string, std::string>& overrides,
                 const std::optional<std::filesystem::path>& error_log) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // An overridden name is left out here, or the child would get it twice.
        if (!overrides.contains(name)) entries.push_back(entry);
    }
    for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
    // These point into the strings of entries, which must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string path = executable.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which lets the destructor signal -m_pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string error_path = error_log ? error_log->string() : std::string();
    if (error_log) posix_spawn_file_actions_addopen(&files, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int failed = posix_spawn(&m_pid, path.c_str(), &files, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (failed) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(failed));
}

Program::~Program() {
    ::kill(-m_pid, SIGKILL);
    if (!m_status) {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds limit) {
    if (m_status) return m_status;
    const auto exited = [&] {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    };
    // A limit of zero or less makes one check without waiting.
    if (limit <= std::chrono::milliseconds::zero()) {
        exited();
    } else {
        (void)testing_support::wait_until(exited, "the program's exit", limit);
    }
    return m_status;
}

int run_command(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    // -1 stands for a shell that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace program_runner
