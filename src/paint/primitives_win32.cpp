/*
 * Draws the fills, outlines, glows and pictures through GDI+, each function first fetching the
 * native graphics object from the painter and drawing nothing without it. Fills hand logical
 * coordinates to the graphics transform, while outlines are snapped to device pixels and drawn
 * with that transform switched off. Pictures are either decoded from PNG bytes, directly or
 * through the kept pictures, or blitted from an already painted surface. Functions that change
 * graphics state save it first and restore it afterwards, so later drawing is unaffected.
 */
#include "paint/primitives.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/outline_box.h"
#include "paint/painter_win32.h"
#include "paint/png_limits.h"

namespace paint {

using detail::arc_diameter;
using detail::rounded_rect_path;
using detail::to_gdiplus;

void fill_rounded_rect(Painter& painter, Rect rect, float radius, Color color) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    const float d = arc_diameter(rect, radius);
    // The negated test also stops on a NaN diameter, before a path is built from it.
    if (!graphics || !(d > 0)) return;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    rounded_rect_path(path, rect.x, rect.y, rect.width, rect.height, d);
    Gdiplus::SolidBrush brush(to_gdiplus(color));
    graphics->FillPath(&brush, &path);
}

void fill_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    const float d = arc_diameter(rect, radius);
    if (!graphics || !(d > 0)) return;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    rounded_rect_path(path, rect.x, rect.y, rect.width, rect.height, d);
    // The brush spans the same rect as the shape, so the first colour sits at the top left corner
    // and the second at the bottom right.
    Gdiplus::LinearGradientBrush brush(Gdiplus::RectF(rect.x, rect.y, rect.width, rect.height), to_gdiplus(first),
                                       to_gdiplus(second), Gdiplus::LinearGradientModeForwardDiagonal);
    // Smoothed edge pixels can sample just outside the brush rect. Plain tiling would wrap there
    // to the opposite colour and leave a thin line; mirrored tiles continue with nearly the same
    // colour.
    brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics->FillPath(&brush, &path);
}

void stroke_rounded_rect(Painter& painter, Rect rect, float radius, Color color) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || !(rect.width > 0) || !(rect.height > 0)) return;
    // The device edges depend on the current transform, so they must be taken before it is reset
    // below.
    const detail::DeviceRect dev = detail::to_device(graphics, rect);
    const auto box = detail::crisp_outline(rect, radius, dev.x0, dev.y0, dev.x1, dev.y1);
    if (!box) return;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    rounded_rect_path(path, static_cast<float>(box->left), static_cast<float>(box->top), static_cast<float>(box->width),
                      static_cast<float>(box->height), static_cast<float>(box->diameter));
    const Gdiplus::GraphicsState state = graphics->Save();
    // The path is already in device pixels, so leaving the transform on would scale it twice. The
    // reset also makes the pen width of 1 mean one device pixel at any scale.
    graphics->ResetTransform();
    Gdiplus::Pen pen(to_gdiplus(color), 1);
    graphics->DrawPath(&pen, &path);
    graphics->Restore(state);
}

// Fills an ellipse inscribed in the bounds, fading from the given colour in the middle to full
// transparency at the rim.
void fill_glow(Painter& painter, Rect bounds, Color centre) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || !(bounds.width > 0) || !(bounds.height > 0)) return;
    Gdiplus::GraphicsPath path;
    path.AddEllipse(bounds.x, bounds.y, bounds.width, bounds.height);
    Gdiplus::PathGradientBrush brush(&path);
    brush.SetCenterPoint(Gdiplus::PointF(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2));
    brush.SetCenterColor(to_gdiplus(centre));
    // Only the alpha byte is cleared: 0x80ff8040 becomes 0x00ff8040. Keeping the same red, green
    // and blue stops the fade from drifting towards black.
    Gdiplus::Color surround(static_cast<Gdiplus::ARGB>(centre & 0x00ffffffu));
    // One colour serves the whole rim. The call takes the count by pointer and may write to it,
    // hence the variable.
    INT count = 1;
    brush.SetSurroundColors(&surround, &count);
    graphics->FillPath(&brush, &path);
}

