#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/fs.h"
#include "platform/process_run.h"

extern char** environ;

namespace platform {

namespace {

// The attributes and descriptor actions every child starts with. The child
// gets an empty signal mask and SIGPIPE at its default (we ignore SIGPIPE;
// the child must not inherit that), and whatever else is open here (a
// descriptor some library opened without O_CLOEXEC included) is closed in it.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(bool new_session) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (new_session) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attr_, flags);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigmask(&attr_, &empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The standard streams' actions must come first: closing from 3 runs last.
    void close_inherited_descriptors() { posix_spawn_file_actions_addclosefrom_np(&actions_, 3); }

    posix_spawn_file_actions_t* actions() { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment without the removed names and the set ones, then the set
// ones. The pointers stay valid while `set` and `environ` do.
std::vector<char*> child_environment(const std::vector<std::string>& remove, const std::vector<std::string>& set) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view name = variable_name(*e);
        const bool removed = std::find(remove.begin(), remove.end(), name) != remove.end();
        const bool replaced =
            std::any_of(set.begin(), set.end(), [&](const std::string& s) { return variable_name(s) == name; });
        if (!removed && !replaced) env.push_back(*e);
    }
    for (const auto& s : set) env.push_back(const_cast<char*>(s.c_str()));
    env.push_back(nullptr);
    return env;
}

// Detached children not yet reaped. No thread waits on them (one would wait
// for as long as a browser runs, and could be neither joined nor left
// detached); a double fork is not to be had with posix_spawn, which alone
// reports a failed exec to the caller. So each is reaped by the first call
// of `reap_detached_programs` after it ended.
std::mutex g_detached_mutex;
std::vector<pid_t> g_detached;

void reap_when_done(pid_t pid) {
    reap_detached_programs();
    std::lock_guard lock(g_detached_mutex);
    g_detached.push_back(pid);
}

}  // namespace

void reap_detached_programs() {
    std::lock_guard lock(g_detached_mutex);
    std::erase_if(g_detached, [](pid_t pid) {
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        return reaped == pid || (reaped < 0 && errno == ECHILD);
    });
}

core::Result<void> spawn_detached(const std::vector<std::string>& argv) { return spawn_detached(argv, {}); }

