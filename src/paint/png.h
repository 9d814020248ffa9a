#pragma once
// PNG decoding and encoding through memory.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/result.h"
#include "paint/surface.h"

namespace paint {

// A decoded image: premultiplied pixels owned by the painter's library.
class Image {
  public:
    // The library's bitmap: a cairo image surface, or a PARGB GDI+ bitmap
    // owning its pixels (nothing of a decoded file is kept). Defined by each
    // backend, in `painter_cairo.h` and `painter_win32.h`.
    struct Native;

    Image();
    explicit Image(std::unique_ptr<Native> native);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    std::int32_t width() const;
    std::int32_t height() const;
    explicit operator bool() const { return m_native != nullptr; }

    // For the painter's own files.
    Native* native() const { return m_native.get(); }

  private:
    std::unique_ptr<Native> m_native;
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
