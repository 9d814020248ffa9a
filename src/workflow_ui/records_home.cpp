/*
 * Draws the pages that list saved records, one for personnel actions and one layout shared by
 * cadet and officer training, and gives the page over to the record wizard when the workflow state
 * places it there. On each paint the saved entries are sorted into tracks by entry_training_type,
 * narrowed by search and filter on the training pages, and passed to draw_records_list, which
 * settles the scroll offset before the rows are drawn. The status class from record_status_class
 * ties the counts, the filter and the row colours together. Nothing here changes a record: buttons
 * and rows carry messages or commands as click targets, and only the scroll fields of the view are
 * written during painting.
 */
#include "workflow_ui/records_home.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/text.h"
#include "core/time.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "ui/case_mapping.h"
#include "ui/widgets.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/bureau_header.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/record_wizard.h"

namespace workflow_ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using workflow::ActionType;
using workflow::WorkflowMessage;
namespace wm = workflow::workflow_message;

namespace {

using namespace home_layout;
constexpr float kLeft = theme::kContentLeft;

// A record's status class (see record_status_class): other, draft,
// awaiting review, needs changes, completed.
constexpr Color kNeedsChanges = 0xFFEE6C66;
// Indexed by the result of record_status_class, so the order and the length of five must match the
// values 0 to 4 it returns. The count strip and the list rows both read it.
constexpr std::array<Color, 5> kClassColors = {theme::kInkQuiet, theme::kInkMuted, theme::kWarning, kNeedsChanges,
                                               theme::kGood};
constexpr Color kSelectedSegment = 0xFF2D3E48;
constexpr Color kEmptyListFill = 0xFF17222B;
// The personnel rows' tiles: the status colours at a low alpha.
constexpr Color kPromotionTile = 0x2453DFAB;
constexpr Color kDemotionTile = 0x24ABE3F5;
constexpr Color kReprimandTile = 0x24F2BD59;
// Indexed by `view.filter`. Positions 1 to 4 are the status classes of the same number, but
// position 0 means no filter rather than class 0, so records of the class "other" cannot be picked
// out on their own.
constexpr std::array<std::string_view, 5> kFilterLabels = {"All statuses", "Drafts", "Awaiting review", "Needs changes",
                                                           "Completed"};

// Takes the message by value and moves it into the action, so a caller can pass a temporary
// without a copy of its contents.
ui::UiTarget workflow_target(WorkflowMessage message) {
    return ui::action_target(ui::app_action::Workflow{std::move(message)});
}

ui::UiTarget records_view_target(ui::RecordsViewCommand command) {
    return ui::action_target(ui::app_action::RecordsView{command});
}

// The target holds nothing that varies between uses, so it is built once on first use and the same
// object is handed to each access button on both kinds of page.
const ui::UiTarget& refresh_access_target() {
    static const ui::UiTarget target = ui::action_target(ui::app_action::ReloadTrainingAccess{});
    return target;
}

// Works byte by byte on the letters a to z and leaves other bytes, including those of multi-byte
// characters, as they are. That is enough for status names and does not depend on the locale.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The counterpart for title prefixes. Searching uses ui::to_lower_text instead, because a search
// may contain letters outside ASCII.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Keeps the order of `entries` and returns pointers into it, so that vector must outlive the
// result and must not grow or shrink meanwhile. An empty `track` is a real choice: two empty
// optionals compare equal, so it selects the entries that have no training type, which is how the
// personnel page gets its list.
std::vector<const settings::Entry*> entries_of_track(const std::vector<settings::Entry>& entries,
                                                     std::optional<ActionType> track) {
    std::vector<const settings::Entry*> out;
    for (const auto& entry : entries)
        if (entry_training_type(entry) == track) out.push_back(&entry);
    return out;
}

// Steps shared by the two training pages: header, buttons, track switch,
// counts, search row and list.
void draw_training_home(ui::UiState& ui, paint::Painter& painter, float w, float h, const PageEnvironment& env,
                        ui::RecordsViewState& view, const std::vector<settings::Entry>& entries, ui::Page page) {
    // Dereferenced without a check, because draw_records_home has already returned when there is
    // no state.
    const workflow::WorkflowState& state = *env.state;
    const bool enabled = !env.busy;
    const bool cadet_page = page == ui::Page::CadetTraining;
    const float r = kLeft + w;
    // The cadet page has a single fixed track, while the officer page follows the track switch.
    // From here on the texts, the create button and the entries depend on this kind.
    const ActionType k = cadet_page ? ActionType::CadetTraining : view.track;

    // These start as the CO texts and are replaced for the other two tracks, so a new training
    // kind would show the CO wording until it gets a branch of its own.
    std::string_view subtitle = "Assess commissioned officers against the CO rubric.";
    std::string_view new_label = "New CO record";
    if (k == ActionType::CadetTraining) {
        subtitle = "Induction checklists, evidence and trainer authorization.";
        new_label = "New cadet record";
    } else if (k == ActionType::NcoTraining) {
        subtitle = "Assess non-commissioned officers against the NCO rubric.";
        new_label = "New NCO record";
    }
    draw_bureau_header(painter, {kLeft, kBannerTop, w, kBannerHeight}, k,
                       k == ActionType::CadetTraining ? "Cadet Training" : "Officer Training", subtitle);

    // The same place holds one of two buttons: creating a record when the state allows this kind,
    // otherwise reloading the access data that could make it possible.
    if (workflow::creatable_action_types(state, k))
        ui::draw_button(ui, painter, {kLeft, kButtonRowTop, 149, kButtonHeight}, new_label,
                        workflow_target(wm::ChooseActionType{k}), ui::ButtonStyle::Primary, enabled);
    else
        ui::draw_button(ui, painter, {kLeft, kButtonRowTop, 149, kButtonHeight}, "Refresh access",
                        refresh_access_target(), ui::ButtonStyle::Secondary, enabled);
    ui::draw_button(ui, painter, {389, kButtonRowTop, 126, kButtonHeight}, "Open by number",
                    workflow_target(wm::ShowOpenRecord{cadet_page}), ui::ButtonStyle::Secondary, enabled);
    // The guide and panel buttons stay enabled while the workflow is busy, unlike the three record
    // buttons beside them, which follow `enabled`.
    ui::draw_button(ui, painter, {r - 212, kButtonRowTop, 115, kButtonHeight}, "Training guide \u2197",
                    ui::action_target(ui::app_action::OpenTrainingGuide{}), ui::ButtonStyle::Ghost, true);
    ui::draw_button(ui, painter, {r - 95, kButtonRowTop, 95, kButtonHeight}, "Open panel \u2197",
                    ui::action_target(ui::app_action::OpenProfile{}), ui::ButtonStyle::Ghost, true);

    // The whole track before search and filter. The counts, the list and the choice of empty-list
    // text all start from it.
    const std::vector<const settings::Entry*> own = entries_of_track(entries, k);

    // The top of the counts strip, from which the heading, search row and list are all placed.
    // Without a track switch the strip moves up into that row, and the rest of the page follows.
    float y0 = kTrackRowTop;
    if (!cadet_page) {
        paint::draw_text(painter, {kLeft, kTrackRowTop, w - 260, 31}, "Training track", theme::kTextLabel, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        // Anchored to the right edge of the column, so the switch keeps its size and the label to
        // its left takes up any change in width.
        const Rect track_switch{r - kTrackSwitchWidth, kTrackRowTop, kTrackSwitchWidth, kTrackSwitchHeight};
        paint::fill_rounded_rect(painter, track_switch, 7, theme::kInputFill);
        paint::stroke_rounded_rect(painter, track_switch, 7, theme::kRule);
        constexpr ActionType tracks[] = {ActionType::NcoTraining, ActionType::CoTraining};
        constexpr std::string_view labels[] = {"NCO Training", "CO Training"};
        for (int i = 0; i < 2; ++i) {
            const Rect segment{r - kTrackSwitchWidth + kTrackSegmentInset + kTrackSegmentWidth * static_cast<float>(i),
                               kTrackRowTop + kTrackSegmentInset, kTrackSegmentWidth,
                               kTrackSwitchHeight - 2 * kTrackSegmentInset};
            const bool current = view.track == tracks[i];
            if (current) paint::fill_rounded_rect(painter, segment, 4, kSelectedSegment);
            paint::draw_text(painter, segment, labels[i], theme::kTextSmall, current ? theme::kInk : theme::kInkMuted,
                             FontStyle::Regular, Align::Centre, FontRole::Semibold);
            ui::add_clickable_area(ui, painter, segment, track_switch,
                                   records_view_target(ui::records_view_command::SelectCategory{tracks[i]}), true);
        }
        y0 = kCountsTopBelowTracks;
    }

    // Counts of the whole track, whatever the search and filter show.
    std::array<std::size_t, 5> per_class{};
    // The status class is used directly as the index, so a sixth class would need a larger array
    // here as well as a new colour.
    for (const settings::Entry* entry : own) ++per_class[record_status_class(entry->status)];
    const Rect strip{kLeft, y0, w, kCountsHeight};
    paint::fill_rounded_rect(painter, strip, 8, theme::kPanelFill);
    paint::stroke_rounded_rect(painter, strip, 8, theme::kRule);
    const float c = w / 4;
    constexpr std::string_view count_labels[] = {"Recent records", "Awaiting review", "Needs changes", "Completed"};
    // Class 0 is borrowed here to mean the whole track. Drafts and unrecognized statuses appear
    // only in that total, so the other three need not add up to it: with 3 drafts, 2 awaiting
    // review, 1 needing changes and 4 completed, the strip reads 10, 2, 1, 4.
    constexpr std::uint8_t count_classes[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const float x = kLeft + static_cast<float>(i) * c;
        // A divider stands at the left edge of each column but the first, which gives three lines
        // for four columns.
        if (i >= 1) painter.fill_rect({x, y0 + 11, 1, 40}, theme::kRule);
        const std::uint8_t cls = count_classes[i];
        const std::size_t count = cls == 0 ? own.size() : per_class[cls];
        paint::draw_text(painter, {x + 12, y0 + 3, c - 24, 33}, std::to_string(count), 25, theme::kInk, FontStyle::Bold,
                         Align::Left, FontRole::Display);
        paint::draw_text(painter, {x + 12, y0 + 34, c - 22, 23}, count_labels[i], theme::kTextSmall, kClassColors[cls],
                         FontStyle::Regular, Align::Left, FontRole::Text);
    }

    paint::draw_text(painter, {kLeft, y0 + kHeadingOffset, w, 27}, "Recent training records", 19, theme::kInk,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);

    const float y1 = y0 + kSearchOffset;
    const Rect box{kLeft, y1, w - kSearchWidthInset, kSearchHeight};
    paint::fill_rounded_rect(painter, box, 5, theme::kInputFill);
    paint::stroke_rounded_rect(painter, box, 5, view.search_focused ? theme::kAccent : theme::kInputBorder);
    paint::draw_text(painter, {kLeft + 7, y1, 20, kSearchHeight}, ui::glyph(0xE721), 12, theme::kInkQuiet,
                     FontStyle::Regular, Align::Centre, FontRole::Icon);
    // While the box has focus, a bar is added after the text as a caret, and an empty search shows
    // the bar alone. The placeholder appears only without focus. The bar goes into this copy, so
    // it does not get into the search itself.
    std::string shown;
    if (view.search_focused)
        shown = view.search + "\u2502";
    else
        shown = view.search.empty() ? std::string("Search reference or title") : view.search;
    paint::draw_text(painter, {kLeft + 31, y1, w - 238, kSearchHeight}, shown, theme::kTextBody,
                     view.search.empty() ? theme::kInkQuiet : theme::kInk, FontStyle::Regular, Align::Left,
                     FontRole::Text);
    ui::add_clickable_area(ui, painter, box, box, records_view_target(ui::records_view_command::StartSearch{}), true);
    // A filter value beyond the labels shows the first label, which keeps the lookup inside the
    // array.
    ui::draw_button(ui, painter, {r - 189, y1, 128, kSearchHeight}, kFilterLabels[view.filter < 5 ? view.filter : 0],
                    records_view_target(ui::records_view_command::CycleFilter{}), ui::ButtonStyle::Secondary, true);
    ui::draw_button(ui, painter, {r - 55, y1, 55, kSearchHeight}, "Reset",
                    records_view_target(ui::records_view_command::ClearSearch{}), ui::ButtonStyle::Ghost, true);

    // Prepared once for the whole list, since filter_recent_records lowers only the title and
    // expects the query to be lower case already. A search made only of spaces becomes empty here
    // and hides nothing.
    const std::string query = ui::to_lower_text(core::trim_unicode_space(view.search));
    std::vector<const settings::Entry*> shown_entries;
    for (const settings::Entry* entry : own)
        if (filter_recent_records(view.filter, query, *entry)) shown_entries.push_back(entry);
    // The list takes the height left above the bottom inset but no less than kListMinHeight, so on
    // a short page it reaches past that inset instead of collapsing or getting a negative height.
    const float list_y = y1 + kListGap;
    // Tells a track without records from one whose records are all hidden by the search or filter,
    // so the empty card does not claim that nothing is saved.
    const bool none_at_all = own.empty();
    draw_records_list(ui, painter, {kLeft, list_y, w, std::max(h - kListBottomInset - list_y, kListMinHeight)}, view,
                      shown_entries, enabled, none_at_all ? "No records yet" : "No matching records",
                      none_at_all ? "Training saved on this device will appear here."
                                  : "Try a different reference, title or status.");
}

// The fixed content of one row of the actions panel. The text views refer to string literals,
// which lets the table be a compile-time constant.
struct PersonnelRow {
    ActionType kind;
    float y;  // the tile's top; title, text and button follow from it
    Color tile;
    char32_t glyph;
    Color glyph_color;
    std::string_view title;
    std::string_view text;
};

// Draws the three kinds of action with a button each, then the saved records without a training
// type. The search text and status filter of the view are not applied here, so a filter left over
// from a training page does not shorten this list.
void draw_personnel_home(ui::UiState& ui, paint::Painter& painter, float w, float h, const PageEnvironment& env,
                         ui::RecordsViewState& view, const std::vector<settings::Entry>& entries) {
    const workflow::WorkflowState& state = *env.state;
    const bool enabled = !env.busy;
    const float r = kLeft + w;
    draw_bureau_header(painter, {kLeft, kBannerTop, w, kBannerHeight}, ActionType::Promotion, "Personnel Actions",
                       "Rank changes and disciplinary records for regiment members.");

    const Rect panel{kLeft, kPersonnelPanelTop, w, kPersonnelPanelHeight};
    paint::fill_rounded_rect(painter, panel, 9, theme::kPanelFill);
    paint::stroke_rounded_rect(painter, panel, 9, theme::kRule);
    static constexpr PersonnelRow rows[] = {
        {ActionType::Promotion, kPersonnelRowTop, kPromotionTile, 0xE70E, theme::kGood, "Promotion",
         "Nominate a member for a higher rank."},
        {ActionType::Demotion, kPersonnelRowTop + kPersonnelRowPitch, kDemotionTile, 0xE70D, theme::kAccent, "Demotion",
         "Record a reduction in rank and its cause."},
        {ActionType::Reprimand, kPersonnelRowTop + 2 * kPersonnelRowPitch, kReprimandTile, 0xE7BA, theme::kWarning,
         "Reprimand", "Record an incident, severity and evidence."},
    };
    // Whether the Promotion slot of the options cache is filled stands for all three rows. It only
    // matters for a kind that cannot be created, where it separates "not loaded yet" from "loaded,
    // but not permitted".
    const bool access_loaded = state.options_cache[workflow::options_slot(ActionType::Promotion)].has_value();
    for (const PersonnelRow& row : rows) {
        const Rect tile{kLeft + 13, row.y, 38, 38};
        paint::fill_rounded_rect(painter, tile, 8, row.tile);
        paint::draw_text(painter, tile, ui::glyph(row.glyph), 17, row.glyph_color, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        paint::draw_text(painter, {kLeft + 66, row.y - 9, w - 211, 29}, row.title, 18, theme::kInk, FontStyle::Regular,
                         Align::Left, FontRole::Semibold);
        paint::draw_text(painter, {kLeft + 66, row.y + 19, w - 211, 24}, row.text, theme::kTextBody, theme::kInkQuiet,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        const Rect button{r - kPersonnelButtonRight, row.y + 3, 125, 32};
        const ui::UiTarget choose = workflow_target(wm::ChooseActionType{row.kind});
        // Creating comes first, whatever the cache holds. Otherwise an unfilled cache offers a
        // reload, and a filled one leaves a disabled button, because asking again from this row is
        // not offered once the answer is known.
        if (workflow::creatable_action_types(state, row.kind))
            ui::draw_button(ui, painter, button, "Choose member", choose, ui::ButtonStyle::Secondary, enabled);
        else if (!access_loaded)
            ui::draw_button(ui, painter, button, "Check access", refresh_access_target(), ui::ButtonStyle::Secondary,
                            enabled);
        else
            ui::draw_button(ui, painter, button, "Access required", choose, ui::ButtonStyle::Secondary, false);
    }
    // The rules between the rows, halfway between one row's tile and the next.
    painter.fill_rect({kLeft + 14, kPersonnelRowTop + 51, w - 28, 1}, theme::kRule);
    painter.fill_rect({kLeft + 14, kPersonnelRowTop + kPersonnelRowPitch + 51, w - 28, 1}, theme::kRule);

    paint::draw_text(painter, {kLeft, kPersonnelHeadingTop, w - 245, 35}, "Recent actions", 19, theme::kInk,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    ui::draw_button(ui, painter, {r - 236, kPersonnelHeadingTop, 124, 32}, "Open by number",
                    workflow_target(wm::ShowOpenRecord{false}), ui::ButtonStyle::Secondary, enabled);
    // Offered whatever the access state, so permissions can be reloaded even when the rows above
    // show "Access required".
    ui::draw_button(ui, painter, {r - 106, kPersonnelHeadingTop, 106, 32}, "Refresh access", refresh_access_target(),
                    ui::ButtonStyle::Ghost, enabled);

    draw_records_list(
        ui, painter,
        {kLeft, kPersonnelListTop, w, std::max(h - (kPersonnelListTop + kListBottomInset), kListMinHeight)}, view,
        entries_of_track(entries, std::nullopt), enabled, "No records yet",
        "Personnel actions saved on this device will appear here.");
}

}  // namespace

// Names the page on which the wizard replaces the home view, or nothing while the start sheet is
// up, so that no page gives way to it. While a record is being opened by number, the sheet
// decides: the cadet page for training, otherwise the page the user came from. In other cases the
// action type decides, so a Demotion belongs to the personnel page.
std::optional<ui::Page> wizard_page_of(const workflow::WorkflowState& state, ui::Page origin_page) {
    if (state.sheet.is<workflow::WorkflowSheet::StartRecord>()) return std::nullopt;
    if (const auto* open = state.sheet.get<workflow::WorkflowSheet::OpenRecord>())
        return open->training ? ui::Page::CadetTraining : origin_page;
    return page_of_action_type(state.action_type);
}

// The switch lists each kind without a default, so a compiler can warn when a new one is added.
// The personnel kinds leave the switch and share the final return, which also covers a value
// outside the enumeration.
ui::Page page_of_action_type(ActionType type) {
    switch (type) {
        case ActionType::CadetTraining:
            return ui::Page::CadetTraining;
        case ActionType::NcoTraining:
        case ActionType::CoTraining:
            return ui::Page::Training;
        case ActionType::Promotion:
        case ActionType::Demotion:
        case ActionType::Reprimand:
            break;
    }
    return ui::Page::PersonnelActions;
}

// The entry point for painting any of these pages. Without a workflow state it draws nothing and
// leaves the view untouched.
void draw_records_home(ui::UiState& ui, paint::Painter& painter, float width, float height, const PageEnvironment& env,
                       ui::RecordsViewState& view, const std::vector<settings::Entry>& entries, ui::Page page) {
    if (!env.state) return;
    const workflow::WorkflowState& state = *env.state;
    const float w = theme::content_width(width);
    // An empty optional is unequal to any page, so the start sheet falls through to the home view.
    // The wizard also stays off the pages it does not belong to, which keep showing their lists.
    if (wizard_page_of(state, view.origin_page) == page) {
        draw_record_wizard(ui, painter, w, height, env, view, state);
        return;
    }
    if (page == ui::Page::PersonnelActions)
        draw_personnel_home(ui, painter, w, height, env, view, entries);
    else
        draw_training_home(ui, painter, w, height, env, view, entries, page);
}

// Stores the viewport and scroll range in `view` on each paint, then brings the offset into that
// range before drawing. The NaN test has to come before the clamp, because comparisons with NaN
// are false and std::clamp would pass it through.
void draw_records_list(ui::UiState& ui, paint::Painter& painter, Rect rect, ui::RecordsViewState& view,
                       const std::vector<const settings::Entry*>& entries, bool enabled, std::string_view empty_title,
                       std::string_view empty_text) {
    const float n = static_cast<float>(entries.size());
    // How far the content overruns the rectangle, or 0 when it fits. Rows taking 600 in a
    // rectangle 400 high give 200. The same value later decides whether rows leave room for the
    // scroll bar.
    const float max = std::max(kRowPitch * n - rect.height, 0.0f);
    // Written before the branch for an empty list, so a list that has just become empty does not
    // leave the area and range of the earlier one behind.
    view.viewport = {rect.x, rect.y, rect.width, rect.height};
    view.viewport_set = true;
    view.max_scroll = max;
    // A list that shrank (filtered, or a row dropped) keeps the offset in range.
    view.scroll = std::isnan(view.scroll) ? 0.0f : std::clamp(view.scroll, 0.0f, max);

    if (entries.empty()) {
        // The card is at most 75 high and shrinks with a lower rectangle. The icon is centred on
        // this height, and the two texts split it: at 75 the title starts 2 below the top and the
        // description 35.5 below it.
        const float e = std::min(rect.height, 75.0f);
        const Rect card{rect.x, rect.y, rect.width, e};
        paint::fill_rounded_rect(painter, card, 8, kEmptyListFill);
        paint::stroke_rounded_rect(painter, card, 8, theme::kRule);
        paint::draw_text(painter, {rect.x + 11, rect.y + (e - 32) / 2, 32, 32}, ui::glyph(0xE8A5), 19, theme::kInkQuiet,
                         FontStyle::Regular, Align::Centre, FontRole::Icon);
        paint::draw_text(painter, {rect.x + 52, rect.y + 2, rect.width - 65, e / 2 + 2}, empty_title, theme::kTextLabel,
                         theme::kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(painter, {rect.x + 52, rect.y + e / 2 - 2, rect.width - 65, e / 2}, empty_text,
                         theme::kTextSmall, theme::kInkQuiet, FontStyle::Regular, Align::Left, FontRole::Text);
        return;
    }
    // Uses the offset as clamped above, since the row drawing does not check it again.
    draw_dated_record_rows(ui, painter, rect, 6, entries, view.scroll, max, enabled);
    draw_scrollbar(ui, painter, rect, view.scroll, max);
}

// Draws the rows that touch `rect` at the given offset. `scroll` and `max` are taken as they come,
// so the caller must have clamped them, and each pointer in `entries` must be non-null.
void draw_dated_record_rows(ui::UiState& ui, paint::Painter& painter, Rect rect, float radius,
                            const std::vector<const settings::Entry*>& entries, float scroll, float max, bool enabled) {
    // Has to be a named local: an unnamed result would be destroyed at the end of this statement,
    // before the clip is set and the rows are drawn.
    auto saved = painter.save_state();
    painter.clip_rounded_rect(rect, radius);
    // When the list can scroll, the rows give up 12 on the right for the scroll bar. The status
    // text and the glyph are placed from this narrower edge and move with it.
    const float row_width = max > 0 ? rect.width - 12 : rect.width;
    const float r = rect.x + row_width;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The row's top after scrolling. With an offset of one and a half pitches, the row at
        // index 2 starts half a pitch below the top of the list.
        const float t = rect.y + kRowPitch * static_cast<float>(i) - scroll;
        // Rows wholly above or below are skipped and add no click area. A row cut by an edge is
        // still drawn and left to the clip.
        if (t + kRowHeight < rect.y || t >= rect.y + rect.height) continue;
        const settings::Entry& entry = *entries[i];
        const Rect row{rect.x, t, row_width, kRowHeight};
        paint::fill_rounded_rect(painter, row, 7, theme::kRowFill);
        paint::stroke_rounded_rect(painter, row, 7, theme::kRule);
        paint::draw_text(painter, {rect.x + 13, t + 4, row_width - 170, 25}, entry.title, theme::kTextLarge,
                         theme::kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(painter, {rect.x + 13, t + 29, row_width - 170, 22},
                         fmt::format("#{}   \u00b7   {}", entry.id, core::format_local(entry.recorded, "%d %b, %H:%M")),
                         theme::kTextSmall, theme::kInkQuiet, FontStyle::Regular, Align::Left, FontRole::Text);
        // Only this copy is changed for display, so "NEEDS_CHANGES" reads "needs changes".
        std::string status = entry.status;
        std::replace(status.begin(), status.end(), '_', ' ');
        // Taken from the stored status, not the display copy: the class names are matched with
        // their underscores, and "UNDER REVIEW" would fall into class 0.
        const std::uint8_t cls = record_status_class(entry.status);
        // Colour is kept for the classes that await review, need changes or are completed. Drafts
        // and unrecognized statuses share the muted ink.
        paint::draw_text(painter, {r - 165, t + 4, 132, 49}, ui::to_lower_text(status), theme::kTextSmall,
                         cls >= 2 ? kClassColors[cls] : theme::kInkMuted, FontStyle::Regular, Align::Centre,
                         FontRole::Semibold);
        paint::draw_text(painter, {r - 30, t + 10, 22, 38}, ui::glyph(0xE76C), 13, theme::kInkQuiet, FontStyle::Regular,
                         Align::Centre, FontRole::Icon);
        // The whole row is the click area. The message carries the cadet flag along with the
        // number, and the row does not respond while the workflow is busy.
        ui::add_clickable_area(ui, painter, row, rect, workflow_target(wm::OpenRecordNumber{entry.cadet, entry.id}),
                               enabled);
    }
}

// Ignores surrounding space and ASCII case, then compares whole names. An unknown or empty status
// gives 0, which still counts in the track's total and shows under "All statuses". A new status
// name has to be added here to reach a count, a filter and a colour.
std::uint8_t record_status_class(std::string_view status) {
    const std::string s = ascii_upper(core::trim_unicode_space(status));
    if (s == "DRAFT" || s == "SAVED") return 1;
    if (s == "PASSED" || s == "APPROVED" || s == "EXECUTED" || s == "COMPLETED") return 4;
    if (s == "SUBMITTED" || s == "UNDER_REVIEW") return 2;
    if (s == "NEEDS_CHANGES" || s == "CHANGES_REQUESTED" || s == "AMENDMENT_REQUIRED") return 3;
    // Covers any stage of waiting without listing each: "pending_x" gives 2, while a bare
    // "PENDING" lacks the underscore and gives 0.
    if (s.starts_with("PENDING_")) return 2;
    return 0;
}

// The cadet flag wins over the title. Other entries are recognized only by how their title begins,
// in any ASCII case, so the wording of saved titles decides the track: "NCO Training 7" is NCO
// training, but "My NCO training" has no type and is listed with the personnel actions.
std::optional<ActionType> entry_training_type(const settings::Entry& entry) {
    if (entry.cadet) return ActionType::CadetTraining;
    const std::string title = ascii_lower(entry.title);
    if (title.starts_with("nco training")) return ActionType::NcoTraining;
    if (title.starts_with("co training")) return ActionType::CoTraining;
    return std::nullopt;
}

// The status filter and the query must both pass, and the query may match either the title or the
// number. `query` must already be trimmed and in lower case, as only the title is lowered here.
bool filter_recent_records(std::uint8_t filter, std::string_view query, const settings::Entry& entry) {
    if (filter != 0 && record_status_class(entry.status) != filter) return false;
    if (query.empty()) return true;
    if (ui::to_lower_text(entry.title).find(query) != std::string::npos) return true;
    // Leading hash signs are dropped because the rows show numbers as "#12", and users may type
    // them that way. A query of hashes alone leaves an empty number, which is found in any id, so
    // the list stays whole until a digit follows.
    const std::size_t hashes = query.find_first_not_of('#');
    const std::string_view number = hashes == std::string_view::npos ? std::string_view{} : query.substr(hashes);
    // Matches any part of the number, so "#12" finds 12, 312 and 1205.
    return std::to_string(entry.id).find(number) != std::string::npos;
}

}  // namespace workflow_ui
