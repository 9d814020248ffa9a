#include "platform/file_open_dialog.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <commdlg.h>
// clang-format on

#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows_text.h"

namespace platform {

namespace {

// The dialog's structure as the 64-bit system knows it (with the
// reserved members and FlagsEx).
static_assert(sizeof(OPENFILENAMEW) == 152);

// Room for any path the system can name, long paths included.
constexpr DWORD kNameUnits = 32'768;

}  // namespace

std::optional<std::filesystem::path> choose_file_to_open(const FileOpenDialog& dialog) {
    // "<name>\0<pattern>\0\0": the list ends with an empty entry.
    std::wstring filter = wide_from_utf8(dialog.filter_name);
    filter.push_back(L'\0');
    filter += wide_from_utf8(dialog.filter_pattern);
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring title = wide_from_utf8(dialog.title);
    std::vector<wchar_t> name(kNameUnits, L'\0');

    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = nullptr;
    chooser.lpstrFilter = filter.c_str();
    chooser.lpstrFile = name.data();
    chooser.nMaxFile = kNameUnits;
    chooser.lpstrTitle = title.c_str();
    // The working folder stays ours: a relative path we use later must not
    // move to wherever the member browsed.
    chooser.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;

    // The dialog's folder views are shell objects reached through COM, which
    // wants a single-threaded apartment on this thread; one already set up
    // another way is left as it is.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool chosen = GetOpenFileNameW(&chooser) != FALSE;
    if (SUCCEEDED(com)) CoUninitialize();
    if (!chosen) return std::nullopt;
    return std::filesystem::path(std::wstring(name.data(), wcsnlen(name.data(), name.size())));
}

}  // namespace platform
