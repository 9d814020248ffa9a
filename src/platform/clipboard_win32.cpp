#include "platform/clipboard.h"

#include <cwchar>
#include <string_view>

#include "platform/windows_text.h"

namespace platform {

namespace {

constexpr std::size_t kUnitLimit = 16'384;

}  // namespace

std::optional<std::string> read_clipboard_text() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Bounded by the memory block too: another program's text need
            // not end in a NUL.
            const std::size_t held = GlobalSize(data) / sizeof(wchar_t);
            std::size_t length = wcsnlen(units, std::min(held, kUnitLimit));
            // A character cut in two at the limit is left out whole.
            if (length == kUnitLimit && length < held && units[length - 1] >= 0xD800 && units[length - 1] <= 0xDBFF &&
                units[length] >= 0xDC00 && units[length] <= 0xDFFF) {
                --length;
            }
            // Lone surrogates become U+FFFD in the conversion.
            std::string converted = utf8_from_wide(std::wstring_view(units, length));
            if (!converted.empty()) text = std::move(converted);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace platform
