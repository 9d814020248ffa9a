/*
 * Draws shapes into a Surface's own pixels through a cairo context and keeps a second,
 * device-pixel record of the clips in force. begin_painting builds the context, and the drawing
 * methods fetch it through detail::native, doing nothing once end() has cleared it. The clip
 * methods narrow cairo's clip and then add to the record, and SavedState winds both back together.
 * The Backend queries read only that record to tell how the clips bear on a box of pixels, so a
 * clip set on the context directly would escape them.
 */
#include "paint/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint/painter_cairo.h"

namespace paint {

using detail::set_color;

Painter::Painter(GraphicsResources& resources, Surface& surface, float scale, std::unique_ptr<Backend> backend)
    : m_resources(&resources), m_surface(&surface), m_scale(scale), m_backend(std::move(backend)) {}

// Moving hands over the backend pointer, so the source is left without one and its destructor's
// end() does nothing.
Painter::Painter(Painter&& other) noexcept = default;

Painter::~Painter() { end(); }

// Flushes before letting go of the context, whose reference may be the last one holding the
// target. The nulled pointer makes a second call harmless.
void Painter::end() {
    if (m_backend && m_backend->cr) {
        cairo_surface_t* target = cairo_get_target(m_backend->cr);
        cairo_surface_flush(target);
        cairo_destroy(m_backend->cr);
        m_backend->cr = nullptr;
    }
}

bool Painter::painting() const { return detail::native(*this) != nullptr; }

core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale, SurfaceStart start) {
    if (!std::isfinite(scale) || scale <= 0) return graphics_error(CAIRO_STATUS_INVALID_MATRIX);
    // The cairo surface is a view over the Surface's own bytes: drawing
    // writes straight into them and nothing is copied at the end.
    cairo_surface_t* target = cairo_image_surface_create_for_data(surface.data(), CAIRO_FORMAT_ARGB32, surface.width(),
                                                                  surface.height(), surface.stride());
    // cairo answers a failed creation with an object in an error state, not null, so the status
    // has to be asked for and the object still destroyed.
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
    // Cleared only after both objects exist, so a failed start leaves the old pixels alone. The
    // bytes change behind cairo's back, hence the mark_dirty that follows.
    if (start == SurfaceStart::Cleared) std::memset(surface.data(), 0, surface.bytes().size());
    cairo_surface_mark_dirty(cairo_get_target(cr));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);

    cairo_scale(cr, scale, scale);
    auto backend = std::make_unique<Painter::Backend>();
    backend->cr = cr;
    return Painter(resources, surface, scale, std::move(backend));
}

// Remembers how many clips were recorded, as cairo_save knows nothing of that list. With two
// recorded here and three more set inside the scope, the destructor cuts five back to two.
Painter::SavedState::SavedState(Painter& painter)
    : m_painter(painter), m_depth(painter.m_backend ? painter.m_backend->clip_areas.size() : 0) {
    if (cairo_t* cr = detail::native(m_painter)) cairo_save(cr);
}
Painter::SavedState::~SavedState() {
    Backend* backend = m_painter.m_backend.get();
    if (!backend) return;
    if (backend->cr) cairo_restore(backend->cr);
    auto& areas = backend->clip_areas;
    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(std::min(m_depth, areas.size())), areas.end());
}

void Painter::translate(float dx, float dy) {
    if (cairo_t* cr = detail::native(*this)) cairo_translate(cr, dx, dy);
}
void Painter::scale_by(float sx, float sy) {
    if (cairo_t* cr = detail::native(*this)) cairo_scale(cr, sx, sy);
}

void Painter::clip_rect(Rect rect) {
    cairo_t* cr = detail::native(*this);
    if (!cr) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    m_backend->push_clip_area(rect, 0);
}

// The diameter is capped by the shorter side: a 40 by 10 rectangle with radius 8 gets min(16, 40,
// 10) = 10. False means that no clip was set and the earlier one still stands.
bool Painter::clip_rounded_rect(Rect rect, float radius) {
    const double d = detail::arc_diameter(rect, radius);
    cairo_t* cr = detail::native(*this);
    if (!cr || !(d > 0)) return false;
    cairo_new_path(cr);
    detail::rounded_rect_path(cr, rect.x, rect.y, rect.width, rect.height, d);
    cairo_clip(cr);
    m_backend->push_clip_area(rect, d);
    return true;
}

void Painter::Backend::push_clip_area(Rect rect, double diameter) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const detail::ClipShape shape{rect, diameter, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}};
    // Two transformed corners describe the rectangle only while it stays upright with its corners
    // in order, which takes zero shear and positive scales.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) {
        // Turned or mirrored: judged as cutting every box.
        clip_areas.push_back({0, 0, 0, 0, 0, 0, shape, true});
        return;
    }
    const detail::DeviceRect d = detail::to_device(cr, rect);
    // The radii follow the scale of each axis: diameter 10 under a scale of 2 is stored as 10
    // device pixels.
    clip_areas.push_back({d.x0, d.y0, d.x1, d.y1, diameter / 2 * m.xx, diameter / 2 * m.yy, shape, false});
}

