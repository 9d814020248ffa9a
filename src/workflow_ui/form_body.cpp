/*
 * Paints a record's fields in two forms: the step form's card of rows beside a readiness panel,
 * and a scrolled sheet of rows. For the step form, form_row_look derives title, value and state
 * from a row and draw_form_row paints them, while subject and signature rows have painters of
 * their own; the sheet's rows are drawn inline in draw_form_inputs. Both take slots prepared by
 * the caller and match them to rows by index. The action held by a row decides its kind and its
 * click target, and a busy page disables the regions without hiding them.
 */
#include "workflow_ui/form_body.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/text.h"
#include "paint/primitives.h"
#include "ui/widgets.h"
#include "workflow/readiness.h"
#include "workflow/record_kinds.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/readiness_panel.h"

namespace workflow_ui {

namespace {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
namespace wm = workflow::workflow_message;
using workflow::row_action;

// These field names single out two OpenChoices rows: the signature row gets its own painter, and
// the evidence row looks like a dropdown but opens the picker.
constexpr std::string_view kSignatureKey = "signatureData";
constexpr std::string_view kEvidenceKey = "companionClipIds";
// A focused input shows only the end of a long value, where the caret is.
constexpr std::size_t kFocusedTail = 140;
constexpr float kCharWidth = 7.7f;
constexpr float kFieldOutlineGap = 2;

// The step form's rows: plain rows, boxed inputs, the highlighted row of a
// stale search, check boxes, the subject card and the signature row.
constexpr paint::Color kPlainRowFill = 0xFF21303Au;
constexpr paint::Color kInputBoxFill = 0xFF111C24u;
constexpr paint::Color kHighlightedFill = 0xFF29434Eu;
constexpr paint::Color kTickedFill = 0xFF89E3DAu;
constexpr paint::Color kUntickedBorder = 0xFF72909Cu;
constexpr paint::Color kSubjectFill = 0xFF233945u;
constexpr paint::Color kSignatureSheet = 0xFFD2DBDFu;  // the preview's light sheet
constexpr paint::Color kNoSignatureFill = 0xFF0E1724u;
constexpr paint::Color kDrawDisabledFill = 0xFF677A83u;
constexpr paint::Color kChoiceFill = 0xFF1D2B36u;
// The kind switcher's tabs.
constexpr paint::Color kCurrentTabFill = 0xFF315064u;
constexpr paint::Color kTabFill = 0xFF252F3Cu;
// A sheet row that opens or toggles something.
constexpr paint::Color kActionRowFill = 0xFF20303Bu;

void text(paint::Painter& painter, Rect rect, std::string_view content, float size, paint::Color color, FontRole role,
          Align align = Align::Left, FontStyle style = FontStyle::Regular) {
    paint::draw_text(painter, rect, content, size, color, style, align, role);
}

// Skips whole characters from the front rather than bytes, so a multi-byte character is not cut in
// half. With 150 characters and a limit of 140, ten are skipped; a shorter value comes back whole.
std::string last_chars(std::string_view value, std::size_t limit) {
    const std::size_t count = core::count_chars(value);
    std::size_t pos = 0;
    for (std::size_t skip = count > limit ? count - limit : 0; skip > 0; --skip) core::next_char(value, pos);
    return std::string(value.substr(pos));
}

void draw_tick(paint::Painter& painter, Rect square, float size) {
    text(painter, square, ui::glyph(0xE73E), size, theme::kInkOnLight, FontRole::Icon, Align::Centre);
}

ui::UiTarget workflow_target(const workflow::WorkflowMessage& message) {
    return ui::action_target(ui::app_action::Workflow{message});
}

}  // namespace

// Matches are exact and case-sensitive. Only the step form also accepts text that starts with
// Confirmed, so "Confirmed by phone" is ticked there and unticked on the sheet.
bool check_text_ticked(std::string_view value, CheckTexts texts) {
    if (value == "On" || value == "Checked" || value == "Verified" || value == "Completed") return true;
    return texts == CheckTexts::StepForm && value.starts_with("Confirmed");
}

// Reads the kind off the row's action, not its title. A ChangeMember row is a Subject only while
// the state yields an identity line, and any action not tested here gives Plain, which can still
// be clickable.
FormRowKind form_row_kind(const workflow::WorkflowRow& row, const workflow::WorkflowState& state) {
    if (row_action<wm::ChangeMember>(row))
        return workflow::subject_identity_line(state) ? FormRowKind::Subject : FormRowKind::Plain;
    if (const auto* choices = row_action<wm::OpenChoices>(row))
        return choices->field == kSignatureKey ? FormRowKind::Signature : FormRowKind::Dropdown;
    if (row_action<wm::FocusField>(row)) return FormRowKind::TextInput;
    if (row_action<wm::ToggleCheck>(row)) return FormRowKind::Check;
    return FormRowKind::Plain;
}

// Allows 40 pixels less than the row's width for the title. One line takes 18, two take 40 because
// of the minimum, and three take 54. An empty title still counts as one line.
float form_row_title_height(std::string_view title, float width) {
    const std::size_t lines = std::max<std::size_t>(estimated_lines(title, width - 40, kCharWidth), 1);
    if (lines == 1) return 18;
    return std::max(18 * static_cast<float>(lines), 40.0f);
}

FormRowLook form_row_look(const workflow::WorkflowRow& row, const workflow::WorkflowState& state, float width) {
    FormRowLook look;
    look.kind = form_row_kind(row, state);
    const bool input = look.kind == FormRowKind::TextInput;
    const auto* field = row_action<wm::FocusField>(row);
    const std::string_view key = field ? std::string_view(field->field) : std::string_view();
    look.focused = input && state.focus && *state.focus == key;
    // The row to highlight is the one whose action equals the action search_is_stale returns; rows
    // without an action have nothing to compare.
    if (row.action) {
        if (const auto stale = workflow::search_is_stale(state)) look.highlighted = *stale == *row.action;
    }
    // Must come before the height and the placeholder below, which both read the final title: its
    // ending in search is what selects "Name or SteamID".
    if (input && key == "query")
        look.title = state.action_type == workflow::ActionType::CadetTraining ? "Cadet search" : "Subject search";
    else
        look.title = row.title;
    look.title_height = form_row_title_height(look.title, width);
    look.ticked = look.kind == FormRowKind::Check && check_text_ticked(row.text, CheckTexts::StepForm);

    look.value_is_placeholder = false;
    // Focus is tested first, so an emptied input shows the caret bar alone and no placeholder.
    if (look.focused) {
        look.value = last_chars(row.text, kFocusedTail) + "│";
    } else if (!row.text.empty()) {
        look.value = row.text;
    } else {
        look.value_is_placeholder = true;
        if (look.kind == FormRowKind::Dropdown)
            look.value = "Select…";
        else if (input)
            look.value = look.title.ends_with("search") ? "Name or SteamID" : "Enter a value";
        else
            look.value = "—";
    }
    return look;
}

namespace {

// Shared by form_row_target and the form body's comparison, so that the body recognises the picker
// row by the same value.
ui::EvidenceAction evidence_opener() { return ui::evidence_action::OpenPicker{}; }

}  // namespace

// The evidence row is the one exception to sending the row's own message: its choices open the
// evidence picker. No action gives no target, and draw_form_row then adds no clickable area.
std::optional<ui::UiTarget> form_row_target(const workflow::WorkflowRow& row) {
    if (!row.action) return std::nullopt;
    if (const auto* choices = row_action<wm::OpenChoices>(row); choices && choices->field == kEvidenceKey)
        return ui::action_target(ui::app_action::Evidence{evidence_opener()});
    return workflow_target(*row.action);
}

std::vector<Rect> switcher_tabs(Rect card, std::size_t count) {
    std::vector<Rect> tabs;
    if (count == 0) return tabs;
    using namespace form_card;
    // t is the spacing from one tab to the next and includes a 4-pixel gap: 400 pixels of inner
    // width and 4 tabs give tabs 96 wide every 100 pixels. The early return for no tabs keeps the
    // division valid.
    const float t = (card.width - 2 * kPadding) / static_cast<float>(count);
    for (std::size_t i = 0; i < count; ++i)
        tabs.push_back(
            {card.x + kPadding + static_cast<float>(i) * t, card.y + kSwitcherTabTop, t - 4, kSwitcherTabHeight});
    return tabs;
}

// Three outcomes: no data gives a dark box with a line of text, data that draws gives the picture,
// and data that does not draw gives a message in the ink for light grounds, since the sheet is
// already filled.
void draw_signature_status(paint::Painter& painter, Rect rect, const workflow::WorkflowState& state) {
    const bool has = state.signature_data.has_value();
    paint::fill_rounded_rect(painter, rect, 7, has ? kSignatureSheet : kNoSignatureFill);
    paint::stroke_rounded_rect(painter, rect, 7, theme::kRule);
    const Rect inner{rect.x + 9, rect.y + 5, rect.width - 18, rect.height - 10};
    if (!has) {
        text(painter, inner, "No signature selected", theme::kTextSmall, theme::kInkQuiet, FontRole::Text,
             Align::Centre);
        return;
    }
    if (!paint::draw_data_url_png(painter, inner, *state.signature_data))
        text(painter, inner, "Signature selected · preview unavailable", theme::kTextSmall, theme::kInkOnLight,
             FontRole::Text, Align::Centre);
}

namespace {

// The whole row is one clickable area; Change member is only a label on it.
void draw_subject_row(ui::UiState& ui, paint::Painter& painter, Rect r, Rect clip, const workflow::IdentityLine& line,
                      const workflow::WorkflowMessage& action, bool enabled) {
    paint::fill_rounded_rect(painter, r, 7, kSubjectFill);
    paint::stroke_rounded_rect(painter, r, 7, theme::kRule);
    text(painter, {r.x + 11, r.y + 5, r.width - 114, 21}, line.title, theme::kTextBody, theme::kInk,
         FontRole::Semibold);
    text(painter, {r.x + 11, r.y + 26, r.width - 22, 23}, line.detail, theme::kTextSmall, theme::kInkQuiet,
         FontRole::Text);
    text(painter, {r.x + r.width - 132, r.y + 4, 123, 24}, "Change member", theme::kTextSmall, theme::kReportAccent,
         FontRole::Semibold, Align::Centre);
    ui::add_clickable_area(ui, painter, r, clip, workflow_target(action), enabled);
}

// Reached only for an OpenChoices row, so row.action is set when it is dereferenced. The status
// box ends 6 pixels above the two buttons, which share the bottom 31.
void draw_signature_row(ui::UiState& ui, paint::Painter& painter, Rect r, Rect clip, const workflow::WorkflowRow& row,
                        const workflow::WorkflowState& state, bool enabled) {
    text(painter, {r.x, r.y, r.width, 17}, "Signature", theme::kTextSmall, theme::kInk, FontRole::Semibold);
    draw_signature_status(painter, {r.x, r.y + 21, r.width, r.height - 58}, state);
    // The draw button takes 35% of the width up to 145: 105 in a row of 300, and 145 from about
    // 414 on.
    const float b = std::min(0.35f * r.width, 145.0f);
    // Drawing needs can_authorize as well, while choosing a saved signature needs only an enabled
    // row.
    const bool can_draw = enabled && workflow::can_authorize(state);
    const Rect draw_button{r.x, r.y + r.height - 31, b, 31};
    paint::fill_rounded_rect(painter, draw_button, 5, can_draw ? theme::kReportAccent : kDrawDisabledFill);
    text(painter, draw_button, "Draw signature", theme::kTextSmall, theme::kInkOnLight, FontRole::Semibold,
         Align::Centre);
    const Rect choice{r.x + b + 7, r.y + r.height - 31, r.width - b - 7, 31};
    paint::fill_rounded_rect(painter, choice, 5, kChoiceFill);
    paint::stroke_rounded_rect(painter, choice, 5, theme::kRule);
    text(painter, choice, row.text.empty() ? std::string_view("Choose saved signature or PNG") : row.text,
         theme::kTextBody, theme::kInk, FontRole::Semibold, Align::Centre);
    ui::add_clickable_area(ui, painter, draw_button, clip, ui::action_target(ui::app_action::OpenSignaturePad{}),
                           can_draw);
    ui::add_clickable_area(ui, painter, choice, clip, workflow_target(*row.action), enabled);
}

}  // namespace

void draw_form_row(ui::UiState& ui, paint::Painter& painter, Rect rect, Rect clip, const workflow::WorkflowRow& row,
                   const workflow::WorkflowState& state, bool enabled) {
    // Without an identity line the row falls through and is drawn as a plain one, in step with
    // form_row_kind.
    if (row_action<wm::ChangeMember>(row)) {
        if (const auto line = workflow::subject_identity_line(state)) {
            draw_subject_row(ui, painter, rect, clip, *line, *row.action, enabled);
            return;
        }
    }
    if (const auto* choices = row_action<wm::OpenChoices>(row); choices && choices->field == kSignatureKey) {
        draw_signature_row(ui, painter, rect, clip, row, state, enabled);
        return;
    }

    const FormRowLook look = form_row_look(row, state, rect.width);
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float th = look.title_height;
    const bool boxed_input = look.kind == FormRowKind::TextInput || look.kind == FormRowKind::Dropdown;

    Rect box = rect;
    paint::Color base = kPlainRowFill;
    // Inputs and dropdowns carry the title above their box, other rows inside it. For a row 60
    // high with a one-line title, th is 18, so the box starts 23 down and is 37 high.
    if (boxed_input) {
        text(painter, {x, y, w, th}, look.title, theme::kTextBody, theme::kInk, FontRole::Semibold);
        box = {x, y + th + 5, w, h - th - 5};
        base = kInputBoxFill;
    }
    paint::fill_rounded_rect(painter, box, 6, look.highlighted ? kHighlightedFill : base);
    paint::stroke_rounded_rect(painter, box, 6, look.highlighted || look.focused ? theme::kReportAccent : theme::kRule);

    float indent = 0;
    if (look.kind == FormRowKind::Check) {
        const Rect square{box.x + 8, box.y + 10, 15, 15};
        if (look.ticked) {
            paint::fill_rounded_rect(painter, square, 3, kTickedFill);
            paint::stroke_rounded_rect(painter, square, 3, theme::kReportAccent);
            draw_tick(painter, square, 11);
        } else {
            paint::fill_rounded_rect(painter, square, 3, theme::kInkOnLight);
            paint::stroke_rounded_rect(painter, square, 3, kUntickedBorder);
        }
        // Moves the text to 28 pixels from the edge, past the square that ends at 23.
        indent = 19;
    }
    const float tx = box.x + 9 + indent;
    const float tw = w - 18 - indent - (look.kind == FormRowKind::Dropdown ? 14.0f : 0.0f);

    if (boxed_input) {
        // Placeholders are drawn in the quieter ink, but a focused empty input keeps the full ink
        // for its caret.
        const bool strong = !row.text.empty() || look.focused;
        text(painter, {tx, box.y + 1, tw, box.height - 2}, look.value, theme::kTextBody,
             strong ? theme::kInk : theme::kInkQuiet, FontRole::Text);
        if (look.kind == FormRowKind::Dropdown)
            text(painter, {x + w - 22, box.y, 17, box.height}, "⌄", theme::kTextSmall, theme::kInkQuiet,
                 FontRole::Semibold, Align::Centre);
    } else {
        text(painter, {tx, box.y + 4, tw, th + 2}, look.title, theme::kTextSmall, theme::kInk, FontRole::Semibold);
        text(painter, {tx, box.y + th + 6, tw, box.height - th - 9}, look.value, theme::kTextSmall, theme::kInkQuiet,
             FontRole::Text);
    }

    if (const auto target = form_row_target(row)) {
        // A boxed field's outline rings its box a little apart from the
        // box's own edge, clear of the label above it.
        const Rect feedback = boxed_input ? Rect{box.x - kFieldOutlineGap, box.y - kFieldOutlineGap,
                                                 box.width + 2 * kFieldOutlineGap, box.height + 2 * kFieldOutlineGap}
                                          : rect;
        ui::add_clickable_area(ui, painter, rect, clip, *target, enabled, feedback);
    }
}

void draw_workflow_form_body(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env,
                             const workflow::WorkflowState& state, FormBodyInputs inputs) {
    const Rect viewport = inputs.viewport;
    auto saved = painter.save_state();
    // When the clip fails nothing is painted and no region is recorded, and the readiness panel is
    // skipped too.
    if (!painter.clip_rounded_rect(viewport, 2)) return;

    // The card's position already carries any scrolling, as no offset is subtracted here;
    // draw_form_inputs subtracts its own.
    const Rect card = inputs.card;
    const float x = card.x, top = card.y, w = card.width;
    paint::fill_rounded_rect(painter, card, 9, theme::kFormCardFill);
    paint::stroke_rounded_rect(painter, card, 9, theme::kRule);
    text(painter, {x + form_card::kPadding, top + 7, w - 110, 34}, inputs.card_title, 22, theme::kInk,
         FontRole::Display, Align::Left, FontStyle::Bold);
    text(painter, {x + w - 88, top + 8, 72, 30}, fmt::format("{} of {}", state.step + 1, inputs.step_count),
         theme::kTextSmall, theme::kInkQuiet, FontRole::Semibold, Align::Centre);
    painter.fill_rect({x + form_card::kPadding, top + form_card::kRuleTop, w - 2 * form_card::kPadding, 1},
                      theme::kRule);

    // Once the form has scrolled the switcher well out of sight it is not
    // drawn at all.
    if (!inputs.switcher.empty() && viewport.y <= top + 110) {
        const auto tabs = switcher_tabs(card, inputs.switcher.size());
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const workflow::ActionType kind = inputs.switcher[i];
            const bool current = kind == state.action_type;
            paint::fill_rounded_rect(painter, tabs[i], 6, current ? kCurrentTabFill : kTabFill);
            paint::stroke_rounded_rect(painter, tabs[i], 6, current ? theme::kReportAccent : theme::kRule);
            text(painter, tabs[i], workflow::action_type_display_name(kind), theme::kTextSmall, theme::kInk,
                 FontRole::Semibold, Align::Centre);
            const auto choose = wm::ChooseActionType{kind};
            ui::add_clickable_area(ui, painter, tabs[i], viewport, workflow_target(choose), !env.busy);
        }
    }

