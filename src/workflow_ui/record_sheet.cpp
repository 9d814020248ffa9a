/*
 * Builds and paints the page for the open sheet of a record: its heading, the buttons that suit
 * the sheet, an editor for the focused field and a scrolling row list. draw_record_sheet_page runs
 * a y cursor downwards, and each optional block that appears pushes the rest lower, so the list
 * gets the height that remains. The rows come from the workflow view, joined by evidence rows on
 * an operation sheet, and layout_sheet_rows gives each one a slot at the same index. The workflow
 * state is only read; the records view receives the list's viewport and its clamped scroll.
 */
#include "workflow_ui/record_sheet.h"

#include <algorithm>
#include <cfloat>
#include <set>

#include "core/shell_helpers.h"
#include "core/text.h"
#include "evidence/selection.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "ui/widgets.h"
#include "workflow/panel_json.h"
#include "workflow/panel_responses.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/form_body.h"
#include "workflow_ui/record_wizard.h"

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

// Counted in characters, not bytes. The editor shows the end of a long text, where the caret is
// drawn.
constexpr std::size_t kEditorTail = 260;

// The last `count` characters of a text.
std::string_view last_chars(std::string_view text, std::size_t count) {
    // Works out how many leading characters to drop: 300 characters with a count of 260 skip 40,
    // while a shorter text skips none. Stepping by whole characters keeps the cut from landing
    // inside a multi-byte one.
    std::size_t skip = core::count_chars(text);
    skip = skip > count ? skip - count : 0;
    std::size_t pos = 0;
    while (skip-- > 0 && pos < text.size()) core::next_char(text, pos);
    return text.substr(pos);
}

// A line-feed piece counts one line at a width no text can fill.
std::size_t line_feed_pieces(std::string_view text) { return estimated_lines(text, FLT_MAX, 1); }

}  // namespace

// The field key picks the wording for a choice sheet, with a general title for other keys. The
// origin page matters only when opening a record that is not cadet training. A state that matches
// no case gives an empty title.
std::string record_sheet_title(const workflow::WorkflowState& state, ui::Page origin) {
    const auto& sheet = state.sheet;
    if (const auto* choices = sheet.get<WorkflowSheet::Choices>()) {
        if (choices->field_key == "companionClipIds") return "Attach recordings";
        if (choices->field_key == "signatureData") return "Choose signature";
        if (choices->field_key == "person") return "Choose member";
        return "Select an option";
    }
    if (sheet.is<WorkflowSheet::RefreshRecord>()) {
        return fmt::format("{} #{}", workflow::action_type_display_name(state.action_type),
                           state.record_number.value_or(0));
    }
    if (sheet.is<WorkflowSheet::Operation>()) return "Review record";
    if (sheet.is<WorkflowSheet::RetryRequest>()) return "Check request status";
    if (const auto* open = sheet.get<WorkflowSheet::OpenRecord>()) {
        if (open->training) return "Open cadet training";
        return origin == ui::Page::Training ? "Open an NCO or CO training record" : "Open a personnel action";
    }
    return {};
}

std::string record_sheet_subtitle(const workflow::WorkflowState& state) {
    const auto& sheet = state.sheet;
    if (sheet.is<WorkflowSheet::Choices>()) return std::string(workflow::action_type_display_name(state.action_type));
    if (sheet.is<WorkflowSheet::RefreshRecord>()) return "Status and options returned by the panel.";
    if (const auto* operation = sheet.get<WorkflowSheet::Operation>()) {
        return fmt::format("{}  \u00b7  {}", workflow::action_type_display_name(state.action_type),
                           workflow::operation_label(operation->operation));
    }
    if (sheet.is<WorkflowSheet::RetryRequest>()) return "Inspect the panel before retrying the unchanged request.";
    if (sheet.is<WorkflowSheet::OpenRecord>()) return "Enter the record number from the Ostrel panel.";
    return {};
}

