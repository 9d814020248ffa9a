#pragma once
// The layout vocabulary of the wizard, its sheet pages and the records
// list: row slots, the line estimate (text heights are estimated from
// character counts on every repaint, never measured) and the list scroll
// bar.

#include <cstddef>
#include <string_view>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/workflow_state.h"

namespace workflow_ui {

// One row of the step form, relative to the form card's top-left corner.
struct FormRowSlot {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool group_heading = false;
};

// One row of a sheet page's list; `y` from the list's top.
struct SheetRowSlot {
    float y = 0;
    float height = 0;
    float label_width = 0;
    float width = 0;
    bool group_heading = false;
    bool stacked = false;
    const workflow::FieldChoice* thumbnail = nullptr;  // into the state's choices
};

// The display lines a text needs at `width` with `char_width` pixels a
// character: one or more per line-feed piece; an empty text needs none.
std::size_t estimated_lines(std::string_view text, float width, float char_width);

void draw_scrollbar(ui::UiState& ui, paint::Painter& painter, paint::Rect viewport, float offset, float max);

}  // namespace workflow_ui
