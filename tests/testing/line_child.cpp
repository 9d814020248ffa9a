/*
 * Runs a child process over two pipes, one into its standard input and one from its standard
 * output. The constructor forks and keeps the parent's ends, first_line() reads from one, and
 * finish() closes both and reaps the child. The destructor calls finish() when the test has not.
 */
#include "testing/line_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace testing_support {

LineChild::LineChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_environment) {
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
    for (const auto& entry : extra_environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int out_pipe[2];
    int in_pipe[2];
    if (arguments.empty() || pipe2(out_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(in_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // dup2 leaves the new descriptors open across exec; the pipes' own
        // ends close there.
        dup2(out_pipe[1], 1);
        dup2(in_pipe[0], 0);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; finish() then returns 127. _exit skips the exit handlers
        // and stdio buffers copied from the test.
        _exit(127);
    }
    // With this write end still open here, first_line() would never see end of file from a child
    // that ended silently.
    close(out_pipe[1]);
    close(in_pipe[0]);
    if (m_pid < 0) {
        close(out_pipe[0]);
        close(in_pipe[1]);
        return;
    }
    m_out = fdopen(out_pipe[0], "r");
    m_in = in_pipe[1];
}

LineChild::~LineChild() {
    if (m_pid > 0) finish();
}

std::string LineChild::first_line() {
    char buffer[512] = {};
    if (!m_out || fgets(buffer, sizeof buffer, m_out) == nullptr) return "<nothing>";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

int LineChild::finish() {
    // Must come before waitpid: a child reading until end of input would otherwise never exit.
    if (m_in >= 0) close(m_in);
    m_in = -1;
    if (m_out) fclose(m_out);
    m_out = nullptr;
    if (m_pid <= 0) return -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    // A second finish() now returns -1 instead of waiting for a reaped pid.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
