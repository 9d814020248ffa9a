/*
 * Turns bytes into Base64 text and back, in either alphabet and with or without padding. Encoding
 * cuts groups of three bytes into four 6-bit values; decoding feeds such values through a bit
 * accumulator and gives up with no value at the first violation. Both directions take their
 * characters from one alphabet function, so they cannot drift apart.
 */
#include "core/base64.h"

#include <array>

namespace core {

namespace {

// The alphabets differ only in their last two characters, the values 62 and 63.
const char* alphabet_chars(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::Standard ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                                : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Each possible byte has an entry, and -1 marks those outside the alphabet. That includes '=', so
// padding left in the text is refused like any other stray character.
std::array<int, 256> decode_table(Base64Alphabet alphabet) {
    std::array<int, 256> table;
    table.fill(-1);
    const char* chars = alphabet_chars(alphabet);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(chars[i])] = i;
    return table;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const char* chars = alphabet_chars(alphabet);
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes 1, 2, 3 make 0x010203, which splits into 0, 16, 8, 3 and gives "AQID".
        std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out.push_back(chars[v >> 18 & 63]);
        out.push_back(chars[v >> 12 & 63]);
        out.push_back(chars[v >> 6 & 63]);
        out.push_back(chars[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The missing low bits are zero, as the decoder demands: the byte 255 gives 63 and 48, so
        // "/w==".
        std::uint32_t v = bytes[i] << 16;
        out.push_back(chars[v >> 18 & 63]);
        out.push_back(chars[v >> 12 & 63]);
        if (padding == Base64Padding::With) out += "==";
    } else if (rest == 2) {
        std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out.push_back(chars[v >> 18 & 63]);
        out.push_back(chars[v >> 12 & 63]);
        out.push_back(chars[v >> 6 & 63]);
        if (padding == Base64Padding::With) out += "=";
    }
    return out;
}

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet, Base64Padding padding) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), alphabet,
                         padding);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding) {
    static const auto standard = decode_table(Base64Alphabet::Standard);
    static const auto url_safe = decode_table(Base64Alphabet::UrlSafe);
    const auto& table = alphabet == Base64Alphabet::Standard ? standard : url_safe;

    std::size_t pad = 0;
    if (padding == Base64Padding::With) {
        // At most two '=' are stripped below; a third stays in the text and fails the table
        // lookup.
        if (text.size() % 4 != 0) return std::nullopt;
        while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
        text.remove_suffix(pad);
    } else if (text.size() % 4 == 1) {
        // A single leftover character carries 6 bits, too few for a byte.
        return std::nullopt;
    }
    std::size_t rest = text.size() % 4;
    if (padding == Base64Padding::With && pad != 0 && rest != 4 - pad) return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Only unused bits stay, for the final check: "AQ==" leaves 0000 and decodes to 1,
            // "AR==" leaves 0001 and is refused.
            acc &= (1u << bits) - 1;
        }
    }
    // Leftover bits must be zero, or two texts would decode to one value.
    if (acc != 0) return std::nullopt;
    return out;
}

}  // namespace core