core::Result<void> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    if (argv.empty()) return core::Error{"No program was named to start."};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // A new session, so the program outlives us and ignores our terminal.
    SpawnAttributes spawn(/*new_session=*/true);
    posix_spawn_file_actions_addopen(spawn.actions(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(spawn.actions(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(spawn.actions(), 2, "/dev/null", O_WRONLY, 0);
    // The opened program (a browser, a media player) may run for hours: it
    // must not hold our files, pipes, sockets or lock files open meanwhile.
    spawn.close_inherited_descriptors();

    std::vector<char*> env;
    if (!extra_env.empty()) env = child_environment({}, extra_env);
    pid_t pid = 0;
    const int rc =
        posix_spawnp(&pid, args[0], spawn.actions(), spawn.attr(), args.data(), env.empty() ? environ : env.data());
    if (rc != 0) return system_error("Could not start " + argv[0], rc);
    reap_when_done(pid);
    return core::success();
}

core::Result<void> spawn_detached_in(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir) {
    std::string path = program.string();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(path.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnAttributes spawn(/*new_session=*/true);
    spawn.close_inherited_descriptors();
    posix_spawn_file_actions_addchdir_np(spawn.actions(), working_dir.c_str());

    // glibc's posix_spawn reports a failed chdir or exec here.
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), spawn.actions(), spawn.attr(), argv.data(), environ);
    if (rc != 0) return system_error("Could not start " + path, rc);
    reap_when_done(pid);
    return core::success();
}

int current_process_id() { return static_cast<int>(::getpid()); }

int parent_process_id() { return static_cast<int>(::getppid()); }

void kill_current_process() {
    ::kill(::getpid(), SIGKILL);
    // SIGKILL cannot be caught; this only keeps the promise of no return.
    ::_exit(137);
}

void end_process_now(int status, std::string_view last_words) {
    while (!last_words.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, last_words.data(), last_words.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        last_words.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(status);
}

std::vector<int> processes_running(const std::filesystem::path& program) {
    std::vector<int> found;
    struct stat wanted {};
    if (::stat(program.c_str(), &wanted) != 0) return found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other users' processes cannot be read, and are not ours to know.
        struct stat image {};
        if (::stat(("/proc/" + name + "/exe").c_str(), &image) != 0) continue;
        if (image.st_dev == wanted.st_dev && image.st_ino == wanted.st_ino) found.push_back(std::stoi(name));
    }
    return found;
}

void ignore_sigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

bool is_executable_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string executable_file_name(std::string_view name) { return std::string(name); }

std::vector<std::filesystem::path> absolute_search_folders(std::string_view path_value) {
    std::vector<std::filesystem::path> folders;
    for (;;) {
        const auto colon = path_value.find(':');
        const std::string_view entry = path_value.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.push_back(path_from_utf8(entry));
        if (colon == std::string_view::npos) break;
        path_value.remove_prefix(colon + 1);
    }
    return folders;
}

namespace {

// A descriptor owned by one place; closed when dropped.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

struct PipeEnds {
    Fd read;
    Fd write;
};

// Close-on-exec from the start, so a child started by another thread at the
// same moment never inherits either end.
core::Result<PipeEnds> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return system_error("Could not create a pipe for a child process", errno);
    PipeEnds ends{Fd(fds[0]), Fd(fds[1])};
    // An end that landed on 0, 1 or 2 (our own standard stream was closed)
    // would be clobbered by the child's redirections: move it up.
    for (Fd* end : {&ends.read, &ends.write}) {
        if (end->get() <= 2) {
            int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
            if (moved < 0) return system_error("Could not create a pipe for a child process", errno);
            *end = Fd(moved);
        }
    }
    return ends;
}

// fork and exec for a child that must die with its starter: posix_spawn has
// no way to ask for a parent-death signal. Between fork and exec the child
// makes only async-signal-safe calls. A failed chdir or exec comes back
// through a close-on-exec pipe as its errno.
int fork_ending_with_parent(pid_t& pid, const char* program, char* const* argv, char* const* envp,
                            const StreamMode (&modes)[3], const Fd (&child_ends)[3], const char* working_dir) {
    auto report = make_pipe();
    if (!report) return report.error().system_code != 0 ? report.error().system_code : EMFILE;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) return errno;
    if (pid == 0) {
        const auto fail = [&](int code) {
            while (::write(report->write.get(), &code, sizeof code) < 0 && errno == EINTR) {}
            ::_exit(127);
        };
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        // The starter may have ended before the signal was asked for.
        if (::getppid() != parent) ::_exit(127);
        sigset_t empty;
        sigemptyset(&empty);
        ::sigprocmask(SIG_SETMASK, &empty, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
        for (int stream = 0; stream < 3; ++stream) {
            if (modes[stream] == StreamMode::Null) {
                const int null = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
                if (null < 0 || ::dup2(null, stream) < 0) fail(errno);
                if (null != stream) ::close(null);
            } else if (modes[stream] == StreamMode::Pipe) {
                if (::dup2(child_ends[stream].get(), stream) < 0) fail(errno);
            }
        }
        // Everything else closes at exec, the report pipe too.
        constexpr unsigned close_range_cloexec = 4;
        if (::syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) != 0) {
            for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (working_dir != nullptr && ::chdir(working_dir) != 0) fail(errno);
        ::execve(program, argv, envp);
        fail(errno);
    }
    report->write.reset();
    int code = 0;
    ssize_t n;
    while ((n = ::read(report->read.get(), &code, sizeof code)) < 0 && errno == EINTR) {}
    if (n == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return code;
    }
    return 0;
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

std::string program_label(const std::filesystem::path& program) {
    auto name = program.filename().string();
    return name.empty() ? program.string() : name;
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    std::string label;
    Fd stdin_write;
    Fd stdout_read;
    Fd stderr_read;
    Fd pidfd;  // -1 where the kernel has no pidfd
    // Wakes `splice_stdin` once the child has finished a read of the full
    // input pipe (edge-triggered on its write end); -1 until first needed,
    // or where the kernel refused it.
    Fd stdin_drained;
    bool stdin_drained_tried = false;

    std::mutex mutex;  // guards `reaped` and `status` against kill()
    bool reaped = false;
    int status = 0;

    // Reaps without blocking; the caller holds the mutex.
    bool reap_if_ended_locked() {
        if (reaped) return true;
        int raw = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &raw, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            reaped = true;
            status = decode_status(raw);
        } else if (r < 0 && errno == ECHILD) {
            // Someone else reaped it; nothing is left to wait for.
            reaped = true;
            status = 255;
        }
        return reaped;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess dropped(std::move(*this));
        m_state = std::move(other.m_state);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (!m_state) return;
    m_state->stdin_write.reset();
    m_state->stdout_read.reset();
    m_state->stderr_read.reset();
    bool reaped;
    {
        std::lock_guard lock(m_state->mutex);
        reaped = m_state->reap_if_ended_locked();
    }
    if (!reaped) {
        kill();
        (void)wait();
    }
}

core::Result<ChildProcess> ChildProcess::start(const ProcessSpec& setup) {
    auto state = std::make_unique<State>();
    state->label = program_label(setup.program);

    std::vector<char*> argv;
    std::string program = setup.program.string();
    argv.reserve(setup.args.size() + 2);
    argv.push_back(program.data());
    for (const auto& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child's ends; dropped (closed in the parent) once it is started.
    Fd child_ends[3];
    const StreamMode modes[3] = {setup.std_in, setup.std_out, setup.std_err};
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] != StreamMode::Pipe) continue;
        auto pipe = make_pipe();
        if (!pipe) return pipe.take_error();
        if (stream == 0) {
            child_ends[0] = std::move(pipe->read);
            state->stdin_write = std::move(pipe->write);
        } else {
            child_ends[stream] = std::move(pipe->write);
            (stream == 1 ? state->stdout_read : state->stderr_read) = std::move(pipe->read);
        }
    }

    SpawnAttributes spawn(/*new_session=*/false);
    for (int stream = 0; stream < 3; ++stream) {
        switch (modes[stream]) {
            case StreamMode::Inherit:
                break;
            case StreamMode::Null:
                posix_spawn_file_actions_addopen(spawn.actions(), stream, "/dev/null",
                                                 stream == 0 ? O_RDONLY : O_WRONLY, 0);
                break;
            case StreamMode::Pipe:
                posix_spawn_file_actions_adddup2(spawn.actions(), child_ends[stream].get(), stream);
                break;
        }
    }
    spawn.close_inherited_descriptors();
    if (setup.working_dir) posix_spawn_file_actions_addchdir_np(spawn.actions(), setup.working_dir->c_str());

    // glibc's posix_spawn waits until the child has executed the program, so
    // a failed exec (or chdir) comes back here as the error code.
    std::vector<char*> env;
    if (!setup.env_remove.empty() || !setup.env_set.empty()) env = child_environment(setup.env_remove, setup.env_set);
    pid_t pid = -1;
    const int rc =
        setup.end_with_parent
            ? fork_ending_with_parent(pid, program.c_str(), argv.data(), env.empty() ? environ : env.data(), modes,
                                      child_ends, setup.working_dir ? setup.working_dir->c_str() : nullptr)
            : ::posix_spawn(&pid, program.c_str(), spawn.actions(), spawn.attr(), argv.data(),
                            env.empty() ? environ : env.data());
    if (rc != 0) return system_error("Could not start " + state->label, rc);

    state->pid = pid;
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
        state->pidfd = Fd(pidfd);
    }
    return ChildProcess(std::move(state));
}

