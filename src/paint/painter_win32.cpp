#include "paint/painter.h"

#include <cmath>
#include <cstring>

#include "paint/gdiplus_helpers.h"
#include "paint/graphics_error.h"

namespace paint {

using detail::to_gdiplus;

Painter::Painter(GraphicsResources& resources, Surface& surface, float scale)
    : m_resources(&resources), m_surface(&surface), m_scale(scale) {}

Painter::Painter(Painter&& other) noexcept
    : m_resources(other.m_resources),
      m_surface(other.m_surface),
      m_scale(other.m_scale),
      m_opaque_laid(std::move(other.m_opaque_laid)),
      m_graphics(other.m_graphics),
      m_bitmap(other.m_bitmap),
      m_saved_states(std::move(other.m_saved_states)) {
    other.m_graphics = nullptr;
    other.m_bitmap = nullptr;
}

Painter::~Painter() { end(); }

void Painter::end() {
    if (m_graphics) {
        m_graphics->Flush(Gdiplus::FlushIntentionSync);
        delete m_graphics;
        m_graphics = nullptr;
    }
    delete m_bitmap;
    m_bitmap = nullptr;
    m_saved_states.clear();
}

core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale, SurfaceStart start) {
    if (!std::isfinite(scale) || scale <= 0) return graphics_error(Gdiplus::InvalidParameter);
    if (!detail::ensure_gdiplus()) return graphics_error(Gdiplus::GdiplusNotInitialized);
    // The bitmap is a view over the Surface's own bytes: drawing writes
    // straight into them and nothing is copied at the end. (GDI+ objects
    // come from GDI+'s own allocator, which answers null when it fails.)
    auto* bitmap =
        new Gdiplus::Bitmap(surface.width(), surface.height(), surface.stride(), PixelFormat32bppPARGB, surface.data());
    if (!bitmap) return graphics_error(Gdiplus::OutOfMemory);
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
    if (start == SurfaceStart::Cleared) std::memset(surface.data(), 0, surface.bytes().size());
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias8x8);
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1), as on
    // the other backend: a one-pixel line through x + 0.5 fills one column.
    graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics->ScaleTransform(scale, scale, Gdiplus::MatrixOrderAppend);
    Painter painter(resources, surface, scale);
    painter.m_graphics = graphics;
    painter.m_bitmap = bitmap;
    return painter;
}

Painter::SavedState::SavedState(Painter& painter) : m_painter(painter) {
    if (m_painter.m_graphics) m_painter.m_saved_states.push_back(m_painter.m_graphics->Save());
}
Painter::SavedState::~SavedState() {
    if (m_painter.m_graphics && !m_painter.m_saved_states.empty()) {
        m_painter.m_graphics->Restore(m_painter.m_saved_states.back());
        m_painter.m_saved_states.pop_back();
    }
}

void Painter::translate(float dx, float dy) {
    if (m_graphics) m_graphics->TranslateTransform(dx, dy);
}
void Painter::scale_by(float sx, float sy) {
    if (m_graphics) m_graphics->ScaleTransform(sx, sy);
}

void Painter::clip_rect(Rect rect) {
    if (!m_graphics) return;
    m_graphics->SetClip(Gdiplus::RectF(rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)),
                        Gdiplus::CombineModeIntersect);
}

bool Painter::clip_rounded_rect(Rect rect, float radius) {
    const float d = detail::arc_diameter(rect, radius);
    if (!m_graphics || !(d > 0)) return false;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    detail::rounded_rect_path(path, rect.x, rect.y, rect.width, rect.height, d);
    m_graphics->SetClip(&path, Gdiplus::CombineModeIntersect);
    return true;
}

void Painter::fill_rect(Rect rect, Color color) {
    if (!m_graphics || !(rect.width > 0) || !(rect.height > 0)) return;
    Gdiplus::SolidBrush brush(to_gdiplus(color));
    m_graphics->FillRectangle(&brush, rect.x, rect.y, rect.width, rect.height);
}

void Painter::fill_ellipse(Rect bounds, Color color) {
    if (!m_graphics || !(bounds.width > 0) || !(bounds.height > 0)) return;
    Gdiplus::SolidBrush brush(to_gdiplus(color));
    m_graphics->FillEllipse(&brush, bounds.x, bounds.y, bounds.width, bounds.height);
}

void Painter::stroke_ellipse(Rect bounds, Color color, float pen_width) {
    if (!m_graphics || !(bounds.width > 0) || !(bounds.height > 0)) return;
    Gdiplus::GraphicsPath path;
    path.AddEllipse(bounds.x, bounds.y, bounds.width, bounds.height);
    detail::stroke_in_device_pixels(m_graphics, path, color, pen_width);
}

void Painter::draw_line(float x0, float y0, float x1, float y1, Color color, float pen_width) {
    if (!m_graphics) return;
    Gdiplus::GraphicsPath path;
    path.AddLine(x0, y0, x1, y1);
    detail::stroke_in_device_pixels(m_graphics, path, color, pen_width);
}

}  // namespace paint
