/*
 * Lays out and paints the record wizard for each frame: draw_record_wizard picks the step form or
 * a sheet page as the body, then adds the footer. For the form, layout_step_form turns the
 * workflow state into rows, slots, panels and a clamped scroll offset, and draw_step_form paints
 * from that result. Clicks change no state here; buttons and step cells carry a workflow message
 * or an app action as their target. The scroll position, its limit and the step animation live in
 * the shared view state. The body must be drawn before the footer, because the footer and its hint
 * read the scroll values the form has just stored.
 */
#include "workflow_ui/record_wizard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "paint/primitives.h"
#include "ui/widgets.h"
#include "workflow/panel_responses.h"
#include "workflow/readiness.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/bureau_header.h"
#include "workflow_ui/form_body.h"
#include "workflow_ui/readiness_panel.h"
#include "workflow_ui/record_sheet.h"

namespace workflow_ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::row_action;
using workflow::WorkflowMessage;
namespace wm = workflow::workflow_message;
using workflow::WorkflowRow;
using workflow::WorkflowSheet;

namespace {

using namespace wizard_layout;
constexpr float kLeft = theme::kContentLeft;
constexpr paint::Color kHint = theme::kAccent;
constexpr paint::Color kStepHighlight = 0xFF304653;
// Holds no alpha: the top byte is zero so that draw_step_form can OR in the fade's current
// strength.
constexpr std::uint32_t kStepFadeRgb = 0x10202B;

// The form estimates every text at this many pixels a character.
constexpr float kCharWidth = 7.7f;

ui::UiTarget workflow_target(WorkflowMessage message) {
    return ui::action_target(ui::app_action::Workflow{std::move(message)});
}

// The field a text input or a choice row edits.
template <class Message>
const std::string* message_key(const WorkflowRow& row) {
    // Null when the row carries another kind of action, so callers can use the result both as a
    // type test and as the field name. The string is not copied, so the pointer must not outlive
    // the row's message.
    const auto* message = row_action<Message>(row);
    return message ? &message->field : nullptr;
}

bool is_personnel(ActionType type) {
    return type == ActionType::Promotion || type == ActionType::Demotion || type == ActionType::Reprimand;
}

// The tests narrow the choice in order: after the first neither kind is personnel, after the
// second neither is cadet training, so only NCO and CO training reach the end. A new kind that is
// not handled above would join that last family.
bool same_family(ActionType a, ActionType b) {
    if (is_personnel(a) || is_personnel(b)) return is_personnel(a) && is_personnel(b);
    if (a == ActionType::CadetTraining || b == ActionType::CadetTraining) return a == b;
    return true;  // NCO and CO training
}

// Extra height for a title that wraps. The base row height already has room for one 18-pixel line,
// so that line is subtracted again: two lines give max(36, 40) - 18 = 22 more pixels, three give
// 54 - 18 = 36. The lower bound of 1 keeps the width positive on a very narrow card.
float title_growth(const WorkflowRow& row, float width) {
    const std::size_t lines = estimated_lines(row.title, std::max(width - 40, 1.0f), kCharWidth);
    if (lines < 2) return 0;
    return std::max(18.0f * static_cast<float>(lines), 40.0f) - 18;
}

// Picks the height from the field the row edits: 75 for long text inputs, 137 for the signature
// choice and 59 for the rest, including rows that edit no field. A wrapped title is added
// separately by title_growth.
float base_row_height(const WorkflowRow& row) {
    if (const std::string* key = message_key<wm::FocusField>(row)) {
        static constexpr std::string_view tall[] = {"notes",         "reason",        "supportNotes",
                                                    "evidenceNotes", "evidenceLinks", "evidenceSkippedReason"};
        if (std::find(std::begin(tall), std::end(tall), *key) != std::end(tall)) return 75;
    }
    if (const std::string* key = message_key<wm::OpenChoices>(row); key && *key == "signatureData") return 137;
    return 59;
}

// Zero-based, so it must stay one less than the number of labels from wizard_step_labels: 2 for
// the three cadet steps, 4 for the other five. The footer uses it to decide when "Continue" gives
// way to the closing buttons.
unsigned last_step(ActionType type) { return type == ActionType::CadetTraining ? 2 : 4; }

// `position` is measured in steps and may be fractional while the highlight slides. With five
// labels on a 1000-pixel strip a segment is 200 wide, so position 1.5 puts the highlight's segment
// 300 pixels from the left edge.
void draw_step_strip(ui::UiState& ui, paint::Painter& painter, float w, const PageEnvironment& env,
                     const workflow::WorkflowState& state, const std::vector<std::string_view>& labels,
                     float position) {
    const Rect strip{kLeft, kStripTop, w, kStripHeight};
    paint::fill_rounded_rect(painter, strip, 7, theme::kPanelFill);
    paint::stroke_rounded_rect(painter, strip, 7, theme::kRule);
    // Also keeps the segment width below from being divided by zero.
    if (labels.empty()) return;
    const float seg = w / static_cast<float>(labels.size());
    {
        // A step past the strip's end (a record loaded to be authorized keeps
        // its old step) must not paint its highlight outside the strip.
        auto saved = painter.save_state();
        painter.clip_rect(strip);
        paint::fill_rounded_rect(painter,
                                 {kLeft + position * seg + kStripCellInset, kStripTop + kStripCellInset,
                                  seg - 2 * kStripCellInset, kStripHeight - 2 * kStripCellInset},
                                 4, kStepHighlight);
        paint::fill_rounded_rect(painter, {kLeft + position * seg + 10, kStripTop + 31, seg - 20, 2}, 1,
                                 theme::kReportAccent);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Rect cell{kLeft + static_cast<float>(i) * seg + kStripCellInset, kStripTop + kStripCellInset,
                        seg - 2 * kStripCellInset, kStripHeight - 2 * kStripCellInset};
        // The ink follows the real step at once, while the highlight behind it may still be
        // sliding there.
        paint::draw_text(painter, cell, labels[i], theme::kTextBody, i == state.step ? theme::kInk : theme::kInkQuiet,
                         FontStyle::Regular, Align::Centre, FontRole::Semibold);
        ui::add_clickable_area(ui, painter, cell, strip, workflow_target(wm::GoToStep{static_cast<unsigned>(i)}),
                               !env.busy);
    }
}

void draw_step_form(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                    ui::RecordsViewState& view, const workflow::WorkflowState& state) {
    const ActionType type = state.action_type;
    const WizardHeaderTexts header = wizard_header_texts(type);
    draw_bureau_header(painter, {kLeft, kBannerTop, w, kBannerHeight}, type, header.title, header.subtitle);

    const std::vector<std::string_view> labels = wizard_step_labels(state);
    // Advances the animation kept in the view, so this is a state change and not just a query; the
    // strip and the fade below share its one result.
    const StepStripFrame frame =
        advance_step_animation(view.step_animation, state.step, type, ui.paint_now(), ui.reduce_motion);
    draw_step_strip(ui, painter, w, env, state, labels, frame.position);

    // The stored scroll may come from a longer step or a taller window. The layout clamps it to
    // this frame's content, and the clamped value is written back so that later readers start from
    // a position that exists.
    StepFormLayout layout = layout_step_form(w, height, state, view.scroll);
    view.viewport = {layout.viewport.x, layout.viewport.y, layout.viewport.width, layout.viewport.height};
    view.viewport_set = true;
    view.max_scroll = layout.max_scroll;
    view.scroll = layout.offset;

    const Rect viewport = layout.viewport;
    FormBodyInputs inputs;
    inputs.viewport = viewport;
    // The vectors are moved out of the layout from here on. Only its plain numbers and rectangles,
    // such as the offset and the scroll limit, may still be used afterwards.
    inputs.slots = std::move(layout.slots);
    inputs.rows = std::move(layout.rows);
    inputs.card = layout.card;
    inputs.card_title = std::string(wizard_card_title(state));
    inputs.step_count = labels.size();
    inputs.switcher = std::move(layout.switcher);
    inputs.switcher_height = layout.switcher_height;
    inputs.side_panel = layout.side_panel;
    inputs.summary = std::string(record_title(type));
    inputs.summary_rows = std::move(layout.pairs);
    inputs.gates = std::move(layout.gates);
    draw_workflow_form_body(ui, painter, env, state, std::move(inputs));

    // A veil over the fresh step that thins out with the cube of the remaining time: alpha 58 at
    // the start, 7 halfway (58 * 0.125, truncated) and nothing at the end. It is painted after the
    // body so that it covers it, and before the scroll bar so that the bar keeps its full colour.
    if (frame.progress < 1) {
        const float rest = 1 - frame.progress;
        const auto alpha = static_cast<std::uint32_t>(58 * rest * rest * rest);
        painter.fill_rect(viewport, (alpha << 24) | kStepFadeRgb);
    }
    draw_scrollbar(ui, painter, viewport, layout.offset, layout.max_scroll);
}

// Chooses the buttons from the open sheet and, on the form, from the step and kind. `right` is the
// content column's right edge, and the right-hand buttons are placed back from it by fixed
// distances.
void draw_footer(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                 const ui::RecordsViewState& view, const workflow::WorkflowState& state) {
    const WizardGeometry g = wizard_geometry(w, height);
    const float right = kLeft + w;
    painter.draw_line(kLeft, g.body_bottom + 4, right, g.body_bottom + 4, theme::kRule);
    const float y = height - kFooterInset;
    const bool enabled = !env.busy;
    const auto& sheet = state.sheet;

    // The retry prompt gets no Back button. Elsewhere Back closes the sheet, except on the refresh
    // and record-number sheets, which return to the start page. The explicit WorkflowMessage gives
    // both arms of the conditional one common type.
    if (!sheet.is<WorkflowSheet::RetryRequest>()) {
        const bool to_start = sheet.is<WorkflowSheet::RefreshRecord>() || sheet.is<WorkflowSheet::OpenRecord>();
        ui::draw_button(ui, painter, {kLeft, y, kBackButtonWidth, kFooterButtonHeight}, "Back",
                        workflow_target(to_start ? WorkflowMessage(wm::ShowStart{}) : wm::CloseSheet{}),
                        ui::ButtonStyle::Secondary, enabled);
    }

    // The form's save and submit buttons only ask for a review of the operation. ConfirmOperation
    // is sent from the Operation sheet's own button below.
    const auto review = [](ReportOperation op) { return workflow_target(wm::ReviewOperation{op}); };
    if (sheet.is<WorkflowSheet::Form>()) {
        // An operation on an existing record takes precedence over the step, so the same single
        // button shows on whichever step is open, and last_step is not consulted.
        if (state.record_operation) {
            ui::draw_button(ui, painter, {right - 165, y, 165, kFooterButtonHeight}, "Review changes",
                            review(*state.record_operation), ui::ButtonStyle::Primary, enabled);
        } else if (state.step < last_step(state.action_type)) {
            // The pair leaves a 12-pixel gap: this button starts 253 from the right edge and is
            // 121 wide, so it ends 132 from it, and the next one starts at 120.
            ui::draw_button(ui, painter, {right - 253, y, 121, kFooterButtonHeight}, "Save draft",
                            review(ReportOperation::Draft), ui::ButtonStyle::Secondary, enabled);
            ui::draw_button(ui, painter, {right - 120, y, 120, kFooterButtonHeight}, "Continue \u2192",
                            workflow_target(wm::GoToStep{state.step + 1}), ui::ButtonStyle::Primary, enabled);
        } else if (state.action_type == ActionType::NcoTraining || state.action_type == ActionType::CoTraining) {
            // On their last step NCO and CO training offer only the draft; there is no submit
            // button for them here.
            ui::draw_button(ui, painter, {right - 127, y, 121, kFooterButtonHeight}, "Save draft",
                            review(ReportOperation::Draft), ui::ButtonStyle::Primary, enabled);
        } else {
            ui::draw_button(ui, painter, {right - 253, y, 121, kFooterButtonHeight}, "Save draft",
                            review(ReportOperation::Draft), ui::ButtonStyle::Secondary, enabled);
            ui::draw_button(ui, painter, {right - 120, y, 120, kFooterButtonHeight}, "Review and sign",
                            review(ReportOperation::Submit), ui::ButtonStyle::Primary, enabled);
        }
    } else if (sheet.is<WorkflowSheet::RefreshRecord>() || sheet.is<WorkflowSheet::RetryRequest>()) {
        // The panel page is the way to see how an unclear request ended, so
        // it stays open while a request is in flight.
        ui::draw_button(ui, painter, {right - 122, y, 122, kFooterButtonHeight}, "Open in panel \u2197",
                        ui::action_target(ui::app_action::OpenRecordOnPanel{}), ui::ButtonStyle::Secondary, true);
    } else if (const auto* operation = sheet.get<WorkflowSheet::Operation>()) {
        // Stays disabled until the list has been scrolled to its end, so the fields must have been
        // brought into view before confirming. One pixel of tolerance absorbs fractional offsets,
        // and a list that fits has a limit of 0 and enables the button at once. wizard_hint tests
        // the exact opposite to explain the disabled button, so change both together.
        ui::draw_button(ui, painter, {right - 200, y, 200, kFooterButtonHeight},
                        workflow::operation_label(operation->operation), workflow_target(wm::ConfirmOperation{}),
                        ui::ButtonStyle::Primary, enabled && view.scroll >= view.max_scroll - 1);
    }

    paint::draw_text(painter, g.hint, wizard_hint(env, view, state), theme::kTextSmall, kHint, FontStyle::Regular,
                     Align::Left, FontRole::Text);
}

}  // namespace

