#pragma once
// The GDI+ backend: what a `Painter` and an `Image` hold on it, and small
// GDI+ helpers shared by the painter's own Windows files.

// clang-format off
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/result.h"
#include "core/text.h"
#include "paint/graphics_error.h"
#include "paint/painter.h"
#include "paint/png.h"

namespace paint {

inline core::Error graphics_error(int status) { return core::Error{fmt::format("Windows graphics error {}.", status)}; }

struct Painter::Backend {
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    ~Backend() {
        delete graphics;
        delete bitmap;
    }
    // GDI+ objects come from GDI+'s own allocator, hence no smart pointers.
    Gdiplus::Graphics* graphics = nullptr;             // null once the pass has ended
    Gdiplus::Bitmap* bitmap = nullptr;                 // over the surface's own bytes
    std::vector<Gdiplus::GraphicsState> saved_states;  // innermost last
};

struct Image::Native {
    explicit Native(Gdiplus::Bitmap* b) : bitmap(b) {}
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() { delete bitmap; }
    // A PARGB bitmap owning its pixels: nothing of the decoded file is kept.
    Gdiplus::Bitmap* bitmap;
};

}  // namespace paint

namespace paint::detail {

// The pass's graphics; null once it has ended.
inline Gdiplus::Graphics* native(const Painter& painter) {
    const Painter::Backend* backend = painter.backend();
    return backend ? backend->graphics : nullptr;
}

// The image's bitmap; null for an empty image.
inline Gdiplus::Bitmap* native(const Image& image) { return image ? image.native()->bitmap : nullptr; }

// An image owning the bitmap (an empty one for null).
inline Image adopt_image(Gdiplus::Bitmap* bitmap) {
    if (!bitmap) return Image();
    return Image(std::make_unique<Image::Native>(bitmap));
}

inline Gdiplus::Color to_gdiplus(Color color) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(color)); }

// The rounded rectangle: four quarter circles of diameter `d` in the
// corners, clockwise from the top-left. The caller has checked d > 0.
inline void rounded_rect_path(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float d) {
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

inline float arc_diameter(Rect rect, float radius) { return std::min({2.0f * radius, rect.width, rect.height}); }

// A rectangle's corners in device pixels under the current transform.
struct DeviceRect {
    double x0, y0, x1, y1;
};

inline DeviceRect to_device(Gdiplus::Graphics* graphics, Rect rect) {
    Gdiplus::PointF corners[2] = {{rect.x, rect.y}, {rect.x + rect.width, rect.y + rect.height}};
    graphics->TransformPoints(Gdiplus::CoordinateSpaceDevice, Gdiplus::CoordinateSpaceWorld, corners, 2);
    return {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
}

// Draws `path` (in the current world space) with a pen measured in device
// pixels: the path is carried to device space and drawn there.
inline void stroke_in_device_pixels(Gdiplus::Graphics* graphics, Gdiplus::GraphicsPath& path, Color color,
                                    float pen_width) {
    Gdiplus::Matrix world;
    graphics->GetTransform(&world);
    path.Transform(&world);
    const Gdiplus::GraphicsState state = graphics->Save();
    graphics->ResetTransform();
    Gdiplus::Pen pen(to_gdiplus(color), pen_width);
    pen.SetLineJoin(Gdiplus::LineJoinMiter);
    graphics->DrawPath(&pen, &path);
    graphics->Restore(state);
}

// An image drawn without fading its edge pixels into transparency (GDI+
// samples outside the image when it scales) and, below opacity 1, faded.
class ImageDrawing {
  public:
    explicit ImageDrawing(float opacity) {
        m_attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        if (opacity < 1) {
            Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0},
                                            {0, 1, 0, 0, 0},
                                            {0, 0, 1, 0, 0},
                                            {0, 0, 0, std::max(opacity, 0.0f), 0},
                                            {0, 0, 0, 0, 1}}};
            m_attributes.SetColorMatrix(&matrix, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
        }
    }
    Gdiplus::ImageAttributes* attributes() { return &m_attributes; }

  private:
    Gdiplus::ImageAttributes m_attributes;
};

// UTF-16 for GDI+: invalid bytes become U+FFFD as everywhere else in the
// program, and NUL characters are dropped.
inline std::wstring utf16_from_utf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = core::next_char(text, pos);
        if (c == 0) continue;
        if (c >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// The icon font the program carries, for systems without the Windows one:
// its glyphs are not at the program's icon code points (see icon_glyphs.h).
inline constexpr std::string_view kShippedIconFamily = "Material Icons";

// The family of that name among the shipped faces, else the system's; null
// when neither has it. Kept for the process.
const Gdiplus::FontFamily* gdiplus_font_family(const std::string& name);

// Starts GDI+ once for the process; false when it cannot start. It is never
// shut down: images may outlive every owner of resources until exit.
bool ensure_gdiplus();

}  // namespace paint::detail
