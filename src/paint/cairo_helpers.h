#pragma once
// Small cairo helpers shared by the painter's own files.

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "paint/painter.h"

namespace paint::detail {

inline void set_color(cairo_t* cr, Color color) {
    cairo_set_source_rgba(cr, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0, (color & 0xff) / 255.0,
                          ((color >> 24) & 0xff) / 255.0);
}

inline void set_color_with_alpha(cairo_pattern_t* pattern, double offset, Color color, double alpha) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0,
                                      (color & 0xff) / 255.0, alpha);
}

inline void add_stop(cairo_pattern_t* pattern, double offset, Color color) {
    set_color_with_alpha(pattern, offset, color, ((color >> 24) & 0xff) / 255.0);
}

// The rounded rectangle: four quarter circles of diameter `d` in the
// corners, clockwise from the top-left. The caller has checked d > 0.
inline void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double d) {
    const double r = d / 2;
    constexpr double kPi = 3.14159265358979323846;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, x + w - r, y + r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, x + r, y + h - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

inline double arc_diameter(Rect rect, double radius) {
    return std::min({2.0 * radius, static_cast<double>(rect.width), static_cast<double>(rect.height)});
}

inline void ellipse_path(cairo_t* cr, Rect bounds) {
    cairo_save(cr);
    cairo_translate(cr, bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0);
    cairo_scale(cr, bounds.width / 2.0, bounds.height / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// A rectangle's corners in device pixels under the current transform.
struct DeviceRect {
    double x0, y0, x1, y1;
};

inline DeviceRect to_device(cairo_t* cr, Rect rect) {
    DeviceRect d{rect.x, rect.y, static_cast<double>(rect.x) + rect.width, static_cast<double>(rect.y) + rect.height};
    cairo_user_to_device(cr, &d.x0, &d.y0);
    cairo_user_to_device(cr, &d.x1, &d.y1);
    return d;
}

// Strokes the current path with a pen measured in device pixels.
inline void stroke_in_device_pixels(cairo_t* cr, double pen_width) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, pen_width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace paint::detail
