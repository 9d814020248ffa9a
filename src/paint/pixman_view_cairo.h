#pragma once
// pixman's view of a cairo image's pixels. Kept pictures and masks are laid
// straight through pixman, the very compositing cairo would do, without
// cairo's set-up around every call. Internal to the painter.

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <memory>

namespace paint::detail {

struct PixmanRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanRelease>;

// The pixels of a cairo image of 32-bit premultiplied colour or of 8-bit
// alpha (whose rows are whole 32-bit words, as pixman wants), after
// cairo's pending drawing; null for another format or with no memory.
inline PixmanImage pixman_view(cairo_surface_t* image) {
    pixman_format_code_t format{};
    switch (cairo_image_surface_get_format(image)) {
        case CAIRO_FORMAT_ARGB32:
            format = PIXMAN_a8r8g8b8;
            break;
        case CAIRO_FORMAT_A8:
            format = PIXMAN_a8;
            break;
        case CAIRO_FORMAT_INVALID:
        case CAIRO_FORMAT_RGB24:
        case CAIRO_FORMAT_A1:
        case CAIRO_FORMAT_RGB16_565:
        case CAIRO_FORMAT_RGB30:
            return nullptr;
    }
    if (format == pixman_format_code_t{}) return nullptr;  // a format a later cairo adds
    cairo_surface_flush(image);
    return PixmanImage(pixman_image_create_bits_no_clear(
        format, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image)), cairo_image_surface_get_stride(image)));
}

// pixman's view of the image, made on first use and kept with the image
// for its life (an image's pixels never move): for the frame, laid onto
// many times a frame, and for the kept pictures, laid every frame. Null
// for another format or with no memory.
inline pixman_image_t* kept_pixman_view(cairo_surface_t* image) {
    static cairo_user_data_key_t view_key;
    if (auto* view = static_cast<pixman_image_t*>(cairo_surface_get_user_data(image, &view_key))) {
        cairo_surface_flush(image);
        return view;
    }
    PixmanImage view = pixman_view(image);
    if (!view || cairo_surface_set_user_data(image, &view_key, view.get(), [](void* kept) {
                     pixman_image_unref(static_cast<pixman_image_t*>(kept));
                 }) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return view.release();
}

}  // namespace paint::detail