// Minutes are not carried into hours, and the tenth is cut off rather than rounded: 83,456 ms
// gives 01:23.4 and 3,725,000 ms gives 62:05.0.
std::string format_evidence_time(std::uint64_t milliseconds) {
    return fmt::format("{:02}:{:02}.{}", milliseconds / 60'000, (milliseconds / 1'000) % 60, (milliseconds / 100) % 10);
}

// Lists panel clips first, then local recordings, each in the order the state holds them. Entries
// that can't be looked up still get a row, so the list doesn't silently shorten.
std::vector<WorkflowRow> operation_evidence_rows(const workflow::WorkflowState& state, const PageEnvironment& env) {
    std::vector<WorkflowRow> rows;
    const std::set<std::string> attached = workflow::attached_clip_id_set(state);
    for (const std::string& id : state.clip_ids) {
        // Clips already attached to the record are left out, so only the additional ones are
        // listed.
        if (attached.contains(id)) continue;
        std::string title = fmt::format("Panel clip {}", id);
        // The title made from the id stays when the library is not known or doesn't contain the
        // clip.
        if (env.library) {
            const auto found = std::find_if(env.library->begin(), env.library->end(),
                                            [&](const api::Clip& clip) { return clip.id == id; });
            if (found != env.library->end()) title = found->name;
        }
        rows.push_back({std::move(title), "Links from the panel archive", {}, std::nullopt, 0});
    }
    for (const evidence::Selection& selection : state.local_evidence) {
        const auto found = std::find_if(env.local_clips.begin(), env.local_clips.end(),
                                        [&](const media::LocalClip& clip) { return clip.id == selection.id; });
        // Points into the environment's clips, so it is good only for this call; null means the
        // recording is no longer in the list.
        const media::LocalClip* clip = found != env.local_clips.end() ? &*found : nullptr;
        std::string range = "Full recording";
        // A trim wins over the clip's length and is shown even when the recording itself is
        // missing. Without a trim, a known duration replaces the general wording.
        if (selection.trim) {
            range = fmt::format("{}\u2013{}", format_evidence_time(selection.trim->start_ms),
                                format_evidence_time(selection.trim->end_ms));
        } else if (clip && clip->duration_ms) {
            range = format_evidence_time(*clip->duration_ms);
        }
        rows.push_back({clip ? core::format_local_time(clip->created) : std::string("Missing recording"),
                        fmt::format("{} \u00b7 Uploads with this report", range),
                        {},
                        std::nullopt,
                        0});
    }
    return rows;
}

// Returns nothing while no field has the focus. The label is taken from the first row whose action
// focuses the same field, and stays "Edit value" if no row does. The text ends with a drawn caret,
// so it is for display and must not be written back as the field's value.
std::optional<FieldEditor> focused_field_editor(const workflow::WorkflowState& state,
                                                const std::vector<WorkflowRow>& rows) {
    if (!state.focus) return std::nullopt;
    const std::string& key = *state.focus;
    FieldEditor editor;
    editor.label = "Edit value";
    for (const WorkflowRow& row : rows) {
        if (const auto* field = row_action<wm::FocusField>(row); field && field->field == key) {
            editor.label = row.title;
            break;
        }
    }
    editor.text = fmt::format(
        "{}\u2502",
        last_chars(workflow::shown_text(workflow::field_text(state, key), core::LineFeeds::Keep), kEditorTail));
    // The member search gets a box of one line's height; other fields get a taller one. The page
    // also reads this flag to choose the button's label and message.
    editor.search = key == "query";
    editor.box_height = editor.search ? 32 : 61;
    return editor;
}

