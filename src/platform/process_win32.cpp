#include "platform/process.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process_run.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// What a killed child exits with: the status a SIGKILL gives on Linux, so
// callers read one value on every system.
constexpr UINT kKilledExitCode = 137;
// The pipes' buffer sizes (advisory for the system).
constexpr DWORD kPipeBuffer = 1024 * 1024;

std::string program_label(const std::filesystem::path& program) {
    auto name = path_to_utf8(program.filename());
    return name.empty() ? path_to_utf8(program) : name;
}

// One argument as the C runtime and CommandLineToArgvW read it back:
// quoted when empty or holding white space or a quote; a quote inside is
// escaped, and the backslashes in front of a quote (or of the closing
// quote) are doubled. Backslashes elsewhere stand for themselves, so a
// filter's "min(1280\,iw)" reaches the tool unchanged.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

core::Result<std::wstring> command_line(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::string& label) {
    // The program's own name is read up to the next quote, without escapes;
    // a path cannot hold a quote.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos)
            return core::Error{fmt::format("Could not start {}: an argument holds a zero character.", label)};
        line += L' ';
        append_quoted(line, wide_from_utf8(arg));
    }
    return line;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring_view variable_name(std::wstring_view entry) {
    // "=C:=C:\\folder", the drive's current folder, starts with its "=".
    const auto equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

// Our environment less the removed and replaced names (in any case), then
// the set entries; double-zero ended for CREATE_UNICODE_ENVIRONMENT.
std::wstring child_environment(const std::vector<std::string>& remove, const std::vector<std::string>& set) {
    std::vector<std::wstring> removed;
    for (const auto& name : remove) removed.push_back(wide_from_utf8(name));
    std::vector<std::wstring> added;
    for (const auto& entry : set) {
        added.push_back(wide_from_utf8(entry));
        removed.emplace_back(variable_name(added.back()));
    }
    std::wstring block;
    if (wchar_t* ours = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = ours; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            const auto name = variable_name(text);
            if (std::any_of(removed.begin(), removed.end(), [&](const std::wstring& r) { return same_name(r, name); }))
                continue;
            block.append(text);
            block += L'\0';
        }
        FreeEnvironmentStringsW(ours);
    }
    for (const auto& entry : added) {
        block.append(entry);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// An inheritable handle on the null device.
Handle open_null(bool for_reading) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr));
}

struct PipeEnds {
    Handle ours;    // overlapped, not inheritable
    Handle theirs;  // synchronous, inheritable (reaches one child through its handle list)
};

// Anonymous pipes cannot be overlapped: a named pipe of one instance, open
// to this machine's processes only, connected at once by its other end.
core::Result<PipeEnds> make_pipe(bool child_reads, const std::string& label) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\ostrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetCurrentThreadId()) + L"-" + std::to_wstring(counter.fetch_add(1));
    const DWORD ours_access = child_reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
    PipeEnds ends;
    ends.ours =
        Handle(CreateNamedPipeW(name.c_str(), ours_access | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                kPipeBuffer, kPipeBuffer, 0, nullptr));
    if (!ends.ours.is_open()) return win32_error("Could not create a pipe for " + label, GetLastError());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ends.theirs = Handle(
        CreateFileW(name.c_str(), child_reads ? GENERIC_READ : GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!ends.theirs.is_open()) return win32_error("Could not create a pipe for " + label, GetLastError());
    return ends;
}

// An inheritable copy of one of our standard handles, or the null device
// when we have none.
Handle inherited_standard(DWORD which, bool for_reading) {
    HANDLE ours = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return Handle(copy);
    }
    return open_null(for_reading);
}

// The result of one overlapped read or write carried to its end.
struct IoResult {
    DWORD error = 0;
    DWORD bytes = 0;
};

