#pragma once
// The cache of scaled artwork bitmaps, shared by both backends' draw_artwork.
// Internal to the painter.

#include <optional>

#include "paint/artwork.h"

namespace paint::detail {

// The side of the bitmap that draws the artwork into `rect`: its longer
// side in device pixels, rounded up, from 1 to 512.
int artwork_pixel_size(const Painter& painter, Rect rect);

// The cached bitmap of that artwork and side, taken out of the cache.
std::optional<ArtworkCacheEntry> take_cached_artwork(GraphicsResources& resources, Artwork artwork, int side);

// Puts a drawn bitmap first in the cache, which keeps at most
// kArtworkCacheLimit.
void keep_artwork(GraphicsResources& resources, ArtworkCacheEntry entry);

}  // namespace paint::detail
