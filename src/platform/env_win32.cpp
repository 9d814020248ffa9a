/*
 * Reads variables and the program's path as UTF-16, retrying with a larger buffer when the text
 * does not fit; the data folder comes from the variable lookup.
 */
#include "platform/env.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/windows_text.h"

namespace platform {

std::optional<std::string> env_var(const char* name) {
    const std::wstring wide_name = wide_from_utf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // An empty variable also returns 0, and a stale not-found code would then make it look
        // unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return utf8_from_wide(value);
        }
        // Here n counts the terminator: a 300-character value returns 301, and the next call
        // returns 300, which fits.
        value.resize(n);
    }
}

std::optional<std::filesystem::path> user_data_dir() {
    // The variable itself, not the known folder: a member (or a test) who
    // points LOCALAPPDATA elsewhere moves the application's files with it.
    auto value = env_var("LOCALAPPDATA");
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path = path_from_utf8(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

core::Result<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return win32_error("Could not read the path of the running program", GetLastError());
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        // A cut path returns the buffer's size, not the size needed, so the buffer doubles from
        // 260 until this limit stops it at 33280.
        if (buffer.size() >= 32768) {
            return win32_error("Could not read the path of the running program", ERROR_FILENAME_EXCED_RANGE);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