IoResult blocking_io(HANDLE handle, bool write, void* data, DWORD size) {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.is_open()) return {GetLastError(), 0};
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL ok = write ? WriteFile(handle, data, size, nullptr, &overlapped)
                          : ReadFile(handle, data, size, nullptr, &overlapped);
    if (!ok && GetLastError() != ERROR_IO_PENDING) return {GetLastError(), 0};
    DWORD done = 0;
    if (!GetOverlappedResult(handle, &overlapped, &done, TRUE)) return {GetLastError(), done};
    return {0, done};
}

bool is_end_of_pipe(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA; }

// Our parent's id, from a snapshot of the processes.
DWORD parent_of(DWORD pid) {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.is_open()) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == pid) return entry.th32ParentProcessID;
    }
    return 0;
}

// A file's identity: its volume and index (links followed).
std::optional<std::pair<DWORD, ULONGLONG>> file_identity(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_open()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return std::pair{info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Starts a detached program: streams on the null device, nothing else
// inherited, no console window, outside any job of ours.
core::Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path* working_dir, const std::vector<std::string>& extra_env);

}  // namespace

core::Result<void> spawn_detached(const std::vector<std::string>& argv) { return spawn_detached(argv, {}); }

core::Result<void> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    if (argv.empty()) return core::Error{"No program was named to start."};
    std::filesystem::path program = path_from_utf8(argv[0]);
    if (!program.is_absolute()) {
        // PATH's absolute folders only: never the current folder, which
        // SearchPathW would look in first.
        const auto name = program.has_extension() ? program : path_from_utf8(executable_file_name(argv[0]));
        const auto path = env_var("PATH");
        std::optional<std::filesystem::path> found;
        for (const auto& folder : absolute_search_folders(path.value_or(""))) {
            if (is_executable_file(folder / name)) {
                found = folder / name;
                break;
            }
        }
        if (!found) return win32_error("Could not start " + argv[0], ERROR_FILE_NOT_FOUND);
        program = *found;
    }
    return start_detached(program, std::vector<std::string>(argv.begin() + 1, argv.end()), nullptr, extra_env);
}

core::Result<void> spawn_detached_in(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir) {
    return start_detached(program, args, &working_dir, {});
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

int parent_process_id() { return static_cast<int>(parent_of(GetCurrentProcessId())); }

void kill_current_process() {
    TerminateProcess(GetCurrentProcess(), 137);
    // Termination of the process itself does not return; this only keeps
    // the promise of no return.
    ExitProcess(137);
}

void end_process_now(int status, std::string_view last_words) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (error != nullptr && error != INVALID_HANDLE_VALUE && !last_words.empty()) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(last_words.size(), 1u << 20));
        if (!WriteFile(error, last_words.data(), part, &written, nullptr) || written == 0) break;
        last_words.remove_prefix(written);
    }
    // Not ExitProcess: it runs the libraries' ends after cutting the other
    // threads off wherever they were, and one may wait for a lock forever.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

std::vector<int> processes_running(const std::filesystem::path& program) {
    std::vector<int> found;
    const auto wanted = file_identity(program.wstring());
    if (!wanted) return found;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.is_open()) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // Other users' processes cannot be opened, and are not ours to know.
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process.is_open()) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD length = static_cast<DWORD>(std::size(image));
        if (!QueryFullProcessImageNameW(process.get(), 0, image, &length)) continue;
        if (file_identity(std::wstring(image, length)) == wanted)
            found.push_back(static_cast<int>(entry.th32ProcessID));
    }
    return found;
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void ignore_sigpipe() {}

bool is_executable_file(const std::filesystem::path& path) {
    // Opening follows links, so a link to a missing file does not count.
    Handle file(CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_open()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string executable_file_name(std::string_view name) { return std::string(name) + ".exe"; }

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_absolute_windows_path(std::string_view entry) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (entry.size() >= 3 && letter(entry[0]) && entry[1] == ':' && is_separator(entry[2])) return true;
    if (entry.size() >= 4 && is_separator(entry[0]) && is_separator(entry[1]) && (entry[2] == '?' || entry[2] == '.') &&
        is_separator(entry[3]))
        return true;
    // \\server\share: a server name, a separator and a share name.
    if (entry.size() >= 2 && is_separator(entry[0]) && is_separator(entry[1])) {
        const std::string_view rest = entry.substr(2);
        const auto separator = rest.find_first_of("\\/");
        return separator != std::string_view::npos && separator > 0 && separator + 1 < rest.size() &&
               !is_separator(rest[separator + 1]);
    }
    return false;
}

}  // namespace

