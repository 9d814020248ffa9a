// The primitives that draw through other primitives or only judge their
// input: the same on every backend.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/png_data_url.h"
#include "paint/graphics_resources.h"
#include "paint/outline_box.h"
#include "paint/png_limits.h"
#include "paint/primitives.h"
#include "paint/recent_first.h"
#include "paint/text_layout.h"
#include "paint/theme.h"

namespace paint {

namespace detail {

namespace {

// At the side limit of 4096 a picture may be at most 1024 pixels tall: 4096 x 1024 is exactly
// 4,194,304 and passes, while 4096 x 1025 does not.
constexpr std::uint32_t kMaxPngSide = 4096;
constexpr std::uint64_t kMaxPngPixels = 4'194'304;

std::uint32_t read_be32(const std::uint8_t* p) {
    // Each byte is widened before its shift, because a plain byte promotes to signed int and a
    // value of 0x80 or more shifted by 24 would reach the sign bit. The bytes 00 00 01 00 give
    // 256.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// Takes the logical rect for its height and the same rect's edges in device pixels, and returns
// the centre line of a one-pixel pen. Edges x0 = 10.2 and x1 = 50.4 give left 10.5 and width 39,
// so the strokes fill columns 10 and 49 exactly instead of blurring over two.
std::optional<OutlineBox> crisp_outline(Rect rect, float radius, double x0, double y0, double x1, double y1) {
    OutlineBox box{};
    box.left = std::round(x0) + 0.5;
    box.top = std::round(y0) + 0.5;
    box.width = std::round(x1) - box.left - 0.5;
    box.height = std::round(y1) - box.top - 0.5;
    // The ratio of device height to logical height turns the radius into device pixels. Capping at
    // the box sides keeps opposite corner arcs from overlapping.
    box.diameter = std::min({2.0 * radius * (y1 - y0) / rect.height, box.width, box.height});
    // Written as a negation so that a NaN diameter is refused too. A zero radius or a box only one
    // pixel wide also yields no outline.
    if (!(box.diameter > 0)) return std::nullopt;
    return box;
}

// Judges a picture from its header alone, so callers can refuse an oversized one before any
// decoding is paid for.
std::optional<PngSize> acceptable_png_size(std::span<const std::uint8_t> png) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature takes 8 bytes and the whole IHDR chunk 25, so 33 is the least that holds both;
    // every fixed offset read below lies within that.
    if (png.size() <= 32) return std::nullopt;
    if (std::memcmp(png.data(), kSignature, 8) != 0) return std::nullopt;
    if (std::memcmp(png.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t width = read_be32(png.data() + 16);
    const std::uint32_t height = read_be32(png.data() + 20);
    if (width < 1 || width > kMaxPngSide || height < 1 || height > kMaxPngSide) return std::nullopt;
    if (std::uint64_t{width} * height > kMaxPngPixels) return std::nullopt;
    return PngSize{width, height};
}

// Looks the picture up by comparing its full bytes and decodes only when no entry matches. Callers
// must handle null, which is what a failed decode leads to.
PngCacheEntry* kept_picture(GraphicsResources& resources, std::span<const std::uint8_t> png) {
    PngCacheEntry* entry = recent_first(
        resources.pictures, kPngCacheLimit, [&](const PngCacheEntry& e) { return std::ranges::equal(e.bytes, png); },
        [&]() -> std::optional<PngCacheEntry> {
            core::Result<Image> decoded = load_png_from_memory(png);
            if (!decoded) return std::nullopt;
            // The entry owns a copy of the bytes, since the span belongs to the caller and later
            // lookups compare against them.
            return PngCacheEntry{std::vector<std::uint8_t>(png.begin(), png.end()), std::move(*decoded), {}};
        });
    // Set on a hit as well as on a fresh decode, so the mark covers every successful request.
    if (entry) entry->drawn = true;
    return entry;
}

}  // namespace detail

std::optional<Rect> png_fitted_rect(Rect rect, std::span<const std::uint8_t> png) {
    const std::optional<detail::PngSize> size = detail::acceptable_png_size(png);
    if (!size) return std::nullopt;
    // The smaller ratio keeps the whole picture inside: a 50 x 50 picture in a 200 x 100 rect gets
    // min(4, 2) = 2, is 100 x 100, and starts 50 to the right of the rect's edge.
    const double s =
        std::min(rect.width / static_cast<double>(size->width), rect.height / static_cast<double>(size->height));
    if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
    const double w = size->width * s;
    const double h = size->height * s;
    return Rect{static_cast<float>(rect.x + (rect.width - w) / 2), static_cast<float>(rect.y + (rect.height - h) / 2),
                static_cast<float>(w), static_cast<float>(h)};
}

bool draw_data_url_png(Painter& painter, Rect rect, std::string_view url) {
    const auto bytes = core::png_data_url_bytes(url);
    if (!bytes) return false;
    // Without caching, the picture is decoded again on each call and leaves no entry among the
    // kept pictures.
    return draw_png_fitted(painter, rect, *bytes, PngCaching::None);
}

void draw_card(Painter& painter, Rect rect, float radius) {
    const float r = std::min(radius, 12.0f);
    fill_kept_rounded_gradient(painter, rect, r, theme::kCardTop, theme::kCardBottom);
    stroke_rounded_rect(painter, rect, r, theme::kCardBorder);
    // A short card has no room for the sheen under its rounded corners.
    if (rect.height >= 62 && rect.width > 2 * r)
        painter.draw_line(rect.x + r, rect.y + 1, rect.x + rect.width - r, rect.y + 1, theme::kCardSheen, 1);
}

void draw_stat_card(Painter& painter, Rect rect, std::string_view caption, std::string_view value,
                    std::string_view note_glyph, Color accent, float value_size) {
    // The card goes first because its fill would cover any text drawn before it.
    draw_card(painter, rect, 10);
    float caption_width = rect.width - 22;
    if (rect.width >= 151) {
        draw_text(painter, {rect.x + rect.width - 34, rect.y + 12, 21, 20}, note_glyph, 15, accent, FontStyle::Regular,
                  Align::Centre, FontRole::Icon);
        // With the glyph shown, the caption ends at width - 37 and the glyph box starts at width -
        // 34, leaving a gap of 3. On a 160 wide card that is 123 and 126.
        caption_width = rect.width - 50;
    }
    draw_text(painter, {rect.x + 13, rect.y + 10, caption_width, 25}, caption, theme::kTextSmall, theme::kInkMuted,
              FontStyle::Regular, Align::Left, FontRole::Semibold);
    const Rect value_rect{rect.x + 12, rect.y + 34, rect.width - 18, value_size + 14};
    // The size is chosen from the box and the wanted size, without looking at the value's text.
    // From 22 up, only the face and weight are then replaced; the chosen size stays.
    detail::AutoFont font = detail::choose_auto_font(painter.resources(), value_rect, value_size, FontStyle::Regular);
    if (font.size >= 22) font = {font.size, FontRole::Display, FontStyle::Bold};
    draw_text(painter, value_rect, value, font.size, accent, font.style, Align::Left, font.role);
}

// Paints the content once into an offscreen surface and reuses it while the key matches. Only the
// key is compared, so it must change whenever the content or the pixel size does; on a hit the
// draw callback is not run. Opacity is applied at the final blit, so a fade can reuse one picture.
bool draw_kept_translucent(Painter& painter, std::string_view key, Rect device_rect, float opacity,
                           const std::function<void(Painter&)>& draw) {
    const KeptOffscreen* kept = detail::recent_first(
        painter.resources().offscreen_pictures, kOffscreenLimit, [&](const KeptOffscreen& k) { return k.key == key; },
        [&]() -> std::optional<KeptOffscreen> {
            auto picture = create_surface(static_cast<std::int32_t>(device_rect.width),
                                          static_cast<std::int32_t>(device_rect.height), SurfaceUse::Kept);
            if (!picture) return std::nullopt;
            auto offscreen = begin_painting(*picture, painter.resources(), painter.scale());
            if (!offscreen) return std::nullopt;
            draw(*offscreen);
            // Painting is ended before the surface is moved into the entry, so the kept picture is
            // complete.
            offscreen->end();
            return KeptOffscreen{std::string(key), std::move(picture).value()};
        });
    return kept && draw_image_with_opacity(painter, kept->picture, device_rect, painter.scale(), opacity);
}

}  // namespace paint
