// Draws the program's three embedded images: the community emblem and the
// cadet and personnel bureau badges. The output is committed under assets/;
// the drawing is deterministic, so running it again gives the same files.
//
// Usage: ostrel_artwork_generator <assets folder>
//
// It also writes emblem.ico, the Windows program's icon: the emblem's badge
// at 256, 48, 32 and 16 pixels, each stored as PNG in the icon file.
//
// The painter relies on the source squares of each image: the emblem's badge
// lies inside (114, 104, 796, 796) of its 1024 x 1024 canvas with a
// transparent margin; the badges fill their whole square (640 and 720) on
// black, which the painter clips to a circle.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

void set_rgb(cairo_t* cr, unsigned rgb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

void add_stop(cairo_pattern_t* p, double offset, unsigned rgb, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, offset, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                                      (rgb & 0xff) / 255.0, alpha);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// A cog wheel outline: `teeth` flat-topped teeth between radii `inner` and
// `outer`, with a round hole of radius `hole` (even-odd fill).
void cog_path(cairo_t* cr, double cx, double cy, double outer, double inner, double hole, int teeth) {
    cairo_new_sub_path(cr);
    const double step = 2 * kPi / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * step - kPi / 2;
        const double pts[4][2] = {
            {a - step * 0.30, inner}, {a - step * 0.18, outer}, {a + step * 0.18, outer}, {a + step * 0.30, inner}};
        for (const auto& p : pts) {
            const double x = cx + std::cos(p[0]) * p[1];
            const double y = cy + std::sin(p[0]) * p[1];
            if (i == 0 && &p == &pts[0])
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_arc(cr, cx, cy, inner, a + step * 0.30, a + step * 0.70);
    }
    cairo_close_path(cr);
    circle(cr, cx, cy, hole);
}

// Letters set along a circle, clockwise from `start` (radians, 0 = right),
// each upright towards the outside, centred on the radius `r`.
void text_on_circle(cairo_t* cr, const std::string& text, double cx, double cy, double r, double start, double size,
                    double tracking) {
    cairo_select_font_face(cr, "Inter", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    double angle = start;
    for (std::size_t i = 0; i < text.size();) {
        // UTF-8: keep multi-byte characters (the middle dot) together.
        std::size_t len = 1;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        const std::string ch = text.substr(i, len);
        i += len;
        cairo_text_extents_t ext;
        cairo_text_extents(cr, ch.c_str(), &ext);
        const double advance = ext.x_advance + tracking;
        const double mid = angle + advance / 2 / r;
        cairo_save(cr);
        cairo_translate(cr, cx + std::cos(mid) * r, cy + std::sin(mid) * r);
        cairo_rotate(cr, mid + kPi / 2);
        cairo_move_to(cr, -ext.x_advance / 2, size * 0.36);
        cairo_text_path(cr, ch.c_str());
        cairo_restore(cr);
        angle += advance / r;
    }
}

// Lettering centred on the bottom of the circle, upright and read from left
// to right (counter-clockwise).
void text_on_bottom(cairo_t* cr, const std::string& text, double cx, double cy, double r, double size, double tracking);

double text_arc_length(cairo_t* cr, const std::string& text, double size, double tracking) {
    cairo_select_font_face(cr, "Inter", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    std::size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return ext.x_advance + tracking * static_cast<double>(chars);
}

// Lettering centred on the top of the circle.
void text_on_top(cairo_t* cr, const std::string& text, double cx, double cy, double r, double size, double tracking) {
    const double arc = text_arc_length(cr, text, size, tracking);
    text_on_circle(cr, text, cx, cy, r, -kPi / 2 - arc / 2 / r, size, tracking);
}

void text_on_bottom(cairo_t* cr, const std::string& text, double cx, double cy, double r, double size,
                    double tracking) {
    const double arc = text_arc_length(cr, text, size, tracking);
    double angle = kPi / 2 + arc / 2 / r;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        const std::string ch = text.substr(i, len);
        i += len;
        cairo_text_extents_t ext;
        cairo_text_extents(cr, ch.c_str(), &ext);
        const double advance = ext.x_advance + tracking;
        const double mid = angle - advance / 2 / r;
        cairo_save(cr);
        cairo_translate(cr, cx + std::cos(mid) * r, cy + std::sin(mid) * r);
        cairo_rotate(cr, mid - kPi / 2);
        cairo_move_to(cr, -ext.x_advance / 2, size * 0.36);
        cairo_text_path(cr, ch.c_str());
        cairo_restore(cr);
        angle -= advance / r;
    }
}

bool write(cairo_surface_t* s, const std::string& path) {
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(st));
        return false;
    }
    return true;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// An icon file of PNG images of the square `source` (x, y, side) of the
// emblem, one per size.
bool write_icon(cairo_surface_t* emblem, double x, double y, double side, const std::string& path) {
    const int sizes[] = {256, 48, 32, 16};
    std::vector<std::string> images;
    for (int size : sizes) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, size / side, size / side);
        cairo_set_source_surface(cr, emblem, -x, -y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string png;
        const cairo_status_t st = cairo_surface_write_to_png_stream(s, append_bytes, &png);
        cairo_surface_destroy(s);
        if (st != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(st));
            return false;
        }
        images.push_back(std::move(png));
    }
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);  // an icon
    put16(ico, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto side_byte = static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);  // 0 stands for 256
        ico += side_byte;
        ico += side_byte;
        ico += '\0';  // no palette
        ico += '\0';
        put16(ico, 1);   // planes
        put16(ico, 32);  // bits per pixel
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) ico += image;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
    if (f != nullptr && std::fclose(f) != 0) return false;
    if (!ok) std::fprintf(stderr, "%s: could not write\n", path.c_str());
    return ok;
}

