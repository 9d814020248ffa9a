#pragma once
// Internal: reading the configured origin.

#include <optional>
#include <string>
#include <string_view>

namespace api::detail {

// "https://host[:port]" in its serialized form (host in lower case, port
// 443 left out), or nothing when the text is not such an origin.
std::optional<std::string> serialize_origin(std::string_view origin);

// The host of a serialized origin when it lies under the reserved top-level
// domain "invalid" (RFC 6761), which no resolver may answer: such a name
// fails at once instead of waiting on the system resolver. Nothing for any
// other host.
std::optional<std::string_view> reserved_invalid_host(std::string_view serialized_origin);

}  // namespace api::detail
