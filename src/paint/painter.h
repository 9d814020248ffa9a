#pragma once
// One paint pass over a Surface. Every coordinate given to the painter is in
// logical pixels; the painter's transform multiplies them by the scale
// (device pixels per logical pixel), in this one place. Colours are
// 0xAARRGGBB, not premultiplied.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"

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

using Color = std::uint32_t;

// A text as a pass drew it: where, and how much of it a member can read.
struct DrawnText {
    std::string text;
    PixelBox box;    // its rectangle, in device pixels
    PixelBox shown;  // what of the rectangle the clip and the surface let through
    bool ellipsized = false;
    // A text read a view at a time by whole lines (draw_text_lines_within):
    // `box` holds `lines` of its `all_lines` lines from `first_line`, and
    // `ellipsized` says that it has lines its rectangle never shows. All 0
    // for a text drawn at once.
    int first_line = 0;
    int lines = 0;
    int all_lines = 0;
    bool whole() const { return !ellipsized && shown == box; }
};

// How a paint pass finds the surface; see begin_painting.
enum class SurfaceStart : std::uint8_t { Cleared, Covered };

class Painter {
  public:
    // The graphics library's side of a pass (cairo's context and the clips
    // set through it, or GDI+'s graphics over the surface): defined by each
    // backend, in `painter_cairo.h` and `painter_win32.h`.
    struct Backend;

    Painter(Painter&& other) noexcept;
    Painter& operator=(Painter&&) = delete;
    Painter(const Painter&) = delete;
    ~Painter();

    // Ends the pass: everything drawn is in the surface's bytes. The
    // destructor ends a pass that is still open.
    void end();
    // Whether the pass is still open.
    bool painting() const;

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
        std::size_t m_depth;  // of the backend's saved states when made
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

    // What tests and the snapshot tool read a screen by: once asked for,
    // each text the pass sets to fit its rectangle (draw_text, and
    // draw_text_block from its start) is noted as it is drawn, in that
    // order, and so is each part of a text read by whole lines. A block that
    // keeps its end in view or scrolls shows a part by design and is not
    // noted. Off unless asked for: the program's frames
    // pay one test of a flag for each text.
    void keep_drawn_texts() { m_keeps_drawn_texts = true; }
    bool keeps_drawn_texts() const { return m_keeps_drawn_texts; }
    const std::vector<DrawnText>& drawn_texts() const { return m_drawn_texts; }
    // Those of them cut short with an ellipsis, as this backend sets them
    // (the faces set the same text at other widths on each).
    std::vector<std::string> cut_texts() const;
    void note_drawn_text(DrawnText text) { m_drawn_texts.push_back(std::move(text)); }  // for the painter's own files

    // For the painter's own files only: null once moved from.
    Backend* backend() const { return m_backend.get(); }

  private:
    friend core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                                SurfaceStart start);
    Painter(GraphicsResources& resources, Surface& surface, float scale, std::unique_ptr<Backend> backend);

    GraphicsResources* m_resources;
    Surface* m_surface;
    float m_scale;
    std::vector<PixelBox> m_opaque_laid;
    std::vector<DrawnText> m_drawn_texts;
    bool m_keeps_drawn_texts = false;
    // One allocation per pass; every drawing call reaches the library
    // through this one pointer.
    std::unique_ptr<Backend> m_backend;
};

// Starts a pass: the whole surface becomes transparent black, unless the
// caller's first drawing covers every pixel with opaque colour anyway
// (`SurfaceStart::Covered`): then the old bytes are left for it to replace.
core::Result<Painter> begin_painting(Surface& surface, GraphicsResources& resources, float scale,
                                     SurfaceStart start = SurfaceStart::Cleared);

}  // namespace paint
