#include "platform/shell.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/windows_text.h"

namespace platform {

core::Result<void> open_with_default_handler(std::string_view target) {
    const std::wstring text = wide_from_utf8(target);
    const bool is_web = target.starts_with("https://") || target.starts_with("http://");
    // A local path that is not there fails now, as on Linux.
    if (!is_web && (text.empty() || GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES))
        return core::Error{"The item does not exist."};
    // Some handlers are reached through COM, which the calling worker thread
    // may not have set up.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Finished before we return (the worker may end right after), and
    // without the shell's own error dialog: the caller shows the failure.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = text.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ShellExecuteExW(&info) != FALSE;
    const DWORD code = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (!opened) return win32_error("Could not open the item", code);
    return core::success();
}

}  // namespace platform
