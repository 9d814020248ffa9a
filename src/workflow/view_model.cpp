/*
 * Turns the workflow state into the rows shown for its current sheet. build_workflow_view looks at
 * the kind of sheet and hands over to the builder for it, and the builders here make their rows
 * with make_notice. A row carries its action as a message, so building a view changes nothing in
 * the state, and a row without a message is there to be read.
 */
#include "workflow/view_model.h"
#include "workflow/panel_json.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "workflow/form_rows.h"
#include "workflow/panel_responses.h"
#include "workflow/record_permissions.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

namespace wm = workflow_message;

// Action types that may not be created are left out. The two rows for opening a record do not
// depend on that check, so this list is never empty.
WorkflowView start_rows(const WorkflowState& state) {
    WorkflowView rows;
    for (ActionType type : all_action_types) {
        if (!creatable_action_types(state, type)) continue;
        rows.push_back(
            make_notice(std::string(action_type_display_name(type)), "Start a new record", wm::ChooseActionType{type}));
    }
    rows.push_back(make_notice("Open personnel action", "Find by panel record number", wm::ShowOpenRecord{false}));
    rows.push_back(make_notice("Open cadet training", "Find by training number", wm::ShowOpenRecord{true}));
    return rows;
}

WorkflowView choice_rows(const WorkflowState& state, const std::string& key) {
    WorkflowView rows;
    if (key == "signatureData") {
        rows.push_back(make_notice("Choose a PNG file", "Select a signature from this PC", wm::ChoosePngSignature{}));
    }
    // The set is filled for the clip field alone; for other keys it stays empty and is not read.
    const auto attached = key == "companionClipIds" ? attached_clip_id_set(state) : std::set<std::string>{};
    const bool panel_ids = key == "person" || key == "sourceRegimentId" || key == "targetRegimentId" ||
                           key == "requestedRankId" || key == "cadetRegimentId" || key == "trainerRegimentId";
    for (std::size_t i = 0; i < state.choices.size(); ++i) {
        const FieldChoice& choice = state.choices[i];
        // The message carries the index into state.choices, not the row's position. For
        // "signatureData" the file row comes first, so choice 0 is in row 1. Leaving out or
        // reordering choices must not change the index that is sent.
        WorkflowRow row = make_notice(choice.label, "", wm::PickChoice{i});
        if (key == "companionClipIds") {
            // Attached is tested before selected. A clip that is both shows as retained and loses
            // its action, so it cannot be picked here.
            if (attached.contains(choice.value)) {
                row.text = "Already attached \u00B7 retained";
                row.action.reset();
            } else if (std::find(state.clip_ids.begin(), state.clip_ids.end(), choice.value) != state.clip_ids.end()) {
                row.text = "Selected";
            }
        } else if (panel_ids) {
            // The id tells apart two choices that have the same label.
            row.text = fmt::format("Panel ID {}", choice.value);
        }
        rows.push_back(std::move(row));
    }
    // The PNG row already fills the list for "signatureData", so this notice does not appear
    // there.
    if (rows.empty()) {
        rows.push_back(make_notice("No available choices", "Check the search, account permissions or uploaded clips."));
    }
    return rows;
}

// The null is static so that a reference to it can be returned. Otherwise the result points into
// state.record and lasts as long as that JSON does.
const core::Json& record_object(const WorkflowState& state) {
    static const core::Json null_value;
    const core::Json* object = core::present_member(state.record, record_object_key(state.action_type));
    return object ? *object : null_value;
}

// Any one of three signs is enough: a text in "authorizedAt", a granted "authorized", or the
// status that asks for an amendment. A null "authorizedAt" does not count.
bool counts_as_authorized(const core::Json& object) {
    const core::Json* at = core::present_member(object, "authorizedAt");
    if (at && at->is_string()) return true;
    if (core::grants(core::present_member(object, "authorized"))) return true;
    const core::Json* status = core::present_member(object, "status");
    return status && status->is_string() && status->get_ref<const std::string&>() == "AMENDMENT_REQUIRED";
}

