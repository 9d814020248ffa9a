#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "paint/icon_glyphs.h"
#include "paint/painter_win32.h"
#include "paint/primitives.h"
#include "paint/text_layout.h"

namespace paint {

namespace {

using Placement = detail::TextPlacement;

// Taller than any text the painter lays out: "no limit" for measuring.
constexpr float kUnbounded = 1e6f;
constexpr wchar_t kEllipsis[] = L"\u2026";
constexpr wchar_t kNoBreakSpace = L'\u00a0';

// GDI+ (Wine's, at least) lays an empty line out with no height, so a
// blank line between two paragraphs vanishes; cairo keeps it a line tall.
// An empty line holds a no-break space here, which is as tall and shows
// nothing.
std::wstring keep_empty_lines(std::wstring text) {
    std::wstring out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool line_starts = i == 0 || text[i - 1] == L'\n';
        if (text[i] == L'\n' && line_starts) out += kNoBreakSpace;
        out += text[i];
    }
    if (!text.empty() && text.back() == L'\n') out += kNoBreakSpace;
    return out;
}

bool place(Gdiplus::Graphics* graphics, Rect rect, float size, Placement& out) {
    if (!(rect.width > 0) || !(rect.height > 0)) return false;
    const detail::DeviceRect d = detail::to_device(graphics, rect);
    return detail::place_text(rect, size, d.x0, d.y0, d.x1, d.y1, out);
}

// A text set in one font and format, measured and cut by our own rules:
// GDI+'s ellipsis trimming is not honoured everywhere (Wine ignores it), so
// the text is shortened here until it fits with its ellipsis.
class TextSetting {
  public:
    TextSetting(const GraphicsResources& resources, const Placement& p, std::string_view text, FontStyle style,
                Align align, FontRole role)
        : m_placement(p) {
        const FontFamily family = detail::resolve_font_family(resources, role, style);
        m_family_name = family.name;
        m_weight = family.weight;
        const Gdiplus::FontFamily* gdiplus_family = detail::gdiplus_font_family(family.name);
        if (!gdiplus_family) return;
        INT font_style = family.weight >= 700 ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
        if (!gdiplus_family->IsStyleAvailable(font_style)) font_style = Gdiplus::FontStyleRegular;
        m_font = std::make_unique<Gdiplus::Font>(gdiplus_family, static_cast<Gdiplus::REAL>(p.pixel_size), font_style,
                                                 Gdiplus::UnitPixel);
        if (m_font->GetLastStatus() != Gdiplus::Ok) {
            m_font.reset();
            return;
        }
        // Typographic measuring: no padding around the text, so that its
        // left edge is the rectangle's, as on the other backend.
        m_format.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
        if (!m_format) return;
        m_format->SetFormatFlags(p.wrap ? Gdiplus::StringFormatFlagsLineLimit
                                        : Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsLineLimit);
        m_format->SetTrimming(Gdiplus::StringTrimmingNone);
        m_format->SetAlignment(align == Align::Centre ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
        const bool shipped_icons = role == FontRole::Icon && family.name == detail::kShippedIconFamily;
        m_text = keep_empty_lines(detail::utf16_from_utf8(shipped_icons ? icon_font_text(text) : std::string(text)));
    }

    bool ready() const { return m_font && m_format; }
    const std::wstring& text() const { return m_text; }
    const std::string& family_name() const { return m_family_name; }
    int weight() const { return m_weight; }
    Gdiplus::Font* font() const { return m_font.get(); }
    Gdiplus::StringFormat* format() const { return m_format.get(); }

    struct Measure {
        float width = 0, height = 0;
        int lines = 0;
    };
    // The text laid into the placement's width (or one unbounded line).
    Measure measure(Gdiplus::Graphics* graphics, const std::wstring& text) const {
        Measure m;
        if (text.empty()) return m;
        const float width = m_placement.wrap ? static_cast<float>(m_placement.width) : kUnbounded;
        Gdiplus::RectF bounds;
        INT fitted = 0;
        INT lines = 0;
        graphics->MeasureString(text.c_str(), static_cast<INT>(text.size()), m_font.get(),
                                Gdiplus::RectF(0, 0, width, kUnbounded), m_format.get(), &bounds, &fitted, &lines);
        m.width = bounds.Width;
        m.height = bounds.Height;
        m.lines = lines;
        return m;
    }

    bool fits(Gdiplus::Graphics* graphics, const std::wstring& text) const {
        const Measure m = measure(graphics, text);
        // Measurements are fractional; half a pixel over is rounding.
        return m_placement.wrap ? m.height <= m_placement.height + 0.5f : m.width <= m_placement.width + 0.5f;
    }

    // The text as shown: whole, or the longest start that fits with an
    // ellipsis after it (just the ellipsis when nothing does).
    std::wstring shown(Gdiplus::Graphics* graphics, bool& cut) const {
        cut = false;
        if (fits(graphics, m_text)) return m_text;
        cut = true;
        // The lengths at which the text may be cut: never between the
        // halves of a surrogate pair. Length 0 (the ellipsis alone) is the
        // last resort; the whole text does not fit.
        std::vector<std::size_t> stops;
        for (std::size_t i = 0; i < m_text.size(); ++i)
            if ((m_text[i] & 0xFC00) != 0xDC00) stops.push_back(i);
        std::size_t low = 0;
        std::size_t high = stops.size();
        while (high - low > 1) {
            const std::size_t mid = low + (high - low) / 2;
            if (fits(graphics, with_ellipsis(stops[mid])))
                low = mid;
            else
                high = mid;
        }
        return with_ellipsis(stops.empty() ? 0 : stops[low]);
    }

  private:
    std::wstring with_ellipsis(std::size_t length) const {
        std::wstring out = m_text.substr(0, length);
        while (!out.empty() && (out.back() == L' ' || out.back() == L'\n' || out.back() == kNoBreakSpace))
            out.pop_back();
        out += kEllipsis;
        return out;
    }

    Placement m_placement;
    std::string m_family_name;
    int m_weight = 0;
    std::wstring m_text;
    std::unique_ptr<Gdiplus::Font> m_font;
    std::unique_ptr<Gdiplus::StringFormat> m_format;
};

// The thin window-button drawings, centred in the rectangle and as wide as
// most of the glyph size.
void draw_window_button_icon(Gdiplus::Graphics* graphics, const Placement& p, DrawnIcon icon, Color color) {
    const int side = std::max(3, static_cast<int>(std::lround(p.pixel_size * 0.9)));
    // Whole-pixel insets, so that the half-pixel step puts the one-pixel
    // strokes on pixel centres.
    const int inset_x = (p.width - side) / 2;
    const int inset_y = (p.height - side) / 2;
    const float x0 = static_cast<float>(p.left + inset_x) + 0.5f;
    const float y0 = static_cast<float>(p.top + inset_y) + 0.5f;
    const float x1 = x0 + static_cast<float>(side - 1);
    const float y1 = y0 + static_cast<float>(side - 1);
    Gdiplus::GraphicsPath path;
    Gdiplus::Pen pen(detail::to_gdiplus(color), 1);
    switch (icon) {
        case DrawnIcon::Minimize: {
            const float y = std::floor((y0 + y1) / 2) + 0.5f;
            path.AddLine(x0 - 0.5f, y, x1 + 0.5f, y);
            break;
        }
        case DrawnIcon::Maximize:
            path.AddRectangle(Gdiplus::RectF(x0, y0, x1 - x0, y1 - y0));
            break;
        case DrawnIcon::Restore: {
            const float offset = std::max(2.0f, std::round(static_cast<float>(side) * 0.2f));
            path.AddRectangle(Gdiplus::RectF(x0, y0 + offset, x1 - x0 - offset, y1 - y0 - offset));
            path.StartFigure();
            const Gdiplus::PointF back[] = {
                {x0 + offset, y0 + offset}, {x0 + offset, y0}, {x1, y0}, {x1, y1 - offset}, {x1 - offset, y1 - offset}};
            path.AddLines(back, 5);
            break;
        }
        case DrawnIcon::Close:
            path.AddLine(x0 - 0.5f, y0 - 0.5f, x1 + 0.5f, y1 + 0.5f);
            path.StartFigure();
            path.AddLine(x1 + 0.5f, y0 - 0.5f, x0 - 0.5f, y1 + 0.5f);
            break;
        case DrawnIcon::CircledDot: {
            // The text faces have no U+2299: a ring and a dot of the label's size.
            const float cx = (x0 + x1) / 2;
            const float cy = (y0 + y1) / 2;
            const float r = (x1 - x0) / 2;
            pen.SetWidth(std::max(1.0f, std::round(static_cast<float>(side) / 10.0f)));
            graphics->DrawEllipse(&pen, cx - r, cy - r, 2 * r, 2 * r);
            const float dot = std::max(1.0f, r * 0.38f);
            Gdiplus::SolidBrush brush(detail::to_gdiplus(color));
            graphics->FillEllipse(&brush, cx - dot, cy - dot, 2 * dot, 2 * dot);
            return;
        }
        case DrawnIcon::None:
            return;
    }
    graphics->DrawPath(&pen, &path);
}

}  // namespace

namespace detail {

void show_anchored_text(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                        Align align, FontRole role, TextAnchor anchor, float offset, ScrolledText* placed) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || text.empty()) return;
    Placement p{};
    if (!place(graphics, rect, size, p)) return;

