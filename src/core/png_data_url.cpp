/*
 * Wraps image bytes into a base64 data URL and unwraps them again, checking a size limit in both
 * directions before any encoding or decoding.
 */
#include "core/png_data_url.h"

#include "core/base64.h"

namespace core {

std::optional<std::string> png_data_url(std::span<const std::uint8_t> png) {
    if (png.empty() || png.size() > png_data_url_max_image_bytes) return std::nullopt;
    return std::string(png_data_url_prefix) + base64_encode(png);
}

std::optional<std::string> png_data_url(std::string_view png) {
    // Views the same bytes as unsigned without copying them; the empty and size checks happen in
    // the overload above.
    return png_data_url(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
}

std::optional<std::vector<std::uint8_t>> png_data_url_bytes(std::string_view url) {
    // The length first: a URL too long is refused before it is decoded.
    if (url.size() > png_data_url_max_length || !url.starts_with(png_data_url_prefix)) return std::nullopt;
    return base64_decode(url.substr(png_data_url_prefix.size()), Base64Alphabet::Standard, Base64Padding::With);
}

}  // namespace core
