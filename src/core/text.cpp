/*
 * Cleans, measures, cuts and joins UTF-8 text one decoded character at a time. The loops share one
 * pattern: next_char reads at a byte position and moves it on, while a separate count is held
 * against the limit, so a limit in characters never splits a sequence. Decoding, encoding and the
 * white space rules are delegated to the platform layer, and the sanitizers rebuild their output
 * with append_utf8 instead of copying bytes.
 */
#include "core/text.h"

#include "platform/utf8.h"

namespace core {

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_unicode_space(char32_t c) { return platform::is_unicode_space(c); }

char32_t next_char(std::string_view text, std::size_t& pos) { return platform::next_utf8_char(text, pos); }

void append_utf8(std::string& out, char32_t c) { platform::append_utf8(out, c); }

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void append_sentence(std::string& text, std::string_view sentence) {
    const std::string_view kept = trim_unicode_space(text);
    if (kept.empty()) {
        text.assign(sentence);
        return;
    }
    // `kept` is a view into `text`, so the pointer difference is the leading white space, which
    // stays; only the tail goes. For " Hi  " that is 1 + 2 = 3 bytes kept.
    text.resize(static_cast<std::size_t>(kept.data() - text.data()) + kept.size());
    // The last character that is not a closing quote or bracket: `He said
    // "stop."` ends its sentence as much as `Stop.` does.
    char32_t last = 0;
    // Read from the front because UTF-8 is decoded forwards. Text made only of closing marks
    // leaves `last` at 0 and so gets a full stop.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_char(text, pos);
        const bool closing = c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0x2019 || c == 0x201D ||
                             c == 0x00BB || c == 0x203A;
        if (!closing) last = c;
    }
    const bool ended = last == U'.' || last == U'!' || last == U'?' || last == 0x2026 || last == 0x3002 ||
                       last == 0xFF01 || last == 0xFF1F || last == 0xFF0E;
    if (!ended) text += '.';
    text += ' ';
    text += sentence;
}

void append_sanitized(std::string& target, std::string_view text, std::size_t room, LineFeeds line_feeds) {
    std::size_t taken = 0;
    std::size_t pos = 0;
    while (pos < text.size() && taken < room) {
        const char32_t c = next_char(text, pos);
        // Dropped characters use up none of the room.
        if (is_control_char(c) && !(c == U'\n' && line_feeds == LineFeeds::Keep)) continue;
        append_utf8(target, c);
        ++taken;
    }
}

std::string sanitize_display_text(std::string_view text, std::size_t limit, LineFeeds line_feeds) {
    std::string target;
    std::size_t taken = 0;
    std::size_t pos = 0;
    // On one line a break becomes a space, written only before the next
    // word, so breaks at either end or in a row (CR LF) never pile up.
    bool pending_space = false;
    while (pos < text.size() && taken < limit) {
        const char32_t c = next_char(text, pos);
        // Must come before the control check below, which would drop line feeds and carriage
        // returns as plain control characters.
        if (is_line_break(c)) {
            // CR LF is one break: the line feed after it writes it.
            const bool crlf = c == U'\r' && pos < text.size() && text[pos] == '\n';
            if (line_feeds == LineFeeds::Drop) {
                pending_space = true;
            } else if (!crlf) {
                append_utf8(target, U'\n');
                ++taken;
            }
            continue;
        }
        if (is_control_char(c) || is_bidi_control(c)) continue;
        if (pending_space) {
            pending_space = false;
            if (!target.empty() && target.back() != ' ' && target.back() != '\n') {
                // With limit 3, "ab" and a break before "cd" end here at 2 taken: the space would
                // fill the limit and be left trailing.
                if (taken + 1 == limit) break;  // no room for the word after it
                append_utf8(target, U' ');
                ++taken;
            }
        }
        append_utf8(target, c);
        ++taken;
    }
    return target;
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < limit) {
        next_char(text, pos);
        ++count;
    }
    // Copies the original bytes, so an invalid sequence is counted but not replaced.
    return std::string(text.substr(0, pos));
}

std::size_t count_chars(std::string_view text) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size()) {
        next_char(text, pos);
        ++count;
    }
    return count;
}

std::string excerpt(std::string_view text, std::size_t limit) {
    std::string cut = truncate_chars(text, limit);
    // The cut is a prefix, so fewer bytes means something was left out. The ellipsis comes on top
    // of the limit: up to 33 characters by default.
    if (cut.size() < text.size()) cut += "\u2026";
    return cut;
}

std::optional<std::uint64_t> parse_decimal_digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. At
        // 1844674407370955161 a next digit of 5 gives exactly UINT64_MAX and passes; a 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string_view trim_unicode_space(std::string_view text) { return platform::trim_unicode_space(text); }

}  // namespace core
