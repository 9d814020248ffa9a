// The parts of the drawing resources that draw through the painter: the
// same on every backend.

#include <algorithm>

#include "paint/artwork.h"
#include "paint/graphics_resources.h"
#include "paint/painter.h"

namespace paint {

// Decodes at most once per slot: a failed decode stores an empty `Image`, so the slot counts as
// filled and later calls don't try again. The reference points into this object and lasts no
// longer than it does.
const Image& GraphicsResources::artwork_image(Artwork artwork) {
    auto& slot = artwork_images.at(static_cast<std::size_t>(artwork));
    if (!slot) {
        auto decoded = load_png_from_memory(embedded_png(artwork));
        slot.emplace(decoded.ok() ? std::move(decoded).value() : Image{});
    }
    return *slot;
}

void let_go_of_undrawn_pictures(GraphicsResources& resources) {
    // Erasing has to come before the flags are cleared, or every picture would go.
    std::erase_if(resources.pictures, [](const PngCacheEntry& entry) { return !entry.drawn; });
    for (PngCacheEntry& entry : resources.pictures) entry.drawn = false;
}

void let_go_of_kept_drawings(GraphicsResources& resources) {
    resources.text_layouts.reset();
    resources.kept_drawings.reset();
}

std::vector<std::uint8_t> straight_rgba_from_premultiplied(std::span<const std::uint8_t> bgra) {
    std::vector<std::uint8_t> rgba(bgra.size());
    // Written as `i + 3 < size` because `size() - 3` would wrap on empty input; bytes of an
    // incomplete last pixel stay zero.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const unsigned a = bgra[i + 3];
        unsigned b = bgra[i], g = bgra[i + 1], r = bgra[i + 2];
        // Alpha 0 would divide by zero and 255 changes nothing. Otherwise blue 64 at alpha 128
        // gives 64 * 255 / 128 = 127, and the clamp catches a channel larger than its alpha.
        if (a > 0 && a < 255) {
            b = std::min(b * 255 / a, 255u);
            g = std::min(g * 255 / a, 255u);
            r = std::min(r * 255 / a, 255u);
        }
        rgba[i] = static_cast<std::uint8_t>(r);
        rgba[i + 1] = static_cast<std::uint8_t>(g);
        rgba[i + 2] = static_cast<std::uint8_t>(b);
        rgba[i + 3] = static_cast<std::uint8_t>(a);
    }
    return rgba;
}

std::optional<std::vector<std::uint8_t>> render_window_icon(GraphicsResources& resources) {
    auto surface = create_surface(64, 64);
    if (!surface) return std::nullopt;
    {
        auto painter = begin_painting(*surface, resources, 1.0f);
        if (!painter) return std::nullopt;
        // A one-pixel transparent border around the emblem.
        draw_artwork(*painter, Artwork::Emblem, {1, 1, 62, 62});
        painter->end();
    }
    return straight_rgba_from_premultiplied(surface->bytes());
}

}  // namespace paint
