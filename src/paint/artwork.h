#pragma once
// The three embedded images (community emblem, cadet and personnel bureau
// badges) and how they are drawn: always through a cache of pre-scaled
// square bitmaps, so that a frame never resamples a full-size image.

#include <cstdint>
#include <span>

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
