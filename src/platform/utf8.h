#pragma once
// The UTF-8 codec every layer shares, with the white space rule: the
// platform reads text from the toolkit with it, and core builds its text
// helpers on it.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Reads one scalar value at `pos` and advances past it; an invalid or cut
// sequence yields U+FFFD and advances by one byte.
char32_t next_utf8_char(std::string_view text, std::size_t& pos);
// Appends `c`, which must be a scalar value (not a surrogate, at most
// U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The White_Space property of Unicode.
bool is_unicode_space(char32_t c);
// The text without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace platform