    // Laid out and drawn in device pixels so that glyphs sit on whole
    // pixels at any scale.
    const Gdiplus::GraphicsState state = graphics->Save();
    graphics->ResetTransform();
    graphics->SetClip(Gdiplus::Rect(p.left, p.top, p.width, p.height), Gdiplus::CombineModeIntersect);

    // A drawn symbol stands in whatever family the text asks for.
    if (const DrawnIcon drawn = drawn_icon_for(text); drawn != DrawnIcon::None) {
        if (painter.keeps_drawn_texts() && sets_to_fit(anchor)) note_drawn_text(painter, text, p, false);
        draw_window_button_icon(graphics, p, drawn, color);
        graphics->Restore(state);
        return;
    }
    const TextSetting setting(painter.resources(), p, text, style, align, role);
    if (!setting.ready() || setting.text().empty()) {
        graphics->Restore(state);
        return;
    }
    Gdiplus::SolidBrush brush(detail::to_gdiplus(color));
    const auto left = static_cast<float>(p.left);
    const auto top = static_cast<float>(p.top);
    const auto width = static_cast<float>(p.width);
    const auto height = static_cast<float>(p.height);
    if (anchor == TextAnchor::Bottom || anchor == TextAnchor::Scrolled || anchor == TextAnchor::Measure) {
        // The end of a long text stays in view: it wraps onto every line it
        // needs, and the rectangle shows the last whole lines (or, scrolled,
        // the whole lines from about the offset).
        const TextSetting::Measure m = setting.measure(graphics, setting.text());
        int shift = detail::hidden_lines_shift(m.height, m.lines, p.height);
        if (anchor != TextAnchor::Bottom) {
            shift = detail::scrolled_lines_shift(m.height, m.lines, p.height, offset * p.height / rect.height);
            if (placed) *placed = detail::scrolled_text_in_logical(m.height, m.lines, shift, p.height, rect.height);
        }
        if (anchor == TextAnchor::Measure) {
            graphics->Restore(state);
            return;
        }
        const float y = top - static_cast<float>(shift);
        setting.format()->SetLineAlignment(Gdiplus::StringAlignmentNear);
        graphics->DrawString(setting.text().c_str(), static_cast<INT>(setting.text().size()), setting.font(),
                             Gdiplus::RectF(left, y, width, kUnbounded), setting.format(), &brush);
        graphics->Restore(state);
        return;
    }
    bool cut = false;
    const std::wstring shown = setting.shown(graphics, cut);
    if (painter.keeps_drawn_texts()) note_drawn_text(painter, text, p, cut);
    setting.format()->SetLineAlignment(anchor == TextAnchor::Centre ? Gdiplus::StringAlignmentCenter
                                                                    : Gdiplus::StringAlignmentNear);
    // One line is laid out unbounded in height, so that a line taller than
    // its rectangle is centred and clipped rather than dropped.
    const Gdiplus::RectF box = p.wrap ? Gdiplus::RectF(left, top, width, height)
                                      : Gdiplus::RectF(left, top + height / 2 - kUnbounded / 2, width, kUnbounded);
    graphics->DrawString(shown.c_str(), static_cast<INT>(shown.size()), setting.font(),
                         anchor == TextAnchor::Top && !p.wrap ? Gdiplus::RectF(left, top, width, kUnbounded) : box,
                         setting.format(), &brush);
    graphics->Restore(state);
}

