#pragma once
// One paint pass over a Surface. Every coordinate given to the painter is in
// logical pixels; the painter's transform multiplies them by the scale
// (device pixels per logical pixel), in this one place. Colours are
// 0xAARRGGBB, not premultiplied.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"

#if defined(_WIN32)
namespace Gdiplus {
class Graphics;
class Bitmap;
}  // namespace Gdiplus
#else
struct _cairo;
#endif

namespace paint {

namespace detail {
using paint::PixelBox;
}  // namespace detail

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

namespace detail {
// A clip as it was set: its rectangle and arc diameter, and the transform
// (cairo's six matrix values) it was set under.
struct ClipShape {
    Rect rect;
    double diameter = 0;
    std::array<double, 6> transform{};
};
}  // namespace detail

using Color = std::uint32_t;

// How a paint pass finds the surface; see begin_painting.
enum class SurfaceStart : std::uint8_t { Cleared, Covered };

class Painter {
  public:
    Painter(Painter&& other) noexcept;
    Painter& operator=(Painter&&) = delete;
    Painter(const Painter&) = delete;
    ~Painter();

    // Ends the pass: everything drawn is in the surface's bytes. The
    // destructor ends a pass that is still open.
    void end();

    float scale() const { return m_scale; }
    GraphicsResources& resources() { return *m_resources; }
    Surface& surface() { return *m_surface; }

    // Saves the transform and the clip; the restore happens when the
    // returned object goes.
    class [[nodiscard]] SavedState {
      public:
        explicit SavedState(Painter& painter);
        ~SavedState();
        SavedState(const SavedState&) = delete;
        SavedState& operator=(const SavedState&) = delete;

      private:
        Painter& m_painter;
#if !defined(_WIN32)
        std::size_t m_clip_depth;
#endif
    };
    SavedState save_state() { return SavedState(*this); }

    void translate(float dx, float dy);
    void scale_by(float sx, float sy);
    void clip_rect(Rect rect);
    // Intersects the clip with the rounded rectangle; false (clip unchanged)
    // when its arc diameter is not positive.
    bool clip_rounded_rect(Rect rect, float radius);

    // Plain shapes for the pages: solid fills, and outlines with a pen of
    // `pen_width` device pixels whatever the scale.
    void fill_rect(Rect rect, Color color);
    void fill_ellipse(Rect bounds, Color color);
    void stroke_ellipse(Rect bounds, Color color, float pen_width = 1);
    void draw_line(float x0, float y0, float x1, float y1, Color color, float pen_width = 1);

    // The rectangles this pass has covered with opaque pixels copied
    // straight over (kept cards' insides), within the surface, in the order
    // laid since the pass began or `forget_opaque_laid`.
    const std::vector<PixelBox>& opaque_laid() const { return m_opaque_laid; }
    void forget_opaque_laid() { m_opaque_laid.clear(); }
    void note_opaque_laid(PixelBox box) {  // for the painter's own files
        const PixelBox within{std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, m_surface->width()),
                              std::min(box.y1, m_surface->height())};
        if (!within.empty()) m_opaque_laid.push_back(within);
    }

    // For the painter's own files only.
#if defined(_WIN32)
    Gdiplus::Graphics* native() { return m_graphics; }
#else
    _cairo* native() { return m_cr; }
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
#endif

  private:
    friend core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                                SurfaceStart start);
    Painter(GraphicsResources& resources, Surface& surface, float scale);

    GraphicsResources* m_resources;
    Surface* m_surface;
    float m_scale;
    std::vector<PixelBox> m_opaque_laid;
#if defined(_WIN32)
    Gdiplus::Graphics* m_graphics = nullptr;
    Gdiplus::Bitmap* m_bitmap = nullptr;   // over the surface's own bytes
    std::vector<unsigned> m_saved_states;  // GDI+ graphics states, innermost last
#else
    // A clip in device pixels: its rectangle, and the extent of its corner
    // arcs along each axis (none for a plain rectangle); and as it was set.
    struct ClipArea {
        double x0, y0, x1, y1, rx, ry;
        detail::ClipShape shape;
        bool turned;
    };
    // Whether the area leaves every pixel of the box whole.
    static bool leaves_whole(const ClipArea& area, detail::PixelBox box);
    void push_clip_area(Rect rect, double diameter);

    _cairo* m_cr = nullptr;
    std::vector<ClipArea> m_clip_areas;  // innermost last
#endif
};

// Starts a pass: the whole surface becomes transparent black, unless the
// caller's first drawing covers every pixel with opaque colour anyway
// (`SurfaceStart::Covered`): then the old bytes are left for it to replace.
core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                     SurfaceStart start = SurfaceStart::Cleared);

}  // namespace paint