// Gives each row one slot in the same order, since the painter receives slots and rows as parallel
// lists. Thumbnail pointers refer to the state's choices, so the result must not outlive them or
// survive a change to them.
SheetListLayout layout_sheet_rows(const std::vector<WorkflowRow>& rows, const workflow::WorkflowState& state,
                                  const PageEnvironment& env, float width) {
    SheetListLayout layout;
    const auto* choices = state.sheet.get<WorkflowSheet::Choices>();
    const bool thumbnails = env.clip_library_ready && choices && choices->field_key == "companionClipIds";
    float y = 0;
    std::string last_group;
    for (const WorkflowRow& row : rows) {
        SheetRowSlot slot;
        slot.width = width;
        if (const auto* pick = thumbnails ? row_action<wm::PickChoice>(row) : nullptr) {
            // The index comes from the row's action, so it is checked before use; a row whose
            // index is out of range keeps its full width and has no thumbnail.
            if (pick->index < state.choices.size()) {
                slot.thumbnail = &state.choices[pick->index];
                slot.width -= 90;
            }
        }
        // A heading appears when a non-empty group differs from the last one seen. Rows without a
        // group leave last_group alone, so the groups A, none, A produce a single heading. The 29
        // pixels are added before slot.y is set, which places the heading above the row.
        if (!row.group.empty() && row.group != last_group) {
            y += 29;
            slot.group_heading = true;
            last_group = row.group;
        }
        slot.label_width = std::min(0.42f * slot.width, 260.0f);
        const float value_width = std::max(slot.width - slot.label_width - 42, 20.0f);
        const auto title_chars = static_cast<float>(core::count_chars(row.title));
        const auto text_chars = static_cast<float>(core::count_chars(row.text));
        // Title and text share a line only if both are estimated to fit and the text has no line
        // break. At a slot width of 500 the label gets 210 and the value 248, so a title of up to
        // 25 characters and a text of up to 35 stay side by side. A row without text is compact
        // however long its title is.
        const bool compact = row.text.empty() || (title_chars * 7.5f <= slot.label_width - 16 &&
                                                  line_feed_pieces(row.text) == 1 && text_chars * 7 <= value_width);
        if (compact) {
            slot.height = 46;
        } else {
            slot.stacked = true;
            const float line_width = std::max(slot.width - 48, 60.0f);
            // Each part counts at least one line, as an empty text is estimated at none. At a slot
            // width of 500 a line has 452 pixels, so a 20-character title takes one line, a
            // 100-character text two, and the height is 3 * 19 + 18 = 75.
            const std::size_t title_lines = std::max<std::size_t>(estimated_lines(row.title, line_width, 8.5f), 1);
            const std::size_t text_lines = std::max<std::size_t>(estimated_lines(row.text, line_width, 8.5f), 1);
            slot.height = static_cast<float>(title_lines + text_lines) * 19 + 18;
        }
        slot.y = y;
        y += slot.height + 6;
        layout.slots.push_back(slot);
    }
    // Includes the 6-pixel gap after the last row; without rows it is 0.
    layout.content = y;
    return layout;
}

