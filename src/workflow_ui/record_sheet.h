#pragma once
// The wizard's sheet pages: choice lists, the record view, the operation
// review, the retry prompt and the record-number entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "paint/painter.h"
#include "ui/page.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// A sheet page under its heading, down the content column: at most one
// button (10 above what follows), the signature preview of a submission,
// the inline editor, and the list down to the wizard's body bottom.
namespace sheet_layout {
inline constexpr float kLeft = theme::kContentLeft;
inline constexpr float kTop = 155;
inline constexpr float kButtonGap = 10;
inline constexpr float kSignatureHeight = 60;
inline constexpr float kListMinHeight = 42;
}  // namespace sheet_layout

void draw_record_sheet_page(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                            ui::RecordsViewState& view, const workflow::WorkflowState& state);

// `origin` is the page the OpenRecord sheet was opened from.
std::string record_sheet_title(const workflow::WorkflowState& state, ui::Page origin);
std::string record_sheet_subtitle(const workflow::WorkflowState& state);

// The evidence that travels with the record, as plain rows for the
// Operation sheet: picked panel clips not attached yet, then local
// recordings.
std::vector<workflow::WorkflowRow> operation_evidence_rows(const workflow::WorkflowState& state,
                                                           const PageEnvironment& env);
// "01:01.2": whole minutes (at least two digits, never wrapped), seconds,
// tenths.
std::string format_evidence_time(std::uint64_t milliseconds);

// The inline editor of the focused field.
struct FieldEditor {
    std::string label;
    std::string text;  // the value's last 260 characters and the caret
    float box_height = 61;
    bool search = false;  // the member search: "Search" instead of "Done"
};
std::optional<FieldEditor> focused_field_editor(const workflow::WorkflowState& state,
                                                const std::vector<workflow::WorkflowRow>& rows);

struct SheetListLayout {
    std::vector<SheetRowSlot> slots;
    float content = 0;  // the list's full height
};
// `width` is the list's width less the scroll bar's room (W).
SheetListLayout layout_sheet_rows(const std::vector<workflow::WorkflowRow>& rows, const workflow::WorkflowState& state,
                                  const PageEnvironment& env, float width);

}  // namespace workflow_ui