// Decides between two columns and one. When wide, the side panel takes a clamped share of the
// width and the card gets what remains after the gap and scroll bar. When narrow, both take the
// same width because they are stacked, and the hint moves from beside the Back button to a line of
// its own.
WizardGeometry wizard_geometry(float w, float height) {
    WizardGeometry g;
    g.wide = w >= kWideFrom;
    if (g.wide) {
        g.side_width = std::clamp(kSideShare * w, kSideMinWidth, kSideMaxWidth);
        g.card_width = w - g.side_width - (kSideGap + kScrollbarRoom);
        g.body_bottom = height - kWideBodyBottomInset;
        g.hint = {kLeft + kBackButtonWidth + 10, height - kFooterInset, w - 345, kFooterButtonHeight};
    } else {
        g.side_width = g.card_width = w - kNarrowScrollbarRoom;
        g.body_bottom = height - kNarrowBodyBottomInset;
        g.hint = {kLeft, height - 127, w, 23};
    }
    return g;
}

// The switch has no default, which lets a compiler warn when a new kind lacks its texts. The
// return after it covers values outside the enumeration, as in record_title.
WizardHeaderTexts wizard_header_texts(ActionType type) {
    switch (type) {
        case ActionType::Promotion:
            return {"Promotion", "Review the member\u2019s current rank and proposed advancement."};
        case ActionType::Demotion:
            return {"Demotion", "Record the resulting rank and reason for the change."};
        case ActionType::Reprimand:
            return {"Reprimand", "Record the incident, severity and supporting evidence."};
        case ActionType::CadetTraining:
            return {"Cadet Training", "Cadet induction and trainer authorization."};
        case ActionType::NcoTraining:
            return {"NCO Training", "Assessment, supporting evidence and trainer authorization."};
        case ActionType::CoTraining:
            return {"CO Training", "Assessment, supporting evidence and trainer authorization."};
    }
    return {"Promotion", "Review the member\u2019s current rank and proposed advancement."};
}

