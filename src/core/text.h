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

// Drops control characters (keeping U+000A when asked) and takes at most
// `limit` of the remaining characters. Invalid UTF-8 becomes U+FFFD.
std::string sanitize_display_text(std::string_view text, std::size_t limit, LineFeeds line_feeds);
// The same, appended to `target`; `room` is the target's cap minus the
// characters it already holds.
void append_sanitized(std::string& target, std::string_view text, std::size_t room, LineFeeds line_feeds);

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