// A rounded area must contain the box and also keep its corner squares clear of it. For an area
// from 0 to 100 both ways with radii of 10, a box with x 5 to 50 and y 10 to 90 passes, while y 0
// to 20 meets the top-left square and fails, even where the arc itself might miss it.
bool Painter::Backend::leaves_whole(const ClipArea& a, detail::PixelBox box) {
    if (a.turned || a.x0 > box.x0 || a.y0 > box.y0 || a.x1 < box.x1 || a.y1 < box.y1) return false;
    const bool left = box.x0<a.x0 + a.rx, right = box.x1> a.x1 - a.rx;
    const bool top = box.y0<a.y0 + a.ry, bottom = box.y1> a.y1 - a.ry;
    return !((a.rx > 0 || a.ry > 0) && (left || right) && (top || bottom));
}

std::optional<detail::PixelBox> Painter::Backend::whole_part(detail::PixelBox box) const {
    // Clips a side of the box at the area's edge when that edge lies on a
    // pixel boundary (or outside the box); none when it crosses pixels.
    const auto cut = [](int& low, int& high, double edge_low, double edge_high) {
        if (edge_low > low) {
            if (edge_low != std::floor(edge_low)) return false;
            low = static_cast<int>(edge_low);
        }
        if (edge_high < high) {
            if (edge_high != std::floor(edge_high)) return false;
            high = static_cast<int>(edge_high);
        }
        return true;
    };
    // One pass is enough: later areas only shrink the box, and a smaller box stays whole in the
    // areas already checked.
    for (const ClipArea& a : clip_areas) {
        if (a.turned) return std::nullopt;
        if (!cut(box.x0, box.x1, a.x0, a.x1) || !cut(box.y0, box.y1, a.y0, a.y1)) return std::nullopt;
        // An empty box is an answer, not a failure: nothing of it is visible, and no further clip
        // can bring pixels back.
        if (box.empty()) return box;
        // Clear of the squares that hold the corner arcs, where the edge
        // crosses pixels.
        if (!leaves_whole(a, box)) return std::nullopt;
    }
    return box;
}

std::optional<std::vector<detail::ClipShape>> Painter::Backend::clips_cutting(detail::PixelBox box) const {
    std::vector<detail::ClipShape> cutting;
    for (const ClipArea& a : clip_areas) {
        if (a.turned) return std::nullopt;
        if (!leaves_whole(a, box)) cutting.push_back(a.shape);
    }
    // An empty list says that the clips leave the whole box alone, which differs from none, where
    // a turned clip could not be judged.
    return cutting;
}

// Rounds outward so that partly covered pixels stay in: an area from 10.3 to 20.2 keeps 10 to 21.
// Turned areas are passed over, so the result can be larger than what is really visible.
detail::PixelBox Painter::Backend::within_clips(detail::PixelBox box) const {
    for (const ClipArea& a : clip_areas) {
        if (a.turned) continue;
        // Held within the box: an edge far beyond it would not fit an int.
        if (a.x0 > box.x0) box.x0 = static_cast<int>(std::min<double>(std::floor(a.x0), box.x1));
        if (a.y0 > box.y0) box.y0 = static_cast<int>(std::min<double>(std::floor(a.y0), box.y1));
        if (a.x1 < box.x1) box.x1 = static_cast<int>(std::max<double>(std::ceil(a.x1), box.x0));
        if (a.y1 < box.y1) box.y1 = static_cast<int>(std::max<double>(std::ceil(a.y1), box.y0));
    }
    return box;
}

void Painter::fill_rect(Rect rect, Color color) {
    cairo_t* cr = detail::native(*this);
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!cr || !(rect.width > 0) || !(rect.height > 0)) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    set_color(cr, color);
    cairo_fill(cr);
}

void Painter::fill_ellipse(Rect bounds, Color color) {
    cairo_t* cr = detail::native(*this);
    // ellipse_path scales a unit circle by half of each side, and a zero side would give cairo a
    // matrix without an inverse, an error that stops all later drawing on the context.
    if (!cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    cairo_new_path(cr);
    detail::ellipse_path(cr, bounds);
    set_color(cr, color);
    cairo_fill(cr);
}

void Painter::stroke_ellipse(Rect bounds, Color color, float pen_width) {
    cairo_t* cr = detail::native(*this);
    if (!cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    cairo_new_path(cr);
    detail::ellipse_path(cr, bounds);
    set_color(cr, color);
    detail::stroke_in_device_pixels(cr, pen_width);
}

// cairo fixes the points under the transform in force when they are added, so the stroke helper
// can reset the matrix and change only the pen: at scale 2 a pen of 1 stays one pixel wide.
void Painter::draw_line(float x0, float y0, float x1, float y1, Color color, float pen_width) {
    cairo_t* cr = detail::native(*this);
    if (!cr) return;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    set_color(cr, color);
    detail::stroke_in_device_pixels(cr, pen_width);
}

}  // namespace paint