// Authorizing is tested first because it replaces the steps of every kind with a single one. The
// step number in the state may then lie beyond the list, so index it only after a bounds check, as
// wizard_card_title does. The views refer to string literals and stay valid.
std::vector<std::string_view> wizard_step_labels(const workflow::WorkflowState& state) {
    if (state.record_operation == ReportOperation::Authorize) return {"Seal and submit"};
    if (state.action_type == ActionType::CadetTraining) return {"Intake", "Processing", "Seal"};
    return {"Subject", "Route", "Record", "Evidence", "Review"};
}

std::string_view record_title(ActionType type) {
    switch (type) {
        case ActionType::Promotion:
            return "Promotion request";
        case ActionType::Demotion:
            return "Demotion record";
        case ActionType::Reprimand:
            return "Formal reprimand";
        case ActionType::CadetTraining:
            return "Cadet intake";
        case ActionType::NcoTraining:
            return "NCO training record";
        case ActionType::CoTraining:
            return "CO training record";
    }
    return "Promotion request";
}

// Matches on the label rather than the step number, since the same number means different things
// for cadets and others. A step beyond the list counts as "Review", and labels with no case of
// their own, such as "Seal and submit", end at "Review and authorize". Renaming a label therefore
// requires the same change here.
std::string_view wizard_card_title(const workflow::WorkflowState& state) {
    const auto labels = wizard_step_labels(state);
    const std::string_view label = state.step < labels.size() ? labels[state.step] : "Review";
    const ActionType type = state.action_type;
    if (type == ActionType::CadetTraining) {
        if (label == "Intake") return "Cadet intake";
        if (label == "Processing") return "Induction checklist";
        if (label == "Seal") return "Seal the training record";
        return "Review and authorize";
    }
    if (label == "Subject") return "Select a member";
    if (label == "Route") return "Regiment route";
    if (label == "Record") return record_title(type);
    if (label == "Evidence") {
        return type == ActionType::NcoTraining || type == ActionType::CoTraining ? "Readiness assessment"
                                                                                 : "Supporting evidence";
    }
    return "Review and authorize";
}