// The community emblem: a dark metal round badge with raised lettering in
// its ring around a cog wheel, on a transparent background.
bool draw_emblem(const std::string& path, const std::string& icon_path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 1024);
    cairo_t* cr = cairo_create(s);
    const double cx = 114 + 398, cy = 104 + 398, R = 396;

    // Rim: brushed metal from the upper left.
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - R, cy - R, cx + R, cy + R);
    add_stop(rim, 0.0, 0x9aa6b0);
    add_stop(rim, 0.45, 0x4d5862);
    add_stop(rim, 1.0, 0x1f262c);
    circle(cr, cx, cy, R);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);

    // Ring band.
    cairo_pattern_t* band = cairo_pattern_create_radial(cx, cy - 60, 40, cx, cy, R);
    add_stop(band, 0.0, 0x39444e);
    add_stop(band, 1.0, 0x151b20);
    circle(cr, cx, cy, R - 22);
    cairo_set_source(cr, band);
    cairo_fill(cr);
    cairo_pattern_destroy(band);

    // Raised lettering: a dark drop below, a light face above.
    const std::string top = "OSTREL ZOZOVAZI";
    const std::string bottom = "\u00B7 COMMUNITY \u00B7";
    for (int pass = 0; pass < 2; ++pass) {
        cairo_save(cr);
        if (pass == 0) cairo_translate(cr, 4, 5);
        text_on_top(cr, top, cx, cy, R - 74, 74, 6);
        text_on_bottom(cr, bottom, cx, cy, R - 74, 60, 5);
        if (pass == 0) {
            set_rgb(cr, 0x07090b, 0.85);
            cairo_fill(cr);
        } else {
            cairo_pattern_t* face = cairo_pattern_create_linear(cx, cy - R, cx, cy + R);
            add_stop(face, 0.0, 0xe9eef2);
            add_stop(face, 1.0, 0x8d99a3);
            cairo_set_source(cr, face);
            cairo_fill(cr);
            cairo_pattern_destroy(face);
        }
        cairo_restore(cr);
    }

    // Inner field.
    cairo_pattern_t* field = cairo_pattern_create_radial(cx - 60, cy - 80, 20, cx, cy, 260);
    add_stop(field, 0.0, 0x3a4650);
    add_stop(field, 1.0, 0x10151a);
    circle(cr, cx, cy, 262);
    cairo_set_source(cr, field);
    cairo_pattern_destroy(field);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 10);
    set_rgb(cr, 0x8f9ba5);
    cairo_stroke(cr);

    // Cog wheel.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_save(cr);
    cairo_translate(cr, 6, 8);
    cog_path(cr, cx, cy, 214, 176, 70, 12);
    set_rgb(cr, 0x05070a, 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
    cog_path(cr, cx, cy, 214, 176, 70, 12);
    cairo_pattern_t* metal = cairo_pattern_create_linear(cx - 214, cy - 214, cx + 214, cy + 214);
    add_stop(metal, 0.0, 0xd5dde3);
    add_stop(metal, 0.5, 0x7b8893);
    add_stop(metal, 1.0, 0x3b444c);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 5);
    set_rgb(cr, 0x1a2025);
    cairo_stroke(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    // A five-pointed star in the hub.
    cairo_new_path(cr);
    for (int i = 0; i < 10; ++i) {
        const double a = -kPi / 2 + i * kPi / 5;
        const double r = (i % 2 == 0) ? 56 : 23;
        if (i == 0)
            cairo_move_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
        else
            cairo_line_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
    }
    cairo_close_path(cr);
    set_rgb(cr, 0xc9a14a);
    cairo_fill(cr);

    // Outer edge highlight.
    circle(cr, cx, cy, R - 3);
    cairo_set_line_width(cr, 6);
    set_rgb(cr, 0xc4ced6, 0.7);
    cairo_stroke(cr);

    cairo_destroy(cr);
    bool ok = write(s, path);
    ok = write_icon(s, 114, 104, 796, icon_path) && ok;
    cairo_surface_destroy(s);
    return ok;
}