WorkflowView refresh_rows(const WorkflowState& state) {
    WorkflowView rows;
    const bool cadet = state.action_type == ActionType::CadetTraining;
    const bool nco_or_co = state.action_type == ActionType::NcoTraining || state.action_type == ActionType::CoTraining;
    const std::uint64_t number = state.record_number.value_or(0);
    rows.push_back(
        make_notice("Refresh record", fmt::format("Panel record #{}", number), wm::OpenRecordNumber{cadet, number}));

    // The permission names depend on the kind: any of three for cadet training and a single one
    // for NCO and CO training. Other kinds get no edit row, which agrees with operation_suffix
    // having no Update route for them.
    static constexpr std::string_view cadet_edit[] = {"canEdit", "canEditTraining", "canUpdate"};
    static constexpr std::string_view training_edit[] = {"canEditTraining"};
    if ((cadet && record_permissions(state, cadet_edit)) || (nco_or_co && record_permissions(state, training_edit))) {
        const core::Json& object = record_object(state);
        const core::Json* status = core::present_member(object, "status");
        const bool amend =
            status && status->is_string() && status->get_ref<const std::string&>() == "AMENDMENT_REQUIRED";
        rows.push_back(make_notice(amend ? "Amend training" : "Edit training",
                                   counts_as_authorized(object)
                                       ? "Saving edits may invalidate the previous authorization."
                                       : "Review and update training fields",
                                   wm::ChooseOperation{ReportOperation::Update}));
    }
    // NCO and CO training is offered sending for review instead of authorizing, because
    // operation_suffix has no Authorize route for these two kinds.
    if (nco_or_co) {
        if (operation_permitted(state, ReportOperation::SendTraining)) {
            rows.push_back(make_notice("Submit for review", "Review this training before submitting",
                                       wm::ReviewOperation{ReportOperation::SendTraining}));
        }
    } else {
        static constexpr std::string_view cadet_authorize[] = {"canAuthorize"};
        static constexpr std::string_view action_authorize[] = {"canRequesterAuthorize"};
        // Both branches of the conditional must have one type. The spans take their length from
        // the arrays, which hold one name each, so adding a name to just one of them would stop
        // this from compiling.
        if (record_permissions(state, cadet ? std::span(cadet_authorize) : std::span(action_authorize))) {
            rows.push_back(make_notice("Authorize record", "Choose your stamp and signature",
                                       wm::ChooseOperation{ReportOperation::Authorize}));
        }
    }
    // The whole list is shown here, while operation_rows cuts it to nine rows.
    append_review_rows(rows, build_record_review_rows(state));
    return rows;
}

// Lists what the member is about to confirm: the record as the panel holds it, then the values now
// in the form, then checks or rubric, clips, stamp and signature as far as the operation uses
// them. It reads the state, not a built request.
WorkflowView operation_rows(const WorkflowState& state, ReportOperation operation) {
    WorkflowView rows;
    const std::string_view kind = action_type_display_name(state.action_type);
    rows.push_back(make_notice("Operation", std::string(operation_label(operation))));
    rows.push_back(make_notice("Record", state.record_number ? fmt::format("{} #{}", kind, *state.record_number)
                                                             : fmt::format("New {}", kind)));
    if (state.record_number) {
        auto review = build_record_review_rows(state);
        // Rows past the ninth are dropped from the end, so the recordings go before the leading
        // members of the table. Without the condition, resize would pad a shorter list with blank
        // rows.
        if (review.size() > 9) review.resize(9);
        append_review_rows(rows, std::move(review));
    }
    // The order here is the order on screen, and empty fields are skipped. A new form field shows
    // up in this summary once its key is added.
    static constexpr std::string_view value_keys[] = {
        "targetUserId", "cadetName", "sourceRegimentId", "targetRegimentId", "requestedRankId", "trainerRegimentId",
        "severity",     "title",     "reason",           "trainingDate",     "effectiveDate",   "summary",
        "supportNotes", "notes",     "swrpExperience",   "evidenceNotes",    "evidenceLinks",   "evidenceSkippedReason",
    };
    for (std::string_view key : value_keys) {
        const std::string& raw = field_text(state, key);
        if (raw.empty()) continue;
        auto label = state.labels.find(std::string(key));
        std::string text = label != state.labels.end() ? label->second : raw;
        // A raw value of "12" with the label "North" shows as "North (#12)". Without a label the
        // text is already "12", and the number is not repeated.
        if (key.ends_with("Id") && text != raw) text += fmt::format(" (#{})", raw);
        rows.push_back(make_notice(field_label(key), std::move(text)));
    }
    const bool cadet = state.action_type == ActionType::CadetTraining;
    const bool nco_or_co = state.action_type == ActionType::NcoTraining || state.action_type == ActionType::CoTraining;
    // The checklist is listed in full, without the filter for the experience path, so checks of
    // other paths appear here too.
    if (cadet && (operation == ReportOperation::Draft || operation == ReportOperation::Submit ||
                  operation == ReportOperation::Update)) {
        for (const auto& item : read_checklist_items(state)) {
            rows.push_back(make_notice(item.label, is_check_set(state, item.key) ? "Completed" : "Unchecked"));
        }
    }
    // Rubric rows come with the operations that save the form, Draft and Update. SendTraining does
    // not list them.
    if (nco_or_co && (operation == ReportOperation::Draft || operation == ReportOperation::Update)) {
        for (const auto& section : list_template_sections(state)) {
            const std::string key = "rubric." + section.id;
            const std::string& score = field_text(state, key + ".score");
            // An empty score shows as a dash, so that it is not mistaken for a score of zero. As
            // with the checks, only "1" means verified.
            rows.push_back(make_notice(
                section.label, fmt::format("Score {} \u00B7 {}", score.empty() ? "\u2014" : score,
                                           field_text(state, key + ".verified") == "1" ? "Verified" : "Unverified")));
        }
    }
    if (is_training(state.action_type)) {
        // Sending a training counts the clips its record already has, other operations those
        // selected in the form. Local evidence is added in both cases: 2 clips and 1 local file
        // give "3".
        const std::size_t clips =
            operation == ReportOperation::SendTraining ? attached_clip_ids(state).size() : state.clip_ids.size();
        rows.push_back(make_notice("Attached clips", std::to_string(clips + state.local_evidence.size())));
    }
    if (operation == ReportOperation::Submit || operation == ReportOperation::Authorize) {
        auto stamp = state.labels.find("selectedStampId");
        // Falls back to the raw stamp id when no label is known for it.
        rows.push_back(
            make_notice("Stamp", stamp != state.labels.end() ? stamp->second : field_text(state, "selectedStampId")));
        rows.push_back(make_notice("Signature", state.signature_label));
    }
    return rows;
}

