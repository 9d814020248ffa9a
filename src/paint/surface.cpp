#include "paint/surface.h"

#include <cstring>

namespace paint {

namespace {
// cairo refuses image surfaces larger than this on either side.
constexpr std::int32_t kMaxSide = 32767;
}  // namespace

std::uint32_t Surface::pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    std::uint32_t value;
    std::memcpy(&value, m_pixels.get() + static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

core::Result<Surface> create_surface(std::int32_t width, std::int32_t height, SurfaceUse use) {
    if (width <= 0 || height <= 0) return core::Error{"The window has no drawable area."};
    if (width > kMaxSide || height > kMaxSide)
        return core::Error{"Could not create a graphics surface (larger than 32767 pixels a side)."};
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    platform::LargeBuffer pixels = use == SurfaceUse::Kept
                                       ? platform::allocate_large_buffer(size, platform::BufferStart::Undefined)
                                       : platform::allocate_heap_buffer(size, platform::BufferStart::Undefined);
    if (!pixels) return core::Error{"Could not create a graphics surface (out of memory)."};
    if (use == SurfaceUse::Kept) platform::prefault({pixels.get(), size});
    return Surface(std::move(pixels), width, height);
}

}  // namespace paint
