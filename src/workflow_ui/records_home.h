#pragma once
// The Cadet training, Training and Personnel actions pages: a home page per
// track with the records saved on this device, handing the whole page to
// the record wizard while a record of the track is open.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "settings/recent_actions.h"
#include "ui/page.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/record_kinds.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

void draw_records_home(ui::UiState& ui, paint::Painter& painter, float width, float height, const PageEnvironment& env,
                       ui::RecordsViewState& view, const std::vector<settings::Entry>& entries, ui::Page page);
// The page that shows the record wizard for the state's record: none while
// the state shows the start sheet (every home page is then its own).
std::optional<ui::Page> wizard_page_of(const workflow::WorkflowState& state, ui::Page origin_page);
ui::Page page_of_action_type(workflow::ActionType type);

void draw_records_list(ui::UiState& ui, paint::Painter& painter, paint::Rect rect, ui::RecordsViewState& view,
                       const std::vector<const settings::Entry*>& entries, bool enabled, std::string_view empty_title,
                       std::string_view empty_text);

// The rows of the list inside a clip of `rect` rounded by `radius`, from
// the offset `scroll`; they leave room for the scroll bar when `max` > 0.
void draw_dated_record_rows(ui::UiState& ui, paint::Painter& painter, paint::Rect rect, float radius,
                            const std::vector<const settings::Entry*>& entries, float scroll, float max, bool enabled);

std::uint8_t record_status_class(std::string_view status);
std::optional<workflow::ActionType> entry_training_type(const settings::Entry& entry);
// `query` is already trimmed and lower-cased.
bool filter_recent_records(std::uint8_t filter, std::string_view query, const settings::Entry& entry);

}  // namespace workflow_ui
