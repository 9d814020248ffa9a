#pragma once
// The process-wide drawing resources: fonts, the embedded artwork and the
// caches that keep frames cheap. Created once by each owner (the
// application, the setup window) on the UI thread; dropping it releases
// everything.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "paint/png.h"

namespace paint {

namespace detail {
class TextLayoutCache;
}

// The embedded images as the drawing code indexes them.
enum class Artwork : std::uint8_t { Emblem = 0, CadetBureau = 1, PersonnelBureau = 2 };

// A font family together with the weight of the face that stands for it:
// the semibold "family" is the Inter family's semibold face.
struct FontFamily {
    std::string name;
    int weight = 400;  // CSS weights: 400 regular, 600 semibold, 700 bold
    bool operator==(const FontFamily&) const = default;
};

struct BackdropCache {
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes, as in a Surface
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 0;
};

struct ArtworkCacheEntry {
    Image bitmap;  // square, `pixel_size` on a side, premultiplied
    std::int32_t pixel_size = 0;
    Artwork artwork = Artwork::Emblem;
};

struct PngCacheEntry {
    std::vector<std::uint8_t> bytes;
    Image image;
};

inline constexpr std::size_t kArtworkCacheLimit = 16;

struct GraphicsResources {
    std::optional<FontFamily> semibold_family;
    std::optional<FontFamily> display_family;
    Image emblem;
    Image personnel_bureau;
    Image cadet_bureau;
    FontFamily icon_family;
    FontFamily text_family;
    // The last painted main-frame backdrop, owned and checked by the frame.
    std::optional<BackdropCache> backdrop_cache;
    // Most recently used first, at most kArtworkCacheLimit after every draw.
    std::deque<ArtworkCacheEntry> artwork_cache;
    std::optional<PngCacheEntry> png_cache;
    // Shaped text layouts kept across frames, made on first use; they belong
    // to the thread that paints with these resources (one at a time).
    std::shared_ptr<detail::TextLayoutCache> text_layouts;

    const Image& artwork_image(Artwork artwork) const;
};

// Loads the fonts and decodes the three embedded images. Fails when the
// text family or the icon family is not installed. After
// `prepare_graphics_resources` the first call takes what that made.
core::Result<GraphicsResources> init_graphics_resources();

// Starts making the resources on a thread of its own and runs `warm` on them
// there once they are made: a throwaway drawing of what the first window
// shows fills the artwork and backdrop caches while the caller goes on with
// its start-up. The next `init_graphics_resources` takes them, waiting for
// the thread if it is still at work, and from then on they belong to the
// caller's thread (the shaped text layouts keep the font map they were made
// with, which the thread leaves behind unused). Pixels drawn later are the
// same as without it; a second call while one is waiting replaces nothing.
void prepare_graphics_resources(std::function<void(GraphicsResources&)> warm);

// The first of the candidates that the font system has (family installed
// with a face of that weight, upright), or nothing.
std::optional<FontFamily> first_font_family(std::span<const FontFamily> candidates);

// The emblem painted into a 64 × 64 icon: RGBA bytes with straight alpha,
// row by row; nothing when any step fails.
std::optional<std::vector<std::uint8_t>> render_window_icon(GraphicsResources& resources);

// Premultiplied blue-green-red-alpha pixels to straight-alpha RGBA.
std::vector<std::uint8_t> straight_rgba_from_premultiplied(std::span<const std::uint8_t> bgra);

}  // namespace paint
