#include "platform/clipboard.h"

#include <SDL.h>

#include <cstdint>
#include <string_view>

#include "platform/utf8.h"

namespace platform {

namespace {

constexpr std::size_t kUnitLimit = 16'384;

// Copies valid UTF-8 up to the unit limit (a character beyond U+FFFF counts
// two units); invalid bytes become U+FFFD.
std::string capped_utf8(std::string_view text) {
    std::string out;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_utf8_char(text, i);
        const std::size_t need = c > 0xFFFF ? 2 : 1;
        if (units + need > kUnitLimit) break;
        units += need;
        append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::optional<std::string> read_clipboard_text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    if (!raw) return std::nullopt;
    std::string text = capped_utf8(std::string_view(raw));  // SDL's text ends at the first NUL
    SDL_free(raw);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace platform
