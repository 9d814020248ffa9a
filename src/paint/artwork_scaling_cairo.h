#pragma once
// Scaling the embedded artwork down to square bitmaps. Shared by the
// painter and by the build step that scales the sizes a start-up draws
// ahead of time, so that both make the same pixels.

#include <cairo.h>

#include "paint/artwork.h"

namespace paint {

// Draws `source` (a square of side `side` at the origin of its own space
// after `offset`) into the rectangle, faded by the opacity.
void paint_artwork_square(cairo_t* cr, cairo_surface_t* source, double offset_x, double offset_y, double side,
                          Rect rect, float opacity, cairo_filter_t filter);

// The source square of a decoded image scaled once, with the best filter,
// to an n × n ARGB32 surface; null when cairo fails.
cairo_surface_t* scale_artwork_square(cairo_surface_t* image, SourceSquare square, int n);

}  // namespace paint
