/*
 * Draws the same shapes through GDI+, into a bitmap laid over a Surface's own bytes.
 * begin_painting starts GDI+, builds the bitmap and then the graphics that draws into it, and
 * hands both to the Backend. Drawing methods fetch the graphics through detail::native and do
 * nothing once end() has deleted it. Clips and transforms live in the graphics alone, and
 * SavedState brings them back through the states kept in saved_states.
 */
#include "paint/painter.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "paint/painter_win32.h"

namespace paint {

using detail::to_gdiplus;

Painter::Painter(GraphicsResources& resources, Surface& surface, float scale, std::unique_ptr<Backend> backend)
    : m_resources(&resources), m_surface(&surface), m_scale(scale), m_backend(std::move(backend)) {}

Painter::Painter(Painter&& other) noexcept = default;

Painter::~Painter() { end(); }

// The graphics draws into the bitmap, so it is flushed and deleted first. Both pointers are nulled
// because the Backend's destructor deletes them too, and the cleared states keep a SavedState that
// outlives the pass from restoring anything.
void Painter::end() {
    if (!m_backend) return;
    if (m_backend->graphics) {
        m_backend->graphics->Flush(Gdiplus::FlushIntentionSync);
        delete m_backend->graphics;
        m_backend->graphics = nullptr;
    }
    delete m_backend->bitmap;
    m_backend->bitmap = nullptr;
    m_backend->saved_states.clear();
}

bool Painter::painting() const { return detail::native(*this) != nullptr; }

core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale, SurfaceStart start) {
    if (!std::isfinite(scale) || scale <= 0) return graphics_error(Gdiplus::InvalidParameter);
    // Comes before the first GDI+ object, since none can be made until the library has started.
    if (!detail::ensure_gdiplus()) return graphics_error(Gdiplus::GdiplusNotInitialized);
    // The bitmap is a view over the Surface's own bytes: drawing writes
    // straight into them and nothing is copied at the end. (GDI+ objects
    // come from GDI+'s own allocator, which answers null when it fails.)
    auto* bitmap =
        new Gdiplus::Bitmap(surface.width(), surface.height(), surface.stride(), PixelFormat32bppPARGB, surface.data());
    if (!bitmap) return graphics_error(Gdiplus::OutOfMemory);
    // A non-null object can still have failed inside, so its own status decides.
    if (const Gdiplus::Status status = bitmap->GetLastStatus(); status != Gdiplus::Ok) {
        delete bitmap;
        return graphics_error(status);
    }
    auto* graphics = new Gdiplus::Graphics(bitmap);
    if (!graphics) {
        delete bitmap;
        return graphics_error(Gdiplus::OutOfMemory);
    }
    if (const Gdiplus::Status status = graphics->GetLastStatus(); status != Gdiplus::Ok) {
        delete graphics;
        delete bitmap;
        return graphics_error(status);
    }
    // Waits until nothing can fail any more, so an unsuccessful start leaves the surface's pixels
    // as they were.
    if (start == SurfaceStart::Cleared) std::memset(surface.data(), 0, surface.bytes().size());
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias8x8);
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1), as on
    // the other backend: a one-pixel line through x + 0.5 fills one column.
    graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // The base of every later transform: at scale 1.5, x = 10 lands on device pixel 15.
    graphics->ScaleTransform(scale, scale, Gdiplus::MatrixOrderAppend);
    auto backend = std::make_unique<Painter::Backend>();
    // The Backend takes over both raw pointers here; the failing returns above come before it
    // exists and free what was made themselves.
    backend->graphics = graphics;
    backend->bitmap = bitmap;
    return Painter(resources, surface, scale, std::move(backend));
}

// The depth is also the index at which this object's own state lands: with two states saved
// already it is 2, and the new one becomes entry 2.
Painter::SavedState::SavedState(Painter& painter)
    : m_painter(painter), m_depth(painter.m_backend ? painter.m_backend->saved_states.size() : 0) {
    if (Gdiplus::Graphics* graphics = detail::native(m_painter))
        m_painter.m_backend->saved_states.push_back(graphics->Save());
}
Painter::SavedState::~SavedState() {
    Gdiplus::Graphics* graphics = detail::native(m_painter);
    auto* states = m_painter.m_backend ? &m_painter.m_backend->saved_states : nullptr;
    // Restoring an outer state discards those saved after it, so the list is cut to the same
    // depth. When nothing was saved at construction, the depth is not below the size and nothing
    // is restored.
    if (graphics && states && m_depth < states->size()) {
        graphics->Restore((*states)[m_depth]);
        states->resize(m_depth);
    }
}

// GDI+ puts the new step before the existing ones by default, so offsets count in current units:
// after scale_by(2, 2) on a base scale of 1, a dx of 5 moves by 10 pixels.
void Painter::translate(float dx, float dy) {
    if (Gdiplus::Graphics* graphics = detail::native(*this)) graphics->TranslateTransform(dx, dy);
}
void Painter::scale_by(float sx, float sy) {
    if (Gdiplus::Graphics* graphics = detail::native(*this)) graphics->ScaleTransform(sx, sy);
}

void Painter::clip_rect(Rect rect) {
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics) return;
    // Intersecting narrows the clip in force, where the default mode would replace it. A negative
    // size is passed as 0, so a width of -5 gives an empty rectangle.
    graphics->SetClip(Gdiplus::RectF(rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)),
                      Gdiplus::CombineModeIntersect);
}

// Twice the radius, capped by both sides: 30 by 12 with radius 4 gives min(8, 30, 12) = 8. On
// false the clip is unchanged.
bool Painter::clip_rounded_rect(Rect rect, float radius) {
    const float d = detail::arc_diameter(rect, radius);
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics || !(d > 0)) return false;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    detail::rounded_rect_path(path, rect.x, rect.y, rect.width, rect.height, d);
    graphics->SetClip(&path, Gdiplus::CombineModeIntersect);
    return true;
}

void Painter::fill_rect(Rect rect, Color color) {
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics || !(rect.width > 0) || !(rect.height > 0)) return;
    Gdiplus::SolidBrush brush(to_gdiplus(color));
    graphics->FillRectangle(&brush, rect.x, rect.y, rect.width, rect.height);
}

void Painter::fill_ellipse(Rect bounds, Color color) {
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics || !(bounds.width > 0) || !(bounds.height > 0)) return;
    Gdiplus::SolidBrush brush(to_gdiplus(color));
    graphics->FillEllipse(&brush, bounds.x, bounds.y, bounds.width, bounds.height);
}

void Painter::stroke_ellipse(Rect bounds, Color color, float pen_width) {
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics || !(bounds.width > 0) || !(bounds.height > 0)) return;
    // Goes through a path because the stroke helper carries the outline to device space before the
    // pen is applied. It alters the path it is given, so each call builds its own.
    Gdiplus::GraphicsPath path;
    path.AddEllipse(bounds.x, bounds.y, bounds.width, bounds.height);
    detail::stroke_in_device_pixels(graphics, path, color, pen_width);
}

// Has no size check, as a level or upright line has no height or width. At scale 2, the point (3,
// 4) lands on (6, 8) while a pen of 1 stays one pixel wide.
void Painter::draw_line(float x0, float y0, float x1, float y1, Color color, float pen_width) {
    Gdiplus::Graphics* graphics = detail::native(*this);
    if (!graphics) return;
    Gdiplus::GraphicsPath path;
    path.AddLine(x0, y0, x1, y1);
    detail::stroke_in_device_pixels(graphics, path, color, pen_width);
}

}  // namespace paint