    const std::size_t count = std::min(inputs.slots.size(), inputs.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        const FormRowSlot& slot = inputs.slots[i];
        const Rect row_rect{x + slot.x, top + inputs.switcher_height + slot.y, slot.width, slot.height};
        // A row wholly outside the viewport is skipped along with its click area.
        if (row_rect.y + row_rect.height < viewport.y || row_rect.y > viewport.y + viewport.height) continue;
        const workflow::WorkflowRow& row = inputs.rows[i];
        if (slot.group_heading)
            text(painter, {x + form_card::kPadding, row_rect.y - 23, w - 2 * form_card::kPadding, 20}, row.group,
                 theme::kTextSmall, theme::kReportAccent, FontRole::Semibold);
        // An unavailable picker disables just the row that opens it; the others depend on busy
        // alone.
        const bool opens_picker =
            form_row_target(row) == ui::action_target(ui::app_action::Evidence{evidence_opener()});
        draw_form_row(ui, painter, row_rect, viewport, row, state,
                      !env.busy && (env.evidence_picker_available || !opens_picker));
    }

    // Painted while the viewport clip still holds, so whatever part of side_panel lies outside the
    // viewport does not show.
    draw_readiness_panel(painter, inputs.side_panel, state, inputs.summary, inputs.summary_rows, inputs.gates);
}