// Puts the trainer's regiment first and the cadet's second on the intake step; all other rows tie
// at 2 and rely on a stable sort to keep their order.
int form_field_sort_key(const WorkflowRow& row) {
    if (const std::string* key = message_key<wm::OpenChoices>(row)) {
        if (*key == "trainerRegimentId") return 0;
        if (*key == "cadetRegimentId") return 1;
    }
    return 2;
}

// Filters only while the form is open; the rows of any other sheet pass through whatever their
// step.
std::vector<WorkflowRow> keep_rows_of_step(std::vector<WorkflowRow> rows, const workflow::WorkflowState& state) {
    if (!state.sheet.is<WorkflowSheet::Form>()) return rows;
    std::erase_if(rows, [&](const WorkflowRow& row) { return row.step != state.step; });
    return rows;
}

// Matches the displayed label text, so rewording these labels where the summary is built would let
// the rows through again.
void remove_cadet_summary_rows(std::vector<workflow::SummaryRow>& pairs) {
    std::erase_if(pairs,
                  [](const workflow::SummaryRow& pair) { return pair.label == "Cadet" || pair.label == "Checks"; });
}

// The final row order is fixed here, before layout, because slots are matched to rows by index.
std::vector<WorkflowRow> wizard_step_rows(const workflow::WorkflowState& state) {
    std::vector<WorkflowRow> rows = keep_rows_of_step(workflow::build_workflow_view(state), state);
    if (state.action_type == ActionType::CadetTraining && state.step == 0) {
        std::stable_sort(rows.begin(), rows.end(), [](const WorkflowRow& a, const WorkflowRow& b) {
            return form_field_sort_key(a) < form_field_sort_key(b);
        });
    }
    return rows;
}

