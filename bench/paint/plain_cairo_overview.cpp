/*
 * Draws one fixed application screen onto a caller's surface with direct cairo and pango calls.
 * make_plain_assets decodes and shrinks the pictures once, paint_plain_overview can then draw from
 * them repeatedly, and free_plain_assets releases them. The helpers share one cairo context: some
 * leave a path, colour or line width behind, while those that move the origin or clip restore it.
 * Later shapes cover earlier ones, so the order of the drawing calls is part of the picture.
 */
#include "plain_cairo_overview.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "paint/artwork.h"

namespace bench_peer {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colours are 0xAARRGGBB with alpha not multiplied in: 0x1eafcde7 has alpha 30/255, about 0.12.
void rgba(cairo_t* cr, std::uint32_t c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                          ((c >> 24) & 0xff) / 255.0);
}

// The top byte of c is ignored and alpha comes from a, so one colour can serve as both the opaque
// and the transparent end of a fade.
void stop(cairo_pattern_t* p, double o, std::uint32_t c, double a) {
    cairo_pattern_add_color_stop_rgba(p, o, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                                      a);
}

// Leaves the path current for the caller to fill, stroke or clip. cairo_arc joins each corner to
// the previous one with a line, which draws the straight edges. The radius is capped at half the
// shorter side so that the corners cannot overlap.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::fmin(r, std::fmin(w, h) / 2);
    cairo_new_path(cr);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, x + w - r, y + r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, x + r, y + h - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

void fill_rounded(cairo_t* cr, double x, double y, double w, double h, double r, std::uint32_t c) {
    rounded(cr, x, y, w, h, r);
    rgba(cr, c);
    cairo_fill(cr);
}

