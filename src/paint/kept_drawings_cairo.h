#pragma once
// Drawings in one solid colour (outlines, fills, lines of text) kept as
// their coverage: the alpha mask that the colour is laid through. Laid over a
// later frame in any colour, the mask gives the bytes the drawing gives in
// that colour: text laid through its mask gives exactly what drawing its
// glyphs onto the frame does (cairo lays glyphs through their masks too). A
// mask is drawn with its box's top-left at its own origin, from values that
// name the drawing relative to that corner, so one mask serves every whole
// pixel it is moved by (a scrolled list's rows share theirs) and every
// colour. A stroke or fill drawn onto the frame blends its edge pixels in one
// step and comes out one off in a few of them, so those are always laid
// through a mask, kept from their second sighting on.
// Masks are laid straight through pixman (`pixman_view_cairo.h`). Only the
// parts that hold drawn pixels are kept (an outline keeps its edges, not
// the inside). Internal to the painter.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/kept_layers_cairo.h"
#include "paint/painter.h"
#include "paint/painter_cairo.h"
#include "paint/pixman_view_cairo.h"
#include "paint/png.h"

namespace paint::detail {

class KeptDrawings {
  public:
    // Bytes of the kept masks, and keys remembered as seen once.
    static constexpr std::size_t kByteLimit = std::size_t{8} << 20;
    static constexpr std::size_t kSeenLimit = 1024;

    // Lays `color` through the mask kept for `key` onto `target` (a frame:
    // 32-bit pixels, no device offset), with its box's top-left at device
    // pixel (x, y), within `clip`; false when there is none.
    bool lay(cairo_surface_t* target, const std::string& key, int x, int y, Color color, PixelBox clip);

    // Whether `key` was asked for before; if not, it is remembered. A mask
    // is kept from a drawing's second sighting on: what is drawn once (in a
    // start's first frame, or a row cut by a rounded corner as it scrolls
    // past) costs no copy.
    bool seen_before(const std::string& key);

    // Draws with `draw` (in the source it is given) the mask of what lies in
    // `box` and lays `color` through it within `clip`, keeping it under `key`
    // when `keep`; false when no mask could be made (nothing drawn). The
    // mask's device coordinates are the frame's when `at_place`, else the
    // box's top-left is their origin.
    template <typename Draw>
    bool make_and_lay(cairo_t* cr, std::string key, PixelBox box, Color color, PixelBox clip, Draw&& draw, bool keep,
                      bool at_place) {
        cairo_surface_t* surface = new_mask(box, at_place);
        if (!surface) return false;
        cairo_t* layer = cairo_create(surface);
        cairo_set_antialias(layer, cairo_get_antialias(cr));
        cairo_set_tolerance(layer, cairo_get_tolerance(cr));
        draw(layer);  // in the default source, opaque: the coverage itself
        const bool drawn = cairo_status(layer) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(layer);
        return keep_and_lay(cairo_get_target(cr), std::move(key), box, color, clip, surface, drawn, keep);
    }

    std::size_t size() const { return m_entries.size(); }
    std::size_t bytes() const { return m_bytes; }

  private:
    struct Piece {
        int x, y;  // from the box's top-left
        Image mask;
        PixmanImage bits;  // the mask's pixels, as pixman composites them
    };
    struct Entry {
        std::string key;
        std::vector<Piece> pieces;
        std::size_t bytes = 0;
    };

    // An empty mask over the box, in the frame's device coordinates when
    // `at_place`.
    static cairo_surface_t* new_mask(PixelBox box, bool at_place);
    // Takes the drawn mask: lays `color` through it when `drawn`, and keeps
    // its drawn parts when `keep` too.
    bool keep_and_lay(cairo_surface_t* target, std::string key, PixelBox box, Color color, PixelBox clip,
                      cairo_surface_t* surface, bool drawn, bool keep);
    static std::optional<Piece> piece_of(int x, int y, cairo_surface_t* mask);
    void lay_pieces(cairo_surface_t* target, const std::vector<Piece>& pieces, int x, int y, Color color,
                    PixelBox clip);

