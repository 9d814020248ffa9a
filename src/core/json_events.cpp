/*
 * Decodes the two kinds of JSON token that need real work, strings and numbers, for the
 * read_json_events template. read_string sorts bytes through a lookup table, copies plain
 * stretches whole and hands escapes to read_escape. The read position is passed by reference
 * through read_string, read_escape and hex4, so each picks up where the last one stopped; after a
 * failure it may stand mid-string and the reading has to end. convert_number relies on the
 * template having checked the token's grammar, and only picks the type that holds its value.
 */
#include "core/json_events.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace core::json_events_detail {

namespace {

// What a byte of a string's text asks of the reader.
enum class Byte : std::uint8_t { Plain, Quote, Backslash, Control, Lead };

// Built at compile time so that read_string settles a byte with one lookup. Entries not set below
// stay Plain, the enum's zero value; that includes 0x7F, which JSON allows unescaped.
constexpr std::array<Byte, 256> byte_kinds = [] {
    std::array<Byte, 256> kinds{};
    for (std::size_t c = 0; c < 0x20; ++c) kinds[c] = Byte::Control;
    // Continuation bytes (0x80 to 0xBF) count as Lead too; utf8_length then refuses one that
    // starts a sequence.
    for (std::size_t c = 0x80; c < 0x100; ++c) kinds[c] = Byte::Lead;
    kinds['"'] = Byte::Quote;
    kinds['\\'] = Byte::Backslash;
    return kinds;
}();

// Plain char may be signed: without the cast a byte such as 0xC3 could turn negative and index
// outside the table.
unsigned char byte_at(const char* p) { return static_cast<unsigned char>(*p); }

// The length of the well-formed UTF-8 sequence at `p` (its first byte at
// least 0x80), or 0: the shortest form only, no surrogates, nothing above
// U+10FFFF.
std::size_t utf8_length(const char* p, const char* end) {
    const unsigned char lead = byte_at(p);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range varies with the lead: E0 80 80 would be an overlong form,
        // and ED A0 80 the surrogate U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before the reads below, which could otherwise run past the end of the text.
    if (end - p < static_cast<std::ptrdiff_t>(length)) return 0;
    if (byte_at(p + 1) < low || byte_at(p + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte_at(p + i) < 0x80 || byte_at(p + i) > 0xBF) return 0;
    }
    return length;
}

// Four hex digits after "\u"; -1 when they are not.
int hex4(const char*& pos, const char* end) {
    if (end - pos < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *pos++;
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// `code` is at most 0x10FFFF and no surrogate, as read_escape ensures. For example 0xE9 becomes C3
// A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One escape after its backslash; a high surrogate must be followed by the
// escape of a low one, and a low one must not come alone.
bool read_escape(const char*& pos, const char* end, std::string& out) {
    if (pos == end) return false;
    const char c = *pos++;
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
    }
    const int first = hex4(pos, end);
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
    std::uint32_t code = static_cast<std::uint32_t>(first);
    if (first >= 0xD800 && first <= 0xDBFF) {
        if (end - pos < 2 || pos[0] != '\\' || pos[1] != 'u') return false;
        pos += 2;
        const int second = hex4(pos, end);
        // Also catches hex4's -1, which is below 0xDC00.
        if (second < 0xDC00 || second > 0xDFFF) return false;
        code = 0x10000 + ((code - 0xD800) << 10) + static_cast<std::uint32_t>(second - 0xDC00);
    }
    append_utf8(out, code);
    return true;
}

}  // namespace

bool read_string(const char*& pos, const char* end, std::string& out) {
    out.clear();
    const char* run = pos;  // plain text not yet in `out`
    while (pos != end) {
        switch (byte_kinds[byte_at(pos)]) {
            case Byte::Plain:
                ++pos;
                break;
            case Byte::Quote:
                out.append(run, pos);
                ++pos;
                return true;
            case Byte::Backslash:
                out.append(run, pos);
                ++pos;
                if (!read_escape(pos, end, out)) return false;
                // The next run starts after the escape, whose raw characters must not be copied
                // along with its decoded value.
                run = pos;
                break;
            case Byte::Control:
                return false;
            case Byte::Lead: {
                const std::size_t length = utf8_length(pos, end);
                if (length == 0) return false;
                pos += length;
                break;
            }
        }
    }
    return false;
}

Number convert_number(const char* begin, const char* end, bool integer) {
    Number number;
    if (integer) {
        const bool negative = *begin == '-';
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (const char* p = negative ? begin + 1 : begin; p != end && fits; ++p) {
            const auto digit = static_cast<std::uint64_t>(*p - '0');
            // Tested before multiplying, so a wrapped value is never used: after
            // 1844674407370955161 a final 5 still fits, while a 6 ends the loop and sends the
            // number to strtod.
            fits = magnitude <= (UINT64_MAX - digit) / 10;
            magnitude = magnitude * 10 + digit;
        }
        if (fits && !negative) {
            number.kind = Number::Kind::Unsigned;
            number.unsigned_value = magnitude;
            return number;
        }
        constexpr std::uint64_t lowest_magnitude = std::uint64_t{1} << 63;
        if (fits && magnitude <= lowest_magnitude) {
            number.kind = Number::Kind::Integer;
            // 2^63 has no positive counterpart in int64_t, so negating it after the cast would
            // overflow.
            number.integer_value = magnitude == lowest_magnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
            return number;
        }
        // Beyond 64 bits: a double, as the parser falls back to.
    }
    // strtod reads the decimal point of the C locale in force, as the
    // parser's own conversion does.
    std::string token(begin, end);
    // In a locale with a decimal comma strtod would stop at the point and read 1.5 as 1. The swap
    // is made in the copy, which also gives strtod its terminating NUL.
    if (const std::lconv* locale = std::localeconv(); locale && locale->decimal_point && *locale->decimal_point) {
        for (char& c : token) {
            if (c == '.') c = *locale->decimal_point;
        }
    }
    number.float_value = std::strtod(token.c_str(), nullptr);
    // 1e999 ends up here and the template refuses it; a tiny number that underflows stays finite
    // and passes as Float.
    if (!std::isfinite(number.float_value)) number.kind = Number::Kind::Infinite;
    return number;
}

}  // namespace core::json_events_detail
