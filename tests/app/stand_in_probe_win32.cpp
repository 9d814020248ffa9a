// A stand-in FFprobe that never answers: it says that it started (its
// process id, in the file STAND_IN_PROBE_STARTED names, written whole under
// another name first) and then waits until it is ended.
#include <windows.h>

#include <string>

int main() {
    wchar_t started[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"STAND_IN_PROBE_STARTED", started, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        const std::wstring part = std::wstring(started) + L".part";
        const std::string id = std::to_string(GetCurrentProcessId());
        HANDLE file =
            CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
            CloseHandle(file);
            MoveFileExW(part.c_str(), started, MOVEFILE_REPLACE_EXISTING);
        }
    }
    Sleep(INFINITE);
    return 0;
}
