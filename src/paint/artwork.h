#pragma once
// The three embedded images (community emblem, cadet and personnel bureau
// badges) and how they are drawn: always through a cache of pre-scaled
// square bitmaps, so that a frame never resamples a full-size image.

#include <cstdint>
#include <span>
#include <vector>

#include "paint/painter.h"

namespace paint {

// The PNG bytes built into the program.
std::span<const std::uint8_t> embedded_png(Artwork artwork);

// The part of each image that is drawn: the emblem without its empty
// margin, the badges whole.
struct SourceSquare {
    int x, y, side;
};
SourceSquare artwork_source_square(Artwork artwork);

// A bitmap scaled at build time for a size that start-up draws at scale 1:
// `side` × `side` premultiplied ARGB32 pixels, row by row, without padding.
// Any other size is scaled from the decoded image on first use.
struct PrescaledArtwork {
    Artwork artwork;
    int side;
    const std::uint32_t* pixels;
};
std::span<const PrescaledArtwork> prescaled_artwork();

// The source square of the embedded image decoded and scaled to n × n
// now, pixels as in PrescaledArtwork; empty when decoding fails.
std::vector<std::uint32_t> scale_artwork_pixels(Artwork artwork, int n);

// Draws the image's source square into the rectangle (callers pass squares;
// other shapes stretch it). Opacity below 1 fades it; 0 and less hides it.
void draw_artwork(Painter& painter, Artwork artwork, Rect rect, float opacity = 1);

// A bureau badge clipped to a circle 1 % inside the rectangle: kind 1 the
// cadet bureau, kind 0 the personnel bureau; other kinds draw nothing.
void draw_bureau_badge(Painter& painter, Rect rect, std::uint8_t kind, float opacity);

// The emblem with its rings and glows on the setup window's side panel, at
// fixed positions, clipped to the panel.
void draw_setup_emblem(Painter& painter, Rect panel, float panel_radius);

}  // namespace paint
