#pragma once
// A picture drawn on a thread of its own for a frame painted later: a layer
// of the first frame that needs no text and no artwork (the backdrop), drawn
// while the window system starts, so that the frame start-up waits for lays
// a finished copy instead of drawing it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "paint/surface.h"

namespace paint {

class Painter;

class DrawingAhead {
  public:
    DrawingAhead(std::int32_t width, std::int32_t height, float scale, std::function<void(Painter&)> draw);
    // Waits for the drawing.
    ~DrawingAhead();
    DrawingAhead(const DrawingAhead&) = delete;
    DrawingAhead& operator=(const DrawingAhead&) = delete;

    float scale() const { return m_scale; }
    // Waits for the drawing and hands its pixels over: nothing when it could
    // not be drawn, or when they were taken before.
    std::optional<Surface> take();

  private:
    void draw(std::int32_t width, std::int32_t height, const std::function<void(Painter&)>& draw);

    float m_scale;
    std::optional<Surface> m_drawn;
    // Last: the thread starts once the rest is made.
    std::thread m_thread;
};

// Starts drawing a kept surface (`SurfaceUse::Kept`) of `width` × `height`
// device pixels at `scale` with `draw`. The surface starts undefined
// (`SurfaceStart::Covered`): `draw` covers every pixel. Its painter has
// resources of its own, without fonts or artwork, and the thread's only
// shared state is the drawing library's own, which locks it. Nothing where
// the painter draws on its UI thread only (GDI+ on Windows) or no thread can
// be made: the frame then draws the layer itself.
std::unique_ptr<DrawingAhead> start_drawing_ahead(std::int32_t width, std::int32_t height, float scale,
                                                  std::function<void(Painter&)> draw);

}  // namespace paint
