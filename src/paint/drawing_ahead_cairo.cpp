/*
 * Draws a first frame's layers on several threads: one for each kept glow, and one that paints the
 * base, with a further thread for each glow laid over it. The threads share no lock: each writes a
 * slot or member of its own, and that is read only after the thread is joined. take() joins them
 * and gathers the results, and the destructor joins whatever was not taken. A layer that fails is
 * left out of the result.
 */
#include "paint/drawing_ahead.h"

#include <cairo.h>

#include <new>
#include <system_error>
#include <utility>

#include "paint/painter_cairo.h"
#include "paint/primitives.h"

namespace paint {

namespace {

// The copy `fill_kept_glow` would keep of `glow` on a frame of this size and
// scale. The painter is over memory never touched: making a copy looks at
// the surface's size only.
std::optional<KeptLayer> copy_of(Glow glow, std::int32_t width, std::int32_t height, float scale) {
    try {
        auto surface = create_surface(width, height, SurfaceUse::OneFrame);
        if (!surface.ok()) return std::nullopt;
        GraphicsResources own;
        auto painter = begin_painting(*surface, own, scale, SurfaceStart::Covered);
        if (!painter.ok()) return std::nullopt;
        // The copy lands in this painter's own resources, from which it is moved out below; an
        // empty list means none was kept.
        keep_glow(*painter, glow.bounds, glow.centre);
        if (own.glow_layers.empty()) return std::nullopt;
        return std::move(own.glow_layers.front());
    } catch (const std::bad_alloc&) {
        // An exception leaving a thread's function would end the program, so running out of memory
        // becomes a missing copy.
        return std::nullopt;
    }
}

}  // namespace

DrawingAhead::DrawingAhead(std::int32_t width, std::int32_t height, float scale, std::function<void(Painter&)> base,
                           std::vector<Glow> glows_over_base, std::vector<Glow> glows_kept)
    : m_width(width),
      m_height(height),
      m_scale(scale),
      m_base(std::move(base)),
      m_over_base(std::move(glows_over_base)),
      m_kept(std::move(glows_kept)),
      m_kept_copies(m_kept.size()) {
    m_drawn.scale = scale;
    try {
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            // The vector of copies got its full size before the first thread started and never
            // grows, so each thread can write its own element without a lock.
            m_kept_threads.emplace_back(
                [this, i] { m_kept_copies[i] = copy_of(m_kept[i], m_width, m_height, m_scale); });
        }
        m_pixels_thread = std::thread([this] { draw_pixels(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // thread ends the program. The threads also use members that are about to go.
        for (auto& thread : m_kept_threads) thread.join();
        throw;
    }
}

DrawingAhead::~DrawingAhead() {
    if (m_pixels_thread.joinable()) m_pixels_thread.join();
    for (auto& thread : m_kept_threads) {
        if (thread.joinable()) thread.join();
    }
}

void DrawingAhead::draw_pixels() {
    // Declared before the threads that write into it by reference; every path joins them before it
    // goes out of scope.
    std::vector<std::optional<KeptLayer>> copies(m_over_base.size());
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 0; i < m_over_base.size(); ++i) {
            threads.emplace_back(
                [this, i, &copies] { copies[i] = copy_of(m_over_base[i], m_width, m_height, m_scale); });
        }
    } catch (...) {
        // A glow without a copy is drawn below.
    }
    try {
        // The memory is made resident here, off the thread that waits.
        auto surface = create_surface(m_width, m_height, SurfaceUse::Kept);
        GraphicsResources own;
        bool drawn = false;
        if (surface.ok()) {
            if (auto painter = begin_painting(*surface, own, m_scale, SurfaceStart::Covered); painter.ok()) {
                m_base(*painter);
                // The base is painted while the copies are being made; they may be read only from
                // here on.
                for (auto& thread : threads) thread.join();
                // Leaves nothing for the join at the end, since joining a thread twice throws.
                threads.clear();
                // Laid as the frame lays a kept glow: the copy holds what
                // drawing it leaves on transparent pixels.
                for (std::size_t i = 0; i < m_over_base.size(); ++i) {
                    if (copies[i]) own.glow_layers.push_front(std::move(*copies[i]));
                    fill_kept_glow(*painter, m_over_base[i].bounds, m_over_base[i].centre);
                }
                // A cairo context keeps its first error, so one check after the last glow covers
                // the base and all the glows.
                drawn = cairo_status(detail::native(*painter)) == CAIRO_STATUS_SUCCESS;
            }
        }
        if (drawn) m_drawn.pixels = std::move(surface).value();
    } catch (const std::bad_alloc&) {
        // The frame draws the layers itself.
    }
    // Still has work when the surface or painter failed, or memory ran out before the join above.
    for (auto& thread : threads) thread.join();
}

DrawnAhead DrawingAhead::take() {
    if (m_pixels_thread.joinable()) m_pixels_thread.join();
    for (std::size_t i = 0; i < m_kept_threads.size(); ++i) {
        // After a first take() the threads are no longer joinable, so their moved-from copies are
        // not handed out again.
        if (!m_kept_threads[i].joinable()) continue;
        m_kept_threads[i].join();
        if (m_kept_copies[i]) m_drawn.glow_layers.push_back(std::move(*m_kept_copies[i]));
    }
    return std::exchange(m_drawn, DrawnAhead{});
}

std::unique_ptr<DrawingAhead> start_drawing_ahead(std::int32_t width, std::int32_t height, float scale,
                                                  std::function<void(Painter&)> base, std::vector<Glow> glows_over_base,
                                                  std::vector<Glow> glows_kept) {
    try {
        // The constructor lets std::system_error through when a thread cannot be started, and the
        // caller then gets null.
        return std::make_unique<DrawingAhead>(width, height, scale, std::move(base), std::move(glows_over_base),
                                              std::move(glows_kept));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}  // namespace paint