// True when the row can share a line with another: title and text must each fit on one line, and
// the row must be a check or edit a field outside the list below. At width 300 the title has 266
// pixels, about 34 characters at 7.7 each. Rows with neither a check nor a field take the whole
// line.
bool fits_half_width(const WorkflowRow& row, float width) {
    if (estimated_lines(row.title, std::max(width - 34, 1.0f), kCharWidth) > 1) return false;
    if (estimated_lines(row.text, std::max(width - 32, 1.0f), kCharWidth) > 1) return false;
    if (row_action<wm::ToggleCheck>(row)) return true;
    const std::string* key = message_key<wm::FocusField>(row);
    if (!key) key = message_key<wm::OpenChoices>(row);
    if (!key) return false;
    // Includes every field that base_row_height makes taller than 59. Keep it so: a pair takes its
    // height from the left row alone, and a taller field on the right would not fit its slot.
    static constexpr std::string_view whole_line[] = {
        "query",         "notes",         "reason",        "summary",          "supportNotes",
        "evidenceNotes", "evidenceLinks", "signatureData", "companionClipIds", "evidenceSkippedReason"};
    return std::find(std::begin(whole_line), std::end(whole_line), *key) == std::end(whole_line);
}

// Walks the rows from top to bottom and emits one slot per row in the same order, so slots[i]
// belongs to rows[i]. Positions are relative to the card and leave out the kind switcher. With no
// rows the extent is still the top offset plus the bottom padding.
FormRowLayout layout_form_rows(const std::vector<WorkflowRow>& rows, float card_width) {
    FormRowLayout layout;
    using namespace form_card;
    // Two halves, the gap between them and the padding on both sides add up to the card width.
    const float half = (card_width - (2 * kPadding + kPairGap)) / 2;
    float y = kRowsTop;
    std::string last_group;
    for (std::size_t i = 0; i < rows.size();) {
        const WorkflowRow& row = rows[i];
        bool heading = false;
        const bool member_card = row_action<wm::ChangeMember>(row) != nullptr;
        // A heading's space lies above its slot. The member card gets none and leaves last_group
        // alone, so the next ordinary row of the same group still shows the heading. Groups are
        // compared only with the last one headed, so a group that returns after another gets its
        // heading again.
        if (!member_card && !row.group.empty() && row.group != last_group) {
            y += kHeadingSpace;
            heading = true;
            last_group = row.group;
        }
        // Pairs only neighbours of one group that both fit at half width, so a heading cannot fall
        // in the middle of a line. The index check must come before rows[i + 1] is read.
        const bool paired = card_width >= kPairedFrom && fits_half_width(row, half) && i + 1 < rows.size() &&
                            rows[i + 1].group == row.group && fits_half_width(rows[i + 1], half);
        const float width = paired ? half : card_width - 2 * kPadding;
        const float height = base_row_height(row) + title_growth(row, width);
        layout.slots.push_back({kPadding, y, width, height, heading});
        if (paired) layout.slots.push_back({kPadding + half + kPairGap, y, half, height, false});
        i += paired ? 2 : 1;
        y += height + kRowGap;
    }
    layout.extent = y + kBottomPadding;
    return layout;
}