int ChildProcess::id() const { return m_state->pid; }

bool ChildProcess::has_stdin() const { return m_state->stdin_write.is_open(); }
bool ChildProcess::has_stdout() const { return m_state->stdout_read.is_open(); }

core::Result<void> ChildProcess::enlarge_stdin_pipe(std::size_t bytes) {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    if (::fcntl(m_state->stdin_write.get(), F_SETPIPE_SZ, static_cast<int>(bytes)) < 0)
        return system_error("Could not enlarge the input pipe of " + m_state->label, errno);
    return core::success();
}

core::Result<void> ChildProcess::write_stdin(std::span<const std::uint8_t> bytes) {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_state->stdin_write.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("Could not write to " + m_state->label, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return core::success();
}

core::Result<std::size_t> ChildProcess::stdin_pipe_capacity() {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    const int size = ::fcntl(m_state->stdin_write.get(), F_GETPIPE_SZ);
    if (size < 0) return system_error("Could not read the input pipe size of " + m_state->label, errno);
    return static_cast<std::size_t>(size);
}

namespace {
constexpr int kDrainedWaitMs = 100;
}  // namespace

core::Result<void> ChildProcess::splice_stdin(std::span<const std::uint8_t> bytes) {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    // A pipe takes its mutex for the whole of a read, and a writer arriving
    // meanwhile spins on it for as long as the reader copies. So once a
    // call has filled the pipe, the next waits for the reader's wake-up,
    // which comes after it has let go. An edge-triggered wait gives exactly
    // that; a level-triggered one (poll) reports room as soon as the reader
    // has taken its first page, while it still holds the mutex.
    if (!m_state->stdin_drained_tried) {
        m_state->stdin_drained_tried = true;
        int ep = ::epoll_create1(EPOLL_CLOEXEC);
        if (ep >= 0) {
            Fd drained(ep);
            epoll_event watch{};
            watch.events = EPOLLOUT | EPOLLET;
            if (::epoll_ctl(ep, EPOLL_CTL_ADD, m_state->stdin_write.get(), &watch) == 0)
                m_state->stdin_drained = std::move(drained);
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        iovec piece{const_cast<std::uint8_t*>(bytes.data() + done), bytes.size() - done};
        ssize_t n = ::vmsplice(m_state->stdin_write.get(), &piece, 1, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL || errno == ENOSYS) return write_stdin(bytes.subspan(done));
            return system_error("Could not write to " + m_state->label, errno);
        }
        done += static_cast<std::size_t>(n);
        // A short splice means the pipe was full. The child's end closing
        // wakes the wait too, and the next splice then fails. The limit
        // only bounds a wake-up missed some other way: the splice after it
        // then waits in the kernel.
        if (done < bytes.size() && m_state->stdin_drained.is_open()) {
            epoll_event event{};
            while (::epoll_wait(m_state->stdin_drained.get(), &event, 1, kDrainedWaitMs) < 0 && errno == EINTR) {}
        }
    }
    return core::success();
}

core::Result<void> ChildProcess::write_stdin(std::string_view bytes) {
    return write_stdin(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void ChildProcess::close_stdin() { m_state->stdin_write.reset(); }

core::Result<std::size_t> ChildProcess::read_stdout(std::span<std::uint8_t> buffer) {
    if (!has_stdout()) return core::Error{"The child process has no output pipe."};
    for (;;) {
        ssize_t n = ::read(m_state->stdout_read.get(), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return system_error("Could not read the output of " + m_state->label, errno);
    }
}

void ChildProcess::close_stdout() { m_state->stdout_read.reset(); }

void ChildProcess::kill() {
    std::lock_guard lock(m_state->mutex);
    // Once reaped the id may belong to another process: never signal it.
    if (!m_state->reaped) ::kill(m_state->pid, SIGKILL);
}

core::Result<int> ChildProcess::wait() {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->reaped) return m_state->status;
    }
    // Wait without reaping, so the id stays ours (and kill() safe) until we
    // reap under the lock below.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(m_state->pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        if (errno == ECHILD) break;  // reaped meanwhile by another wait()
        return system_error("Could not wait for " + m_state->label, errno);
    }
    std::lock_guard lock(m_state->mutex);
    if (!m_state->reaped) {
        int raw = 0;
        pid_t r;
        do {
            r = ::waitpid(m_state->pid, &raw, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return system_error("Could not wait for " + m_state->label, errno);
        m_state->reaped = true;
        m_state->status = decode_status(raw);
    }
    return m_state->status;
}

std::optional<int> ChildProcess::try_wait() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->reap_if_ended_locked()) return m_state->status;
    return std::nullopt;
}

void ChildProcess::let_run() {
    bool reaped;
    {
        std::lock_guard lock(m_state->mutex);
        reaped = m_state->reap_if_ended_locked();
    }
    if (!reaped) reap_when_done(m_state->pid);
    m_state.reset();
}

struct ChildAccess {
    static ChildProcess::State& state(ChildProcess& child) { return *child.m_state; }
};

core::Result<RunResult> run_process(const ProcessSpec& setup, const RunOptions& options) {
    auto started = ChildProcess::start(setup);
    if (!started) return started.take_error();
    ChildProcess child = std::move(started).value();
    ChildProcess::State& state = ChildAccess::state(child);

    detail::RunPolicy run(options);
    if (state.stdin_write.is_open()) {
        if (options.stdin_bytes.empty()) {
            state.stdin_write.reset();
        } else {
            ::fcntl(state.stdin_write.get(), F_SETFL, ::fcntl(state.stdin_write.get(), F_GETFL) | O_NONBLOCK);
        }
    }
    const auto poll_timeout = [&]() -> int {
        const auto limit = run.wait_limit();
        return limit ? static_cast<int>(limit->count()) : -1;
    };

    char buffer[65536];
    for (;;) {
        pollfd fds[3];
        int count = 0;
        int in_slot = -1, out_slot = -1, err_slot = -1;
        if (state.stdin_write.is_open()) {
            in_slot = count;
            fds[count++] = {state.stdin_write.get(), POLLOUT, 0};
        }
        if (state.stdout_read.is_open()) {
            out_slot = count;
            fds[count++] = {state.stdout_read.get(), POLLIN, 0};
        }
        if (state.stderr_read.is_open()) {
            err_slot = count;
            fds[count++] = {state.stderr_read.get(), POLLIN, 0};
        }
        if (count == 0) break;
        if (auto end = run.due_end()) return run.cut_short(child, *end);

        int ready = ::poll(fds, static_cast<nfds_t>(count), poll_timeout());
        if (ready < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            child.kill();
            (void)child.wait();
            return system_error("Could not read the output of " + state.label, code);
        }
        if (ready == 0) continue;

        if (in_slot >= 0 && fds[in_slot].revents != 0) {
            const std::string_view rest = run.stdin_rest();
            ssize_t n = ::write(state.stdin_write.get(), rest.data(), rest.size());
            if (n >= 0) {
                run.stdin_written(static_cast<std::size_t>(n));
                if (run.stdin_done()) state.stdin_write.reset();
            } else if (errno != EINTR && errno != EAGAIN) {
                // The child stopped reading; what it made of that shows in
                // its exit code.
                state.stdin_write.reset();
            }
        }
        for (int slot : {out_slot, err_slot}) {
            if (slot < 0 || fds[slot].revents == 0) continue;
            Fd& fd = slot == out_slot ? state.stdout_read : state.stderr_read;
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                fd.reset();
                continue;
            }
            if (n == 0) {
                fd.reset();
                continue;
            }
            std::string_view chunk(buffer, static_cast<std::size_t>(n));
            if (slot == err_slot) {
                run.take_stderr(chunk);
            } else if (!run.take_stdout(chunk)) {
                return run.cut_short(child, RunEnd::Stopped);
            }
        }
    }

    return run.finish(child, [&](std::chrono::milliseconds limit) {
        if (state.pidfd.is_open()) {
            pollfd pfd{state.pidfd.get(), POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(limit.count())) < 0 && errno != EINTR)
                std::this_thread::sleep_for(detail::kStopTick);
        } else {
            std::this_thread::sleep_for(std::min(detail::kStopTick, limit));
        }
    });
}

}  // namespace platform
