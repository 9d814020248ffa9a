#include "paint/primitives.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paint/kept_drawings_cairo.h"
#include "paint/kept_layers_cairo.h"
#include "paint/outline_box.h"
#include "paint/painter_cairo.h"
#include "paint/pixman_view_cairo.h"
#include "paint/png_limits.h"
#include "paint/recent_first.h"
#include "platform/memory.h"

namespace paint {

using detail::arc_diameter;
using detail::rounded_rect_path;
using detail::set_color;

void fill_rounded_rect(Painter& painter, Rect rect, float radius, Color color) {
    cairo_t* cr = detail::native(painter);
    const double d = arc_diameter(rect, radius);
    if (!cr || !(d > 0)) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The path is laid out from the device position of the rectangle's
    // corner, so that a mask drawn from its box's corner depends on that
    // position's place within its pixel alone.
    const double corner_x = m.xx * rect.x + m.x0;
    const double corner_y = m.yy * rect.y + m.y0;
    const auto fill = [&](cairo_t* c, double x0, double y0) {
        cairo_save(c);
        cairo_matrix_t from_corner = m;
        from_corner.x0 = corner_x - x0;
        from_corner.y0 = corner_y - y0;
        cairo_set_matrix(c, &from_corner);
        cairo_new_path(c);
        rounded_rect_path(c, 0, 0, rect.width, rect.height, d);
        cairo_fill(c);
        cairo_restore(c);
    };
    // A page fills its fields, rows, tabs and boxes every frame; setting up
    // and scanning each one's path again cost more than laying its kept
    // mask. Filled onto the frame, the edge pixels come out one off against
    // the mask laid: a fill goes through a mask from the first frame on.
    const detail::DeviceRect dev = detail::to_device(cr, rect);
    const double left = std::floor(std::min(dev.x0, dev.x1)), top = std::floor(std::min(dev.y0, dev.y1));
    const double right = std::ceil(std::max(dev.x0, dev.x1)), bottom = std::ceil(std::max(dev.y0, dev.y1));
    constexpr double kFar = 1 << 24;  // beyond any surface, and whole pixels as ints
    if (m.xy != 0 || m.yx != 0 || !(left > -kFar) || !(top > -kFar) || !(right < kFar) || !(bottom < kFar)) {
        set_color(cr, color);
        fill(cr, 0, 0);
        return;
    }
    const detail::PixelBox pixels{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                  static_cast<int>(bottom)};
    std::string key = "fill";
    for (const double v : {m.xx, m.yy, corner_x - left, corner_y - top, double(rect.width), double(rect.height), d})
        detail::add_to_key(key, v);
    detail::add_to_key(key, cairo_get_antialias(cr));
    detail::draw_kept_solid(painter, cr, std::move(key), pixels, color, detail::FirstSighting::LaidMask, fill,
                            [] { return true; });
}

void stroke_rounded_rect(Painter& painter, Rect rect, float radius, Color color) {
    cairo_t* cr = detail::native(painter);
    if (!cr || !(rect.width > 0) || !(rect.height > 0)) return;
    const detail::DeviceRect dev = detail::to_device(cr, rect);
    const auto box = detail::crisp_outline(rect, radius, dev.x0, dev.y0, dev.x1, dev.y1);
    if (!box) return;
    // The one-pixel pen on half-pixel lines covers whole pixels from the
    // line's left less a half to its right plus a half; one more of margin.
    const int left = static_cast<int>(std::lround(box->left - 0.5));
    const int top = static_cast<int>(std::lround(box->top - 0.5));
    const detail::PixelBox pixels{left - 1, top - 1, static_cast<int>(std::lround(box->left + box->width + 0.5)) + 1,
                                  static_cast<int>(std::lround(box->top + box->height + 0.5)) + 1};
    std::string key = "outline";
    for (const double v : {box->left - pixels.x0, box->top - pixels.y0, box->width, box->height, box->diameter})
        detail::add_to_key(key, v);
    detail::add_to_key(key, cairo_get_antialias(cr));
    const auto draw = [&](cairo_t* c, double x0, double y0) {
        cairo_save(c);
        cairo_identity_matrix(c);
        cairo_new_path(c);
        rounded_rect_path(c, box->left - x0, box->top - y0, box->width, box->height, box->diameter);
        cairo_set_line_width(c, 1);
        cairo_stroke(c);
        cairo_restore(c);
    };
    detail::draw_kept_solid(painter, cr, std::move(key), pixels, color, detail::FirstSighting::LaidMask, draw,
                            [] { return true; });
}

namespace {

void paint_glow(cairo_t* cr, Rect bounds, Color centre) {
    cairo_save(cr);
    cairo_translate(cr, bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0);
    cairo_scale(cr, bounds.width / 2.0, bounds.height / 2.0);
    cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    detail::add_stop(pattern, 0, centre);
    detail::set_color_with_alpha(pattern, 1, centre, 0);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

using detail::ClipShape;
using detail::PixelBox;

// Whether the clip leaves every pixel of the device box whole, so that a
// kept copy laid there is clipped alike: no clip, or one rectangle around it.
bool clip_leaves_whole(cairo_t* cr, PixelBox box) {
    // Without a clip the list is the surface's one rectangle.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool whole = false;
    if (clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1) {
        const cairo_rectangle_t& r = clip->rectangles[0];
        double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        whole = x0 <= box.x0 && y0 <= box.y0 && x1 >= box.x1 && y1 >= box.y1;
    }
    cairo_rectangle_list_destroy(clip);
    return whole;
}

// The device pixels a drawing inside the user-space box can touch, when the
// transform only scales and moves.
std::optional<PixelBox> device_pixels(Painter& painter, double x0, double y0, double x1, double y1) {
    cairo_t* cr = detail::native(painter);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return std::nullopt;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
    // A pixel of margin: antialiased edges stay inside, whatever the rounding.
    const PixelBox box{static_cast<int>(std::max(std::floor(x0) - 1, 0.0)),
                       static_cast<int>(std::max(std::floor(y0) - 1, 0.0)),
                       static_cast<int>(std::min(std::ceil(x1) + 1, static_cast<double>(painter.surface().width()))),
                       static_cast<int>(std::min(std::ceil(y1) + 1, static_cast<double>(painter.surface().height())))};
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return std::nullopt;
    return box;
}

// The device pixels a drawing inside the user-space box can touch, when what
// it leaves there can be kept: the transform only scales and moves, and the
// clip leaves those pixels whole. Then drawing it onto transparent pixels
// and laying those over the frame gives the very bytes drawing it onto the
// frame would (the same coverage and colour, then the same "over").
std::optional<PixelBox> keepable_pixels(Painter& painter, double x0, double y0, double x1, double y1) {
    const auto box = device_pixels(painter, x0, y0, x1, y1);
    if (!box || !clip_leaves_whole(detail::native(painter), *box)) return std::nullopt;
    return box;
}

std::optional<PixelBox> keepable_pixels(Painter& painter, Rect area) {
    return keepable_pixels(painter, area.x, area.y, static_cast<double>(area.x) + area.width,
                           static_cast<double>(area.y) + area.height);
}

// A hash that equal keys share (0 and -0 alike).
std::size_t hash_of(const std::vector<double>& key) {
    std::size_t hash = key.size();
    for (const double value : key) {
        const std::size_t one = std::hash<double>{}(value == 0 ? 0.0 : value);
        hash ^= one + 0x9e3779b97f4a7c15U + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// Whether a kept layer has this key.
auto has_key(const std::vector<double>& key) {
    return [&key, hash = hash_of(key)](const KeptLayer& l) { return l.key_hash == hash && l.key == key; };
}

// The transform and the drawing's own values: equal keys, equal pixels.
std::vector<double> layer_key(cairo_t* cr, std::initializer_list<double> own) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    std::vector<double> key{m.xx, m.yy, m.x0, m.y0};
    key.insert(key.end(), own);
    return key;
}

// Transparent pixels, `width` by `height`, drawn from row `first_row` on.
// A picture whose drawn rows fill a huge page or more (a glow over most of
// the frame) takes memory of its own in huge pages, where rows above the
// drawing are never made resident unless they share a huge page with it.
// Smaller ones come from cairo's allocator.
cairo_surface_t* new_picture(int width, int height, int first_row = 0) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const auto drawn_rows = static_cast<std::size_t>(std::max(height - first_row, 0));
    if (stride <= 0 || drawn_rows * static_cast<std::size_t>(stride) < platform::kHugePageBytes)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const std::size_t bytes = static_cast<std::size_t>(height) * static_cast<std::size_t>(stride);
    auto block =
        std::make_unique<platform::LargeBuffer>(platform::allocate_large_buffer(bytes, platform::BufferStart::Zeroed));
    if (!*block) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    static cairo_user_data_key_t block_key;
    cairo_surface_t* picture =
        cairo_image_surface_create_for_data(block->get(), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(picture, &block_key, block.get(), [](void* owned) {
            delete static_cast<platform::LargeBuffer*>(owned);
        }) != CAIRO_STATUS_SUCCESS) {
        // The picture goes before the memory it was made over.
        cairo_surface_destroy(picture);
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    static_cast<void>(block.release());
    return picture;
}

// The box's pixels of `drawn` (a picture from the device origin), rows
// packed. Laid every frame, a drawing is read from consecutive memory, not
// from one row per page of a frame-wide picture.
cairo_surface_t* packed_box(cairo_surface_t* drawn, PixelBox box) {
    const int width = box.x1 - box.x0, height = box.y1 - box.y0;
    cairo_surface_t* packed = new_picture(width, height);
    if (cairo_surface_status(packed) != CAIRO_STATUS_SUCCESS) return packed;
    const int from_stride = cairo_image_surface_get_stride(drawn), to_stride = cairo_image_surface_get_stride(packed);
    const std::uint8_t* from = cairo_image_surface_get_data(drawn) + static_cast<std::ptrdiff_t>(box.y0) * from_stride +
                               std::ptrdiff_t{4} * box.x0;
    std::uint8_t* to = cairo_image_surface_get_data(packed);
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * to_stride,
                    from + static_cast<std::ptrdiff_t>(row) * from_stride, row_bytes);
    cairo_surface_mark_dirty(packed);
    return packed;
}

// The opaque rectangle around the middle of the drawing: the opaque run of
// its middle row through the centre, as far up and down as every pixel of
// that run stays opaque. Kept only when large enough to be worth a second
// compositing step.
void find_opaque_inside(KeptLayer& layer) {
    cairo_surface_t* picture = detail::native(layer.picture);
    const int x0 = layer.x, y0 = layer.y, x1 = x0 + layer.picture.width(), y1 = y0 + layer.picture.height();
    const int stride = cairo_image_surface_get_stride(picture);
    const std::uint8_t* data = cairo_image_surface_get_data(picture);
    const auto opaque = [&](int x, int y) {
        std::uint32_t pixel;
        std::memcpy(&pixel,
                    data + static_cast<std::ptrdiff_t>(y - y0) * stride + 4 * static_cast<std::ptrdiff_t>(x - x0), 4);
        return (pixel >> 24) == 0xff;
    };
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (x1 <= x0 || y1 <= y0 || !opaque(cx, cy)) return;
    int left = cx, right = cx + 1;
    while (left > x0 && opaque(left - 1, cy)) --left;
    while (right < x1 && opaque(right, cy)) ++right;
    const auto row_opaque = [&](int y) {
        for (int x = left; x < right; ++x)
            if (!opaque(x, y)) return false;
        return true;
    };
    int top = cy, bottom = cy + 1;
    while (top > y0 && row_opaque(top - 1)) --top;
    while (bottom < y1 && row_opaque(bottom)) ++bottom;
    constexpr int kWorthIt = 64 * 64;
    if ((right - left) * (bottom - top) < kWorthIt) return;
    layer.opaque_x0 = left;
    layer.opaque_y0 = top;
    layer.opaque_x1 = right;
    layer.opaque_y1 = bottom;
}

// What `draw` leaves on transparent pixels within `box`, drawn with the
// painter's transform and antialiasing. It is drawn on a picture from the
// device origin, so that it lands on the very device coordinates it has on
// the frame (one moved by whole pixels did not give the same bytes:
// gradients and scaled images are sampled at fixed-point positions worked
// out from the transform), and the box is then kept packed.
template <typename Draw>
std::optional<KeptLayer> make_layer(cairo_t* cr, PixelBox box, std::vector<double> key, Draw&& draw) {
    cairo_surface_t* picture = new_picture(box.x1, box.y1, box.y0);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return std::nullopt;
    }
    cairo_t* layer = cairo_create(picture);
    cairo_set_antialias(layer, cairo_get_antialias(cr));
    cairo_set_tolerance(layer, cairo_get_tolerance(cr));
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_set_matrix(layer, &m);
    draw(layer);
    const bool drawn = cairo_status(layer) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(layer);
    cairo_surface_flush(picture);
    cairo_surface_t* packed = drawn ? packed_box(picture, box) : nullptr;
    cairo_surface_destroy(picture);
    if (!packed) return std::nullopt;
    if (cairo_surface_status(packed) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(packed);
        return std::nullopt;
    }
    const std::size_t hash = hash_of(key);
    KeptLayer kept{std::move(key), hash, box.x0, box.y0, detail::adopt_image(packed)};
    find_opaque_inside(kept);
    return kept;
}

// Lays the picture over its box. The clips leave the box whole or are in
// the picture already, so they are not applied again.
void lay_over(Painter& painter, const KeptLayer& layer) {
    cairo_surface_t* target = cairo_get_target(detail::native(painter));
    pixman_image_t* to = detail::kept_pixman_view(target);
    pixman_image_t* from = detail::kept_pixman_view(detail::native(layer.picture));
    if (!to || !from) return;  // no memory for pixman's few bytes: the frame goes without it
    const int x0 = layer.x, y0 = layer.y, x1 = x0 + layer.picture.width(), y1 = y0 + layer.picture.height();
    const auto lay = [&](pixman_op_t op, int left, int top, int right, int bottom) {
        if (right > left && bottom > top)
            pixman_image_composite32(op, from, nullptr, to, left - x0, top - y0, 0, 0, left, top, right - left,
                                     bottom - top);
    };
    if (layer.opaque_x1 <= layer.opaque_x0) {
        lay(PIXMAN_OP_OVER, x0, y0, x1, y1);
    } else {
        // The rim blended, the opaque inside copied.
        const int ox0 = layer.opaque_x0, oy0 = layer.opaque_y0, ox1 = layer.opaque_x1, oy1 = layer.opaque_y1;
        lay(PIXMAN_OP_OVER, x0, y0, x1, oy0);
        lay(PIXMAN_OP_OVER, x0, oy1, x1, y1);
        lay(PIXMAN_OP_OVER, x0, oy0, ox0, oy1);
        lay(PIXMAN_OP_OVER, ox1, oy0, x1, oy1);
        lay(PIXMAN_OP_SRC, ox0, oy0, ox1, oy1);
        painter.note_opaque_laid({ox0, oy0, ox1, oy1});
    }
    cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

void fill_glow(Painter& painter, Rect bounds, Color centre) {
    cairo_t* cr = detail::native(painter);
    if (!cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    paint_glow(cr, bounds, centre);
}

namespace {

std::size_t resident_bytes(const KeptLayer& layer) {
    return static_cast<std::size_t>(layer.picture.height()) *
           static_cast<std::size_t>(cairo_image_surface_get_stride(detail::native(layer.picture)));
}

// Lays the kept copy with `key` over the frame, making it with `draw` when
// there is none; false when no copy could be made (then nothing was drawn).
// The cache stays most recently used first, within `limit` layers and
// `byte_limit` resident bytes.
template <typename Draw>
bool lay_kept(Painter& painter, std::deque<KeptLayer>& cache, std::size_t limit, std::size_t byte_limit, PixelBox box,
              std::vector<double> key, Draw&& draw) {
    KeptLayer* layer = detail::recent_first(cache, limit, has_key(key), [&] {
        return make_layer(detail::native(painter), box, std::move(key), std::forward<Draw>(draw));
    });
    if (!layer) return false;
    lay_over(painter, *layer);
    std::size_t bytes = 0;
    for (auto it = cache.begin(); it != cache.end();) {
        bytes += resident_bytes(*it);
        if (it != cache.begin() && bytes > byte_limit) {
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

void paint_rounded_gradient(cairo_t* cr, Rect rect, double d, Color first, Color second) {
    // A forward-diagonal gradient: the first colour in the top-left corner,
    // the second in the bottom-right, and lines of equal colour parallel to
    // the other diagonal (so the top-right and bottom-left corners are the
    // midway colour whatever the aspect ratio).
    const double w = rect.width, h = rect.height;
    const double t = 2 * w * h / (w * w + h * h);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(rect.x, rect.y, rect.x + t * h, rect.y + t * w);
    detail::add_stop(pattern, 0, first);
    detail::add_stop(pattern, 1, second);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REFLECT);
    cairo_new_path(cr);
    rounded_rect_path(cr, rect.x, rect.y, w, h, d);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

}  // namespace

void fill_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second) {
    cairo_t* cr = detail::native(painter);
    const double d = arc_diameter(rect, radius);
    if (!cr || !(d > 0)) return;
    paint_rounded_gradient(cr, rect, d, first, second);
}

namespace {

// Whether a drawing with this key was drawn once already; if not, it is
// remembered (among the last kFillKeysSeenLimit). A drawing is kept from its
// second sighting on: a copy is fresh memory, every page of it faulted in
// as it is first written, which for a large glow costs several times the
// drawing; the first frame, the one start-up waits for, draws directly, and
// one-frame places (a scrolling list, a fading colour) are never copied.
bool seen_before(GraphicsResources& resources, const std::vector<double>& key) {
    auto& seen = resources.fill_keys_seen;
    const auto once = std::find(seen.begin(), seen.end(), key);
    if (once == seen.end()) {
        seen.push_front(key);
        if (seen.size() > kFillKeysSeenLimit) seen.pop_back();
        return false;
    }
    seen.erase(once);
    return true;
}

bool has_layer(const std::deque<KeptLayer>& layers, const std::vector<double>& key) {
    return std::ranges::any_of(layers, has_key(key));
}

// `draw` over `area`, from a kept copy in `layers` once it has been drawn
// alike before; directly where a copy cannot give the same bytes.
template <typename Draw>
void draw_kept(Painter& painter, Rect area, std::vector<double> key, std::deque<KeptLayer>& layers, std::size_t limit,
               std::size_t byte_limit, Draw&& draw) {
    cairo_t* cr = detail::native(painter);
    const auto box = keepable_pixels(painter, area);
    if (!box) {
        draw(cr);
        return;
    }
    if (!has_layer(layers, key) && !seen_before(painter.resources(), key)) {
        draw(cr);
        return;
    }
    if (!lay_kept(painter, layers, limit, byte_limit, *box, std::move(key), draw)) draw(cr);
}

std::vector<double> glow_key(cairo_t* cr, Rect bounds, Color centre) {
    return layer_key(cr, {bounds.x, bounds.y, bounds.width, bounds.height, double(centre)});
}

}  // namespace

void fill_kept_glow(Painter& painter, Rect bounds, Color centre) {
    if (!detail::native(painter) || !(bounds.width > 0) || !(bounds.height > 0)) return;
    draw_kept(painter, bounds, glow_key(detail::native(painter), bounds, centre), painter.resources().glow_layers,
              kGlowLayerLimit, SIZE_MAX, [&](cairo_t* c) { paint_glow(c, bounds, centre); });
}

void keep_glow(Painter& painter, Rect bounds, Color centre) {
    cairo_t* cr = detail::native(painter);
    if (!cr || !(bounds.width > 0) || !(bounds.height > 0)) return;
    const auto box = keepable_pixels(painter, bounds);
    if (!box) return;
    std::vector<double> key = glow_key(cr, bounds, centre);
    auto& layers = painter.resources().glow_layers;
    if (has_layer(layers, key)) return;
    if (auto made = make_layer(cr, *box, std::move(key), [&](cairo_t* c) { paint_glow(c, bounds, centre); })) {
        layers.push_front(std::move(*made));
        if (layers.size() > kGlowLayerLimit) layers.pop_back();
    }
}

namespace detail {

void set_clips(cairo_t* cr, const std::vector<ClipShape>& clips) {
    cairo_matrix_t own;
    cairo_get_matrix(cr, &own);
    for (const ClipShape& clip : clips) {
        const auto& t = clip.transform;
        cairo_matrix_t m{t[0], t[1], t[2], t[3], t[4], t[5]};
        cairo_set_matrix(cr, &m);
        cairo_new_path(cr);
        if (clip.diameter > 0)
            rounded_rect_path(cr, clip.rect.x, clip.rect.y, clip.rect.width, clip.rect.height, clip.diameter);
        else
            cairo_rectangle(cr, clip.rect.x, clip.rect.y, clip.rect.width, clip.rect.height);
        cairo_clip(cr);
    }
    cairo_set_matrix(cr, &own);
}

void draw_kept_under_clips(Painter& painter, Rect area, std::vector<double> key,
                           const std::function<void(cairo_t*)>& draw) {
    cairo_t* cr = detail::native(painter);
    if (!cr) return;
    const auto box = device_pixels(painter, area.x, area.y, static_cast<double>(area.x) + area.width,
                                   static_cast<double>(area.y) + area.height);
    const auto clips = box ? detail::backend_of(painter).clips_cutting(*box) : std::nullopt;
    if (!clips) {
        draw(cr);
        return;
    }
    std::vector<double> full = layer_key(cr, {});
    full.insert(full.end(), key.begin(), key.end());
    for (const ClipShape& clip : *clips) {
        full.insert(full.end(), {clip.rect.x, clip.rect.y, clip.rect.width, clip.rect.height, clip.diameter});
        full.insert(full.end(), clip.transform.begin(), clip.transform.end());
    }
    const auto clipped = [&](cairo_t* layer) {
        set_clips(layer, *clips);
        draw(layer);
    };
    // Drawn onto the frame through round clips, the drawing comes out one
    // off in a few edge pixels against its copy laid over: it goes through a
    // copy from the first frame on, kept from its second sighting.
    auto& layers = painter.resources().fill_layers;
    if (!has_layer(layers, full) && !seen_before(painter.resources(), full)) {
        if (auto once = make_layer(cr, *box, {}, clipped))
            lay_over(painter, *once);
        else
            draw(cr);
        return;
    }
    if (!lay_kept(painter, layers, kFillLayerLimit, kFillLayerBytes, *box, std::move(full), clipped)) draw(cr);
}

}  // namespace detail

void fill_kept_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second) {
    const double d = arc_diameter(rect, radius);
    if (!detail::native(painter) || !(d > 0)) return;
    draw_kept(
        painter, rect,
        layer_key(detail::native(painter), {rect.x, rect.y, rect.width, rect.height, d, double(first), double(second)}),
        painter.resources().fill_layers, kFillLayerLimit, kFillLayerBytes,
        [&](cairo_t* c) { paint_rounded_gradient(c, rect, d, first, second); });
}

namespace {

void draw_image_at(cairo_t* cr, const Image& image, double x, double y, double scale) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, detail::native(image), 0, 0);
    cairo_pattern_t* source = cairo_get_source(cr);
    cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
    // Padding keeps the image's own edge pixels at its border instead of
    // fading them into transparency.
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image.width(), image.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// A picture drawn every frame is scaled once for its place and size.
void draw_fitted_kept(Painter& painter, PngCacheEntry& entry, double x, double y, double s) {
    cairo_t* cr = detail::native(painter);
    const Image& image = entry.image;
    const auto box = keepable_pixels(painter, x, y, x + image.width() * s, y + image.height() * s);
    if (!box) {
        draw_image_at(cr, image, x, y, s);
        return;
    }
    std::vector<double> key = layer_key(cr, {x, y, s});
    const KeptLayer* layer = detail::recent_first(entry.fitted, kFittedPerPicture, has_key(key), [&] {
        return make_layer(cr, *box, std::move(key), [&](cairo_t* c) { draw_image_at(c, image, x, y, s); });
    });
    if (!layer) {
        draw_image_at(cr, image, x, y, s);
        return;
    }
    lay_over(painter, *layer);
}

}  // namespace

bool draw_png_fitted(Painter& painter, Rect rect, std::span<const std::uint8_t> png, PngCaching caching) {
    cairo_t* cr = detail::native(painter);
    if (!cr) return false;
    const std::optional<detail::PngSize> size = detail::acceptable_png_size(png);
    if (!size) return false;
    const double s =
        std::min(rect.width / static_cast<double>(size->width), rect.height / static_cast<double>(size->height));
    if (!(s > 0) || !std::isfinite(s)) return false;
    const double x = rect.x + (rect.width - size->width * s) / 2;
    const double y = rect.y + (rect.height - size->height * s) / 2;

    if (caching == PngCaching::None) {
        core::Result<Image> decoded = load_png_from_memory(png);
        if (!decoded) return false;
        draw_image_at(cr, *decoded, x, y, s);
        return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    }
    PngCacheEntry* kept = detail::kept_picture(painter.resources(), png);
    if (!kept) return false;
    draw_fitted_kept(painter, *kept, x, y, s);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool draw_image_with_opacity(Painter& painter, const Surface& picture, Rect device_rect, float scale, float opacity) {
    cairo_t* cr = detail::native(painter);
    if (!cr || !(scale > 0) || !(device_rect.width > 0) || !(device_rect.height > 0)) return false;
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(picture.data()), CAIRO_FORMAT_ARGB32,
                                            picture.width(), picture.height(), picture.stride());
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return false;
    }
    cairo_save(cr);
    cairo_translate(cr, device_rect.x / scale, device_rect.y / scale);
    cairo_scale(cr, device_rect.width / scale / picture.width(), device_rect.height / scale / picture.height());
    cairo_set_source_surface(cr, source, 0, 0);
    // One picture pixel lands on one device pixel: nothing to interpolate.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, picture.width(), picture.height());
    cairo_clip(cr);
    if (opacity >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, std::max(opacity, 0.0f));
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_restore(cr);
    cairo_surface_destroy(source);
    return ok;
}

}  // namespace paint