// An empty result means no switcher and no space for it. Switching is offered only on the first
// step of a new record that is not cadet training, and only among kinds of the same family that
// can be created in this state.
std::vector<ActionType> kind_switcher_types(const workflow::WorkflowState& state) {
    std::vector<ActionType> kinds;
    if (state.record_operation || state.step != 0 || state.action_type == ActionType::CadetTraining) return kinds;
    for (ActionType type : workflow::all_action_types) {
        if (same_family(type, state.action_type) && workflow::creatable_action_types(state, type))
            kinds.push_back(type);
    }
    return kinds;
}

// Cadets lose two rows and gain the experience branch at the top; an answer other than "NO" or
// "YES", including none yet, shows the prompt to ask. Other kinds are sorted into review order,
// with equal labels keeping their places.
std::vector<workflow::SummaryRow> wizard_summary_rows(const workflow::WorkflowState& state) {
    std::vector<workflow::SummaryRow> pairs = workflow::build_route_summary(state);
    if (state.action_type == ActionType::CadetTraining) {
        remove_cadet_summary_rows(pairs);
        const std::string& experience = workflow::field_text(state, "swrpExperience");
        std::string branch = experience == "NO"    ? "New cadet \u00b7 full board rundown"
                             : experience == "YES" ? "Experienced cadet \u00b7 basics refresher"
                                                   : "Ask about prior SWRP experience.";
        pairs.insert(pairs.begin(), {"Experience branch", std::move(branch)});
    } else {
        std::stable_sort(pairs.begin(), pairs.end(), [](const workflow::SummaryRow& a, const workflow::SummaryRow& b) {
            return workflow::review_label_order(a.label, b.label);
        });
    }
    return pairs;
}

// Estimates the panel's height before it is drawn, as the scroll limit depends on it. Each pair
// takes at least 61 pixels: one or two lines stay at the minimum of 40 plus 21, while three lines
// need 58 plus 21, or 79.
float side_panel_height(const workflow::WorkflowState& state, const std::vector<workflow::SummaryRow>& pairs,
                        const std::vector<std::string>& gates, float side_width) {
    float height = state.action_type == ActionType::CadetTraining ? 138 : 74;
    for (const auto& pair : pairs) {
        const auto lines = static_cast<float>(estimated_lines(pair.value, std::max(side_width - 42, 1.0f), kCharWidth));
        height += std::max(18 * lines + 4, 40.0f) + 21;
    }
    return height + gates_panel_height(gates, side_width - 26);
}

// The order matters: the geometry gives the card width, the rows and panels give their heights,
// and only then can the scroll limit and the offset be found. The result depends only on the
// arguments, and the caller stores the clamped offset.
StepFormLayout layout_step_form(float w, float height, const workflow::WorkflowState& state, float scroll) {
    StepFormLayout layout;
    const WizardGeometry g = layout.geometry = wizard_geometry(w, height);
    layout.rows = wizard_step_rows(state);
    FormRowLayout rows = layout_form_rows(layout.rows, g.card_width);
    layout.slots = std::move(rows.slots);
    layout.switcher = kind_switcher_types(state);
    layout.switcher_height = layout.switcher.empty() ? 0 : form_card::kSwitcherHeight;
    // The card grows by the switcher, but the slots are not moved; the height travels separately
    // in the layout for whoever paints them.
    const float card_height = rows.extent + layout.switcher_height;

    layout.pairs = wizard_summary_rows(state);
    layout.gates = workflow::build_readiness_panel(state);
    const float side_height = side_panel_height(state, layout.pairs, layout.gates, g.side_width);

    layout.viewport = {kLeft, kBodyTop, w, g.body_bottom - kBodyTop};
    // Side by side, the taller column sets the scroll range; stacked, both heights and the gap
    // count. In a 500-pixel viewport a 700-pixel card beside a 600-pixel panel gives a limit of
    // 200, and a requested scroll of 300 is cut to that.
    const float content = g.wide ? std::max(card_height, side_height) : card_height + kStackGap + side_height;
    layout.max_scroll = std::max(content - layout.viewport.height, 0.0f);
    layout.offset = std::clamp(scroll, 0.0f, layout.max_scroll);
    // Scrolling moves the card and the side panel up by the offset while the viewport stays put.
    layout.card = {kLeft, kBodyTop - layout.offset, g.card_width, card_height};
    layout.side_panel = g.wide ? Rect{kLeft + g.card_width + kSideGap, layout.card.y, g.side_width, side_height}
                               : Rect{kLeft, layout.card.y + card_height + kStackGap, g.side_width, side_height};
    return layout;
}

