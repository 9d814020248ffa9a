#include "paint/artwork.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint/artwork_cache.h"
#include "paint/artwork_scaling_cairo.h"
#include "paint/kept_layers_cairo.h"
#include "paint/painter_cairo.h"
#include "paint/png.h"
#include "paint/primitives.h"

namespace paint::embedded {
extern const PrescaledArtwork prescaled_artwork[];
extern const std::size_t prescaled_artwork_count;
}  // namespace paint::embedded

namespace paint {

std::span<const PrescaledArtwork> prescaled_artwork() {
    return {embedded::prescaled_artwork, embedded::prescaled_artwork_count};
}

std::vector<std::uint32_t> scale_artwork_pixels(Artwork artwork, int n) {
    auto image = load_png_from_memory(embedded_png(artwork));
    if (!image.ok()) return {};
    cairo_surface_t* bitmap = scale_artwork_square(detail::native(*image), artwork_source_square(artwork), n);
    if (!bitmap) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    for (int y = 0; y < n; ++y)
        std::memcpy(pixels.data() + static_cast<std::ptrdiff_t>(y) * n, data + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    cairo_surface_destroy(bitmap);
    return pixels;
}

namespace {

// The bitmap scaled at build time for this size, if there is one.
Image prescaled_bitmap(Artwork artwork, int n) {
    for (const PrescaledArtwork& p : prescaled_artwork()) {
        if (p.artwork != artwork || p.side != n) continue;
        // Read where the build put them: a copy would be fresh memory, which
        // the first frame would fault in a page at a time. The bitmap is only
        // ever a source, so nothing writes to the constant pixels (rows of
        // 32-bit pixels need no padding).
        cairo_surface_t* bitmap = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.pixels)), CAIRO_FORMAT_ARGB32, n, n, n * 4);
        if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(bitmap);
            return {};
        }
        return detail::adopt_image(bitmap);
    }
    return {};
}

}  // namespace

namespace {

void paint_artwork(GraphicsResources& res, cairo_t* cr, Artwork artwork, int n, Rect rect, float opacity) {
    ArtworkCacheEntry entry;
    if (auto cached = detail::take_cached_artwork(res, artwork, n)) {
        entry = std::move(*cached);
    } else {
        entry.bitmap = prescaled_bitmap(artwork, n);
        entry.pixel_size = n;
        entry.artwork = artwork;
        if (!entry.bitmap) {
            const Image& image = res.artwork_image(artwork);
            if (!image) return;
            const SourceSquare square = artwork_source_square(artwork);
            entry.bitmap = detail::adopt_image(scale_artwork_square(detail::native(image), square, n));
            if (!entry.bitmap) {
                // Slower, same picture: straight from the full image.
                paint_artwork_square(cr, detail::native(image), square.x, square.y, square.side, rect, opacity,
                                     CAIRO_FILTER_GOOD);
                return;
            }
        }
    }
    paint_artwork_square(cr, detail::native(entry.bitmap), 0, 0, n, rect, opacity, CAIRO_FILTER_GOOD);
    detail::keep_artwork(res, std::move(entry));
}

}  // namespace

void draw_artwork(Painter& painter, Artwork artwork, Rect rect, float opacity) {
    if (!detail::native(painter)) return;
    const int n = detail::artwork_pixel_size(painter, rect);
    // Filtered from its bitmap at a fraction of a pixel, through round
    // clips: kept as drawn, the pictures of the badges and emblems (drawn
    // on every page) are laid, not filtered again on every frame. The key
    // (eight values, the first only there to set it apart from the fills'
    // seven) names all the drawing depends on.
    GraphicsResources& res = painter.resources();
    detail::draw_kept_under_clips(
        painter, rect, {-1, double(artwork), double(n), double(opacity), rect.x, rect.y, rect.width, rect.height},
        [&](cairo_t* c) { paint_artwork(res, c, artwork, n, rect, opacity); });
}

}  // namespace paint
