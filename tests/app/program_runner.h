#pragma once
// Runs the built program as a child in a process group of its own, so that
// the message box's forked helper is ended together with it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testing/wait.h"

namespace program_runner {

// The program built beside the tests.
std::filesystem::path program_path();

class Program {
  public:
    // Environment: ours, with `overrides` set. Its standard error goes to
    // ours, or is added to the file `error_log` when given.
    Program(const std::filesystem::path& executable, const std::map<std::string, std::string>& overrides,
            const std::optional<std::filesystem::path>& error_log = std::nullopt);
    ~Program();  // kills the whole group and reaps what is ours
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status (128 + signal when killed), or none when still running
    // after `limit` (none: whether it has ended already).
    std::optional<int> wait_exit(std::chrono::milliseconds limit = testing_support::kWaitLimit);

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Runs a command (searched on PATH) to its end; its exit status.
int run_command(const std::string& command_line);

}  // namespace program_runner
