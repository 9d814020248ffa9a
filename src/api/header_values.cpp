/*
 * Turns header texts and panel addresses into checked values, giving an empty optional or an
 * ApiError for what does not fit. A page address is built in steps: the path is vetted character
 * by character, the origin is brought to one normal form, then dot segments are resolved and the
 * rest is percent-encoded. The form that serialize_origin gives is also the one
 * reserved_invalid_host expects.
 */
#include "api/header_values.h"

#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "api/origin.h"
#include "core/text.h"

namespace api {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// --- the WHATWG URL rules for the parts a panel page address uses --------

bool in_c0_control_set(char32_t c) { return c < 0x20 || c > 0x7E; }
bool in_query_set(char32_t c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(char32_t c) { return in_query_set(c) || c == '\''; }
bool in_path_set(char32_t c) { return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}'; }

// Each set passed as in_set must hold everything above 0x7E, since a character outside it is cut
// to one char. The others go out as their UTF-8 bytes: U+00E9 becomes "%C3%A9". "%" is in none of
// the sets, so escapes already in the path are not encoded twice.
void percent_encode(std::string& out, char32_t c, bool (*in_set)(char32_t)) {
    if (!in_set(c)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    std::string bytes;
    core::append_utf8(bytes, c);
    for (unsigned char byte : bytes) out += fmt::format("%{:02X}", byte);
}

// An escaped dot counts as a dot, so "/a/%2E%2e/b" climbs just as "/a/../b" does.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// The serialized origin of an "https://host[:port]" text, or nothing.
std::optional<std::string> detail::serialize_origin(std::string_view origin) {
    constexpr std::string_view scheme = "https://";
    // A match also proves the text long enough for the next substr, which throws past the end.
    if (!equals_ignoring_ascii_case(origin.substr(0, scheme.size()), scheme)) return std::nullopt;
    std::string_view rest = origin.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view host = rest;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // Colons inside the brackets belong to the address, so a port is looked for only after
        // "]".
        host = rest.substr(0, close + 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        for (char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
        }
    } else {
        const auto colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        for (char c : host) {
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
            if (!ok) return std::nullopt;
        }
    }
    if (host.empty() || host == "[]") return std::nullopt;
    std::string out = "https://";
    for (char c : host) out.push_back(ascii_lower(c));
    if (!port.empty()) {
        const auto number = core::parse_decimal_digits(port);
        if (!number || *number > 65535) return std::nullopt;
        if (*number != 443) out += fmt::format(":{}", *number);
    }
    return out;
}

std::optional<std::string_view> detail::reserved_invalid_host(std::string_view serialized_origin) {
    constexpr std::string_view scheme = "https://";
    if (!serialized_origin.starts_with(scheme)) return std::nullopt;
    std::string_view host = serialized_origin.substr(scheme.size());
    // A bracketed address literal is never a name.
    if (host.starts_with('[')) return std::nullopt;
    host = host.substr(0, host.find(':'));
    std::string_view name = host;
    if (name.ends_with('.')) name.remove_suffix(1);
    constexpr std::string_view reserved = "invalid";
    if (name != reserved && !name.ends_with(".invalid")) return std::nullopt;
    return host;
}

std::optional<std::uint64_t> parse_content_length(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    // "+12" reads as 12, while a lone "+" leaves an empty text, which is no number.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    return core::parse_decimal_digits(digits);
}

bool content_length_differs(std::uint64_t expected, std::optional<std::string_view> text) {
    const auto value = parse_content_length(text);
    return !value || *value != expected;
}

bool is_identity_encoding(std::optional<std::string_view> text) {
    return text && equals_ignoring_ascii_case(*text, "identity");
}

ApiResult<std::uint64_t> parse_decimal_u64(std::string_view text) {
    const auto value = core::parse_decimal_digits(text);
    if (!value) return api_error_from_message("The panel returned an invalid private media byte range.");
    return *value;
}

ApiResult<std::string> panel_page_url(std::string_view path) { return panel_page_url(PanelEndpoint::built_in(), path); }

ApiResult<std::string> panel_page_url(const PanelEndpoint& endpoint, std::string_view path) {
    const auto refused = [] { return api_error_from_message("The panel returned an invalid page path."); };
    // A URL parser can take "//" as the start of a host, and it reads "\" as "/" in an https
    // address, so both are refused before anything is built.
    if (path.empty() || path.front() != '/' || path.starts_with("//")) return refused();
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < path.size();) {
        const char32_t c = core::next_char(path, pos);
        if (c == '#' || c == '\\' || core::is_control_char(c)) return refused();
        chars.push_back(c);
    }

    auto origin = detail::serialize_origin(endpoint.origin);
    if (!origin) return api_error_from_message("Invalid panel URL.");

    // The path state of the URL parser, from just after the leading "/".
    std::vector<std::string> segments;
    std::string buffer;
    std::optional<std::string> query;
    // chars[0] is the "/" checked above. For the path "/" the loop is at the end at once with an
    // empty buffer, which gives one empty segment and so the final "/" of the URL.
    std::size_t i = 1;
    for (;; ++i) {
        const bool at_end = i == chars.size();
        const char32_t c = at_end ? 0 : chars[i];
        if (at_end || c == '/' || c == '?') {
            if (is_double_dot(buffer)) {
                // ".." at the root has nothing to remove and is ignored. "/a/b/../c" gives "/a/c";
                // a dot segment that ends the path leaves an empty segment, so "/a/b/.." gives
                // "/a/".
                if (!segments.empty()) segments.pop_back();
                if (c != '/') segments.emplace_back();
            } else if (is_single_dot(buffer)) {
                if (c != '/') segments.emplace_back();
            } else {
                segments.push_back(buffer);
            }
            buffer.clear();
            if (at_end) break;
            if (c == '?') {
                query.emplace();
                // The query takes all that is left, so a later "?" or "/" stays as it is and dots
                // are not resolved.
                for (++i; i < chars.size(); ++i) percent_encode(*query, chars[i], in_special_query_set);
                break;
            }
        } else {
            percent_encode(buffer, c, in_path_set);
        }
    }

    std::string url = std::move(*origin);
    for (const auto& segment : segments) {
        url += '/';
        url += segment;
    }
    // A path ending in "?" has an empty query rather than none, and keeps its "?".
    if (query) {
        url += '?';
        url += *query;
    }
    return url;
}

}  // namespace api