// The kept copy saves cairo's costly radial sampling on the other backend;
// GDI+ draws the path gradient directly each frame.
void fill_kept_glow(Painter& painter, Rect bounds, Color centre) { fill_glow(painter, bounds, centre); }
// Has nothing to prepare, since fill_kept_glow here looks up no stored copy.
void keep_glow(Painter&, Rect, Color) {}

// Likewise the kept fills: GDI+ draws the linear gradient directly.
void fill_kept_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second) {
    fill_rounded_gradient(painter, rect, radius, first, second);
}

namespace {

// Maps the whole image onto a rect of its own size times scale, so width and height keep their
// proportion. The result reports whether GDI+ accepted the draw.
bool draw_image_at(Gdiplus::Graphics* graphics, const Image& image, float x, float y, float scale) {
    detail::ImageDrawing drawing(1);
    const auto w = static_cast<float>(image.width());
    const auto h = static_cast<float>(image.height());
    return graphics->DrawImage(detail::native(image), Gdiplus::RectF(x, y, w * scale, h * scale), 0, 0, w, h,
                               Gdiplus::UnitPixel, drawing.attributes()) == Gdiplus::Ok;
}

}  // namespace

bool draw_png_fitted(Painter& painter, Rect rect, std::span<const std::uint8_t> png, PngCaching caching) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics) return false;
    // Checked before either decoding path, so a picture over the limits is never decoded here.
    const std::optional<detail::PngSize> size = detail::acceptable_png_size(png);
    if (!size) return false;
    // The arithmetic matches png_fitted_rect, which lets callers learn where the picture lands;
    // change both together. A 100 x 200 picture in a 300 x 100 rect gets scale 0.5, is 50 wide,
    // and is centred 125 from the left edge.
    const double s =
        std::min(rect.width / static_cast<double>(size->width), rect.height / static_cast<double>(size->height));
    if (!(s > 0) || !std::isfinite(s)) return false;
    const auto x = static_cast<float>(rect.x + (rect.width - size->width * s) / 2);
    const auto y = static_cast<float>(rect.y + (rect.height - size->height * s) / 2);

    if (caching == PngCaching::None) {
        core::Result<Image> decoded = load_png_from_memory(png);
        if (!decoded) return false;
        return draw_image_at(graphics, *decoded, x, y, static_cast<float>(s));
    }
    // Any mode other than None comes here; the image stays owned by the cache entry and is only
    // borrowed for the draw.
    const PngCacheEntry* kept = detail::kept_picture(painter.resources(), png);
    if (!kept) return false;
    return draw_image_at(graphics, kept->image, x, y, static_cast<float>(s));
}

bool draw_image_with_opacity(Painter& painter, const Surface& picture, Rect device_rect, float scale, float opacity) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || !(scale > 0) || !(device_rect.width > 0) || !(device_rect.height > 0)) return false;
    // Fully transparent counts as success, so the caller does not mistake it for a failed draw.
    if (opacity <= 0) return true;
    // The bitmap wraps the surface's premultiplied pixels without copying them, so the surface
    // must outlive it. The constructor wants a non-const pointer, but the bitmap is only read from
    // here.
    Gdiplus::Bitmap source(picture.width(), picture.height(), picture.stride(), PixelFormat32bppPARGB,
                           const_cast<BYTE*>(picture.data()));
    if (source.GetLastStatus() != Gdiplus::Ok) return false;
    const Gdiplus::GraphicsState state = graphics->Save();
    // One picture pixel lands on one device pixel: nothing to interpolate.
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    // Half-pixel offset lines sampling up with pixel edges; without it nearest-neighbour sampling
    // can be off by half a pixel.
    graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    detail::ImageDrawing drawing(opacity);
    // Dividing by scale cancels the painter's own scaling: 300 device pixels at scale 1.5 are
    // passed as 200 units and come out as 300 again.
    const Gdiplus::Status status =
        graphics->DrawImage(&source,
                            Gdiplus::RectF(device_rect.x / scale, device_rect.y / scale, device_rect.width / scale,
                                           device_rect.height / scale),
                            0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height()),
                            Gdiplus::UnitPixel, drawing.attributes());
    // Puts back the interpolation and offset modes whether or not the draw succeeded, which is why
    // its status is held until after this.
    graphics->Restore(state);
    return status == Gdiplus::Ok;
}

}  // namespace paint
