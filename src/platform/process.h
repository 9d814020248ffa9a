#pragma once
// Starting other programs: always an argument vector, never a shell.
//
// Every descriptor this layer creates is close-on-exec, and a started child
// gets only its three standard streams: whatever else the program holds
// open (sockets, lock files, other children's pipes) never leaks into it.
// A failure to execute the program is reported by `start` itself, not as an
// exit code.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace platform {

// Starts `argv[0]` (searched on PATH) in a new session with standard
// streams on /dev/null; it is reaped once it has ended (see
// `reap_detached_programs`).
core::Result<void> spawn_detached(const std::vector<std::string>& argv);
// As above, with `extra_env` ("NAME=value" entries) added to our own
// environment, replacing variables of the same name.
core::Result<void> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env);
// Starts `program` (used as given, never searched on PATH) in `working_dir`,
// in a new session, with our standard streams and environment: a program
// the member goes on using after we end. Reaped as above.
core::Result<void> spawn_detached_in(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir);

// Reaps the detached programs (above, and children let run) that have
// ended, without waiting for any that runs. No thread waits for them: on
// Linux an ended child stays a zombie until it is reaped, so the shell
// calls this every second, and every detached start calls it too; those
// still running when we end become the system's to reap. Nothing to do on
// Windows, where no child is left to reap.
void reap_detached_programs();

// This process's id, and its parent's.
int current_process_id();
int parent_process_id();

// Ends this process at once, as a crash or a kill would: no handler runs,
// nothing is flushed (SIGKILL; on Windows, exit code 137 like the kill's
// status there). For crash tests that stop a program between two steps.
[[noreturn]] void kill_current_process();

// Ends this process now with `status`, after writing `last_words` to
// standard error, while other threads of ours may still run: no exit
// handler, no static's destructor and no library's end runs, so none can
// wait for a lock such a thread holds (the C runtime's exit lock on
// Windows, an allocator's, the loader's). The words go straight to the
// descriptor, past any buffer; the kernel closes every file and lock, and
// the children bound to us end with us (`ProcessSpec::end_with_parent`,
// Windows' job). Nothing else is flushed: every file of ours is written
// whole before it is used.
[[noreturn]] void end_process_now(int status, std::string_view last_words);

// The processes of this user whose running image is the file `program`
// (the same file, by device and inode, links followed); a copy elsewhere,
// or an image since replaced by a new file, does not count.
std::vector<int> processes_running(const std::filesystem::path& program);

// Ignores SIGPIPE process-wide so a closed pipe is an error, not a death.
void ignore_sigpipe();

// Whether `path` (links followed) names a regular file we may execute.
bool is_executable_file(const std::filesystem::path& path);

// The file name a program called `name` has on this system ("ffmpeg" is
// "ffmpeg.exe" on Windows).
std::string executable_file_name(std::string_view name);
// The absolute folders of a PATH value, in order. Empty and relative
// entries are left out: they would let the current folder, whatever it is
// at that moment, supply a program. On Windows entries are split at
// semicolons outside double quotes (the quotes removed), and an absolute
// entry has a drive and a separator, a UNC server and share, or a \\?\ or
// \\.\ prefix.
std::vector<std::filesystem::path> absolute_search_folders(std::string_view path_value);

enum class StreamMode { Inherit, Null, Pipe };

struct ProcessSpec {
    std::filesystem::path program;  // used as given; never searched on PATH
    std::vector<std::string> args;  // without the program itself
    StreamMode std_in = StreamMode::Null;
    StreamMode std_out = StreamMode::Null;
    StreamMode std_err = StreamMode::Null;
    std::optional<std::filesystem::path> working_dir;  // else ours
    // Our environment, less the variables named here, with "NAME=value"
    // entries of `env_set` added (replacing variables of the same name).
    std::vector<std::string> env_remove;
    std::vector<std::string> env_set;
    // The child is killed (SIGKILL) when the thread that started it ends,
    // and so when this process dies in any way: a tool writing files for us
    // must not go on after we are gone. Only for children that the starting
    // thread waits for.
    bool end_with_parent = false;
};