// One standing figure in uniform with a peaked cap, head at (cx, top).
void cadet(cairo_t* cr, double cx, double top, double k, unsigned uniform) {
    // Shoulders and torso.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 62 * k, top + 200 * k);
    cairo_curve_to(cr, cx - 60 * k, top + 110 * k, cx - 40 * k, top + 92 * k, cx, top + 90 * k);
    cairo_curve_to(cr, cx + 40 * k, top + 92 * k, cx + 60 * k, top + 110 * k, cx + 62 * k, top + 200 * k);
    cairo_close_path(cr);
    set_rgb(cr, uniform);
    cairo_fill(cr);
    // Collar and tie.
    cairo_move_to(cr, cx - 16 * k, top + 92 * k);
    cairo_line_to(cr, cx, top + 118 * k);
    cairo_line_to(cr, cx + 16 * k, top + 92 * k);
    cairo_close_path(cr);
    set_rgb(cr, 0xe8e2d4);
    cairo_fill(cr);
    cairo_move_to(cr, cx - 5 * k, top + 104 * k);
    cairo_line_to(cr, cx + 5 * k, top + 104 * k);
    cairo_line_to(cr, cx + 3 * k, top + 150 * k);
    cairo_line_to(cr, cx - 3 * k, top + 150 * k);
    cairo_close_path(cr);
    set_rgb(cr, 0x1a1a22);
    cairo_fill(cr);
    // Buttons.
    for (int i = 0; i < 3; ++i) {
        circle(cr, cx + 22 * k, top + (130 + i * 22) * k, 3.5 * k);
    }
    set_rgb(cr, 0xd9b25a);
    cairo_fill(cr);
    // Neck and head.
    cairo_rectangle(cr, cx - 12 * k, top + 62 * k, 24 * k, 30 * k);
    set_rgb(cr, 0xc99a78);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, top + 48 * k);
    cairo_scale(cr, 30 * k, 36 * k);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    set_rgb(cr, 0xdcae8a);
    cairo_fill(cr);
    // Peaked cap: crown, band, visor.
    cairo_save(cr);
    cairo_translate(cr, cx, top + 20 * k);
    cairo_scale(cr, 40 * k, 14 * k);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    set_rgb(cr, uniform);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 30 * k, top + 20 * k, 60 * k, 11 * k);
    set_rgb(cr, 0x8c1d24);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, top + 33 * k);
    cairo_scale(cr, 32 * k, 6 * k);
    cairo_arc(cr, 0, 0, 1, 0, kPi);
    cairo_restore(cr);
    set_rgb(cr, 0x111216);
    cairo_fill(cr);
    circle(cr, cx, top + 24 * k, 5 * k);
    set_rgb(cr, 0xe3c062);
    cairo_fill(cr);
}

