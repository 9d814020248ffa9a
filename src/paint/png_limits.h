#pragma once
// The PNG data the painter is willing to decode, judged from the header
// alone. Internal to the painter.

#include <cstdint>
#include <optional>
#include <span>

namespace paint::detail {

struct PngSize {
    std::uint32_t width, height;
};

// The size from the header, for data we are willing to decode: no more than
// 4,096 pixels a side and 4,194,304 in all.
std::optional<PngSize> acceptable_png_size(std::span<const std::uint8_t> png);

}  // namespace paint::detail
