#include "paint/text_layout_cache_cairo.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>

#include "paint/font_warm_up_cairo.h"

namespace paint::detail {

namespace {

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

}  // namespace

std::size_t TextLayoutKeyHash::operator()(const TextLayoutKey& key) const noexcept {
    std::size_t seed = std::hash<std::string>{}(key.text);
    mix(seed, std::hash<std::string>{}(key.family));
    mix(seed, static_cast<std::size_t>(key.weight));
    mix(seed, static_cast<std::size_t>(key.pixel_size));
    mix(seed, static_cast<std::size_t>(key.width));
    mix(seed, static_cast<std::size_t>(key.height));
    mix(seed, key.centred ? 1u : 0u);
    return seed;
}

TextLayoutCache::TextLayoutCache() {
    // The context a paint pass gives its layouts: the default font map, an
    // image surface's font options under the identity transform (text is
    // laid out in device pixels), and our anti-aliasing and hinting. It is
    // never changed afterwards, so the layouts made from it stay valid.
    adopt_warmed_fonts();
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    m_context = pango_cairo_create_context(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr, m_context);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

TextLayoutCache::~TextLayoutCache() {
    for (Entry& entry : m_entries) g_object_unref(entry.layout);
    if (m_context) g_object_unref(m_context);
}

PangoLayout* TextLayoutCache::layout(const TextLayoutKey& key) {
    if (auto found = m_index.find(key); found != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->layout;
    }
    if (!m_context) return nullptr;
    PangoLayout* layout = pango_layout_new(m_context);
    if (!layout) return nullptr;
    configure_text_layout(layout, key);
    if (m_entries.size() >= kCapacity) {
        Entry& oldest = m_entries.back();
        m_index.erase(oldest.key);
        g_object_unref(oldest.layout);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{key, layout});
    m_index.emplace(key, m_entries.begin());
    return layout;
}

void configure_text_layout(PangoLayout* layout, const TextLayoutKey& key) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, key.family.c_str());
    pango_font_description_set_weight(font, static_cast<PangoWeight>(key.weight));
    pango_font_description_set_absolute_size(font, key.pixel_size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, key.text.c_str(), static_cast<int>(key.text.size()));
    pango_layout_set_width(layout, key.width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // A positive height keeps the whole lines that fit and ends the last in
    // an ellipsis; -1 keeps one line per paragraph.
    pango_layout_set_height(layout, key.height < 0 ? -1 : key.height * PANGO_SCALE);
    pango_layout_set_alignment(layout, key.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
}

}  // namespace paint::detail
