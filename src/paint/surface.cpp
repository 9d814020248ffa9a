/*
 * Makes the pixel buffers painting draws into, reads single pixels back, and copies one buffer
 * onto another around given boxes. `create_surface` checks the size, picks an allocator by use and
 * hands the buffer to the private constructor. The other functions rely on the layout this fixes:
 * packed rows, four bytes a pixel.
 */
#include "paint/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace paint {

namespace {
// cairo refuses image surfaces larger than this on either side.
constexpr std::int32_t kMaxSide = 32767;
}  // namespace

std::uint32_t Surface::pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    std::uint32_t value;
    // Widened before multiplying: at the largest size a byte offset passes the range of a 32-bit
    // int.
    std::memcpy(&value, m_pixels.get() + static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

void copy_pixels_except(Surface& to, const Surface& from, std::span<const PixelBox> holes) {
    const auto bytes = to.bytes().size();
    if (from.width() != to.width() || from.height() != to.height()) return;
    if (holes.empty()) {
        std::memcpy(to.data(), from.data(), bytes);
        return;
    }
    std::vector<std::pair<int, int>> cuts;
    for (int y = 0; y < to.height(); ++y) {
        cuts.clear();
        for (const PixelBox& hole : holes)
            if (y >= hole.y0 && y < hole.y1 && hole.x1 > hole.x0) cuts.emplace_back(hole.x0, hole.x1);
        // Ordered by left edge, so one sweep from left to right finds the gaps between holes.
        std::ranges::sort(cuts);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(to.stride());
        const auto copy = [&](int x0, int x1) {
            // Holes may reach past the surface; a span left empty or reversed copies nothing.
            x0 = std::clamp(x0, 0, to.width());
            x1 = std::clamp(x1, 0, to.width());
            if (x1 > x0)
                std::memcpy(to.data() + row + std::size_t{4} * static_cast<std::size_t>(x0),
                            from.data() + row + std::size_t{4} * static_cast<std::size_t>(x0),
                            std::size_t{4} * static_cast<std::size_t>(x1 - x0));
        };
        int x = 0;
        for (const auto& [x0, x1] : cuts) {
            copy(x, x0);
            // Never steps back when holes overlap: with 2–10 and 4–6 in a row 12 wide, only 0–2
            // and 10–12 are copied.
            x = std::max(x, x1);
        }
        copy(x, to.width());
    }
}

core::Result<Surface> create_surface(std::int32_t width, std::int32_t height, SurfaceUse use) {
    if (width <= 0 || height <= 0) return core::Error{"The window has no drawable area."};
    if (width > kMaxSide || height > kMaxSide)
        return core::Error{"Could not create a graphics surface (larger than 32767 pixels a side)."};
    // At most 32767 × 32767 × 4 = 4294705156 bytes, too many for a signed 32-bit product.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    platform::LargeBuffer pixels = use == SurfaceUse::Kept
                                       ? platform::allocate_large_buffer(size, platform::BufferStart::Undefined)
                                       : platform::allocate_heap_buffer(size, platform::BufferStart::Undefined);
    if (!pixels) return core::Error{"Could not create a graphics surface (out of memory)."};
    if (use == SurfaceUse::Kept) platform::prefault({pixels.get(), size});
    return Surface(std::move(pixels), width, height);
}

}  // namespace paint