// An officer's bust: a larger figure with shoulder boards and a gold band.
void officer(cairo_t* cr, double cx, double top, double k) {
    cadet(cr, cx, top, k, 0x23303f);
    // Shoulder boards.
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, cx + side * 44 * k, top + 104 * k);
        cairo_rotate(cr, side * 0.35);
        cairo_rectangle(cr, -14 * k, -5 * k, 28 * k, 10 * k);
        cairo_restore(cr);
        set_rgb(cr, 0xd9b25a);
        cairo_fill(cr);
    }
    // Gold cap band over the red one, and medal ribbons.
    cairo_rectangle(cr, cx - 30 * k, top + 24 * k, 60 * k, 4 * k);
    set_rgb(cr, 0xd9b25a);
    cairo_fill(cr);
    const unsigned ribbons[3] = {0xb3202a, 0x2f6fb0, 0xe8b84a};
    for (int i = 0; i < 3; ++i) {
        cairo_rectangle(cr, cx - 42 * k + i * 9 * k, top + 128 * k, 8 * k, 6 * k);
        set_rgb(cr, ribbons[i]);
        cairo_fill(cr);
    }
}

// A bureau badge on black: a red-to-gold ring lettered with the bureau's
// title around a cog wheel, with the bureau's figures in front.
bool draw_bureau_badge(const std::string& path, int side, const std::string& title, bool personnel) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(s);
    set_rgb(cr, 0x000000);
    cairo_paint(cr);
    const double k = side / 640.0;
    const double c = side / 2.0, R = side * 0.492;

    cairo_pattern_t* ring = cairo_pattern_create_linear(c, c - R, c, c + R);
    add_stop(ring, 0.0, 0xb01e2b);
    add_stop(ring, 0.55, 0xd0602f);
    add_stop(ring, 1.0, 0xe9bd4c);
    circle(cr, c, c, R);
    cairo_set_source(cr, ring);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);
    circle(cr, c, c, R - 6 * k);
    cairo_set_line_width(cr, 3 * k);
    set_rgb(cr, 0xffe7a3, 0.8);
    cairo_stroke(cr);

    text_on_top(cr, title, c, c, R - 40 * k, 42 * k, 3 * k);
    const std::string lower = "\u00B7 OSTREL ZOZOVAZI \u00B7";
    text_on_bottom(cr, lower, c, c, R - 40 * k, 30 * k, 2 * k);
    set_rgb(cr, 0xfff6df);
    cairo_fill(cr);

    const double inner = R - 78 * k;
    cairo_pattern_t* field = cairo_pattern_create_radial(c, c - 60 * k, 10 * k, c, c, inner);
    add_stop(field, 0.0, 0x24344a);
    add_stop(field, 1.0, 0x0a1019);
    circle(cr, c, c, inner);
    cairo_set_source(cr, field);
    cairo_pattern_destroy(field);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 5 * k);
    set_rgb(cr, 0xe9bd4c);
    cairo_stroke(cr);

    cairo_save(cr);
    circle(cr, c, c, inner - 3 * k);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cog_path(cr, c, c - 20 * k, 170 * k, 140 * k, 60 * k, 14);
    set_rgb(cr, 0xc99a3a, 0.45);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (personnel) {
        officer(cr, c, c - 140 * k, 1.45 * k);
    } else {
        cadet(cr, c - 88 * k, c - 60 * k, 0.95 * k, 0x3d4f3a);
        cadet(cr, c + 88 * k, c - 60 * k, 0.95 * k, 0x3d4f3a);
        cadet(cr, c, c - 100 * k, 1.1 * k, 0x465c42);
    }
    cairo_restore(cr);

    cairo_destroy(cr);
    const bool ok = write(s, path);
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = draw_emblem(dir + "/emblem.png", dir + "/emblem.ico");
    ok = draw_bureau_badge(dir + "/cadet-bureau.png", 640, "CADET BUREAU", false) && ok;
    ok = draw_bureau_badge(dir + "/personnel-bureau.png", 720, "PERSONNEL BUREAU", true) && ok;
    return ok ? 0 : 1;
}
