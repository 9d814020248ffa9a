#pragma once
// The one sentence for a failure inside the graphics library, in place of
// the status number other systems print. Each backend makes its own from its
// library's status (`graphics_error` in `painter_cairo.h`, naming cairo's
// reason, and in `painter_win32.h`, GDI+'s status number).

#include "core/result.h"

namespace paint {

// Data that does not open as a PNG image, as the backend's decoder says it.
core::Error png_format_error();

}  // namespace paint
