#pragma once
// A PNG picture carried as text, as the panel takes a signature: the
// prefix, then the PNG's bytes in standard base64 with padding, at most
// 650,000 characters in all. The one rule for whoever makes, checks or
// draws such a URL (the signature pad, the report's form, the painter).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::string_view png_data_url_prefix = "data:image/png;base64,";
inline constexpr std::size_t png_data_url_max_length = 650'000;
// The largest PNG such a URL carries: base64 writes every 3 bytes as 4
// characters (the last group padded to 4), after the prefix. 487,482 bytes.
inline constexpr std::size_t png_data_url_max_image_bytes =
    (png_data_url_max_length - png_data_url_prefix.size()) / 4 * 3;

// The URL of `png`; none when it is empty or larger than a URL carries.
std::optional<std::string> png_data_url(std::span<const std::uint8_t> png);
std::optional<std::string> png_data_url(std::string_view png);

// The bytes a URL carries: none unless it begins with the prefix, is at
// most png_data_url_max_length characters long in all, and the rest is
// canonical padded standard base64. Whether the bytes are a PNG is left to
// the reader (a PNG decoder, or a look at the signature).
std::optional<std::vector<std::uint8_t>> png_data_url_bytes(std::string_view url);

}  // namespace core