// A started child process. Dropping it while the child still runs kills the
// child (SIGKILL) and reaps it, so no child outlives its owner by accident.
// `kill` may be called from another thread while one thread writes to
// standard input or waits; everything else belongs to one thread at a time.
class ChildProcess {
  public:
    static core::Result<ChildProcess> start(const ProcessSpec& setup);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    int id() const;

    // Standard input, when the setup asked for a pipe.
    bool has_stdin() const;
    // Asks the kernel for a pipe of at least `bytes` (F_SETPIPE_SZ); a
    // streaming writer with a deep pipe does not stall on every frame.
    core::Result<void> enlarge_stdin_pipe(std::size_t bytes);
    // The input pipe's capacity in bytes (F_GETPIPE_SZ).
    core::Result<std::size_t> stdin_pipe_capacity();
    // Writes every byte, blocking while the pipe is full. Fails once the
    // child has closed its end or been killed.
    core::Result<void> write_stdin(std::span<const std::uint8_t> bytes);
    // As `write_stdin`, but the pipe takes references to the pages of
    // `bytes` instead of a copy (vmsplice), so the child reads our memory:
    // the bytes must stay unchanged, and mapped, until the child has read
    // them, which is certain once `stdin_pipe_capacity` more bytes have
    // been written after them, or the child has ended. Copies where the
    // kernel refuses to splice.
    core::Result<void> splice_stdin(std::span<const std::uint8_t> bytes);
    core::Result<void> write_stdin(std::string_view bytes);
    // Ends the child's input (it reads end-of-file).
    void close_stdin();

    // Standard output, when the setup asked for a pipe: reads what is there
    // (blocking until something is); 0 at the end of the stream.
    bool has_stdout() const;
    core::Result<std::size_t> read_stdout(std::span<std::uint8_t> buffer);
    void close_stdout();

    // SIGKILL; does nothing once the child has been reaped.
    void kill();
    // Waits for the child to end and reaps it: its exit status, or 128 plus
    // the signal number when a signal ended it. Repeated calls give the same
    // value.
    core::Result<int> wait();
    // The exit status when the child has ended (and reaps it), else none.
    std::optional<int> try_wait();

    // Lets the child run on without us, as a detached program: it is no
    // longer killed when dropped, its pipes are closed, and once it ends it
    // is reaped by `reap_detached_programs`. Nothing else may be asked of
    // it afterwards.
    void let_run();

    struct State;

  private:
    friend struct ChildAccess;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

enum class RunEnd { Exited, Stopped, TimedOut };

struct RunOptions {
    // Fed to standard input (when it is a pipe), which is then closed.
    std::string stdin_bytes;
    // Raised by another thread to end the run early: the child is killed.
    // A job told to end (`told_to_end`) ends its run the same way.
    const std::atomic<bool>* stop = nullptr;
    // The child is killed when it runs longer than this.
    std::optional<std::chrono::milliseconds> time_limit;
    // When set, standard output is handed over as it comes instead of being
    // collected; returning false ends the run like a stop.
    std::function<bool(std::string_view)> on_stdout;
    // Standard error is drained either way; it is kept only when asked.
    bool keep_stderr = false;
};

struct RunResult {
    RunEnd end = RunEnd::Exited;
    int exit_code = 0;  // as `ChildProcess::wait` gives it
    std::string out;
    std::string err;
};

// Starts the child and serves its pipes in one poll loop until both output
// pipes have ended and the child has exited, or until the stop flag, the
// callback or the time limit ends it, or the job running on this thread is
// told to end (`told_to_end`; the end is then `RunEnd::Stopped`): the child
// is then killed and reaped.
// Reading both pipes together means a child that fills one while we wait on
// the other can never block.
core::Result<RunResult> run_process(const ProcessSpec& setup, const RunOptions& options = {});

}  // namespace platform