std::vector<std::filesystem::path> absolute_search_folders(std::string_view path_value) {
    std::vector<std::filesystem::path> folders;
    std::string entry;
    bool quoted = false;
    const auto finish = [&] {
        if (is_absolute_windows_path(entry)) folders.push_back(path_from_utf8(entry));
        entry.clear();
    };
    for (const char c : path_value) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            finish();
        } else {
            entry += c;
        }
    }
    finish();
    return folders;
}

struct ChildProcess::State {
    Handle process;
    Handle job;  // kills the child, and what it started, when closed
    DWORD pid = 0;
    std::string label;
    Handle stdin_write;
    Handle stdout_read;
    Handle stderr_read;

    std::mutex mutex;  // guards `ended` and `status` against kill()
    bool ended = false;
    int status = 0;

    bool collect_if_ended_locked(DWORD wait_ms) {
        if (ended) return true;
        if (WaitForSingleObject(process.get(), wait_ms) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        status = GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : 255;
        ended = true;
        return true;
    }
};

namespace {

struct StartedChild {
    Handle process;
    Handle thread;
    DWORD pid = 0;
};

// CreateProcessW with exactly `handles` inherited (the child's three
// standard handles), suspended so that it can join a job before it runs.
core::Result<StartedChild> create_child(const std::filesystem::path& program, std::wstring& line,
                                        const std::wstring* environment, const std::filesystem::path* working_dir,
                                        HANDLE (&handles)[3], DWORD extra_flags, const std::string& label) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return win32_error("Could not start " + label, GetLastError());
    struct ListEnd {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListEnd() { DeleteProcThreadAttributeList(list); }
    } list_end{attributes};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                   nullptr))
        return win32_error("Could not start " + label, GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    startup.lpAttributeList = attributes;

    const std::wstring program_text = program.wstring();
    const std::wstring folder = working_dir != nullptr ? working_dir->wstring() : std::wstring();
    PROCESS_INFORMATION info{};
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | extra_flags;
    if (!CreateProcessW(program_text.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                        environment != nullptr ? const_cast<wchar_t*>(environment->c_str()) : nullptr,
                        working_dir != nullptr ? folder.c_str() : nullptr, &startup.StartupInfo, &info))
        return win32_error("Could not start " + label, GetLastError());
    return StartedChild{Handle(info.hProcess), Handle(info.hThread), info.dwProcessId};
}

core::Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path* working_dir, const std::vector<std::string>& extra_env) {
    const std::string label = program_label(program);
    auto line = command_line(program, args, label);
    if (!line) return line.take_error();
    Handle streams[3] = {open_null(true), open_null(false), open_null(false)};
    for (const auto& stream : streams) {
        if (!stream.is_open()) return win32_error("Could not start " + label, GetLastError());
    }
    HANDLE handles[3] = {streams[0].get(), streams[1].get(), streams[2].get()};
    std::wstring environment;
    if (!extra_env.empty()) environment = child_environment({}, extra_env);
    auto child = create_child(program, *line, extra_env.empty() ? nullptr : &environment, working_dir, handles,
                              CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB, label);
    if (!child) {
        // Outside a job, or in one that allows no breakaway: start it as is.
        child = create_child(program, *line, extra_env.empty() ? nullptr : &environment, working_dir, handles,
                             CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, label);
    }
    if (!child) return child.take_error();
    ResumeThread(child->thread.get());
    return core::success();
}

}  // namespace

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
    m_state->stdin_write = Handle();
    m_state->stdout_read = Handle();
    m_state->stderr_read = Handle();
    bool ended;
    {
        std::lock_guard lock(m_state->mutex);
        ended = m_state->collect_if_ended_locked(0);
    }
    if (!ended) {
        kill();
        (void)wait();
    }
}

