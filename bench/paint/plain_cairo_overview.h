#pragma once
// The benchmark's peer: the "overview" scene drawn with plain cairo and
// pango calls, without the painter's layer (no device-pixel text
// placement, no caches of its own; the artwork is handed over pre-scaled,
// as the painter's warm cache has it).

#include <cstdint>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace bench_peer {

struct PlainAssets {
    _cairo_surface* emblem_44 = nullptr;      // 44 × 44
    _cairo_surface* cadet_68 = nullptr;       // 68 × 68
    _cairo_surface* personnel_220 = nullptr;  // 220 × 220
    _cairo_surface* thumbnail = nullptr;      // the decoded sample PNG
};

PlainAssets make_plain_assets(const std::vector<std::uint8_t>& thumbnail_png);
void free_plain_assets(PlainAssets& assets);

// Paints the overview into `target` (an ARGB32 image 1020 × 690).
void paint_plain_overview(_cairo_surface* target, const PlainAssets& assets);

}  // namespace bench_peer
