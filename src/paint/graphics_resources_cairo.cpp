#include "paint/graphics_resources.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <array>
#include <future>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "paint/artwork.h"
#include "paint/font_warm_up_cairo.h"
#include "paint/painter.h"
#include "paint/primitives.h"
#include "paint/surface.h"
#include "paint/theme.h"

namespace paint {

namespace {

bool family_has_face(PangoFontFamily* family, int weight) {
    PangoFontFace** faces = nullptr;
    int count = 0;
    pango_font_family_list_faces(family, &faces, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (pango_font_face_is_synthesized(faces[i])) continue;
        PangoFontDescription* description = pango_font_face_describe(faces[i]);
        found = pango_font_description_get_weight(description) == weight &&
                pango_font_description_get_style(description) == PANGO_STYLE_NORMAL;
        pango_font_description_free(description);
    }
    g_free(faces);
    return found;
}

}  // namespace

std::optional<FontFamily> first_font_family(std::span<const FontFamily> candidates) {
    // Listing the installed families, not asking for a font: a request for
    // a missing family is quietly answered with some other font.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (!map) return std::nullopt;
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    std::optional<FontFamily> result;
    for (const FontFamily& candidate : candidates) {
        for (int i = 0; i < count && !result; ++i) {
            if (g_ascii_strcasecmp(pango_font_family_get_name(families[i]), candidate.name.c_str()) == 0 &&
                family_has_face(families[i], candidate.weight))
                result = candidate;
        }
        if (result) break;
    }
    g_free(families);
    return result;
}

namespace {

struct FontChoice {
    std::optional<FontFamily> icon;
    std::optional<FontFamily> text;
    std::optional<FontFamily> semibold;
    std::optional<FontFamily> display;
};

FontChoice choose_fonts() {
    static const std::array<FontFamily, 1> kIcon{{{"Material Icons", 400}}};
    static const std::array<FontFamily, 2> kText{{{"Inter", 400}, {"Inter Variable", 400}}};
    static const std::array<FontFamily, 2> kSemibold{{{"Inter", 600}, {"Inter Variable", 600}}};
    static const std::array<FontFamily, 1> kDisplay{{{"Inter Display", 400}}};
    return {first_font_family(kIcon), first_font_family(kText), first_font_family(kSemibold),
            first_font_family(kDisplay)};
}

// A word in every role and size of the type scale, drawn where nobody sees
// it: the font files are opened, the faces at those sizes loaded and shaped
// with, all in the calling thread's font map.
void draw_sample_text(const FontChoice& fonts) {
    if (!fonts.icon || !fonts.text) return;
    GraphicsResources resources;
    resources.icon_family = *fonts.icon;
    resources.text_family = *fonts.text;
    resources.semibold_family = fonts.semibold;
    resources.display_family = fonts.display;
    auto surface = create_surface(160, 40);
    if (!surface.ok()) return;
    auto painter = begin_painting(*surface, resources, 1, SurfaceStart::Cleared);
    if (!painter.ok()) return;
    // A word: rendering more glyphs costs more than the first frame gains.
    constexpr std::string_view kSample = "Ostrel";
    const Rect line{0, 0, 160, 40};
    for (const float size : {theme::kTextSmall, theme::kTextBody, theme::kTextLabel, theme::kTextLarge}) {
        draw_text(*painter, line, kSample, size, theme::kInk, FontStyle::Regular, Align::Left, FontRole::Text);
        draw_text(*painter, line, kSample, size, theme::kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
    }
    draw_text(*painter, line, kSample, 22, theme::kInk, FontStyle::Bold, Align::Left, FontRole::Display);
    draw_text(*painter, line, "\uE8BB", 15, theme::kInk, FontStyle::Regular, Align::Centre, FontRole::Icon);
    painter->end();
}

// The font set-up of the first frame, done on a thread of its own while the
// window system starts: the configuration read, the families looked up,
// the faces loaded and shaped with. Pango's default font map is the
// thread's own, so the warmed map is handed to the starting thread, which
// makes it its default before it draws its first text (`adopt`).
//
// Safe alongside the starting thread: until the hand-over the map and
// everything made from it are the warming thread's alone; what both
// threads share is process-wide and locked by its owners (fontconfig's
// configuration, cairo's font and glyph caches with FreeType behind them).
// The hand-over is the thread's join, so the starting thread sees all of it.
class FontWarmUp {
  public:
    FontWarmUp() : m_thread([this] { run(); }) {}
    ~FontWarmUp() {
        if (m_thread.joinable()) m_thread.join();
        if (m_map) g_object_unref(m_map);
    }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits for the families only, not for the sample text.
    FontChoice fonts() const { return m_fonts.get(); }

    void adopt() {
        m_thread.join();
        if (m_map) pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(m_map));
    }

  private:
    void run() {
        m_map = pango_cairo_font_map_get_default();
        // The thread's default goes when the thread does; the hand-over
        // keeps it.
        if (m_map) g_object_ref(m_map);
        const FontChoice fonts = choose_fonts();
        m_chosen.set_value(fonts);
        draw_sample_text(fonts);
    }

    std::promise<FontChoice> m_chosen;
    std::shared_future<FontChoice> m_fonts = m_chosen.get_future().share();
    PangoFontMap* m_map = nullptr;
    // Last: the thread starts once the rest is made.
    std::thread m_thread;
};

// Belongs to the thread that started it, the one that paints.
thread_local std::unique_ptr<FontWarmUp> t_warm_up;

}  // namespace

void start_loading_fonts() {
    if (t_warm_up) return;
    try {
        t_warm_up = std::make_unique<FontWarmUp>();
    } catch (const std::system_error&) {
        // Without a thread the configuration is still read in the
        // background by the font map itself.
        pango_cairo_font_map_get_default();
    }
}

void end_loading_fonts() { t_warm_up.reset(); }

namespace detail {

void adopt_warmed_fonts() {
    if (!t_warm_up) return;
    t_warm_up->adopt();
    t_warm_up.reset();
}

}  // namespace detail

core::Result<GraphicsResources> init_graphics_resources() {
    GraphicsResources res;
    // The images decode on first use; that they open as images is checked
    // here, so damaged artwork still fails the start.
    TRY(check_png_header(embedded_png(Artwork::Emblem)));

    const FontChoice fonts = t_warm_up ? t_warm_up->fonts() : choose_fonts();
    if (!fonts.icon) return core::Error{"Graphics error (font family \"Material Icons\" not found)."};
    res.icon_family = *fonts.icon;
    if (!fonts.text) return core::Error{"Fontconfig could not load an Inter text font."};
    res.text_family = *fonts.text;

    TRY(check_png_header(embedded_png(Artwork::PersonnelBureau)));
    TRY(check_png_header(embedded_png(Artwork::CadetBureau)));

    res.semibold_family = fonts.semibold;
    res.display_family = fonts.display;
    return res;
}

}  // namespace paint