WorkflowView open_record_rows(const WorkflowState& state, bool training) {
    WorkflowView rows;
    rows.push_back(field_row(state, "recordNumber", FieldInput::FreeText));
    std::optional<WorkflowMessage> open;
    // The row below stays in place but has no action until the typed text parses as an id, so a
    // malformed number cannot be sent.
    if (auto number = parse_field_id(field_text(state, "recordNumber"))) {
        open = wm::OpenRecordNumber{training, *number};
    }
    rows.push_back(make_notice("Open record", "Read the current panel record", std::move(open)));
    return rows;
}

}  // namespace

// Titles lose their line feeds and texts keep them. A row made without an action is for reading
// only.
WorkflowRow make_notice(std::string title, std::string text, std::optional<WorkflowMessage> action) {
    // A row may carry panel text (a member's or a regiment's name, an option,
    // a loaded field): it reaches the screen in the one display form.
    return WorkflowRow{
        shown_text(title, core::LineFeeds::Drop), shown_text(text, core::LineFeeds::Keep), {}, std::move(action), 0};
}

// The two special keys are answered before the labels are searched: the signature shows its label
// instead of its data, and the clips show a count, such as "3 selected" for 2 clips and 1 local
// file. Other fields prefer their label to the stored value, since that value may be a bare id.
std::string field_display_value(const WorkflowState& state, std::string_view key) {
    if (key == "signatureData") return state.signature_label;
    if (key == "companionClipIds") {
        return fmt::format("{} selected", state.clip_ids.size() + state.local_evidence.size());
    }
    if (auto it = state.labels.find(std::string(key)); it != state.labels.end()) return it->second;
    // A loaded record's text is kept as the panel sent it and shown in the
    // display form.
    return shown_text(field_text(state, key), core::LineFeeds::Keep);
}

WorkflowRow field_row(const WorkflowState& state, std::string_view key, FieldInput input) {
    WorkflowMessage action = wm::FocusField{std::string(key)};
    // A choice field opens its list; any other input takes the focus for typing.
    if (input == FieldInput::Choice) action = wm::OpenChoices{std::string(key)};
    return make_notice(field_label(key), field_display_value(state, key), std::move(action));
}

// Takes a finished row and hands it back, so it can wrap a call to make_notice or field_row
// directly.
WorkflowRow place_row(WorkflowRow row, std::uint64_t step, std::string_view group) {
    row.step = step;
    row.group = std::string(group);
    return row;
}

// The rows are taken by value so that their texts can be moved out; a caller that needs its list
// again must pass a copy.
void append_review_rows(WorkflowView& view, std::vector<SummaryRow> rows) {
    for (auto& row : rows) view.push_back(make_notice(std::move(row.label), std::move(row.value)));
}

// A sheet that matches none of these kinds gives an empty view, so a new kind shows nothing until
// a branch is added for it.
WorkflowView build_workflow_view(const WorkflowState& state) {
    const auto& sheet = state.sheet;
    if (sheet.is<WorkflowSheet::StartRecord>()) return start_rows(state);
    if (sheet.is<WorkflowSheet::Form>()) return build_step_form(state);
    if (const auto* choices = sheet.get<WorkflowSheet::Choices>()) return choice_rows(state, choices->field_key);
    if (sheet.is<WorkflowSheet::RefreshRecord>()) return refresh_rows(state);
    if (const auto* operation = sheet.get<WorkflowSheet::Operation>())
        return operation_rows(state, operation->operation);
    if (sheet.is<WorkflowSheet::RetryRequest>()) {
        // The message carries no request of its own, so whoever handles it has to take the request
        // from the state.
        return {make_notice("Retry unchanged request", "The same request bytes and idempotency key will be reused.",
                            wm::RetryLastRequest{})};
    }
    if (const auto* open = sheet.get<WorkflowSheet::OpenRecord>()) return open_record_rows(state, open->training);
    return {};
}

}  // namespace workflow
