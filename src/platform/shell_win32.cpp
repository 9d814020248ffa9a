#include "platform/shell.h"

// clang-format off
#include <windows.h>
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
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32.
    if (result <= 32) return win32_error("Could not open the item", GetLastError());
    return core::success();
}

}  // namespace platform
