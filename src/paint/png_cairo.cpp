/*
 * Decodes PNG bytes into an Image and encodes a Surface as PNG through cairo's stream functions,
 * entirely in memory. cairo pulls input through read_bytes, which walks a ReadCursor over the
 * caller's bytes, and pushes output through write_bytes, which appends to a vector. Both callbacks
 * get their state as an untyped closure pointer, so the type passed with each must match the cast
 * inside it.
 */
#include "paint/png.h"

#include <cairo.h>

#include <cstring>
#include <limits>

#include "paint/painter_cairo.h"

namespace paint {

// Defined here, where Native is a complete type, because unique_ptr must be able to delete it.
Image::Image() = default;
Image::Image(std::unique_ptr<Native> native) : m_native(std::move(native)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

std::int32_t Image::width() const { return m_native ? cairo_image_surface_get_width(m_native->surface) : 0; }
std::int32_t Image::height() const { return m_native ? cairo_image_surface_get_height(m_native->surface) : 0; }

core::Error png_format_error() { return graphics_error(CAIRO_STATUS_PNG_ERROR); }

namespace {

struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // offset never passes the size, so the subtraction cannot wrap. With 100 bytes and offset 96,
    // a request for 8 fails since 4 < 8, and neither data nor offset is touched.
    if (cursor->bytes.size() - cursor->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes.data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

core::Result<Image> load_png_from_memory(std::span<const std::uint8_t> bytes) {
    // The reader takes 32-bit lengths; larger input is no artwork of ours.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return core::Error{"Could not open the embedded Ostrel artwork."};
    ReadCursor cursor{bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_bytes, &cursor);
    // cairo reports failure through an error surface rather than null, so the status decides, and
    // a failed surface still has to be destroyed.
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return graphics_error(status);
    }
    return detail::adopt_image(surface);
}

core::Result<std::vector<std::uint8_t>> encode_png(const Surface& surface) {
    // cairo reads the pixels through a surface over the same memory; it
    // writes nothing into them.
    cairo_surface_t* view =
        cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(surface.data()), CAIRO_FORMAT_ARGB32,
                                            surface.width(), surface.height(), surface.stride());
    std::vector<std::uint8_t> out;
    cairo_status_t status = cairo_surface_status(view);
    // An invalid view is not written, and its own status is kept for the error.
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(view, write_bytes, &out);
    cairo_surface_destroy(view);
    if (status != CAIRO_STATUS_SUCCESS) return graphics_error(status);
    return out;
}

}  // namespace paint