core::Result<ChildProcess> ChildProcess::start(const ProcessSpec& setup) {
    auto state = std::make_unique<State>();
    state->label = program_label(setup.program);
    auto line = command_line(setup.program, setup.args, state->label);
    if (!line) return line.take_error();

    // The child's three handles; ours close once it has started.
    Handle child_ends[3];
    const StreamMode modes[3] = {setup.std_in, setup.std_out, setup.std_err};
    const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int stream = 0; stream < 3; ++stream) {
        switch (modes[stream]) {
            case StreamMode::Inherit:
                child_ends[stream] = inherited_standard(standard[stream], stream == 0);
                break;
            case StreamMode::Null:
                child_ends[stream] = open_null(stream == 0);
                break;
            case StreamMode::Pipe: {
                auto pipe = make_pipe(stream == 0, state->label);
                if (!pipe) return pipe.take_error();
                child_ends[stream] = std::move(pipe->theirs);
                (stream == 0   ? state->stdin_write
                 : stream == 1 ? state->stdout_read
                               : state->stderr_read) = std::move(pipe->ours);
                break;
            }
        }
        if (!child_ends[stream].is_open()) return win32_error("Could not start " + state->label, GetLastError());
    }
    HANDLE handles[3] = {child_ends[0].get(), child_ends[1].get(), child_ends[2].get()};

    if (setup.end_with_parent) {
        // A job of its own that kills it when its last handle closes: when
        // we drop the child, and when this process ends in any way.
        state->job = Handle(CreateJobObjectW(nullptr, nullptr));
        if (!state->job.is_open()) return win32_error("Could not start " + state->label, GetLastError());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            return win32_error("Could not start " + state->label, GetLastError());
    }

    std::wstring environment;
    const bool own_environment = !setup.env_remove.empty() || !setup.env_set.empty();
    if (own_environment) environment = child_environment(setup.env_remove, setup.env_set);
    auto child =
        create_child(setup.program, *line, own_environment ? &environment : nullptr,
                     setup.working_dir ? &*setup.working_dir : nullptr, handles, CREATE_NO_WINDOW, state->label);
    if (!child) return child.take_error();
    state->process = std::move(child->process);
    state->pid = child->pid;
    if (state->job.is_open() && !AssignProcessToJobObject(state->job.get(), state->process.get())) {
        const DWORD code = GetLastError();
        TerminateProcess(state->process.get(), kKilledExitCode);
        WaitForSingleObject(state->process.get(), INFINITE);
        return win32_error("Could not start " + state->label, code);
    }
    ResumeThread(child->thread.get());
    return ChildProcess(std::move(state));
}

int ChildProcess::id() const { return static_cast<int>(m_state->pid); }

bool ChildProcess::has_stdin() const { return m_state->stdin_write.is_open(); }
bool ChildProcess::has_stdout() const { return m_state->stdout_read.is_open(); }

core::Result<void> ChildProcess::enlarge_stdin_pipe(std::size_t bytes) {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    // The pipe is made with a buffer this size; a named pipe's size cannot
    // change once it exists.
    if (bytes > kPipeBuffer)
        return core::Error{
            fmt::format("Could not enlarge the input pipe of {} beyond {} bytes.", m_state->label, kPipeBuffer)};
    return core::success();
}

core::Result<std::size_t> ChildProcess::stdin_pipe_capacity() {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    return std::size_t{kPipeBuffer};
}

