#pragma once
// The one sentence for a failure inside the graphics library, in place of
// the status number other systems print: it names cairo's own reason. On
// Windows it is GDI+'s status number.

#include <string>

#if defined(_WIN32)
#include <fmt/format.h>
#else
#include <cairo.h>
#endif

#include "core/result.h"

namespace paint {

#if defined(_WIN32)
inline core::Error graphics_error(int status) { return core::Error{fmt::format("Windows graphics error {}.", status)}; }

// Data that does not open as a PNG image: GDI+'s UnknownImageFormat.
inline core::Error png_format_error() { return graphics_error(13); }
#else
inline core::Error graphics_error(cairo_status_t status) {
    return core::Error{std::string("Graphics error (cairo: ") + cairo_status_to_string(status) + ")."};
}

inline core::Error png_format_error() { return graphics_error(CAIRO_STATUS_PNG_ERROR); }
#endif

}  // namespace paint