TextLines show_text_lines(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                          FontRole role, const Rect* band) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || text.empty()) return {};
    Placement p{};
    if (!place(graphics, rect, size, p)) return {};
    p.wrap = true;
    const DeviceRect d = detail::to_device(graphics, rect);
    const std::optional<DeviceRect> within =
        band ? std::optional<DeviceRect>(detail::to_device(graphics, *band)) : std::nullopt;
    const TextSetting setting(painter.resources(), p, text, style, Align::Left, role);
    if (!setting.ready() || setting.text().empty()) return {};
    const Gdiplus::GraphicsState state = graphics->Save();
    graphics->ResetTransform();
    const TextSetting::Measure m = setting.measure(graphics, setting.text());
    TextLines laid = text_lines_in_logical(p, rect, d.y0, (d.y1 - d.y0) / rect.height, m.height, m.lines);
    if (within) {
        const LineRows rows = lines_within(p, m.height, m.lines, within->y0, within->y1);
        laid.first_drawn = rows.first;
        laid.drawn = rows.count;
        if (rows.count > 0) {
            if (painter.keeps_drawn_texts()) {
                const bool left_out = lines_within(p, m.height, m.lines, p.top, p.top + p.height).count < m.lines;
                note_drawn_lines(painter, text, p, rows, m.lines, left_out);
            }
            graphics->SetClip(Gdiplus::Rect(p.left, rows.top, p.width, rows.bottom - rows.top),
                              Gdiplus::CombineModeIntersect);
            Gdiplus::SolidBrush brush(detail::to_gdiplus(color));
            setting.format()->SetLineAlignment(Gdiplus::StringAlignmentNear);
            graphics->DrawString(setting.text().c_str(), static_cast<INT>(setting.text().size()), setting.font(),
                                 Gdiplus::RectF(static_cast<float>(p.left), static_cast<float>(p.top),
                                                static_cast<float>(p.width), kUnbounded),
                                 setting.format(), &brush);
        }
    }
    graphics->Restore(state);
    return laid;
}

}  // namespace detail