core::Result<void> ChildProcess::write_stdin(std::span<const std::uint8_t> bytes) {
    if (!has_stdin()) return core::Error{"The child process has no input pipe."};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        const auto io =
            blocking_io(m_state->stdin_write.get(), true, const_cast<std::uint8_t*>(bytes.data() + done), part);
        if (io.error != 0) return win32_error("Could not write to " + m_state->label, io.error);
        done += io.bytes;
    }
    return core::success();
}

// No pages can be lent to a pipe here: the bytes are copied.
core::Result<void> ChildProcess::splice_stdin(std::span<const std::uint8_t> bytes) { return write_stdin(bytes); }

core::Result<void> ChildProcess::write_stdin(std::string_view bytes) {
    return write_stdin(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void ChildProcess::close_stdin() { m_state->stdin_write = Handle(); }

core::Result<std::size_t> ChildProcess::read_stdout(std::span<std::uint8_t> buffer) {
    if (!has_stdout()) return core::Error{"The child process has no output pipe."};
    if (buffer.empty()) return std::size_t{0};
    for (;;) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1 << 30));
        const auto io = blocking_io(m_state->stdout_read.get(), false, buffer.data(), part);
        if (io.error == 0 && io.bytes > 0) return std::size_t{io.bytes};
        if (io.error != 0) {
            if (is_end_of_pipe(io.error)) return std::size_t{0};
            return win32_error("Could not read the output of " + m_state->label, io.error);
        }
        // A writer's empty write: nothing came, the stream goes on.
    }
}

void ChildProcess::close_stdout() { m_state->stdout_read = Handle(); }

void ChildProcess::kill() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->ended) return;
    // The handle keeps the process's id ours, so this never reaches another.
    if (m_state->job.is_open()) {
        TerminateJobObject(m_state->job.get(), kKilledExitCode);
    } else {
        TerminateProcess(m_state->process.get(), kKilledExitCode);
    }
}

core::Result<int> ChildProcess::wait() {
    if (WaitForSingleObject(m_state->process.get(), INFINITE) == WAIT_FAILED)
        return win32_error("Could not wait for " + m_state->label, GetLastError());
    std::lock_guard lock(m_state->mutex);
    m_state->collect_if_ended_locked(0);
    return m_state->status;
}

std::optional<int> ChildProcess::try_wait() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->collect_if_ended_locked(0)) return m_state->status;
    return std::nullopt;
}

// Closing our handles leaves the process running, unless a job of ours
// holds it (a child that ends with us goes with that job).
void ChildProcess::let_run() { m_state.reset(); }

void reap_detached_programs() {}

struct ChildAccess {
    static ChildProcess::State& state(ChildProcess& child) { return *child.m_state; }
};

namespace {

// One stream of a run: an overlapped read or write in flight, or none.
struct Flow {
    Handle* handle = nullptr;
    Handle event;
    OVERLAPPED overlapped{};
    bool pending = false;
    std::vector<char> buffer;

    bool open() const { return handle->is_open(); }
    // Cancels what is in flight and waits for the system to let go of the
    // buffer, then closes the handle.
    void close() {
        if (pending) {
            DWORD ignored = 0;
            CancelIoEx(handle->get(), &overlapped);
            GetOverlappedResult(handle->get(), &overlapped, &ignored, TRUE);
            pending = false;
        }
        *handle = Handle();
    }
    ~Flow() {
        if (handle != nullptr && pending) close();
    }
};

}  // namespace

