#pragma once
// Readers of answer header values for the media calls, and the browser
// address of a panel page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"

namespace api {

// An unsigned decimal number with one optional leading "+"; nothing when
// absent, empty, signed otherwise, holding anything but digits, or beyond
// 64 bits.
std::optional<std::uint64_t> parse_content_length(std::optional<std::string_view> text);
// True when `text` does not read as such a number or reads as another one.
bool content_length_differs(std::uint64_t expected, std::optional<std::string_view> text);
// Exactly "identity", letters in any case.
bool is_identity_encoding(std::optional<std::string_view> text);
// Non-empty ASCII digits within 64 bits, else "The panel returned an
// invalid private media byte range."
ApiResult<std::uint64_t> parse_decimal_u64(std::string_view text);

// The absolute URL of the panel page at `path`, for the web browser. The
// path must begin with one "/" and hold no "#", "\" or control character.
ApiResult<std::string> panel_page_url(std::string_view path);
ApiResult<std::string> panel_page_url(const PanelEndpoint& endpoint, std::string_view path);

}  // namespace api
