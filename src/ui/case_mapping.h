#pragma once
// Upper and lower case of UTF-8 text, character by character, through the
// C library's wide-character tables (a UTF-8 locale's mapping).

#include <string>
#include <string_view>

namespace ui {

std::string to_upper_text(std::string_view text);
std::string to_lower_text(std::string_view text);

}  // namespace ui
