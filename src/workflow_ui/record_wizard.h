#pragma once
// The record wizard of the report pages: header, step strip, the form card
// and side panel of the current step (or a sheet page), and the footer.

#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/review_rows.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// The record wizard down the content column: the bureau banner, the step
// strip, the scrolling body (the form card with the side panel beside it
// when the column is wide, under it when narrow) and the footer.
namespace wizard_layout {
inline constexpr float kBannerTop = 58;
inline constexpr float kBannerHeight = 90;
inline constexpr float kStripTop = 156;
inline constexpr float kStripHeight = 36;
inline constexpr float kStripCellInset = 3;  // a step's cell (and its highlight) inside the strip
inline constexpr float kBodyTop = 201;
// The side panel stands beside the card from this content width on, with
// its width a share of the column within bounds.
inline constexpr float kWideFrom = 665;
inline constexpr float kSideShare = 0.28f;
inline constexpr float kSideMinWidth = 195;
inline constexpr float kSideMaxWidth = 265;
inline constexpr float kSideGap = 10;        // between the card and the side panel
inline constexpr float kScrollbarRoom = 12;  // right of the body, for the scroll bar
inline constexpr float kNarrowScrollbarRoom = 11;
inline constexpr float kStackGap = 12;  // narrow: between the card and the panel under it
// The footer's buttons stand this far above the page's foot; the body
// ends above them (and above the hint when narrow).
inline constexpr float kFooterInset = 99;
inline constexpr float kFooterButtonHeight = 33;
inline constexpr float kBackButtonWidth = 70;
inline constexpr float kWideBodyBottomInset = 111;
inline constexpr float kNarrowBodyBottomInset = 135;
}  // namespace wizard_layout

// `w` is the content width (page width − 264), `height` the page height.
void draw_record_wizard(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                        ui::RecordsViewState& view, const workflow::WorkflowState& state);

int form_field_sort_key(const workflow::WorkflowRow& row);
std::vector<workflow::WorkflowRow> keep_rows_of_step(std::vector<workflow::WorkflowRow> rows,
                                                     const workflow::WorkflowState& state);
void remove_cadet_summary_rows(std::vector<workflow::SummaryRow>& pairs);

// Whether a row may share a form line with its neighbour at `width`.
bool fits_half_width(const workflow::WorkflowRow& row, float width);

// What the wizard's width decides; the sheet pages share the body bottom.
struct WizardGeometry {
    bool wide = false;      // w ≥ 665
    float side_width = 0;   // S
    float card_width = 0;   // F
    float body_bottom = 0;  // B: where the footer starts
    paint::Rect hint;       // between the footer buttons when wide, above them when narrow
};
WizardGeometry wizard_geometry(float w, float height);

struct WizardHeaderTexts {
    std::string_view title;
    std::string_view subtitle;
};
WizardHeaderTexts wizard_header_texts(workflow::ActionType type);
// "Intake", "Processing", "Seal"; "Subject" … "Review"; or "Seal and submit"
// alone for a record loaded to be authorized.
std::vector<std::string_view> wizard_step_labels(const workflow::WorkflowState& state);
std::string_view wizard_card_title(const workflow::WorkflowState& state);
// "Promotion request" … "CO training record".
std::string_view record_title(workflow::ActionType type);

// The rows of the current step in the order the card shows them.
std::vector<workflow::WorkflowRow> wizard_step_rows(const workflow::WorkflowState& state);

struct FormRowLayout {
    std::vector<FormRowSlot> slots;
    float extent = 68;  // the rows' height inside the card, without the kind switcher
};
FormRowLayout layout_form_rows(const std::vector<workflow::WorkflowRow>& rows, float card_width);

// The kinds the switcher of a new record offers on its first step; empty
// when no switcher is shown.
std::vector<workflow::ActionType> kind_switcher_types(const workflow::WorkflowState& state);

// The side panel's summary pairs, adjusted for the kind.
std::vector<workflow::SummaryRow> wizard_summary_rows(const workflow::WorkflowState& state);
float side_panel_height(const workflow::WorkflowState& state, const std::vector<workflow::SummaryRow>& pairs,
                        const std::vector<std::string>& gates, float side_width);

// Everything the step form places for one paint, at the given scroll offset
// (clamped here to the new maximum).
struct StepFormLayout {
    WizardGeometry geometry;
    std::vector<workflow::WorkflowRow> rows;
    std::vector<FormRowSlot> slots;
    std::vector<workflow::ActionType> switcher;
    float switcher_height = 0;
    std::vector<workflow::SummaryRow> pairs;
    std::vector<std::string> gates;
    paint::Rect viewport;
    paint::Rect card;  // its y is the scrolled top
    paint::Rect side_panel;
    float max_scroll = 0;
    float offset = 0;
};
StepFormLayout layout_step_form(float w, float height, const workflow::WorkflowState& state, float scroll);

// Where the strip's highlight stands (`position`, in steps) and how far the
// step's fade has come (`progress`, 1 when settled), after recording the
// frame in `animation`.
struct StepStripFrame {
    float position = 0;
    float progress = 1;
};
StepStripFrame advance_step_animation(ui::StepAnimation& animation, unsigned step, workflow::ActionType type,
                                      ui::Instant now, bool reduce_motion);

// The footer's one line of help; read after the page has set the scroll.
std::string wizard_hint(const PageEnvironment& env, const ui::RecordsViewState& view,
                        const workflow::WorkflowState& state);

}  // namespace workflow_ui
