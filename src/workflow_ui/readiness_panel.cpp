/*
 * Computes where a panel's parts go, then paints them: readiness_layout turns the state, summary
 * rows and gates into positions, and draw_readiness_panel paints from that result. For cadet
 * training the check count, progress bar and gates stand above the summary rows; for other kinds
 * the rows come first and the gates follow. Layout and painting both take a gate's height from
 * gate_height, so the two must keep sharing it or the text drifts from the space set aside. No
 * state is kept between calls.
 */
#include "workflow_ui/readiness_panel.h"

#include <algorithm>

#include <fmt/format.h>

#include "paint/primitives.h"
#include "workflow/readiness.h"
#include "workflow_ui/layout.h"

namespace workflow_ui {

namespace {

constexpr paint::Color kTrack = 0xFF334650u;  // the progress bar's empty part
constexpr paint::Color kGate = 0xFFFFD698u;   // an outstanding gate

// The panel's text is estimated at this many pixels a character.
constexpr float kCharWidth = 7.7f;

void text(paint::Painter& painter, paint::Rect rect, std::string_view content, float size, paint::Color color,
          paint::FontRole role) {
    paint::draw_text(painter, rect, content, size, color, paint::FontStyle::Regular, paint::Align::Left, role);
}

}  // namespace

// The 16 matches the 8 pixels of inset on each side with which the value is painted. One or two
// lines fit the minimum of 40; three need 18 * 3 + 4 = 58. An empty value counts zero lines and
// also gets 40, which leaves room for its placeholder.
float readiness_row_height(std::string_view value, float width) {
    const auto n = static_cast<float>(estimated_lines(value, width - 16, kCharWidth));
    return std::max(18 * n + 4, 40.0f);
}

// One line would need 24 and is raised to 39; two lines need 17 * 2 + 7 = 41.
float gate_height(std::string_view gate, float width) {
    const auto n = static_cast<float>(estimated_lines(gate, width, kCharWidth));
    return std::max(17 * n + 7, 39.0f);
}

// Has to add up as draw_gates_panel paints: 30 for the heading, then each gate's height, so two
// one-line gates give 30 + 39 + 39 = 108. Without gates, 81 covers the heading and the 45-pixel
// note below it, with 6 to spare.
float gates_panel_height(const std::vector<std::string>& gates, float width) {
    if (gates.empty()) return 81;
    float height = 30;
    for (const auto& gate : gates) height += gate_height(gate, width);
    return height;
}

ReadinessLayout readiness_layout(paint::Rect panel, const workflow::WorkflowState& state,
                                 const std::vector<workflow::SummaryRow>& rows, const std::vector<std::string>& gates) {
    ReadinessLayout layout;
    const float left = panel.x + 13;
    const float width = panel.width - 26;
    layout.cadet = state.action_type == workflow::ActionType::CadetTraining;
    float top = panel.y + 66;
    if (layout.cadet) {
        layout.count = workflow::count_readiness_items(state);
        const auto [done, required] = layout.count;
        // Both counts must be positive, which also keeps the division away from zero, and the
        // share stops at 1 so the fill can't outgrow its track. With a width of 200, 3 of 4 checks
        // fill 150 pixels.
        if (done > 0 && required > 0) {
            const float share = std::min(static_cast<float>(done) / static_cast<float>(required), 1.0f);
            layout.progress_fill = width * share;
        }
        layout.gates_top = panel.y + 130;
        top = panel.y + 130 + gates_panel_height(gates, width);
    }
    // The value is painted 19 below the row's top in a box as tall as the row, so a step of height
    // + 21 puts the next divider 2 pixels under that box.
    for (const auto& row : rows) {
        const float height = readiness_row_height(row.value, width);
        layout.rows.push_back({left, top, width, height});
        top += height + 21;
    }
    // Known only now, since the gates start where the last row ended.
    if (!layout.cadet) layout.gates_top = top;
    return layout;
}

void draw_readiness_panel(paint::Painter& painter, paint::Rect panel, const workflow::WorkflowState& state,
                          std::string_view summary, const std::vector<workflow::SummaryRow>& rows,
                          const std::vector<std::string>& gates) {
    const float left = panel.x + 13;
    const float width = panel.width - 26;
    const float y = panel.y;
    const ReadinessLayout layout = readiness_layout(panel, state, rows, gates);

    paint::fill_rounded_rect(painter, panel, 9, theme::kFormCardFill);
    paint::stroke_rounded_rect(painter, panel, 9, theme::kRule);
    text(painter, {left, y + 8, width, 31}, layout.cadet ? "Readiness" : "Action summary", 19, theme::kInk,
         paint::FontRole::Semibold);
    text(painter, {left, y + 40, width, 20}, summary, theme::kTextSmall, theme::kInkQuiet, paint::FontRole::Text);

    if (layout.cadet) {
        text(painter, {left, y + 66, width, 28},
             fmt::format("{} of {} checks", layout.count.done, layout.count.required), 16, theme::kInk,
             paint::FontRole::Semibold);
        paint::fill_rounded_rect(painter, {left, y + 102, width, 6}, 3, kTrack);
        if (layout.progress_fill > 0)
            paint::fill_rounded_rect(painter, {left, y + 102, layout.progress_fill, 6}, 3, theme::kReportAccent);
        draw_gates_panel(painter, left, layout.gates_top, width, gates, true);
    }

    for (std::size_t i = 0; i < rows.size() && i < layout.rows.size(); ++i) {
        const paint::Rect row = layout.rows[i];
        painter.fill_rect({row.x, row.y, row.width, 1}, theme::kRule);
        text(painter, {row.x + 8, row.y + 4, row.width - 16, 18}, rows[i].label, theme::kTextSmall,
             theme::kReportAccent, paint::FontRole::Semibold);
        // Both branches are views, so the row's text is not copied; it stays valid because rows
        // outlives the call.
        const std::string_view value = rows[i].value.empty() ? std::string_view("Not selected") : rows[i].value;
        text(painter, {row.x + 8, row.y + 19, row.width - 16, row.height}, value, theme::kTextBody, theme::kInk,
             paint::FontRole::Semibold);
    }

    if (!layout.cadet) draw_gates_panel(painter, left, layout.gates_top, width, gates, false);
}

void draw_gates_panel(paint::Painter& painter, float x, float y, float width, const std::vector<std::string>& gates,
                      bool mandatory) {
    text(painter, {x, y + 2, width, 23}, mandatory ? "Mandatory gates" : "Live checks", theme::kTextLabel, theme::kInk,
         paint::FontRole::Semibold);
    float top = y + 30;
    if (gates.empty()) {
        // The quiet note keeps the semibold face's shape but never its
        // bold stand-in.
        const auto role = painter.resources().semibold_family ? paint::FontRole::Semibold : paint::FontRole::Text;
        text(painter, {x, top, width, 45},
             mandatory ? "No outstanding gates reported." : "Check subject and scope before submitting.",
             theme::kTextSmall, theme::kInkQuiet, role);
        return;
    }
    for (const auto& gate : gates) {
        const float height = gate_height(gate, width);
        // The 3 pixels held back separate this gate's box from the next, while top still advances
        // by the full height.
        text(painter, {x, top, width, height - 3}, gate, theme::kTextSmall, kGate, paint::FontRole::Text);
        top += height;
    }
}

}  // namespace workflow_ui
