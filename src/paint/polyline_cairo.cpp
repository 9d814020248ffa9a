/*
 * Draws the stroke on the painter's cairo context: a filled circle for one point, a single stroked
 * path for more.
 */
#include "paint/polyline.h"

#include <cairo.h>

#include "paint/painter_cairo.h"

namespace paint {

core::Result<void> draw_round_polyline(Painter& painter, std::span<const PathPoint> points, float width, Color color) {
    cairo_t* cr = detail::native(painter);
    if (!cr) return graphics_error(CAIRO_STATUS_NULL_POINTER);
    if (!points.empty() && width > 0) {
        cairo_save(cr);
        // cairo_save does not cover the current path, so leftover segments are cleared here.
        cairo_new_path(cr);
        detail::set_color(cr, color);
        if (points.size() == 1) {
            // A point at (10, 20) with width 4 fills the box from (8, 18), 4 by 4.
            const float r = width / 2;
            detail::ellipse_path(cr, Rect{points[0].x - r, points[0].y - r, width, width});
            cairo_fill(cr);
        } else {
            cairo_move_to(cr, points[0].x, points[0].y);
            for (const PathPoint& p : points.subspan(1)) cairo_line_to(cr, p.x, p.y);
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
    // A cairo context keeps its error once it has failed, so this is checked even when nothing was
    // drawn.
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) return graphics_error(status);
    return core::success();
}

}  // namespace paint
