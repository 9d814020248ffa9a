/*
 * Draws the stroke through GDI+: a filled ellipse for one point, otherwise one DrawLines call, so
 * that the pen joins every bend.
 */
#include "paint/polyline.h"

#include <vector>

#include "paint/painter_win32.h"

namespace paint {

core::Result<void> draw_round_polyline(Painter& painter, std::span<const PathPoint> points, float width, Color color) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics) return graphics_error(Gdiplus::InvalidParameter);
    // Written as !(width > 0) so that a NaN width draws nothing either.
    if (points.empty() || !(width > 0)) return core::success();
    Gdiplus::Status status = Gdiplus::Ok;
    if (points.size() == 1) {
        const float r = width / 2;
        Gdiplus::SolidBrush brush(detail::to_gdiplus(color));
        status = graphics->FillEllipse(&brush, points[0].x - r, points[0].y - r, width, width);
    } else {
        // DrawLines takes a contiguous PointF array of at least two points, which the checks above
        // guarantee.
        std::vector<Gdiplus::PointF> line;
        line.reserve(points.size());
        for (const PathPoint& p : points) line.emplace_back(p.x, p.y);
        Gdiplus::Pen pen(detail::to_gdiplus(color), width);
        pen.SetLineCap(Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        status = graphics->DrawLines(&pen, line.data(), static_cast<INT>(line.size()));
    }
    if (status != Gdiplus::Ok) return graphics_error(status);
    return core::success();
}

}  // namespace paint
