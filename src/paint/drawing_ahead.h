#pragma once
// Layers of the first frame drawn on threads of their own while the window
// system starts, so that the frame start-up waits for lays finished copies
// instead of drawing them: the backdrop, and kept copies of the glows that
// stay put (see `fill_kept_glow`). The glows are the costly part, and each
// gets a thread. Only layers that need no text and no artwork.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/primitives.h"
#include "paint/surface.h"

namespace paint {

struct DrawnAhead {
    std::optional<Surface> pixels;      // the base with its glows laid over
    std::deque<KeptLayer> glow_layers;  // the kept glows, for the frames
    float scale = 0;
};

class DrawingAhead {
  public:
    DrawingAhead(std::int32_t width, std::int32_t height, float scale, std::function<void(Painter&)> base,
                 std::vector<Glow> glows_over_base, std::vector<Glow> glows_kept);
    // Waits for the drawing.
    ~DrawingAhead();
    DrawingAhead(const DrawingAhead&) = delete;
    DrawingAhead& operator=(const DrawingAhead&) = delete;

    // Waits for the drawing and hands it over; empty when it could not be
    // drawn, or was taken before.
    DrawnAhead take();

  private:
    void draw_pixels();

    std::int32_t m_width;
    std::int32_t m_height;
    float m_scale;
    std::function<void(Painter&)> m_base;
    std::vector<Glow> m_over_base;
    std::vector<Glow> m_kept;
    // A kept copy of each of `m_kept`, made by the threads below.
    std::vector<std::optional<KeptLayer>> m_kept_copies;
    DrawnAhead m_drawn;
    // Started by the constructor once the rest is made: one for each kept
    // glow, and the one that draws the base and lays its glows over it
    // (which has a thread for each of those).
    std::vector<std::thread> m_kept_threads;
    std::thread m_pixels_thread;
};

// Starts drawing, at `scale`, a kept surface (`SurfaceUse::Kept`) of `width`
// × `height` device pixels: `base`, which starts on undefined pixels and
// must cover every one of them, then `glows_over_base` laid over it in
// order; and kept copies of `glows_kept` for the frames to lay. Each glow
// is drawn on a thread of its own as the copy `fill_kept_glow` would keep
// under the same transform, and laid as it would lay it: the very bytes
// drawing it gives. The painters have resources of their own, without
// fonts or artwork; the threads' only shared state is the drawing library's
// own, which locks it. Nothing where the painter draws on its UI thread
// only (GDI+ on Windows) or no thread can be made: the frame then draws the
// layers itself.
std::unique_ptr<DrawingAhead> start_drawing_ahead(std::int32_t width, std::int32_t height, float scale,
                                                  std::function<void(Painter&)> base, std::vector<Glow> glows_over_base,
                                                  std::vector<Glow> glows_kept);

}  // namespace paint
