#pragma once
// Windows tests: what a message box (a "#32770" dialog) says.

#include <windows.h>

#include <string>
#include <string_view>

namespace testing_support {

// The box's message: its last non-empty static text.
inline std::wstring box_text(HWND box) {
    std::wstring found;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM into) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(child, name, 32);
            if (std::wstring_view(name) != L"Static") return TRUE;
            wchar_t text[512] = {};
            GetWindowTextW(child, text, 512);
            if (text[0] != 0) *reinterpret_cast<std::wstring*>(into) = text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace testing_support
