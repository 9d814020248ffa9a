// Tests only: "ffmpeg.exe" in front of the npm FFmpeg of the Windows tests.
// That build (4.1) predates the scale filter's force_divisible_by, which the
// recording and replay encodes pass; the game frames of the tests are of an
// even size, where the option changes nothing, so it is left out of a "-vf"
// value and everything else goes to the real FFmpeg (named by
// OSTREL_REAL_FFMPEG) as it came, with the same standard streams. The real
// FFmpeg ends with this process.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

namespace {

std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

int main() {
    wchar_t real[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableW(L"OSTREL_REAL_FFMPEG", real, MAX_PATH * 4) == 0) return 125;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return 125;
    std::wstring line = quoted(real);
    const std::wstring unsupported = L":force_divisible_by=2";
    for (int i = 1; i < count; ++i) {
        std::wstring arg = argv[i];
        if (i > 1 && std::wstring(argv[i - 1]) == L"-vf") {
            for (auto at = arg.find(unsupported); at != std::wstring::npos; at = arg.find(unsupported))
                arg.erase(at, unsupported.size());
        }
        line += L" " + quoted(arg);
    }
    LocalFree(argv);

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(real, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return 126;
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
