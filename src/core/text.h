#pragma once
// Text helpers. Every length in the program counts characters (Unicode
// scalar values), never bytes; every text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class LineFeeds { Drop, Keep };

// Control characters are U+0000 to U+001F and U+007F to U+009F.
bool is_control_char(char32_t c);
// The bidirectional marks, embeddings, overrides and isolates: U+061C,
// U+200E, U+200F, U+202A..U+202E and U+2066..U+2069.
bool is_bidi_control(char32_t c);

// The one display form of a text from outside (the panel, side files,
// moment names): control characters and bidirectional controls removed, so
// nothing can reorder or break what the member reads; a line break
// (`is_line_break`) is a line feed where line feeds are kept and one space
// between words where they are not (a carriage return before a line feed is
// part of that break, a lone one a break of its own); at most `limit`
// characters taken. Invalid UTF-8 becomes U+FFFD.
std::string sanitize_display_text(std::string_view text, std::size_t limit, LineFeeds line_feeds);
// The characters that end a line in the display form: line feed, carriage
// return, vertical tab, form feed, U+0085, U+2028 and U+2029.
bool is_line_break(char32_t c);
// `sentence` added to `text` as the next sentence: one space between, and
// a full stop first only when `text` does not end in one of its own (".",
// "!", "?", "…", possibly inside closing quotes or brackets). Trailing white
// space of `text` goes; an empty `text` becomes `sentence`.
void append_sentence(std::string& text, std::string_view sentence);
// Typed or pasted text appended to a text box: control characters dropped
// (U+000A kept when asked), at most `room` characters (the box's cap minus
// what it holds). Invalid UTF-8 becomes U+FFFD.
void append_sanitized(std::string& target, std::string_view text, std::size_t room, LineFeeds line_feeds);
// Names and titles from outside shown on one line.
inline constexpr std::size_t display_line_limit = 200;

// The first `limit` characters, nothing removed.
std::string truncate_chars(std::string_view text, std::size_t limit);
std::size_t count_chars(std::string_view text);
// Outside text quoted in an error message: the first `limit` characters,
// with "…" when more were cut, so a huge token never becomes a huge message.
inline constexpr std::size_t quoted_excerpt_limit = 32;
std::string excerpt(std::string_view text, std::size_t limit = quoted_excerpt_limit);

// Trims Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);
bool is_unicode_space(char32_t c);

// Non-empty ASCII digits within 64 bits; nothing otherwise (no sign, no
// blanks).
std::optional<std::uint64_t> parse_decimal_digits(std::string_view text);

// UTF-8 decoding step: reads one scalar value at `pos` and advances it;
// invalid sequences yield U+FFFD and advance by one byte.
char32_t next_char(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace core
