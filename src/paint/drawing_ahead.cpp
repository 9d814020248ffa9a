/*
 * Draws one layer on a thread started by the constructor and hands the surface over through
 * take(). The thread has graphics resources of its own, and its result is read only after the
 * join, so no lock is needed. A failed surface or painter leaves the result empty.
 */
#include "paint/drawing_ahead.h"

#include <new>
#include <utility>

#include "paint/graphics_resources.h"
#include "paint/painter.h"

namespace paint {

DrawingAhead::DrawingAhead(std::int32_t width, std::int32_t height, float scale, std::function<void(Painter&)> draw)
    : m_scale(scale), m_thread([this, width, height, draw = std::move(draw)] { this->draw(width, height, draw); }) {}

DrawingAhead::~DrawingAhead() {
    if (m_thread.joinable()) m_thread.join();
}

void DrawingAhead::draw(std::int32_t width, std::int32_t height, const std::function<void(Painter&)>& draw) {
    try {
        // The memory is made resident here too, off the thread that waits.
        auto surface = create_surface(width, height, SurfaceUse::Kept);
        if (!surface.ok()) return;
        GraphicsResources own;
        {
            auto painter = begin_painting(*surface, own, m_scale, SurfaceStart::Covered);
            if (!painter.ok()) return;
            draw(*painter);
            painter->end();
        }
        m_drawn = std::move(surface).value();
    } catch (const std::bad_alloc&) {
        // The frame draws the layer itself.
    }
}

std::optional<Surface> DrawingAhead::take() {
    if (m_thread.joinable()) m_thread.join();
    // The exchange empties the member; a plain move would leave it holding a moved-from surface,
    // and a second call would return that.
    return std::exchange(m_drawn, std::nullopt);
}

}  // namespace paint
