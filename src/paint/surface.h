#pragma once
// The pixels one paint pass draws into: premultiplied 32-bit pixels, bytes in
// the order blue, green, red, alpha, rows top-down, stride width × 4. These
// are the bytes of a cairo ARGB32 image on a little-endian machine, so a
// window can take them as they are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/result.h"
#include "platform/memory.h"

namespace paint {

class Surface;

// Device pixels: x0, y0 inclusive, x1, y1 exclusive.
struct PixelBox {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(const PixelBox& other) const {
        return x0 <= other.x0 && y0 <= other.y0 && other.x1 <= x1 && other.y1 <= y1;
    }
    bool operator==(const PixelBox&) const = default;
};

// How long a surface lives. One drawn for a single frame and dropped takes
// the allocator's memory, which hands the same block back frame after
// frame. One kept across frames at a window's size (the main window's frame,
// a copy of it) has memory of its own, in huge pages where it is that large
// (see `platform::allocate_large_buffer`), and resident at once: every pass
// writes it all, and one request costs less than a fault per page.
enum class SurfaceUse : std::uint8_t { OneFrame, Kept };

// The pixels start undefined; `begin_painting` clears them.
// Refuses a non-positive size with "The window has no drawable area."
core::Result<Surface> create_surface(std::int32_t width, std::int32_t height, SurfaceUse use = SurfaceUse::OneFrame);

class Surface {
  public:
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    std::int32_t stride() const { return m_width * 4; }
    std::uint8_t* data() { return m_pixels.get(); }
    const std::uint8_t* data() const { return m_pixels.get(); }
    std::span<const std::uint8_t> bytes() const {
        return {m_pixels.get(), static_cast<std::size_t>(stride()) * static_cast<std::size_t>(m_height)};
    }
    // The pixel at (x, y) as 0xAARRGGBB, premultiplied; for probes.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const;

  private:
    friend core::Result<Surface> create_surface(std::int32_t width, std::int32_t height, SurfaceUse use);
    Surface(platform::LargeBuffer pixels, std::int32_t width, std::int32_t height)
        : m_pixels(std::move(pixels)), m_width(width), m_height(height) {}

    platform::LargeBuffer m_pixels;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// Copies the pixels of `from` onto `to` but for those in the holes; nothing
// when their sizes differ.
void copy_pixels_except(Surface& to, const Surface& from, std::span<const PixelBox> holes);

// Releasing a surface is dropping it; a painter over it must end first.

}  // namespace paint
