// The other end of the Windows process tests: one small behaviour per mode,
// chosen by the first argument.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"

namespace {

void write_all(HANDLE out, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr)) std::exit(3);
        bytes += written;
        size -= written;
    }
}

void print(const std::string& text) { write_all(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size()); }

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Starts a sleeping copy of itself that must die with this process and says
// its id; kept by the caller (the copy dies with its handle too).
std::optional<platform::ChildProcess> start_bound_sleeper() {
    wchar_t self[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    platform::ProcessSpec launch;
    launch.program = std::filesystem::path(self);
    launch.args = {"sleep"};
    launch.end_with_parent = true;
    auto child = platform::ChildProcess::start(launch);
    if (!child) return std::nullopt;
    print(std::to_string(child->id()) + "\n");
    return std::move(child).value();
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"args") {
        // Each argument after the mode as the system split it, zero-ended.
        for (int i = 2; i < count; ++i) {
            const std::string text = utf8(argv[i]);
            write_all(GetStdHandle(STD_OUTPUT_HANDLE), text.c_str(), text.size() + 1);
        }
        return 0;
    }
    if (mode == L"handle" && count == 3) {
        const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 16));
        // Resets the parent's event if its handle was inherited.
        print(ResetEvent(reinterpret_cast<HANDLE>(value)) ? "reset" : "not an event");
        return 0;
    }
    if (mode == L"flood" && count == 3) {
        // Both output streams at once, far beyond any pipe's buffer.
        const std::size_t total = std::wcstoull(argv[2], nullptr, 10);
        std::vector<char> block(4096, 'o');
        std::vector<char> noise(4096, 'e');
        for (std::size_t done = 0; done < total; done += block.size()) {
            const std::size_t part = std::min(block.size(), total - done);
            write_all(GetStdHandle(STD_ERROR_HANDLE), noise.data(), part);
            write_all(GetStdHandle(STD_OUTPUT_HANDLE), block.data(), part);
        }
        return 0;
    }
    if (mode == L"echo") {
        char buffer[65536];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
            write_all(GetStdHandle(STD_OUTPUT_HANDLE), buffer, read);
        }
        return 0;
    }
    if (mode == L"sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"exit" && count == 3) return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    if (mode == L"env" && count == 3) {
        const auto value = platform::env_var(utf8(argv[2]).c_str());
        print(value ? *value : "<unset>");
        return 0;
    }
    if (mode == L"cwd") {
        wchar_t folder[MAX_PATH * 4];
        const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
        print(utf8(std::wstring(folder, length).c_str()));
        return 0;
    }
    if (mode == L"grandchild") {
        // Starts a sleeping copy of itself that must die with this process,
        // says its id, then sleeps until killed.
        const auto child = start_bound_sleeper();
        if (!child) return 4;
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"end-now") {
        // Ends at once while another thread of its own still runs (blocked
        // for good) and a child bound to it sleeps: says the child's id,
        // then its last words; an exit handler that would speak never runs.
        const auto child = start_bound_sleeper();
        if (!child) return 4;
        std::atexit([] { print("an exit handler ran\n"); });
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE stuck = CreateThread(
            nullptr, 0, [](void* event) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); },
            never, 0, nullptr);
        if (stuck == nullptr) return 4;
        platform::end_process_now(7, "last words\n");
    }
    if (mode == L"holder") {
        // Leaves behind a sleeping copy of itself that holds this process's
        // output handles, says its id, and ends.
        wchar_t self[MAX_PATH * 4];
        GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
        std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &started))
            return 4;
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        print(std::to_string(started.dwProcessId) + "\n");
        return 0;
    }
    return 2;
}
