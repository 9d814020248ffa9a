/*
 * Lays a solid colour through stored alpha masks with pixman. A lookup by key either composites
 * the pieces held for that key or reports a miss; the caller then draws a fresh mask and hands it
 * over to be laid and, if wanted, cut down to its drawn tiles and stored. Entries sit in a list
 * ordered by last use and are dropped from its tail once their bytes pass the limit. Each index
 * views the key string inside a list node, so an index entry has to go before its node does. A
 * separate bounded list remembers keys that were merely asked for.
 */
#include "paint/kept_drawings_cairo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace paint::detail {

namespace {

// The side of the squares a drawn mask is judged by: a kept outline holds
// its edges at most this far inwards.
constexpr int kTile = 8;

struct TileRect {
    int x0, y0, x1, y1;  // in tiles, exclusive ends
};

// Tiles at the right and bottom edges are cut to the image: at a width of 20, tile 2 covers
// columns 16 to 19 and takes the bytewise test.
bool tile_drawn(const std::uint8_t* data, int stride, int width, int height, int tx, int ty) {
    const int x0 = tx * kTile;
    const int x1 = std::min(x0 + kTile, width);
    const int y1 = std::min((ty + 1) * kTile, height);
    for (int y = ty * kTile; y < y1; ++y) {
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        if (x1 - x0 == kTile) {
            // A whole tile's row at once: an outline's inside is many
            // blank tiles, each read to its end.
            std::uint64_t coverage = 0;
            static_assert(kTile == sizeof coverage);
            // Copied rather than read through a cast pointer, since row + x0 need not be aligned
            // for a 64-bit load. Only zero or not matters, so byte order does not.
            std::memcpy(&coverage, row + x0, sizeof coverage);
            if (coverage != 0) return true;
        } else if (std::any_of(row + x0, row + x1, [](std::uint8_t coverage) { return coverage != 0; })) {
            return true;
        }
    }
    return false;
}

// The squares that hold drawn pixels, as few rectangles: runs along each row
// of squares, joined downwards while the runs below span the same columns
// (an outline gives its top and bottom edges and its two sides).
std::vector<TileRect> drawn_tiles(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    // Rounded up, so a partial tile at the edge counts: a width of 20 gives 3 columns.
    const int columns = (width + kTile - 1) / kTile;
    const int rows = (height + kTile - 1) / kTile;
    // `open` holds the rectangles that reach down to the previous row of tiles, `next` those that
    // reach the current one, `done` those that can grow no more.
    std::vector<TileRect> done, open, next;
    // The one extra element stays 0 and stops the run scan below at the last column without a
    // bounds test.
    std::vector<char> drawn(static_cast<std::size_t>(columns) + 1);
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx)
            drawn[static_cast<std::size_t>(tx)] = tile_drawn(data, stride, width, height, tx, ty) ? 1 : 0;
        next.clear();
        for (int tx = 0; tx < columns;) {
            if (!drawn[static_cast<std::size_t>(tx)]) {
                ++tx;
                continue;
            }
            const int start = tx;
            while (drawn[static_cast<std::size_t>(tx)]) ++tx;
            // Both ends must match. An outline of 5 by 4 tiles gives its top as {0,0,5,1}, then
            // sides {0,1,1,3} and {4,1,5,3}, which match nothing above them at first, and its
            // bottom {0,3,5,4}.
            const auto above =
                std::ranges::find_if(open, [&](const TileRect& r) { return r.x0 == start && r.x1 == tx; });
            if (above != open.end()) {
                next.push_back({start, above->y0, tx, ty + 1});
                // Taken out once extended, so whatever is left in `open` after the row has nothing
                // below it and is finished.
                open.erase(above);
            } else {
                next.push_back({start, ty, tx, ty + 1});
            }
        }
        done.insert(done.end(), open.begin(), open.end());
        std::swap(open, next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// The rectangle must lie inside `surface`, which must be flushed. The caller owns the copy; null
// means that it could not be created.
cairo_surface_t* copy_of(cairo_surface_t* surface, int x, int y, int width, int height) {
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(part);
        return nullptr;
    }
    const int from_stride = cairo_image_surface_get_stride(surface);
    const int to_stride = cairo_image_surface_get_stride(part);
    const std::uint8_t* from = cairo_image_surface_get_data(surface);
    std::uint8_t* to = cairo_image_surface_get_data(part);
    for (int row = 0; row < height; ++row) {
        // Row by row, because the two strides differ as a rule. A8 has one byte per pixel, so x is
        // a byte offset.
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * to_stride,
                    from + static_cast<std::ptrdiff_t>(y + row) * from_stride + x, static_cast<std::size_t>(width));
    }
    cairo_surface_mark_dirty(part);
    return part;
}