namespace detail {

PixelBox device_clip_box(Painter& painter) {
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics) return {};
    const Gdiplus::GraphicsState state = graphics->Save();
    graphics->ResetTransform();
    Gdiplus::RectF bounds;
    const Gdiplus::Status status = graphics->GetClipBounds(&bounds);
    graphics->Restore(state);
    if (status != Gdiplus::Ok) return {};
    auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return {whole(std::floor(bounds.X)), whole(std::floor(bounds.Y)), whole(std::ceil(bounds.X + bounds.Width)),
            whole(std::ceil(bounds.Y + bounds.Height))};
}

TextLayoutFacts inspect_text_layout(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style,
                                    Align align, FontRole role) {
    TextLayoutFacts facts;
    Gdiplus::Graphics* graphics = detail::native(painter);
    if (!graphics || text.empty()) return facts;
    Placement p{};
    if (!place(graphics, rect, size, p)) return facts;
    if (drawn_icon_for(text) != DrawnIcon::None) {
        facts.drawn = true;
        facts.drawn_symbol = true;
        facts.pixel_size = p.pixel_size;
        return facts;
    }
    const TextSetting setting(painter.resources(), p, text, style, align, role);
    facts.drawn = true;
    facts.pixel_size = p.pixel_size;
    facts.family = setting.family_name();
    facts.weight = setting.weight();
    facts.left = p.left;
    facts.top = p.top;
    facts.width = p.width;
    facts.height = p.height;
    if (!setting.ready()) return facts;
    const Gdiplus::GraphicsState state = graphics->Save();
    graphics->ResetTransform();
    bool cut = false;
    const std::wstring shown = setting.shown(graphics, cut);
    facts.ellipsized = cut;
    facts.line_count = setting.measure(graphics, shown).lines;
    graphics->Restore(state);
    return facts;
}

}  // namespace detail

}  // namespace paint
