#pragma once
// The Recent actions page: the records the member saved from this program,
// newest first, paged to the window height, each with a button that reopens
// the record.

#include <span>

#include "paint/painter.h"
#include "settings/recent_actions.h"
#include "ui/ui_state.h"

namespace config_ui {

// Rows of one list page at a page height (at least 1).
std::size_t recent_actions_rows_per_page(float page_height);

void draw_recent_actions_page(ui::UiState& ui, paint::Painter& painter, float w, float h, bool signed_in,
                              bool request_in_flight, std::span<const settings::Entry> entries);

}  // namespace config_ui