// Counts the stride, not the width, so that row padding is charged to the limit too.
std::size_t bytes_of(const Image& mask) {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(detail::native(mask))) *
           static_cast<std::size_t>(mask.height());
}

}  // namespace

// True means that a mask was found, even when the clip shows none of it.
bool KeptDrawings::lay(cairo_surface_t* target, const std::string& key, int x, int y, Color color, PixelBox clip) {
    const auto found = m_index.find(key);
    if (found == m_index.end()) return false;
    // Splicing relinks the node without moving it, so the iterators and key views in the index
    // stay valid.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    lay_pieces(target, found->second->pieces, x, y, color, clip);
    return true;
}

bool KeptDrawings::seen_before(const std::string& key) {
    if (const auto found = m_seen_index.find(key); found != m_seen_index.end()) {
        m_seen.splice(m_seen.begin(), m_seen, found->second);
        return true;
    }
    m_seen.push_front(key);
    // The view must be of the string in the list, not of the caller's `key`, which may go sooner.
    m_seen_index.emplace(m_seen.front(), m_seen.begin());
    if (m_seen.size() > kSeenLimit) {
        m_seen_index.erase(m_seen.back());
        m_seen.pop_back();
    }
    return false;
}

cairo_surface_t* KeptDrawings::new_mask(PixelBox box, bool at_place) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, box.x1 - box.x0, box.y1 - box.y0);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Device pixel (box.x0, box.y0) lands on the mask's pixel (0, 0): a box at (100, 40) needs the
    // offset (-100, -40).
    if (at_place) cairo_surface_set_device_offset(surface, -box.x0, -box.y0);
    return surface;
}

// The mask is handed to the image before the view is checked, so callers do not destroy it on
// failure either.
std::optional<KeptDrawings::Piece> KeptDrawings::piece_of(int x, int y, cairo_surface_t* mask) {
    PixmanImage bits = pixman_view(mask);
    Image image = detail::adopt_image(mask);
    if (!bits) return std::nullopt;
    return Piece{x, y, std::move(image), std::move(bits)};
}

