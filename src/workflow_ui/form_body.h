#pragma once
// The inside of the record wizard: the step form card with its rows and the
// side panel, each field's row, the signature preview and the row list of
// the sheet pages. Painters only paint and record hit regions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/review_rows.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// Everything the wizard prepared for one paint of the step form.
struct FormBodyInputs {
    paint::Rect viewport;
    std::vector<FormRowSlot> slots;
    std::vector<workflow::WorkflowRow> rows;  // the current step's, in slot order
    paint::Rect card;                         // its y is the scrolled top
    std::string card_title;
    std::size_t step_count = 0;
    std::vector<workflow::ActionType> switcher;  // the kind switcher of a new record
    float switcher_height = 0;                   // 46 or 0
    paint::Rect side_panel;
    std::string summary;  // the record title of the kind
    std::vector<workflow::SummaryRow> summary_rows;
    std::vector<std::string> gates;
};

void draw_workflow_form_body(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env,
                             const workflow::WorkflowState& state, FormBodyInputs inputs);
void draw_form_row(ui::UiState& ui, paint::Painter& painter, paint::Rect rect, paint::Rect clip,
                   const workflow::WorkflowRow& row, const workflow::WorkflowState& state, bool enabled);
void draw_signature_status(paint::Painter& painter, paint::Rect rect, const workflow::WorkflowState& state);

// The row list of a sheet page.
struct SheetListInputs {
    paint::Rect viewport;
    float list_width = 0;
    float scroll = 0;
    std::vector<SheetRowSlot> slots;
    std::vector<workflow::WorkflowRow> rows;
};
void draw_form_inputs(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env, SheetListInputs inputs);

// How a step-form row is painted follows from its action alone.
enum class FormRowKind : std::uint8_t { Subject, Signature, TextInput, Dropdown, Check, Plain };
FormRowKind form_row_kind(const workflow::WorkflowRow& row, const workflow::WorkflowState& state);

// The step form also ticks a check whose text begins with "Confirmed" (the
// confirmed evidence skip); the sheet pages tick only the four exact words.
enum class CheckTexts : std::uint8_t { StepForm, Sheet };
bool check_text_ticked(std::string_view value, CheckTexts texts);

// What a field, check or plain row of `width` shows.
struct FormRowLook {
    FormRowKind kind = FormRowKind::Plain;
    std::string title;        // as shown: the search field is named after the record kind
    float title_height = 18;  // 18 for one estimated line, at least 40 for more
    bool focused = false;
    bool highlighted = false;  // the member search result under the keyboard highlight
    bool ticked = false;
    std::string value;  // the typed tail with the caret, the text or a placeholder
    bool value_is_placeholder = false;
};
FormRowLook form_row_look(const workflow::WorkflowRow& row, const workflow::WorkflowState& state, float width);
float form_row_title_height(std::string_view title, float width);

// What a click on a row sends; none for a row that only informs.
std::optional<ui::UiTarget> form_row_target(const workflow::WorkflowRow& row);

// The kind switcher's tabs across the card, in list order.
std::vector<paint::Rect> switcher_tabs(paint::Rect card, std::size_t count);

// A sheet row's stacked title height, estimated at 8.5 pixels a character.
float sheet_title_height(std::string_view title, float slot_width);
// A sheet row's "Preview ↗" can be pressed only while wholly in view.
bool preview_button_enabled(paint::Rect viewport, float row_top, bool busy);

}  // namespace workflow_ui
