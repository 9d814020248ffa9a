#pragma once
// One paint pass over a Surface. Every coordinate given to the painter is in
// logical pixels; the painter's transform multiplies them by the scale
// (device pixels per logical pixel), in this one place. Colours are
// 0xAARRGGBB, not premultiplied.

#include <cstdint>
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

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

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

    // For the painter's own files only.
#if defined(_WIN32)
    Gdiplus::Graphics* native() { return m_graphics; }
#else
    _cairo* native() { return m_cr; }
#endif

  private:
    friend core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                                SurfaceStart start);
    Painter(GraphicsResources& resources, Surface& surface, float scale);

    GraphicsResources* m_resources;
    Surface* m_surface;
    float m_scale;
#if defined(_WIN32)
    Gdiplus::Graphics* m_graphics = nullptr;
    Gdiplus::Bitmap* m_bitmap = nullptr;   // over the surface's own bytes
    std::vector<unsigned> m_saved_states;  // GDI+ graphics states, innermost last
#else
    _cairo* m_cr = nullptr;
#endif
};

// Starts a pass: the whole surface becomes transparent black, unless the
// caller's first drawing covers every pixel with opaque colour anyway
// (`SurfaceStart::Covered`): then the old bytes are left for it to replace.
core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                     SurfaceStart start = SurfaceStart::Cleared);

}  // namespace paint
