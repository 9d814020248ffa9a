#pragma once
// Internal: the header text rules both transports share.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace api::detail {

// Text that can go into a request line or header: no line break, no zero.
inline bool is_header_text(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Without the blanks and tabs around it.
inline std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The media type (before any ";", trimmed) is application/json, in any case.
inline bool is_json_media_type(const std::optional<std::string>& content_type) {
    if (!content_type) return false;
    std::string_view media = *content_type;
    media = trim_ows(media.substr(0, media.find(';')));
    return ascii_iequals(media, "application/json");
}

}  // namespace api::detail