void draw_record_sheet_page(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                            ui::RecordsViewState& view, const workflow::WorkflowState& state) {
    const WizardGeometry g = wizard_geometry(w, height);
    using namespace sheet_layout;
    const float right = kLeft + w;
    const bool enabled = !env.busy;
    const auto& sheet = state.sheet;

    ui::draw_page_heading(painter, w, record_sheet_title(state, view.origin_page), record_sheet_subtitle(state));

    float y = kTop;
    if (env.review_available && sheet.is<WorkflowSheet::RefreshRecord>() && state.record_number &&
        workflow::is_training(state.action_type)) {
        ui::draw_button(ui, painter, {kLeft, y, 160, 33}, "Review workspace",
                        ui::action_target(ui::app_action::Review{review_tools::review_action::Open{}}),
                        ui::ButtonStyle::Primary, enabled);
        y = kTop + 33 + kButtonGap;
    }
    if (const auto* operation = sheet.get<WorkflowSheet::Operation>()) {
        const ReportOperation op = operation->operation;
        if (env.evidence_picker_available && workflow::is_training(state.action_type) &&
            workflow::operation_permitted(state, op)) {
            ui::draw_button(ui, painter, {kLeft, y, 153, 31}, "Review evidence",
                            ui::action_target(ui::app_action::Evidence{ui::EvidenceAction{}}),
                            ui::ButtonStyle::Secondary, enabled);
            y = kTop + 31 + kButtonGap;
        }
        // Adds to y instead of restarting from kTop, because the evidence button may already stand
        // above the signature.
        if ((op == ReportOperation::Submit || op == ReportOperation::Authorize) && state.signature_data) {
            draw_signature_status(painter, {kLeft, y, w, kSignatureHeight}, state);
            y += kSignatureHeight + 9;
        }
    }
    if (const auto* choices = sheet.get<WorkflowSheet::Choices>();
        choices && choices->field_key == "signatureData" && workflow::can_authorize(state)) {
        ui::draw_button(ui, painter, {kLeft, y, 147, 33}, "Draw signature",
                        ui::action_target(ui::app_action::OpenSignaturePad{}), ui::ButtonStyle::Primary, enabled);
        y = kTop + 33 + kButtonGap;
    }

    // The rows must be complete before the editor looks for its label and before the layout runs,
    // or slots and rows would no longer match.
    std::vector<WorkflowRow> rows = workflow::build_workflow_view(state);
    if (sheet.is<WorkflowSheet::Operation>()) {
        std::vector<WorkflowRow> evidence = operation_evidence_rows(state, env);
        rows.insert(rows.end(), std::make_move_iterator(evidence.begin()), std::make_move_iterator(evidence.end()));
    }

    // Takes its height from the list: a search moves the list down by 23 + 32 + 10 = 65 pixels,
    // another field by 94.
    if (const auto editor = focused_field_editor(state, rows)) {
        paint::draw_text(painter, {kLeft, y, w - 98, 19}, editor->label, theme::kTextSmall, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        const Rect box{kLeft, y + 23, w - 87, editor->box_height};
        paint::fill_rounded_rect(painter, box, 5, theme::kInputFill);
        paint::stroke_rounded_rect(painter, box, 5, theme::kAccent);
        paint::draw_text(painter, {kLeft + 8, y + 25, w - 103, editor->box_height - 4}, editor->text, theme::kTextLabel,
                         theme::kInk, FontStyle::Regular, Align::Left, FontRole::Text);
        const WorkflowMessage message = editor->search ? WorkflowMessage(wm::SearchMembers{}) : wm::ClearFocus{};
        ui::draw_button(ui, painter, {right - 79, y + 23, 79, 32}, editor->search ? "Search" : "Done",
                        ui::action_target(ui::app_action::Workflow{message}), ui::ButtonStyle::Primary, enabled);
        y += 23 + editor->box_height + 10;
    }

    // The minimum height wins when the blocks above use up the page, so the list may then reach
    // below body_bottom.
    const Rect list{kLeft, y, w, std::max(g.body_bottom - y, kListMinHeight)};
    // The 12 pixels kept free hold the scroll bar, whose paging areas begin 11 pixels from the
    // right edge.
    const float list_width = w - 12;
    SheetListLayout layout = layout_sheet_rows(rows, state, env, list_width);
    view.viewport = {list.x, list.y, list.width, list.height};
    view.viewport_set = true;
    view.max_scroll = std::max(layout.content - list.height, 0.0f);
    // Clamped on each paint because the content may have shrunk since the last one. If the content
    // drops from 900 to 600 in a list 400 high, the limit falls from 500 to 200 and a scroll of
    // 450 becomes 200.
    view.scroll = std::clamp(view.scroll, 0.0f, view.max_scroll);
    const float offset = view.scroll;

    SheetListInputs inputs;
    inputs.viewport = list;
    inputs.list_width = list_width;
    inputs.scroll = offset;
    inputs.slots = std::move(layout.slots);
    // Moved only after the editor and the layout have read the rows; the slots hold no pointers
    // into them.
    inputs.rows = std::move(rows);
    draw_form_inputs(ui, painter, env, std::move(inputs));
    draw_scrollbar(ui, painter, list, offset, view.max_scroll);
}

}  // namespace workflow_ui
