// The embedded images and the drawings made of them: the same on every
// backend.

#include <algorithm>
#include <cmath>

#include "paint/artwork.h"
#include "paint/artwork_cache.h"
#include "paint/primitives.h"

namespace paint::embedded {
extern const std::uint8_t emblem_png[];
extern const std::size_t emblem_png_size;
extern const std::uint8_t cadet_bureau_png[];
extern const std::size_t cadet_bureau_png_size;
extern const std::uint8_t personnel_bureau_png[];
extern const std::size_t personnel_bureau_png_size;
}  // namespace paint::embedded

namespace paint {

namespace detail {

namespace {
// Sixteen bitmaps of at most 512 × 512 stay within 16 MiB.
constexpr int kMaxBitmapSide = 512;
}  // namespace

int artwork_pixel_size(const Painter& painter, Rect rect) {
    // A 120 × 120 rectangle at scale 1.5 wants 180; a side of 33.2 at 1.25 gives 41.5 and is
    // rounded up to 42, so the bitmap is not enlarged when drawn unless the limit cuts it.
    const double wanted = std::ceil(std::max(rect.width, rect.height) * static_cast<double>(painter.scale()));
    // Clamped while still a double, because casting a value too large for int is undefined; an
    // infinite or NaN size becomes 1 for the same reason.
    return std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0, double{kMaxBitmapSide})) : 1;
}

std::optional<ArtworkCacheEntry> take_cached_artwork(GraphicsResources& resources, Artwork artwork, int side) {
    auto& cache = resources.artwork_cache;
    auto hit = std::find_if(cache.begin(), cache.end(),
                            [&](const ArtworkCacheEntry& e) { return e.artwork == artwork && e.pixel_size == side; });
    if (hit == cache.end()) return std::nullopt;
    // Moved out before the erase, which destroys the element. The caller now holds the only entry
    // and has to give it back through keep_artwork, or the bitmap is scaled again next time.
    ArtworkCacheEntry entry = std::move(*hit);
    cache.erase(hit);
    return entry;
}

void keep_artwork(GraphicsResources& resources, ArtworkCacheEntry entry) {
    auto& cache = resources.artwork_cache;
    // Since a hit is taken out and put back here, the list runs from the latest drawn to the
    // longest unused, and trimming the back drops the latter.
    cache.push_front(std::move(entry));
    while (cache.size() > kArtworkCacheLimit) cache.pop_back();
}

}  // namespace detail

std::span<const std::uint8_t> embedded_png(Artwork artwork) {
    switch (artwork) {
        case Artwork::Emblem:
            return {embedded::emblem_png, embedded::emblem_png_size};
        case Artwork::CadetBureau:
            return {embedded::cadet_bureau_png, embedded::cadet_bureau_png_size};
        case Artwork::PersonnelBureau:
            return {embedded::personnel_bureau_png, embedded::personnel_bureau_png_size};
    }
    return {};
}

void draw_bureau_badge(Painter& painter, Rect rect, std::uint8_t kind, float opacity) {
    if (kind > 1 || !painter.painting()) return;
    const Rect inner{rect.x + rect.width * 0.01f, rect.y + rect.height * 0.01f, rect.width * 0.98f,
                     rect.height * 0.98f};
    // The badges have black corners outside their circle; the clip is the
    // circle just inside the rectangle.
    const float diameter = std::min(0.98f * rect.width, 0.98f * rect.height);
    // Written as a negation so that a NaN diameter is refused as well as zero and negative ones.
    if (!(diameter > 0)) return;
    auto saved = painter.save_state();
    painter.clip_rounded_rect(inner, diameter / 2);
    // Drawn into the whole rectangle, not the inner one, so the clip trims the picture instead of
    // shrinking it: of a badge 100 wide, the circle from 1 to 99 shows.
    draw_artwork(painter, kind == 1 ? Artwork::CadetBureau : Artwork::PersonnelBureau, rect,
                 opacity >= 1 ? 1.0f : std::max(opacity, 0.0f));
}

void draw_setup_emblem(Painter& painter, Rect panel, float panel_radius) {
    if (!painter.painting()) return;
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(panel, panel_radius)) return;
    // The order is back to front. The opaque disc hides this wide glow inside the inner ring, so a
    // second, smaller glow is laid on the disc before the emblem. The rings share the centre
    // (112.5, 201.5); moving one means moving the others.
    fill_glow(painter, {-61, 78, 345, 331}, 0x62367683);
    painter.stroke_ellipse({12, 101, 201, 201}, 0xff2a4855);
    painter.stroke_ellipse({28, 117, 169, 169}, 0xff436571);
    fill_rounded_rect(painter, {43, 132, 139, 139}, 70, 0xff0f1e28);
    painter.stroke_ellipse({43, 132, 139, 139}, 0xff526e79);
    fill_glow(painter, {45, 134, 134, 134}, 0x6d2d6b75);
    draw_artwork(painter, Artwork::Emblem, {53, 141, 120, 120});
}

}  // namespace paint
