// The paint module: the one painter every drawing goes through, the surface
// it draws into, fonts, the embedded artwork, the shared look (theme.h: the
// colours, the type scale and the frame's geometry, which tests read by the
// same names) and the caches that keep a frame cheap.
//
// Two backends: cairo, pango and pixman on Linux, GDI+ on Windows
// (`*_win32.cpp`; `*_shared.cpp` serve both). Painters work in logical
// pixels; the scale is applied in one place. Each cache has its limit
// written beside it. On Linux the fonts load on a thread of their own while
// the window opens, and the first frame's layers that need no text are
// drawn ahead on another; Windows does neither, its GDI+ objects belonging
// to the UI thread.

#pragma once
// The process-wide drawing resources: fonts, the embedded artwork and the
// caches that keep frames cheap. Created once by each owner (the
// application, the setup window) on the UI thread; dropping it releases
// everything.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "paint/png.h"
#include "paint/surface.h"

namespace paint {

namespace detail {
class TextLayoutCache;
class KeptDrawings;
}  // namespace detail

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
    std::optional<Surface> pixels;  // none: the size was seen once
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 0;
    // The opaque rectangles the last frame copied straight over the
    // backdrop (kept cards' insides), and those of them the frame before
    // laid too: the next frame most likely covers these again.
    std::vector<PixelBox> laid_last;
    std::vector<PixelBox> laid_twice;
};

struct ArtworkCacheEntry {
    Image bitmap;  // square, `pixel_size` on a side, premultiplied
    std::int32_t pixel_size = 0;
    Artwork artwork = Artwork::Emblem;
};

// A drawing kept as the premultiplied pixels it left on transparent ones, for
// a key of the drawing's own: laid over a frame, it gives exactly what
// drawing it there again would. The picture holds the drawing's box, whose
// top-left corner is at (`x`, `y`) in device pixels.
struct KeptLayer {
    std::vector<double> key;
    std::size_t key_hash = 0;  // most kept layers are told apart by it alone
    std::int32_t x = 0;
    std::int32_t y = 0;
    Image picture;
    // A rectangle of the picture's opaque pixels (a card's inside), in
    // device pixels, copied straight onto the frame instead of blended: over
    // them "over" is a copy. Empty when there is none worth it.
    std::int32_t opaque_x0 = 0, opaque_y0 = 0, opaque_x1 = 0, opaque_y1 = 0;
};

struct PngCacheEntry {
    std::vector<std::uint8_t> bytes;
    Image image;
    // The image as fitted into the latest frames, most recently used first:
    // a picture shown every frame is scaled once per size and position (a
    // comparison may show one still twice).
    std::deque<KeptLayer> fitted;
    bool drawn = false;  // since the last `let_go_of_undrawn_pictures`
};

// A picture drawn off-screen to be laid translucent, and what it shows.
struct KeptOffscreen {
    std::string key;
    Surface picture;
};

inline constexpr std::size_t kArtworkCacheLimit = 16;
inline constexpr std::size_t kOffscreenLimit = 16;
inline constexpr std::size_t kPngCacheLimit = 4;
inline constexpr std::size_t kFittedPerPicture = 2;
inline constexpr std::size_t kGlowLayerLimit = 8;
// Cards' and buttons' fills: a page shows a few dozen, a large card holds a
// megabyte or more, hence the byte bound.
inline constexpr std::size_t kFillLayerLimit = 64;
inline constexpr std::size_t kFillLayerBytes = std::size_t{32} << 20;
inline constexpr std::size_t kFillKeysSeenLimit = 128;

struct GraphicsResources {
    std::optional<FontFamily> semibold_family;
    std::optional<FontFamily> display_family;
    // The embedded images by Artwork, decoded on first use: the sizes a
    // start-up draws come scaled from the build, so the first frame decodes
    // none. An image that cannot be decoded stays empty.
    std::array<std::optional<Image>, 3> artwork_images;
    FontFamily icon_family;
    FontFamily text_family;
    // The last painted main-frame backdrop, owned and checked by the frame.
    std::optional<BackdropCache> backdrop_cache;
    // Most recently used first, at most kArtworkCacheLimit after every draw.
    std::deque<ArtworkCacheEntry> artwork_cache;
    // The decoded pictures drawn with `PngCaching::Keep` (previews, stills,
    // a recording's frame), most recently used first, at most
    // kPngCacheLimit.
    std::deque<PngCacheEntry> pictures;
    // The glows of the fixed layers (landing halo, sidebar emblem), most
    // recently used first, at most kGlowLayerLimit after every draw.
    std::deque<KeptLayer> glow_layers;
    // The same for the gradient fills of cards and buttons, and the glows
    // and fills drawn once so far (one is kept when it comes back unchanged).
    std::deque<KeptLayer> fill_layers;
    std::deque<std::vector<double>> fill_keys_seen;
    // Pictures drawn off-screen and laid translucent (the overlay preview's
    // widgets), most recently laid first, at most kOffscreenLimit.
    std::deque<KeptOffscreen> offscreen_pictures;
    // Shaped text layouts kept across frames, made on first use; they belong
    // to the thread that paints with these resources.
    std::shared_ptr<detail::TextLayoutCache> text_layouts;
    // Outlines and texts kept as the pixels they leave, made on first use;
    // like the layouts, they belong to the painting thread.
    std::shared_ptr<detail::KeptDrawings> kept_drawings;
    // What the review's painter laid out across frames, with the threads
    // that lay out a long section and free what is no longer shown
    // (review_tools_ui/review_sections.cpp), made on first use. Last, so it
    // goes first; its end ends and joins those threads.
    std::shared_ptr<void> review_layouts;

    const Image& artwork_image(Artwork artwork);
};

// Lets go of the kept pictures that nothing drew since the last call: a
// window calls it before each frame, so a picture is kept while it is shown.
void let_go_of_undrawn_pictures(GraphicsResources& resources);

// Lets go of the drawings and text layouts kept across frames, which the
// next frames make again as they draw them: for when a screen that drew
// many of its own goes away (a closed review's cards and texts), whose
// drawings would otherwise stay until others push them out.
void let_go_of_kept_drawings(GraphicsResources& resources);

// Starts making the fonts ready in the background (the configuration read,
// the families looked up, the faces loaded): the thread that later paints
// calls it as early as it can, so that this happens while the window system
// starts. That thread's `init_graphics_resources` waits for the families,
// and its first text for the rest.
void start_loading_fonts();
// Joins that work's thread when nothing took the fonts (no window opened):
// the owner's teardown calls it, so that no thread of ours is left to the
// process's exit. Nothing on Windows, which loads them where it paints.
void end_loading_fonts();

// Looks the fonts up and checks that the three embedded images open (they
// decode on first use). Fails when the text family or the icon family is
// not installed, or an image does not open.
core::Result<GraphicsResources> init_graphics_resources();

// The first of the candidates that the font system has (family installed
// with a face of that weight, upright), or nothing.
std::optional<FontFamily> first_font_family(std::span<const FontFamily> candidates);

// The emblem painted into a 64 × 64 icon: RGBA bytes with straight alpha,
// row by row; nothing when any step fails.
std::optional<std::vector<std::uint8_t>> render_window_icon(GraphicsResources& resources);

// Premultiplied blue-green-red-alpha pixels to straight-alpha RGBA.
std::vector<std::uint8_t> straight_rgba_from_premultiplied(std::span<const std::uint8_t> bgra);

}  // namespace paint