// Returns the highlight's position in steps and the slide's progress from 0 to 1. The distance
// left shrinks with the cube of the remaining time, fast at first and then settling: from step 1
// to 2, halfway through gives 2 - 0.125 = 1.875.
StepStripFrame advance_step_animation(ui::StepAnimation& animation, unsigned step, ActionType type, ui::Instant now,
                                      bool reduce_motion) {
    const float target = static_cast<float>(step);
    if (reduce_motion) {
        // Clearing the start makes the next call with motion enabled count as a first showing, so
        // no old slide resumes.
        animation.start.reset();
        return {target, 1};
    }
    // Reads animation.start without a check, so call it only once a start is set; both uses below
    // meet that. The clamp holds the progress at 1 long after the slide has ended.
    const auto progress_at = [&](ui::Instant instant) {
        const std::chrono::duration<float> elapsed = instant - *animation.start;
        const std::chrono::duration<float> slide = ui::kStepTransition;
        return std::clamp(elapsed.count() / slide.count(), 0.0f, 1.0f);
    };
    if (!animation.start || animation.action_type != type) {
        // Recorded as already finished: the first record shown and a switch
        // of kind do not slide.
        animation.start = now - ui::kStepTransition;
        animation.target_step = step;
        animation.from = target;
        animation.action_type = type;
    } else if (animation.target_step != step) {
        // A change mid-slide continues from where the highlight stands.
        const float rest = 1 - progress_at(now);
        const float previous = static_cast<float>(animation.target_step);
        // Must use the old target and start, so it runs before both are overwritten. If the step
        // changes to 3 halfway from 1 to 2, the new slide begins at 2 + (1 - 2) * 0.125 = 1.875,
        // just where the highlight was.
        animation.from = previous + (animation.from - previous) * rest * rest * rest;
        animation.start = now;
        animation.target_step = step;
    }
    const float t = progress_at(now);
    const float rest = 1 - t;
    return {target + (animation.from - target) * rest * rest * rest, t};
}

// The first case that applies wins: a running request hides everything else, then the unfinished
// review, then the editing keys. An empty string leaves the hint area blank.
std::string wizard_hint(const PageEnvironment& env, const ui::RecordsViewState& view,
                        const workflow::WorkflowState& state) {
    if (env.busy) return "Contacting panel\u2026";
    if (state.sheet.is<WorkflowSheet::Operation>() && view.scroll < view.max_scroll - 1)
        return "Scroll to review all fields";
    if (state.focus) return "Ctrl + V to paste \u00b7 Enter to finish";
    // The number entry has no record yet, and a record shown without its
    // form (opened, or just saved) has no fields loaded from it: the form's
    // progress would contradict what the record holds.
    if (state.sheet.is<WorkflowSheet::OpenRecord>()) return {};
    if (state.record_number && !state.record_operation) return {};
    return workflow::record_progress_line(state);
}

void draw_record_wizard(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                        ui::RecordsViewState& view, const workflow::WorkflowState& state) {
    // Only the Form sheet uses the step layout; every other sheet goes to the shared sheet page,
    // and the footer then makes its own distinctions between them.
    if (state.sheet.is<WorkflowSheet::Form>())
        draw_step_form(ui, painter, w, height, env, view, state);
    else
        draw_record_sheet_page(ui, painter, w, height, env, view, state);
    draw_footer(ui, painter, w, height, env, view, state);
}

}  // namespace workflow_ui