core::Result<RunResult> run_process(const ProcessSpec& setup, const RunOptions& options) {
    auto started = ChildProcess::start(setup);
    if (!started) return started.take_error();
    ChildProcess child = std::move(started).value();
    ChildProcess::State& state = ChildAccess::state(child);

    detail::RunPolicy run(options);
    if (state.stdin_write.is_open() && options.stdin_bytes.empty()) state.stdin_write = Handle();

    Flow flows[3];
    Handle* handles[3] = {&state.stdin_write, &state.stdout_read, &state.stderr_read};
    for (int i = 0; i < 3; ++i) {
        flows[i].handle = handles[i];
        if (!flows[i].open()) continue;
        flows[i].event = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!flows[i].event.is_open())
            return win32_error("Could not read the output of " + state.label, GetLastError());
        if (i > 0) flows[i].buffer.resize(65536);
    }
    bool child_ended = false;

    const auto wait_ms = [&]() -> DWORD {
        const auto limit = run.wait_limit();
        return limit ? static_cast<DWORD>(limit->count()) : INFINITE;
    };
    // What is in flight is cancelled before the child is reaped.
    const auto cut_short = [&](RunEnd end) -> core::Result<RunResult> {
        child.kill();
        for (auto& flow : flows) flow.close();
        return run.cut_short(child, end);
    };

    for (;;) {
        // Start what is not in flight.
        for (int i = 0; i < 3; ++i) {
            Flow& flow = flows[i];
            if (!flow.open() || flow.pending) continue;
            flow.overlapped = OVERLAPPED{};
            flow.overlapped.hEvent = flow.event.get();
            ResetEvent(flow.event.get());
            BOOL ok;
            if (i == 0) {
                const std::string_view rest = run.stdin_rest();
                const DWORD part = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
                ok = WriteFile(flow.handle->get(), rest.data(), part, nullptr, &flow.overlapped);
            } else {
                ok = ReadFile(flow.handle->get(), flow.buffer.data(), static_cast<DWORD>(flow.buffer.size()), nullptr,
                              &flow.overlapped);
            }
            if (ok || GetLastError() == ERROR_IO_PENDING) {
                flow.pending = true;
            } else {
                // The end of the stream, or the child stopped reading: what it
                // made of that shows in its exit code.
                flow.close();
            }
        }
        HANDLE events[4];
        int slots[3];
        DWORD count = 0;
        for (int i = 0; i < 3; ++i) {
            if (flows[i].pending) {
                slots[count] = i;
                events[count++] = flows[i].event.get();
            }
        }
        if (count == 0) break;
        if (auto end = run.due_end()) return cut_short(*end);

        // The pipes' ends alone do not say the run is over: a process the
        // child started may hold a copy of its handles and outlive it (under
        // Wine the desktop process, started by the first program that loads
        // user32, keeps that program's standard handles). Once the child has
        // ended, everything it wrote is already in the pipes: what is still
        // in flight when nothing more completes comes from someone else.
        const DWORD waited = child_ended ? count : count + 1;
        if (!child_ended) events[count] = state.process.get();
        const DWORD woke = WaitForMultipleObjects(waited, events, FALSE, child_ended ? 0 : wait_ms());
        if (woke == WAIT_TIMEOUT) {
            if (!child_ended) continue;
            for (auto& flow : flows) flow.close();
            break;
        }
        if (!child_ended && woke == WAIT_OBJECT_0 + count) {
            child_ended = true;
            continue;
        }
        if (woke == WAIT_FAILED) {
            const DWORD code = GetLastError();
            (void)cut_short(RunEnd::Stopped);
            return win32_error("Could not read the output of " + state.label, code);
        }
        for (DWORD k = 0; k < count; ++k) {
            Flow& flow = flows[slots[k]];
            DWORD bytes = 0;
            if (!GetOverlappedResult(flow.handle->get(), &flow.overlapped, &bytes, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE) continue;
                flow.pending = false;
                flow.close();
                continue;
            }
            flow.pending = false;
            if (slots[k] == 0) {
                run.stdin_written(bytes);
                if (run.stdin_done()) flow.close();
                continue;
            }
            if (bytes == 0) continue;
            const std::string_view chunk(flow.buffer.data(), bytes);
            if (slots[k] == 2) {
                run.take_stderr(chunk);
            } else if (!run.take_stdout(chunk)) {
                return cut_short(RunEnd::Stopped);
            }
        }
    }

    return run.finish(child, [&](std::chrono::milliseconds limit) {
        WaitForSingleObject(state.process.get(), static_cast<DWORD>(limit.count()));
    });
}

}  // namespace platform
