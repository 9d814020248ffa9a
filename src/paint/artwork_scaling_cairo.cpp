/*
 * Maps a square of a source surface onto a rectangle through a cairo transform and clip. The
 * routine that makes an n × n bitmap goes through the same mapping, at full opacity and with the
 * best filter, then hands the surface to the caller, who must destroy it.
 */
#include "paint/artwork_scaling_cairo.h"

#include <algorithm>

namespace paint {

void paint_artwork_square(cairo_t* cr, cairo_surface_t* source, double offset_x, double offset_y, double side,
                          Rect rect, float opacity, cairo_filter_t filter) {
    cairo_save(cr);
    cairo_translate(cr, rect.x, rect.y);
    // From here one unit is one source pixel: a side of 796 drawn 120 wide scales by about 0.15.
    cairo_scale(cr, rect.width / side, rect.height / side);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_clip(cr);
    cairo_set_source_surface(cr, source, -offset_x, -offset_y);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    // Filter samples past the surface's edge repeat its edge pixels; otherwise they would be
    // transparent and the borders would fade.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (opacity >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, std::max(opacity, 0.0f));
    cairo_restore(cr);
}

cairo_surface_t* scale_artwork_square(cairo_surface_t* image, SourceSquare square, int n) {
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bitmap);
        return nullptr;
    }
    cairo_t* cr = cairo_create(bitmap);
    paint_artwork_square(cr, image, square.x, square.y, square.side,
                         {0, 0, static_cast<float>(n), static_cast<float>(n)}, 1, CAIRO_FILTER_BEST);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(bitmap);
    if (!ok) {
        cairo_surface_destroy(bitmap);
        return nullptr;
    }
    return bitmap;
}

}  // namespace paint
