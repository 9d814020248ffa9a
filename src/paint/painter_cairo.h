#pragma once
// The cairo backend: what a `Painter` and an `Image` hold on it, and small
// cairo helpers shared by the painter's own files.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "paint/graphics_error.h"
#include "paint/painter.h"
#include "paint/png.h"

namespace paint {

inline core::Error graphics_error(cairo_status_t status) {
    return core::Error{std::string("Graphics error (cairo: ") + cairo_status_to_string(status) + ")."};
}

namespace detail {
// A clip as it was set: its rectangle and arc diameter, and the transform
// (cairo's six matrix values) it was set under.
struct ClipShape {
    Rect rect;
    double diameter = 0;
    std::array<double, 6> transform{};
};
}  // namespace detail

struct Painter::Backend {
    // A clip in device pixels: its rectangle, and the extent of its corner
    // arcs along each axis (none for a plain rectangle); and as it was set.
    struct ClipArea {
        double x0, y0, x1, y1, rx, ry;
        detail::ClipShape shape;
        bool turned;
    };

    cairo_t* cr = nullptr;             // null once the pass has ended
    std::vector<ClipArea> clip_areas;  // innermost last

    // The part of the box that the clips set through this painter leave
    // whole, when they leave every other pixel of it out (their edges there
    // lie on whole pixels): drawing into the box through that one rectangle
    // is drawing through the clips. None when an edge crosses a pixel.
    std::optional<detail::PixelBox> whole_part(detail::PixelBox box) const;
    // The clips set through this painter that leave some pixel of the box
    // out or only partly in, outermost first; none when one of them was set
    // under a turned or mirrored transform.
    std::optional<std::vector<detail::ClipShape> > clips_cutting(detail::PixelBox box) const;
    // The box cut to the pixels that the clips' rectangles touch.
    detail::PixelBox within_clips(detail::PixelBox box) const;

    void push_clip_area(Rect rect, double diameter);
    // Whether the area leaves every pixel of the box whole.
    static bool leaves_whole(const ClipArea& area, detail::PixelBox box);
};

struct Image::Native {
    explicit Native(cairo_surface_t* s) : surface(s) {}
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() { cairo_surface_destroy(surface); }
    cairo_surface_t* surface;
};

}  // namespace paint

namespace paint::detail {

// The pass's cairo context; null once it has ended.
inline cairo_t* native(const Painter& painter) {
    const Painter::Backend* backend = painter.backend();
    return backend ? backend->cr : nullptr;
}
inline Painter::Backend& backend_of(const Painter& painter) { return *painter.backend(); }

// The image's surface; null for an empty image.
inline cairo_surface_t* native(const Image& image) { return image ? image.native()->surface : nullptr; }

// An image owning the surface (an empty one for null).
inline Image adopt_image(cairo_surface_t* surface) {
    if (!surface) return Image();
    return Image(std::make_unique<Image::Native>(surface));
}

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
