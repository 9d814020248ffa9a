/*
 * Draws the embedded images with GDI+. A draw takes the bitmap of the needed size out of the
 * shared cache, or scales the image's source square to that size, paints it into the rectangle and
 * puts it back at the front of the cache. Scaling and painting go through the same
 * square-to-rectangle call; scaling adds its own high-quality settings on a temporary Graphics.
 * The same scaler also serves callers that want plain pixels, which are copied out of the locked
 * bitmap.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "paint/artwork.h"
#include "paint/artwork_cache.h"
#include "paint/painter_win32.h"
#include "paint/png.h"

namespace paint {

namespace {
// Draws the square of `source` at (x, y) with side `side` into the
// rectangle, faded by the opacity.
void paint_square(Gdiplus::Graphics* graphics, Gdiplus::Bitmap* source, float x, float y, float side, Rect rect,
                  float opacity) {
    // Checked here rather than in draw_artwork, so a hidden picture still gets its bitmap scaled
    // and cached, ready for when it fades in.
    if (opacity <= 0) return;
    detail::ImageDrawing drawing(opacity);
    graphics->DrawImage(source, Gdiplus::RectF(rect.x, rect.y, rect.width, rect.height), x, y, side, side,
                        Gdiplus::UnitPixel, drawing.attributes());
}

// The source square scaled once, with the best filter, to n × n.
Image scale_square(const Image& image, SourceSquare square, int n) {
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(n, n, PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return {};
    {
        // The scope ends the Graphics before the bitmap changes hands: it must not outlive the
        // bitmap it draws on, and its drawing must be finished.
        Gdiplus::Graphics graphics(bitmap.get());
        if (graphics.GetLastStatus() != Gdiplus::Ok) return {};
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        // Pixel centres lie at half units, so the source square meets the bitmap edge to edge; the
        // default would shift the picture by half a pixel.
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        paint_square(&graphics, detail::native(image), static_cast<float>(square.x), static_cast<float>(square.y),
                     static_cast<float>(square.side), {0, 0, static_cast<float>(n), static_cast<float>(n)}, 1);
    }
    return detail::adopt_image(bitmap.release());
}

}  // namespace

// The build scales no artwork ahead for this backend: its scaler is a cairo
// program of the build machine.
std::span<const PrescaledArtwork> prescaled_artwork() { return {}; }

std::vector<std::uint32_t> scale_artwork_pixels(Artwork artwork, int n) {
    auto image = load_png_from_memory(embedded_png(artwork));
    // A negative side would turn into a huge element count in the cast to size_t below.
    if (!image.ok() || n <= 0) return {};
    Image scaled = scale_square(*image, artwork_source_square(artwork), n);
    if (!scaled) return {};
    Gdiplus::Rect whole(0, 0, n, n);
    Gdiplus::BitmapData data{};
    if (detail::native(scaled)->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok)
        return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    // Copied row by row because Stride is the distance between rows in bytes and need not equal n
    // * 4.
    for (int y = 0; y < n; ++y)
        std::memcpy(pixels.data() + static_cast<std::ptrdiff_t>(y) * n,
                    static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    // The lock must last until the copy is done, as Scan0 points into the locked pixels.
    detail::native(scaled)->UnlockBits(&data);
    return pixels;
}

void draw_artwork(Painter& painter, Artwork artwork, Rect rect, float opacity) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics) return;
    GraphicsResources& res = painter.resources();
    const int n = detail::artwork_pixel_size(painter, rect);
    ArtworkCacheEntry entry;
    if (auto cached = detail::take_cached_artwork(res, artwork, n)) {
        entry = std::move(*cached);
    } else {
        const Image& image = res.artwork_image(artwork);
        if (!image) return;
        const SourceSquare square = artwork_source_square(artwork);
        // The emblem drawn 120 units wide at scale 1.5 goes from its 796-pixel square to 180 × 180
        // here, once; later frames draw those 180 pixels onto as many.
        entry.bitmap = scale_square(image, square, n);
        entry.pixel_size = n;
        entry.artwork = artwork;
        if (!entry.bitmap) {
            // Slower, same picture: straight from the full image.
            paint_square(graphics, detail::native(image), static_cast<float>(square.x), static_cast<float>(square.y),
                         static_cast<float>(square.side), rect, opacity);
            // Nothing enters the cache on this path, so the next draw tries to scale again.
            return;
        }
    }
    paint_square(graphics, detail::native(entry.bitmap), 0, 0, static_cast<float>(n), rect, opacity);
    detail::keep_artwork(res, std::move(entry));
}

}  // namespace paint
