#include "workflow_ui/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/text.h"
#include "paint/primitives.h"
#include "ui/widgets.h"

namespace workflow_ui {

namespace {

constexpr paint::Color kScrollTrack = 0x60445662u;
constexpr paint::Color kScrollThumb = 0xFF7692A6u;

std::size_t display_lines(std::string_view line, double width, double char_width) {
    const double needed = std::ceil(static_cast<double>(core::count_chars(line)) * char_width / width);
    // A negative character width or a NaN must not turn into a huge count.
    if (!(needed >= 1)) return 1;
    if (needed >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::size_t>(needed);
}

}  // namespace

std::size_t estimated_lines(std::string_view text, float width, float char_width) {
    // A zero or negative width would divide by zero; one pixel stands for it.
    const double w = std::max(static_cast<double>(width), 1.0);
    std::size_t total = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        std::string_view line = feed == std::string_view::npos ? text.substr(start) : text.substr(start, feed - start);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        total += display_lines(line, w, char_width);
        if (feed == std::string_view::npos) break;
        start = feed + 1;  // a closing line feed leaves no empty line behind it
    }
    return total;
}

std::int32_t scroll_delta(float delta) {
    if (std::isnan(delta)) return 0;
    const float lo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    if (delta <= lo) return std::numeric_limits<std::int32_t>::min();
    // 2^31 itself is the first float past the largest 32-bit value.
    if (delta >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(delta));
}

ScrollbarGeometry scrollbar_geometry(paint::Rect viewport, float offset, float max) {
    ScrollbarGeometry g;
    if (!(max > 0)) return g;
    g.shown = true;
    const float vh = viewport.height;
    g.track = {viewport.x + viewport.width - 8, viewport.y, 5, vh};
    const float thumb_height = std::max(vh * vh / (max + vh), 18.0f);
    const float top = viewport.y + offset * (vh - thumb_height) / max;
    g.thumb = {g.track.x, top, 5, thumb_height};
    if (top > viewport.y + 2) g.page_up = paint::Rect{g.track.x - 3, viewport.y, 11, top - viewport.y};
    const float thumb_bottom = top + thumb_height;
    const float bottom = viewport.y + vh;
    if (bottom > thumb_bottom + 2) g.page_down = paint::Rect{g.track.x - 3, thumb_bottom, 11, bottom - thumb_bottom};
    return g;
}

void draw_scrollbar(ui::UiState& ui, paint::Painter& painter, paint::Rect viewport, float offset, float max) {
    const ScrollbarGeometry g = scrollbar_geometry(viewport, offset, max);
    if (!g.shown) return;
    paint::fill_rounded_rect(painter, g.track, 3, kScrollTrack);
    paint::fill_rounded_rect(painter, g.thumb, 3, kScrollThumb);
    // Paging stays possible while a panel request runs: it changes only the
    // view, never the record.
    const auto page = [&](paint::Rect area, float delta) {
        const ui::records_view_command::Scroll command{scroll_delta(delta)};
        ui::draw_button(ui, painter, area, "", ui::action_target(ui::app_action::RecordsView{command}),
                        ui::ButtonStyle::Ghost, true);
    };
    if (g.page_up) page(*g.page_up, 24 - viewport.height);
    if (g.page_down) page(*g.page_down, viewport.height - 24);
}

}  // namespace workflow_ui
