#pragma once
// PNG decoding and encoding through memory.

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "paint/surface.h"

#if defined(_WIN32)
namespace Gdiplus {
class Bitmap;
}  // namespace Gdiplus
#else
struct _cairo_surface;
#endif

namespace paint {

// A decoded image: premultiplied pixels owned by the painter's library.
class Image {
  public:
    Image() = default;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    std::int32_t width() const;
    std::int32_t height() const;
    explicit operator bool() const { return m_surface != nullptr; }

    // For the painter's own files.
#if defined(_WIN32)
    // A PARGB bitmap owning its pixels: nothing of the decoded file is kept.
    using Native = Gdiplus::Bitmap;
#else
    using Native = _cairo_surface;
#endif
    Native* native() const { return m_surface; }
    static Image adopt(Native* surface);

  private:
    Native* m_surface = nullptr;
};

// The bytes are decoded at once, so nothing refers to them afterwards.
core::Result<Image> load_png_from_memory(std::span<const std::uint8_t> bytes);

// Reads only the signature and the header chunk: whether the bytes open as
// a PNG image with a size, with the text a failed decode gives otherwise.
// For data that is decoded later, on first use.
core::Result<void> check_png_header(std::span<const std::uint8_t> bytes);

// The surface as a PNG file (8-bit RGBA, straight alpha).
core::Result<std::vector<std::uint8_t>> encode_png(const Surface& surface);

}  // namespace paint
