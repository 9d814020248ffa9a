#include "paint/graphics_resources.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <array>

#include "paint/artwork.h"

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

void start_loading_fonts() {
    // Making the font map is enough: it reads the configuration and the font
    // caches on a thread of its own, and the first lookup waits for that.
    pango_cairo_font_map_get_default();
}

core::Result<GraphicsResources> init_graphics_resources() {
    GraphicsResources res;
    // The images decode on first use; that they open as images is checked
    // here, so damaged artwork still fails the start.
    TRY(check_png_header(embedded_png(Artwork::Emblem)));

    static const std::array<FontFamily, 1> kIcon{{{"Material Icons", 400}}};
    const auto icon = first_font_family(kIcon);
    if (!icon) return core::Error{"Graphics error (font family \"Material Icons\" not found)."};
    res.icon_family = *icon;

    static const std::array<FontFamily, 2> kText{{{"Inter", 400}, {"Inter Variable", 400}}};
    const auto text = first_font_family(kText);
    if (!text) return core::Error{"Fontconfig could not load an Inter text font."};
    res.text_family = *text;

    TRY(check_png_header(embedded_png(Artwork::PersonnelBureau)));
    TRY(check_png_header(embedded_png(Artwork::CadetBureau)));

    static const std::array<FontFamily, 2> kSemibold{{{"Inter", 600}, {"Inter Variable", 600}}};
    static const std::array<FontFamily, 1> kDisplay{{{"Inter Display", 400}}};
    res.semibold_family = first_font_family(kSemibold);
    res.display_family = first_font_family(kDisplay);
    return res;
}

}  // namespace paint
