#include "paint/graphics_resources.h"

#include <array>
#include <map>
#include <memory>

#include "paint/artwork.h"
#include "paint/painter_win32.h"

namespace paint::embedded {
extern const std::uint8_t inter_regular_ttf[];
extern const std::size_t inter_regular_ttf_size;
extern const std::uint8_t inter_bold_ttf[];
extern const std::size_t inter_bold_ttf_size;
extern const std::uint8_t inter_semibold_ttf[];
extern const std::size_t inter_semibold_ttf_size;
extern const std::uint8_t inter_display_regular_ttf[];
extern const std::size_t inter_display_regular_ttf_size;
extern const std::uint8_t inter_display_bold_ttf[];
extern const std::size_t inter_display_bold_ttf_size;
extern const std::uint8_t material_icons_ttf[];
extern const std::size_t material_icons_ttf_size;
}  // namespace paint::embedded

namespace paint {

namespace detail {

bool ensure_gdiplus() {
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

namespace {

// The faces the program carries, loaded privately: a system that lacks the
// Windows faces (or a Wine prefix) still sets text in Inter, as on Linux.
Gdiplus::PrivateFontCollection* shipped_fonts() {
    static Gdiplus::PrivateFontCollection* collection = [] {
        auto* fonts = new Gdiplus::PrivateFontCollection;
        const std::array<std::pair<const std::uint8_t*, std::size_t>, 6> files{{
            {embedded::inter_regular_ttf, embedded::inter_regular_ttf_size},
            {embedded::inter_bold_ttf, embedded::inter_bold_ttf_size},
            {embedded::inter_semibold_ttf, embedded::inter_semibold_ttf_size},
            {embedded::inter_display_regular_ttf, embedded::inter_display_regular_ttf_size},
            {embedded::inter_display_bold_ttf, embedded::inter_display_bold_ttf_size},
            {embedded::material_icons_ttf, embedded::material_icons_ttf_size},
        }};
        for (const auto& [data, size] : files) fonts->AddMemoryFont(data, static_cast<INT>(size));
        return fonts;
    }();
    return collection;
}

}  // namespace

const Gdiplus::FontFamily* gdiplus_font_family(const std::string& name) {
    // UI thread only, as every GDI+ object of the painter; families are
    // kept for the process, as the collection they come from.
    static std::map<std::string, std::unique_ptr<Gdiplus::FontFamily>> families;
    if (!ensure_gdiplus()) return nullptr;
    if (auto found = families.find(name); found != families.end()) return found->second.get();
    const std::wstring wide = utf16_from_utf8(name);
    auto family = std::make_unique<Gdiplus::FontFamily>(wide.c_str(), shipped_fonts());
    if (family->GetLastStatus() != Gdiplus::Ok) family = std::make_unique<Gdiplus::FontFamily>(wide.c_str());
    if (family->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return families.emplace(name, std::move(family)).first->second.get();
}

}  // namespace detail

std::optional<FontFamily> first_font_family(std::span<const FontFamily> candidates) {
    for (const FontFamily& candidate : candidates) {
        const Gdiplus::FontFamily* family = detail::gdiplus_font_family(candidate.name);
        if (!family) continue;
        const INT style = candidate.weight >= 700 ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
        if (family->IsStyleAvailable(style)) return candidate;
    }
    return std::nullopt;
}

void start_loading_fonts() {
    // Loading the shipped faces is the slow part of the first lookup.
    if (detail::ensure_gdiplus()) detail::gdiplus_font_family("Inter");
}

void end_loading_fonts() {}

core::Result<GraphicsResources> init_graphics_resources() {
    if (!detail::ensure_gdiplus()) return graphics_error(Gdiplus::GdiplusNotInitialized);
    GraphicsResources res;
    // The images decode on first use; that they open as images is checked
    // here, so damaged artwork still fails the start.
    TRY(check_png_header(embedded_png(Artwork::Emblem)));
    // The Windows icon font where the system has it; else the shipped one,
    // whose glyphs the icon table maps.
    static const std::array<FontFamily, 2> kIcon{
        {{"Segoe MDL2 Assets", 400}, {std::string(detail::kShippedIconFamily), 400}}};
    const auto icon = first_font_family(kIcon);
    if (!icon) return graphics_error(Gdiplus::FontFamilyNotFound);
    res.icon_family = *icon;
    static const std::array<FontFamily, 3> kText{{{"Segoe UI Variable Text", 400}, {"Segoe UI", 400}, {"Inter", 400}}};
    const auto text = first_font_family(kText);
    if (!text) return core::Error{"Windows could not load a Segoe UI text font."};
    res.text_family = *text;
    TRY(check_png_header(embedded_png(Artwork::PersonnelBureau)));
    TRY(check_png_header(embedded_png(Artwork::CadetBureau)));
    // The shipped semibold face is a family of its own, at the regular
    // style, as the Windows semibold families are.
    static const std::array<FontFamily, 3> kSemibold{
        {{"Segoe UI Variable Text Semibold", 400}, {"Segoe UI Semibold", 400}, {"Inter Semi Bold", 400}}};
    static const std::array<FontFamily, 2> kDisplay{{{"Segoe UI Variable Display", 400}, {"Inter Display", 400}}};
    res.semibold_family = first_font_family(kSemibold);
    res.display_family = first_font_family(kDisplay);
    return res;
}

}  // namespace paint
