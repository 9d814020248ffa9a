// The rules of the game test, apart from any window system.

#include "platform/game_window.h"

#include <array>
#include <cstdint>

#include "platform/utf8.h"

namespace platform {

namespace {

// Only A-Z is folded, by plain arithmetic and without the locale; other bytes, UTF-8 sequences
// included, must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string bounded_title(std::string_view raw) {
    constexpr std::size_t kMaxUnits = 259;
    std::string out;
    std::size_t units = 0;
    // There is no increment here: next_utf8_char moves i past what it decoded.
    for (std::size_t i = 0; i < raw.size();) {
        char32_t cp = next_utf8_char(raw, i);
        std::size_t needed = cp >= 0x10000 ? 2 : 1;
        // A surrogate pair is never split: with 258 units used, a character from U+10000 up would
        // make 260, so it is left out whole and the title ends at 258.
        if (units + needed > kMaxUnits) break;
        units += needed;
        append_utf8(out, cp);
    }
    return out;
}

bool title_is_game(std::string_view title) {
    const std::string_view trimmed = trim_unicode_space(title);
    constexpr std::string_view kPrefix = "garry's mod";
    if (trimmed.size() < kPrefix.size()) return false;
    // Only the first 11 bytes are compared, so "Garry's Mod (x64)" passes too.
    return equals_ignoring_ascii_case(trimmed.substr(0, kPrefix.size()), kPrefix);
}

bool exe_is_game(std::string_view title, std::string_view file_name) {
    if (!title_is_game(title)) return false;
    static constexpr std::array<std::string_view, 4> kNames = {"hl2.exe", "gmod.exe", "hl2_linux", "gmod"};
    // Unlike the title, the file name must match in full: "HL2.EXE" passes, "hl2.exe.bak" does
    // not.
    for (std::string_view name : kNames) {
        if (equals_ignoring_ascii_case(file_name, name)) return true;
    }
    return false;
}

}  // namespace platform
