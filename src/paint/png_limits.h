#pragma once
// The PNG data the painter is willing to decode, judged from the header
// alone, and the pictures it keeps decoded. Internal to the painter.

#include <cstdint>
#include <optional>
#include <span>

namespace paint {
struct GraphicsResources;
struct PngCacheEntry;
}  // namespace paint

namespace paint::detail {

struct PngSize {
    std::uint32_t width, height;
};

// The size from the header, for data we are willing to decode: no more than
// 4,096 pixels a side and 4,194,304 in all.
std::optional<PngSize> acceptable_png_size(std::span<const std::uint8_t> png);

// The kept picture of these bytes, decoded now unless it is kept already,
// first in the resources' pictures and marked drawn; null when the bytes do
// not decode (the kept pictures stay as they were).
PngCacheEntry* kept_picture(GraphicsResources& resources, std::span<const std::uint8_t> png);

}  // namespace paint::detail
