#pragma once
// Internal: reading the configured origin.

#include <optional>
#include <string>
#include <string_view>

namespace api::detail {

// "https://host[:port]" in its serialized form (host in lower case, port
// 443 left out), or nothing when the text is not such an origin.
std::optional<std::string> serialize_origin(std::string_view origin);

}  // namespace api::detail