// The gradient starts at the top left and ends level with the bottom right; t makes its axis
// perpendicular to the other diagonal, so the two remaining corners both get the halfway colour.
// For 204 by 38, t is about 0.36 and the axis runs 13.7 across and 73.5 down. Width and height
// must not both be zero.
void gradient_rounded(cairo_t* cr, double x, double y, double w, double h, double r, std::uint32_t a, std::uint32_t b) {
    const double t = 2 * w * h / (w * w + h * h);
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + t * h, y + t * w);
    stop(p, 0, a, ((a >> 24) & 0xff) / 255.0);
    stop(p, 1, b, ((b >> 24) & 0xff) / 255.0);
    rounded(cr, x, y, w, h, r);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void outline_rounded(cairo_t* cr, double x, double y, double w, double h, double r, std::uint32_t c) {
    // The half-pixel inset centres the line on pixel middles, so at scale 1 its straight edges
    // fill one whole row or column inside the box.
    rounded(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    rgba(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A unit circle and its gradient are stretched together into an ellipse filling the box. Both
// stops share a colour, so only the opacity falls towards the rim.
void glow(cairo_t* cr, double x, double y, double w, double h, std::uint32_t c) {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    stop(p, 0, c, ((c >> 24) & 0xff) / 255.0);
    stop(p, 1, c, 0);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void card(cairo_t* cr, double x, double y, double w, double h, double r) {
    gradient_rounded(cr, x, y, w, h, r, 0xff1e2b39, 0xff172330);
    outline_rounded(cr, x, y, w, h, r, 0xff41556a);
    // The highlight runs just between the rounded corners, and cards lower than 62 go without it.
    if (h >= 62) {
        cairo_new_path(cr);
        cairo_move_to(cr, x + r, y + 1);
        cairo_line_to(cr, x + w - r, y + 1);
        rgba(cr, 0x1eafcde7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// Stretches the picture to exactly w by h; a caller that wants the proportions kept must work out
// the size itself. The surface needs a nonzero width and height, as both are divisors.
void image(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double alpha = 1) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / cairo_image_surface_get_width(s), h / cairo_image_surface_get_height(s));
    cairo_set_source_surface(cr, s, 0, 0);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The circular clip intersects any clip already set, and the restore brings the outer one back.
void badge(cairo_t* cr, cairo_surface_t* s, double x, double y, double side, double alpha) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, x + side / 2, y + side / 2, side * 0.49, 0, 2 * kPi);
    cairo_clip(cr);
    image(cr, s, x, y, side, side, alpha);
    cairo_restore(cr);
}

// Borrows the context and the layout; whoever made them releases them. The one layout serves every
// string, so each call sets all the attributes it relies on and nothing carries over from the call
// before.
struct Text {
    cairo_t* cr;
    PangoLayout* layout;

    void operator()(double x, double y, double w, double h, const char* s, int px, std::uint32_t c, const char* family,
                    int weight, bool centre = false, bool wrap = false) {
        PangoFontDescription* f = pango_font_description_new();
        pango_font_description_set_family(f, family);
        pango_font_description_set_weight(f, static_cast<PangoWeight>(weight));
        pango_font_description_set_absolute_size(f, px * PANGO_SCALE);
        pango_layout_set_font_description(layout, f);
        pango_font_description_free(f);
        pango_layout_set_text(layout, s, -1);
        pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
        // A negative height counts lines, so -1 keeps the text to one ellipsized line; with wrap,
        // lines are added until the box height is used up.
        pango_layout_set_height(layout, wrap ? static_cast<int>(h * PANGO_SCALE) : -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        rgba(cr, c);
        // Centres the measured text vertically: text 18 high in a box of 24 starts 3 below y. Text
        // taller than its box starts above it.
        cairo_move_to(cr, x, y + (h - th) / 2);
        pango_cairo_show_layout(cr, layout);
    }
};

// Encodes the code point as three UTF-8 bytes, which is right only from U+0800 to U+FFFF. 0xE871
// becomes EE A1 B1.
std::string icon(char32_t c) {
    std::string s;
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

// The caller owns the returned surface. The cursor can live on the stack because cairo does all
// its reading before the call returns.
cairo_surface_t* decode(std::span<const std::uint8_t> bytes) {
    struct Cursor {
        std::span<const std::uint8_t> b;
        std::size_t at = 0;
    } cursor{bytes};
    return cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* c = static_cast<Cursor*>(closure);
            // Subtracting from the size cannot wrap, since at never passes the end; a request
            // beyond the remaining bytes fails instead of being partly filled.
            if (c->b.size() - c->at < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, c->b.data() + c->at, length);
            c->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &cursor);
}

// Crops the square of the given side at (sx, sy) and shrinks it to n by n. The scale is set before
// the source, so the offsets are in pixels of the full picture.
cairo_surface_t* prescale(cairo_surface_t* full, int sx, int sy, int side, int n) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, double(n) / side, double(n) / side);
    cairo_set_source_surface(cr, full, -sx, -sy);
    // The filter belongs to the current source pattern, so it must be set after the source
    // surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

}  // namespace

PlainAssets make_plain_assets(const std::vector<std::uint8_t>& thumbnail_png) {
    PlainAssets a;
    cairo_surface_t* emblem = decode(paint::embedded_png(paint::Artwork::Emblem));
    cairo_surface_t* cadet = decode(paint::embedded_png(paint::Artwork::CadetBureau));
    cairo_surface_t* personnel = decode(paint::embedded_png(paint::Artwork::PersonnelBureau));
    // Takes the square from (114, 104) to (910, 900). The three shrunken pictures match the sizes
    // they are drawn at, whereas the thumbnail stays full size and is scaled at each draw.
    a.emblem_44 = prescale(emblem, 114, 104, 796, 44);
    a.cadet_68 = prescale(cadet, 0, 0, 640, 68);
    a.personnel_220 = prescale(personnel, 0, 0, 720, 220);
    a.thumbnail = decode(thumbnail_png);
    cairo_surface_destroy(emblem);
    cairo_surface_destroy(cadet);
    cairo_surface_destroy(personnel);
    return a;
}

void free_plain_assets(PlainAssets& a) {
    for (cairo_surface_t* s : {a.emblem_44, a.cadet_68, a.personnel_220, a.thumbnail})
        if (s) cairo_surface_destroy(s);
    a = {};
}

void paint_plain_overview(cairo_surface_t* target, const PlainAssets& a) {
    cairo_t* cr = cairo_create(target);
    // The target is reused, so the old frame is wiped first. OVER must come back afterwards, or
    // later drawing would erase too.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    Text text{cr, layout};
    const char* inter = "Inter";
    const char* icons = "Material Icons";
    constexpr std::uint32_t ink = 0xfff0f5fc, muted = 0xffbdcbd9, accent = 0xffabe3f5;

    cairo_rectangle(cr, 0, 0, 1020, 690);
    rgba(cr, 0xff0e161e);
    cairo_fill(cr);
    glow(cr, 640, -220, 620, 520, 0x3336a0b0);
    cairo_rectangle(cr, 0, 0, 212, 690);
    rgba(cr, 0xff111c26);
    cairo_fill(cr);
    cairo_move_to(cr, 212, 0);
    cairo_line_to(cr, 212, 690);
    rgba(cr, 0xff22313f);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    image(cr, a.emblem_44, 18, 16, 44, 44);
    text(70, 16, 136, 24, "Ostrel Companion", 15, ink, inter, 600);
    text(70, 38, 136, 20, "Trainer tools", 12, muted, inter, 400);
    static constexpr char32_t nav_icons[] = {0xE871, 0xE80C, 0xE54B, 0xE7FD, 0xE889, 0xE04B, 0xE02C, 0xE43A};
    static constexpr const char* nav[] = {"Trainer view",   "Cadet Training", "Training",   "Personnel Actions",
                                          "Recent actions", "Recorder",       "Recordings", "Recording Studio"};
    for (int i = 0; i < 8; ++i) {
        const double y = 84 + i * 42;
        if (i == 1) fill_rounded(cr, 10, y, 192, 36, 8, 0xff1d2c3a);
        // The string from icon lives until the end of this call, long enough for pango to copy the
        // text.
        text(18, y, 26, 36, icon(nav_icons[i]).c_str(), 16, i == 1 ? accent : muted, icons, 400, true);
        text(52, y, 150, 36, nav[i], 14, i == 1 ? ink : muted, inter, i == 1 ? 600 : 400);
    }
    text(18, 640, 26, 36, icon(0xE8B8).c_str(), 16, muted, icons, 400, true);
    text(52, 640, 150, 36, "Settings", 14, muted, inter, 400);

    for (int i = 0; i < 3; ++i) {
        const double x = 1020 - 139 + 44 * i;
        if (i == 2) fill_rounded(cr, x, 5, 42, 38, 8, 0xff853d3b);
        cairo_new_path(cr);
        // The half pixel keeps straight strokes sharp: the first button starts at x 881, so its
        // centre is 902.5, 24.5.
        const double cx = std::floor(x + 21) + 0.5, cy = std::floor(5 + 19) + 0.5;
        if (i == 0) {
            cairo_move_to(cr, cx - 5, cy);
            cairo_line_to(cr, cx + 5, cy);
        } else if (i == 1) {
            cairo_rectangle(cr, cx - 5, cy - 5, 10, 10);
        } else {
            cairo_move_to(cr, cx - 5, cy - 5);
            cairo_line_to(cr, cx + 5, cy + 5);
            cairo_move_to(cr, cx + 5, cy - 5);
            cairo_line_to(cr, cx - 5, cy + 5);
        }
        rgba(cr, ink);
        // The line width of 1 set for the sidebar's edge still applies here.
        cairo_stroke(cr);
    }

    badge(cr, a.cadet_68, 232, 52, 68, 1);
    text(314, 54, 440, 38, "Cadet training", 28, ink, "Inter Display", 700);
    text(314, 92, 440, 24, "Record a cadet's first training with evidence from the game.", 14, muted, inter, 400);

    static constexpr const char* captions[] = {"CLIP LIMIT", "VIDEO OUTPUT", "CAPTURE TOOLS", "CLIP STORAGE"};
    static constexpr const char* values[] = {"10 minutes", "Up to 720p", "Ready", "Available"};
    static constexpr char32_t notes[] = {0xE8B5, 0xE30C, 0xE869, 0xE2C7};
    static constexpr std::uint32_t accents[] = {0xfff0f5fc, 0xffabe3f5, 0xff53dfab, 0xff53dfab};
    // Takes off the sidebar, the right margin and three gaps of 8, leaving 744 / 4 = 186 a card;
    // the last one ends at x 1000.
    const double c = (1020.0 - 232 - 20 - 24) / 4;
    for (int i = 0; i < 4; ++i) {
        const double x = 232 + i * (c + 8), y = 136;
        card(cr, x, y, c, 79, 10);
        text(x + c - 34, y + 12, 21, 20, icon(notes[i]).c_str(), 15, accents[i], icons, 400, true);
        text(x + 13, y + 10, c - 50, 25, captions[i], 12, muted, inter, 600);
        text(x + 12, y + 34, c - 18, 37, values[i], 23, accents[i], "Inter Display", 700);
    }

    card(cr, 232, 231, 520, 420, 12);
    text(250, 243, 300, 26, "Recordings on this PC", 15, ink, inter, 600);
    static constexpr const char* titles[] = {
        "Cadet Vorn - first patrol and radio discipline",
        "Drill review, squad B",
        "Marksmanship qualification at the northern range with two instructors present",
        "Vehicle checkout",
        "Night exercise",
        "Briefing room: rules of engagement refresher"};
    // A fixed time keeps the text the same between runs, though it is shown in the machine's time
    // zone.
    const std::time_t recorded = 1772719620;
    for (int i = 0; i < 6; ++i) {
        const double y = 279 + i * 60;
        fill_rounded(cr, 244, y, 496, 52, 8, i == 0 ? 0xff1d2c3a : 0xff17222c);
        const double tw = cairo_image_surface_get_width(a.thumbnail), th = cairo_image_surface_get_height(a.thumbnail);
        // Fits the thumbnail inside 72 by 40 with its proportions kept, then centres it: 320 by
        // 240 scales by 1/6 to about 53 by 40, with 9.3 free on each side.
        const double s = std::fmin(72 / tw, 40 / th);
        image(cr, a.thumbnail, 252 + (72 - tw * s) / 2, y + 6 + (40 - th * s) / 2, tw * s, th * s);
        text(336, y + 4, 360, 24, titles[i], 14, ink, inter, 600);
        std::tm tm{};
        localtime_r(&recorded, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%d %b, %H:%M", &tm);
        char details[96];
        std::snprintf(details, sizeof details, "%s  \u00B7  %.1f MiB%s", when, 12.5 * (i + 1),
                      i % 2 == 0 ? "  \u00B7  Attached" : "");
        text(336, y + 26, 360, 20, details, 12, muted, inter, 400);
        text(708, y + 7, 22, 38, icon(0xE5CC).c_str(), 13, muted, icons, 400, true);
    }

    card(cr, 764, 231, 236, 420, 12);
    cairo_save(cr);
    // The badge reaches x 1050 but the card ends at 1000, so the card's outline clips it.
    rounded(cr, 764, 231, 236, 420, 12);
    cairo_clip(cr);
    badge(cr, a.personnel_220, 830, 420, 220, 0.12);
    cairo_restore(cr);
    text(780, 243, 204, 26, "Evidence", 15, ink, inter, 600);
    text(780, 272, 204, 120,
         "Attach up to five clips to the report. Each clip is checked, trimmed and uploaded in verified chunks, and "
         "an interrupted upload resumes where it stopped.",
         13, muted, inter, 400, false, true);
    text(780, 404, 24, 30, icon(0xE88E).c_str(), 15, accent, icons, 400, true);
    text(808, 404, 176, 30, "2 of 5 clips attached", 13, accent, inter, 400);
    gradient_rounded(cr, 780, 550, 204, 38, 8, 0xff2f8f9d, 0xff1f5e73);
    text(780, 550, 204, 38, "Start recording", 14, ink, inter, 600, true);
    outline_rounded(cr, 780, 598, 204, 38, 8, 0xff41556a);
    text(780, 598, 204, 38, "Open clips folder", 14, ink, inter, 400, true);
    text(232, 660, 760, 24, "Signed in as Cadet Instructor Harrow. Draft saved.", 12, muted, inter, 400);

    g_object_unref(layout);
    cairo_destroy(cr);
    // Finishes pending drawing so that the caller can read the pixels directly.
    cairo_surface_flush(target);
}

}  // namespace bench_peer
