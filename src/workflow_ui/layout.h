#pragma once
// The layout vocabulary of the wizard, its sheet pages and the records
// list: row slots, the line estimate (text heights are estimated from
// character counts on every repaint, never measured) and the list scroll
// bar.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "paint/painter.h"
#include "paint/theme.h"
#include "ui/ui_state.h"
#include "workflow/workflow_state.h"

namespace workflow_ui {

// The report pages' colours and the content column come from the theme.
namespace theme = paint::theme;

// The step form's card: its padding, the title row with the rule under it,
// the kind switcher's tabs, and the rows from y 60, 9 apart, paired two to
// a line 10 apart where they fit, with 25 more above a group heading.
namespace form_card {
inline constexpr float kPadding = 15;
inline constexpr float kRuleTop = 48;
inline constexpr float kSwitcherTabTop = 59;
inline constexpr float kSwitcherTabHeight = 32;
inline constexpr float kSwitcherHeight = 46;  // what the switcher adds above the rows
inline constexpr float kRowsTop = 60;
inline constexpr float kRowGap = 9;
inline constexpr float kPairGap = 10;
inline constexpr float kPairedFrom = 380;  // the card width from which rows pair up
inline constexpr float kHeadingSpace = 25;
inline constexpr float kBottomPadding = 8;
}  // namespace form_card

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

// Where the scroll bar's parts go; nothing is shown while `max` is not
// positive, and a paging area exists only where more than 2 pixels of
// track lie beside the thumb.
struct ScrollbarGeometry {
    bool shown = false;
    paint::Rect track;
    paint::Rect thumb;
    std::optional<paint::Rect> page_up;
    std::optional<paint::Rect> page_down;
};
ScrollbarGeometry scrollbar_geometry(paint::Rect viewport, float offset, float max);

// A paging delta as the scroll command carries it: truncated, saturated to
// 32 bits, 0 for NaN.
std::int32_t scroll_delta(float delta);

}  // namespace workflow_ui