// Estimates lines at 8.5 pixels a character over the width less 48, with at least 60 assumed.
// Fifty characters in a 300-pixel slot need 425 / 252, so two lines and a height of 39; three
// lines take 57.
float sheet_title_height(std::string_view title, float slot_width) {
    const double n = static_cast<double>(core::count_chars(title));
    const double lines = std::max(std::ceil(8.5 * n / std::max(static_cast<double>(slot_width) - 48, 60.0)), 1.0);
    if (lines <= 1) return 23;
    return std::max(19 * static_cast<float>(lines), 39.0f);
}

// The button spans row_top + 5 to row_top + 39 and must lie fully inside the viewport. With the
// viewport at 100, a row at 95 passes and one at 94 does not. The figures match the button drawn
// in draw_form_inputs and have to change with it.
bool preview_button_enabled(Rect viewport, float row_top, bool busy) {
    return !busy && row_top + 5 >= viewport.y && row_top + 39 <= viewport.y + viewport.height;
}

void draw_form_inputs(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env, SheetListInputs inputs) {
    const Rect viewport = inputs.viewport;
    const float vx = viewport.x, vy = viewport.y, vh = viewport.height;
    const float list_width = inputs.list_width;
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(viewport, 6)) return;

    const std::size_t count = std::min(inputs.slots.size(), inputs.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        const SheetRowSlot& slot = inputs.slots[i];
        const workflow::WorkflowRow& row = inputs.rows[i];
        // Scrolling moves the rows up: with the viewport at 100, a slot at 250 and a scroll of 80,
        // the row lands at 270.
        const float t = vy + slot.y - inputs.scroll;
        // 29 pixels below the viewport still show the heading of the row
        // that follows.
        if (t + slot.height < vy || t - 29 >= vy + vh) continue;

        if (slot.group_heading)
            text(painter, {vx + 2, t - 28, list_width - 4, 24}, row.group, theme::kTextBody, theme::kReportAccent,
                 FontRole::Semibold);
        const Rect card{vx, t, slot.width, slot.height};
        paint::fill_rounded_rect(painter, card, 6, row.action ? kActionRowFill : theme::kRowFill);
        paint::stroke_rounded_rect(painter, card, 6, theme::kRule);

        std::string_view value = row.text;
        // Only text fields and choices get a placeholder; an empty value on other rows stays
        // empty, which widens the title of a row that is not stacked.
        if (value.empty() && row.action) {
            if (row_action<wm::FocusField>(row)) value = "Enter a value";
            if (row_action<wm::OpenChoices>(row)) value = "Select…";
        }

        if (slot.stacked) {
            // The value starts under the title's estimated height and keeps at least 20 pixels
            // even in a slot too short for both.
            const float th = sheet_title_height(row.title, slot.width);
            text(painter, {vx + 13, t + 4, slot.width - 37, th}, row.title, theme::kTextLabel, theme::kInk,
                 FontRole::Semibold);
            text(painter, {vx + 13, t + 5 + th, slot.width - 40, std::max(slot.height - th - 9, 20.0f)}, value,
                 theme::kTextBody, theme::kInkQuiet, FontRole::Text);
        } else {
            // With no value the title runs across the row up to the mark at the right; otherwise
            // it stays in the label column.
            const float title_width = value.empty() ? slot.width - 43 : slot.label_width - 16;
            text(painter, {vx + 13, t + 2, title_width, slot.height - 4}, row.title, theme::kTextLabel, theme::kInk,
                 FontRole::Semibold);
            text(painter, {vx + slot.label_width + 3, t + 2, slot.width - slot.label_width - 36, slot.height - 4},
                 value, theme::kTextBody, theme::kInkQuiet, FontRole::Text);
        }

        if (row.action) {
            // Check rows show a box near the right edge and others an icon; either way the click
            // covers the whole card.
            if (row_action<wm::ToggleCheck>(row)) {
                const Rect square{vx + slot.width - 28, t + (slot.height - 16) / 2, 16, 16};
                if (check_text_ticked(row.text, CheckTexts::Sheet)) {
                    paint::fill_rounded_rect(painter, square, 4, theme::kGood);
                    paint::stroke_rounded_rect(painter, square, 4, theme::kGood);
                    draw_tick(painter, square, 12);
                } else {
                    paint::fill_rounded_rect(painter, square, 4, theme::kInkOnLight);
                    paint::stroke_rounded_rect(painter, square, 4, theme::kInputBorder);
                }
            } else {
                text(painter, {vx + slot.width - 28, t, 20, slot.height}, ui::glyph(0xE76C), 12, theme::kReportAccent,
                     FontRole::Icon, Align::Centre);
            }
            // Sends the row's message as it stands; the redirection to the evidence picker belongs
            // to form_row_target, which the sheet does not use.
            ui::add_clickable_area(ui, painter, card, viewport, workflow_target(*row.action), !env.busy);
        }

        if (slot.thumbnail) {
            const auto preview = ui::action_target(ui::app_action::PreviewPanelClip{slot.thumbnail->value});
            // Placed from the list's width rather than the slot's. It is disabled as soon as the
            // viewport cuts into it, even though the row is still drawn.
            ui::draw_button(ui, painter, {vx + list_width - 83, t + 5, 83, 34}, "Preview ↗", preview,
                            ui::ButtonStyle::Secondary, preview_button_enabled(viewport, t, env.busy));
        }
    }
}

}  // namespace workflow_ui
