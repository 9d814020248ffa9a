#pragma once
// The one sentence for a failure inside the graphics library, in place of
// the status number other systems print: it names cairo's own reason.

#include <string>

#include <cairo.h>

#include "core/result.h"

namespace paint {

inline core::Error graphics_error(cairo_status_t status) {
    return core::Error{std::string("Graphics error (cairo: ") + cairo_status_to_string(status) + ")."};
}

}  // namespace paint