    std::list<Entry> m_entries;  // most recently laid first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
    std::size_t m_bytes = 0;
    std::list<std::string> m_seen;  // most recent first
    std::unordered_map<std::string_view, std::list<std::string>::iterator> m_seen_index;
    // The last colour as a pixman image: a frame is laid onto many times,
    // mostly in a few colours.
    PixmanImage m_source;
    Color m_source_color = 0;
};

// The resources' kept drawings, made on first use.
inline KeptDrawings& kept_drawings(GraphicsResources& resources) {
    if (!resources.kept_drawings) resources.kept_drawings = std::make_shared<KeptDrawings>();
    return *resources.kept_drawings;
}

// Appends the value's bytes to a key.
template <typename T>
void add_to_key(std::string& key, const T& value) {
    const auto bytes = std::bit_cast<std::array<char, sizeof(T)>>(value);
    key.append(bytes.data(), bytes.size());
}

// How a drawing is drawn the first time, before its mask is kept from its
// second sighting on.
enum class FirstSighting : std::uint8_t {
    Direct,    // onto the frame: a mask gives the same bytes
    LaidMask,  // through a mask not kept: drawing onto the frame differs
};

// Draws what lies within `box` in `color`, through the mask kept under `key`
// once it has been drawn alike before. `draw(c, x, y)` draws in the source
// it is given, in device coordinates less (x, y): onto the frame (0, 0), into
// a mask the box's top-left. `key` names everything the drawing depends on
// but its colour, as drawn relative to the box's top-left; the box's size is
// added to it. Clips whose edges cross pixels of the box are drawn into the
// mask (laid from the first frame on, for that place alone). Directly when a
// clip was set under a turned transform, or when `keepable` (asked only when
// the mask is missing) says no.
template <typename Draw, typename Keepable>
void draw_kept_solid(Painter& painter, cairo_t* cr, std::string key, PixelBox box, Color color, FirstSighting first,
                     Draw&& draw, Keepable&& keepable) {
    // Directly, the drawing is cut to its box and to `clip` besides the
    // painter's clips.
    const auto draw_directly = [&](std::optional<PixelBox> clip) {
        cairo_save(cr);
        if (clip) cairo_reset_clip(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        cairo_clip(cr);
        if (clip) {
            cairo_rectangle(cr, clip->x0, clip->y0, clip->x1 - clip->x0, clip->y1 - clip->y0);
            cairo_clip(cr);
        }
        set_color(cr, color);
        draw(cr, 0, 0);
        cairo_restore(cr);
    };
    cairo_surface_t* target = cairo_get_target(cr);
    double offset_x = 0, offset_y = 0;
    cairo_surface_get_device_offset(target, &offset_x, &offset_y);
    // Drawn directly in a translucent colour, text comes out one off in
    // places from its mask laid in that colour: such text is not kept.
    if ((first == FirstSighting::Direct && (color >> 24) != 0xff) ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || offset_x != 0 || offset_y != 0) {
        draw_directly(std::nullopt);
        return;
    }
    // Drawn or laid through one rectangle of whole pixels that stands for
    // the clips (pixels beyond the target are cut off alike either way).
    const PixelBox seen{std::max(box.x0, 0), std::max(box.y0, 0),
                        std::min(box.x1, cairo_image_surface_get_width(target)),
                        std::min(box.y1, cairo_image_surface_get_height(target))};
    if (seen.empty()) return;
    add_to_key(key, box.x1 - box.x0);
    add_to_key(key, box.y1 - box.y0);
    KeptDrawings& kept = kept_drawings(painter.resources());
    const std::optional<PixelBox> whole = detail::backend_of(painter).whole_part(seen);
    if (!whole) {
        // Clips whose edges cross pixels of the box (a rounded card's
        // corner, a panel at a fraction of a pixel) are drawn into the mask,
        // which then serves this place alone. Drawn onto the frame through
        // them, the drawing comes out one off at a few edge pixels against
        // the mask: it goes through one from the first frame on.
        const auto clips = detail::backend_of(painter).clips_cutting(seen);
        if (!clips) {
            draw_directly(std::nullopt);
            return;
        }
        // Only what the clips let through is drawn into the mask: a long
        // form's card reaches far beyond the rounded view it scrolls in.
        const PixelBox part = detail::backend_of(painter).within_clips(seen);
        if (part.empty()) return;
        for (const int v : {box.x0, box.y0, part.x0, part.y0, part.x1, part.y1}) add_to_key(key, v);
        for (const ClipShape& clip : *clips) {
            add_to_key(key, clip.rect);
            add_to_key(key, clip.diameter);
            add_to_key(key, clip.transform);
        }
        if (kept.lay(target, key, part.x0, part.y0, color, part)) return;
        const bool again = kept.seen_before(key);
        const auto clipped = [&](cairo_t* layer) {
            set_clips(layer, *clips);
            draw(layer, 0, 0);
        };
        if (!keepable() || !kept.make_and_lay(cr, std::move(key), part, color, part, clipped, again, true))
            draw_directly(std::nullopt);
        return;
    }
    if (whole->empty()) return;
    if (kept.lay(target, key, box.x0, box.y0, color, *whole)) return;
    const bool again = kept.seen_before(key);
    const auto from_corner = [&](cairo_t* layer) { draw(layer, box.x0, box.y0); };
    if ((!again && first == FirstSighting::Direct) || !keepable() ||
        !kept.make_and_lay(cr, std::move(key), box, color, *whole, from_corner, again, false))
        draw_directly(whole);
}

}  // namespace paint::detail
