#include "platform/clipboard.h"

#include <SDL.h>

#include <cstdint>
#include <string_view>

namespace platform {

namespace {

constexpr std::size_t kUnitLimit = 16'384;

// Copies valid UTF-8 up to the unit limit (a character beyond U+FFFF counts
// two units); invalid bytes become U+FFFD.
std::string capped_utf8(std::string_view text) {
    std::string out;
    std::size_t units = 0;
    std::size_t i = 0;
    const auto append = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        char32_t c = 0xFFFD;
        if (length == 1) {
            c = byte;
        } else if (length > 1 && i + length <= text.size()) {
            c = byte & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    length = 0;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
            if (length == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        }
        if (length == 0 || (length > 1 && i + length > text.size())) length = 1;
        const std::size_t need = c > 0xFFFF ? 2 : 1;
        if (units + need > kUnitLimit) break;
        units += need;
        append(c);
        i += length;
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
