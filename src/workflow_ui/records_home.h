#pragma once
// The Cadet training, Training and Personnel actions pages: a home page per
// track with the records saved on this device, handing the whole page to
// the record wizard while a record of the track is open.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "paint/theme.h"
#include "settings/recent_actions.h"
#include "ui/page.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/record_kinds.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// The report home pages, in page pixels down the content column: the
// bureau banner, a row of buttons, the track switch (Training only), the
// counts strip, the list heading, the search row and the list down to the
// page's foot.
namespace home_layout {
inline constexpr float kBannerTop = 60;
inline constexpr float kBannerHeight = 104;
inline constexpr float kButtonRowTop = 175;
inline constexpr float kButtonHeight = 34;
inline constexpr float kTrackRowTop = 222;  // the track switch; without one, the counts strip
inline constexpr float kTrackSwitchWidth = 252;
inline constexpr float kTrackSwitchHeight = 32;
inline constexpr float kTrackSegmentWidth = 123;
inline constexpr float kTrackSegmentInset = 3;
inline constexpr float kCountsTopBelowTracks = 264;
inline constexpr float kCountsHeight = 62;
// From the counts strip's top: the list heading, the search row.
inline constexpr float kHeadingOffset = 76;
inline constexpr float kSearchOffset = 109;
inline constexpr float kSearchHeight = 32;
inline constexpr float kSearchWidthInset = 197;  // the box is the content width less this
inline constexpr float kListGap = 42;            // from the search row's top to the list
inline constexpr float kListBottomInset = 54;    // the list ends this far above the page's foot
inline constexpr float kListMinHeight = 45;
inline constexpr float kRowPitch = 62;
inline constexpr float kRowHeight = 58;
// Personnel actions: a panel of three rows, 64 apart, then the heading
// "Recent actions" with its buttons, then the list.
inline constexpr float kPersonnelPanelTop = 177;
inline constexpr float kPersonnelPanelHeight = 192;
inline constexpr float kPersonnelRowTop = 190;  // the first row's tile
inline constexpr float kPersonnelRowPitch = 64;
inline constexpr float kPersonnelButtonRight = 139;  // a row's button starts this far left of the column's edge
inline constexpr float kPersonnelHeadingTop = 385;
inline constexpr float kPersonnelListTop = 428;
}  // namespace home_layout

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
