/*
 * Runs a paint pass with a cairo context that draws straight into a surface's bytes. Beginning a
 * pass checks the scale, makes the context and sets the transform; the shape calls then each build
 * a fresh path and fill, stroke or clip with it. A null context marks a pass that has ended or
 * been moved away, and the drawing calls then do nothing. The surface's bytes must outlive the
 * pass.
 */
#include "paint/painter.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "paint/cairo_helpers.h"
#include "paint/graphics_error.h"

namespace paint {

using detail::set_color;

Painter::Painter(GraphicsResources& resources, Surface& surface, float scale)
    : m_resources(&resources), m_surface(&surface), m_scale(scale) {}

Painter::Painter(Painter&& other) noexcept
    : m_resources(other.m_resources), m_surface(other.m_surface), m_scale(other.m_scale), m_cr(other.m_cr) {
    // Without this the moved-from painter's destructor would destroy the context a second time.
    other.m_cr = nullptr;
}

Painter::~Painter() { end(); }

// Flushes before letting go of the context, whose target is only borrowed here. Clearing the
// pointer makes a second call, such as the destructor's, harmless.
void Painter::end() {
    if (m_cr) {
        cairo_surface_t* target = cairo_get_target(m_cr);
        cairo_surface_flush(target);
        cairo_destroy(m_cr);
        m_cr = nullptr;
    }
}

core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale, SurfaceStart start) {
    // Zero would make the transform singular, and NaN is caught by the finiteness test.
    if (!std::isfinite(scale) || scale <= 0) return graphics_error(CAIRO_STATUS_INVALID_MATRIX);
    // The cairo surface is a view over the Surface's own bytes: drawing
    // writes straight into them and nothing is copied at the end.
    cairo_surface_t* target = cairo_image_surface_create_for_data(surface.data(), CAIRO_FORMAT_ARGB32, surface.width(),
                                                                  surface.height(), surface.stride());
    cairo_status_t status = cairo_surface_status(target);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target);
        return graphics_error(status);
    }
    cairo_t* cr = cairo_create(target);
    cairo_surface_destroy(target);  // the context holds its own reference
    status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return graphics_error(status);
    }
    // Cleared only once the context exists, so a failed start leaves the old pixels as they were.
    if (start == SurfaceStart::Cleared) std::memset(surface.data(), 0, surface.bytes().size());
    cairo_surface_mark_dirty(cairo_get_target(cr));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);

    // Set before any other transform, so later ones work in logical pixels: at 1.5, a width of 10
    // covers 15 device pixels.
    cairo_scale(cr, scale, scale);
    Painter painter(resources, surface, scale);
    painter.m_cr = cr;
    return painter;
}

Painter::SavedState::SavedState(Painter& painter) : m_painter(painter) {
    if (m_painter.m_cr) cairo_save(m_painter.m_cr);
}
// Restores must run in the reverse order of the saves. If the pass ended in between, there is no
// context left to restore.
Painter::SavedState::~SavedState() {
    if (m_painter.m_cr) cairo_restore(m_painter.m_cr);
}

void Painter::translate(float dx, float dy) {
    if (m_cr) cairo_translate(m_cr, dx, dy);
}
void Painter::scale_by(float sx, float sy) {
    if (m_cr) cairo_scale(m_cr, sx, sy);
}

void Painter::clip_rect(Rect rect) {
    if (!m_cr) return;
    // Drops any leftover path, which would otherwise join the clip. Clips only ever shrink; a
    // wider one comes back through a restored state.
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(m_cr);
}

bool Painter::clip_rounded_rect(Rect rect, float radius) {
    const double d = detail::arc_diameter(rect, radius);
    if (!m_cr || !(d > 0)) return false;
    cairo_new_path(m_cr);
    detail::rounded_rect_path(m_cr, rect.x, rect.y, rect.width, rect.height, d);
    cairo_clip(m_cr);
    return true;
}

void Painter::fill_rect(Rect rect, Color color) {
    // The negated comparisons turn away NaN sizes as well as zero and negative ones.
    if (!m_cr || !(rect.width > 0) || !(rect.height > 0)) return;
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
    set_color(m_cr, color);
    cairo_fill(m_cr);
}

void Painter::fill_ellipse(Rect bounds, Color color) {
    if (!m_cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    cairo_new_path(m_cr);
    detail::ellipse_path(m_cr, bounds);
    set_color(m_cr, color);
    cairo_fill(m_cr);
}

void Painter::stroke_ellipse(Rect bounds, Color color, float pen_width) {
    if (!m_cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    cairo_new_path(m_cr);
    detail::ellipse_path(m_cr, bounds);
    set_color(m_cr, color);
    detail::stroke_in_device_pixels(m_cr, pen_width);
}

// No size test here, since a level or upright line rightly has no height or width.
void Painter::draw_line(float x0, float y0, float x1, float y1, Color color, float pen_width) {
    if (!m_cr) return;
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, x0, y0);
    cairo_line_to(m_cr, x1, y1);
    set_color(m_cr, color);
    detail::stroke_in_device_pixels(m_cr, pen_width);
}

}  // namespace paint