// Takes over `surface` on every path. Each false return comes before anything is laid, so the
// caller can still draw the same thing another way without blending it twice.
bool KeptDrawings::keep_and_lay(cairo_surface_t* target, std::string key, PixelBox box, Color color, PixelBox clip,
                                cairo_surface_t* surface, bool drawn, bool keep) {
    cairo_surface_flush(surface);
    if (!drawn) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_set_device_offset(surface, 0, 0);
    if (!keep) {
        std::vector<Piece> whole;
        auto piece = piece_of(0, 0, surface);
        if (!piece) return false;
        whole.push_back(std::move(*piece));
        lay_pieces(target, whole, box.x0, box.y0, color, clip);
        return true;
    }
    Entry entry;
    entry.key = std::move(key);
    const int width = box.x1 - box.x0;
    const int height = box.y1 - box.y0;
    const std::vector<TileRect> tiles = drawn_tiles(surface);
    // One rectangle from the first tile to both far edges. Tile ends may overshoot the mask, hence
    // >=: a width of 20 is covered by x1 = 3, which is 24.
    if (tiles.size() == 1 && tiles.front().x0 == 0 && tiles.front().y0 == 0 && tiles.front().x1 * kTile >= width &&
        tiles.front().y1 * kTile >= height) {
        // Drawn all over: the mask is its own one piece.
        auto piece = piece_of(0, 0, surface);
        if (!piece) return false;
        entry.pieces.push_back(std::move(*piece));
    } else {
        // A mask without coverage has no tiles and becomes an entry without pieces. It is stored
        // all the same, so the next lookup hits and lays nothing.
        for (const TileRect& t : tiles) {
            const int x = t.x0 * kTile;
            const int y = t.y0 * kTile;
            cairo_surface_t* part =
                copy_of(surface, x, y, std::min(t.x1 * kTile, width) - x, std::min(t.y1 * kTile, height) - y);
            auto piece = part ? piece_of(x, y, part) : std::nullopt;
            if (!piece) {
                cairo_surface_destroy(surface);
                return false;
            }
            entry.pieces.push_back(std::move(*piece));
        }
        cairo_surface_destroy(surface);
    }
    for (const Piece& piece : entry.pieces) entry.bytes += bytes_of(piece.mask);
    lay_pieces(target, entry.pieces, box.x0, box.y0, color, clip);

    // An older entry under the same key is replaced, its bytes subtracted first, so that index and
    // total keep matching the list.
    if (const auto old = m_index.find(entry.key); old != m_index.end()) {
        const auto stale = old->second;
        m_bytes -= stale->bytes;
        m_index.erase(old);
        m_entries.erase(stale);
    }
    m_bytes += entry.bytes;
    m_entries.push_front(std::move(entry));
    // Indexed only after the move into the list: moving a short string can relocate its characters
    // and would leave an earlier view dangling.
    m_index.emplace(m_entries.front().key, m_entries.begin());
    // The newest entry survives even if it alone exceeds the limit; it becomes evictable when
    // another is put in front of it.
    while (m_bytes > kByteLimit && m_entries.size() > 1) {
        m_bytes -= m_entries.back().bytes;
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
    return true;
}

void KeptDrawings::lay_pieces(cairo_surface_t* target, const std::vector<Piece>& pieces, int x, int y, Color color,
                              PixelBox clip) {
    // Straight through pixman, as cairo lays a solid colour through a mask
    // ("over", the colour premultiplied as cairo premultiplies it), without
    // cairo's set-up around every call.
    pixman_image_t* to = kept_pixman_view(target);
    if (!m_source || m_source_color != color) {
        const double alpha = ((color >> 24) & 0xff) / 255.0;
        // Premultiplied 16-bit channels: for 0x80FF0000 alpha is 128/255, so red and alpha both
        // become 32896 and the others 0.
        const auto channel = [&](int shift) {
            return static_cast<std::uint16_t>(std::floor(((color >> shift) & 0xff) / 255.0 * alpha * 65535.0 + 0.5));
        };
        const pixman_color_t solid{channel(16), channel(8), channel(0),
                                   static_cast<std::uint16_t>(std::floor(alpha * 65535.0 + 0.5))};
        m_source.reset(pixman_image_create_solid_fill(&solid));
        m_source_color = color;
    }
    if (!to || !m_source) return;
    // Starts inside out, so the first part laid sets all four sides; with a clip that has area it
    // stays empty when no part is laid.
    PixelBox laid{clip.x1, clip.y1, clip.x0, clip.y0};
    for (const Piece& piece : pieces) {
        const int px = x + piece.x;
        const int py = y + piece.y;
        const PixelBox part{std::max(px, clip.x0), std::max(py, clip.y0),
                            std::min(px + pixman_image_get_width(piece.bits.get()), clip.x1),
                            std::min(py + pixman_image_get_height(piece.bits.get()), clip.y1)};
        if (part.empty()) continue;
        // The mask offset skips what the clip cuts off: a piece at px = -3 with clip.x0 = 0 is
        // read from its column 3.
        pixman_image_composite32(PIXMAN_OP_OVER, m_source.get(), piece.bits.get(), to, 0, 0, part.x0 - px, part.y0 - py,
                                 part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
        laid = {std::min(laid.x0, part.x0), std::min(laid.y0, part.y0), std::max(laid.x1, part.x1),
                std::max(laid.y1, part.y1)};
    }
    // Pixman wrote behind cairo's back, so cairo is told which area changed: the bounds of all
    // parts laid.
    if (!laid.empty())
        cairo_surface_mark_dirty_rectangle(target, laid.x0, laid.y0, laid.x1 - laid.x0, laid.y1 - laid.y0);
}

}  // namespace paint::detail
