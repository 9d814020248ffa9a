/*
 * Builds the rows of a record's form by running a sequence of blocks, picked by the action type
 * and by whether a record operation is set. The blocks read one shared, constant WorkflowState and
 * append to one FormBuilder, which places a row in its step and group as it arrives and gives up
 * the list at the end. Append order is display order, so moving a call moves its rows on screen.
 * Step numbers count from 0 and are passed by the blocks, not derived from position.
 */
#include "workflow/form_rows.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "workflow/field_choices.h"
#include "workflow/member_search.h"
#include "workflow/panel_json.h"
#include "workflow/readiness.h"
#include "workflow/record_permissions.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

namespace wm = workflow_message;

constexpr std::string_view dot_gap = " \u00B7 ";

// The separator goes between parts only: "a" and "b" with dot_gap give "a · b", one part comes
// back bare, and an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

// The two types that get the rubric of training_block and, in final_block, no seal or signature
// fields.
bool is_nco_or_co(ActionType type) { return type == ActionType::NcoTraining || type == ActionType::CoTraining; }

// Rows of one form, each placed as it is appended.
class FormBuilder {
  public:
    // Only a reference is kept, so the state must outlive the builder; field() reads it for its
    // rows.
    explicit FormBuilder(const WorkflowState& state) : m_state(state) {}

    void add(WorkflowRow row, std::uint64_t step, std::string_view group) {
        m_rows.push_back(place_row(std::move(row), step, group));
    }
    void field(std::string_view key, FieldInput input, std::uint64_t step, std::string_view group) {
        add(field_row(m_state, key, input), step, group);
    }
    // Without an action the row only informs and carries no message.
    void notice(std::string title, std::string text, std::uint64_t step, std::string_view group,
                std::optional<WorkflowMessage> action = std::nullopt) {
        add(make_notice(std::move(title), std::move(text), std::move(action)), step, group);
    }
    // Moves the rows out, so it is called once, after the last block has run.
    WorkflowView finish() { return std::move(m_rows); }

  private:
    const WorkflowState& m_state;
    WorkflowView m_rows;
};

// Shows either the picked member or the search, never both. A stored id ends the block early with
// a row that offers to change the member; otherwise the query field comes first and any results
// follow it.
void subject_block(const WorkflowState& state, FormBuilder& form) {
    const std::string key(subject_field_key(state.action_type));
    const std::string& id = field_text(state, key);
    if (!id.empty()) {
        // An id may be stored without a label; the name part is then left empty instead of
        // dereferencing end().
        auto label = state.labels.find(key);
        form.notice("Selected member",
                    fmt::format("{} \u00B7 #{}", label == state.labels.end() ? std::string() : label->second, id), 0,
                    "Change member", wm::ChangeMember{});
        return;
    }
    form.field("query", FieldInput::FreeText, 0, "Choose member");
    // Results show only while they belong to the text now in the field: after a search for "ann",
    // typing "anna" hides them. The field is trimmed before the comparison, so searched_query has
    // to hold trimmed text to match.
    if (!state.searched_query || *state.searched_query != trimmed_field(state, "query")) return;
    for (std::size_t i = 0; i < state.search_results.size(); ++i) {
        const FieldChoice& result = state.search_results[i];
        std::vector<std::string> parts{fmt::format("Panel #{}", result.value)};
        // The first of the three spellings that is present supplies the id; when it yields no
        // text, the part is left out.
        if (auto steam = json_display_text(first_present(result.data, {"steamId", "steamid", "steamId64"}))) {
            parts.push_back(std::move(*steam));
        }
        for (auto& regiment : member_regiments(result.data)) parts.push_back(std::move(regiment));
        // The message carries the position in search_results, not the member id, so it means the
        // right member only while that list is unchanged.
        form.notice(result.label, join(parts, dot_gap), 0, "Search results", wm::PickSearchResult{i});
    }
    // Reached only after a search for the current query, so a fresh form does not claim that
    // nobody matched.
    if (state.search_results.empty()) {
        form.notice("No matching members",
                    state.action_type == ActionType::CadetTraining
                        ? "Enter the cadet\u2019s name below to continue unlinked."
                        : "Try another name or Steam ID.",
                    0, "Search results");
    }
}

// The heading comes from "phase" as plain text, or from the first display key when it is an
// object; anything else falls back to the common heading.
std::string checklist_group(const core::Json& definition) {
    const core::Json* phase = core::present_member(definition, "phase");
    auto text = json_display_text(phase);
    if (!text && phase && phase->is_object()) text = json_display_text(first_present(*phase, display_keys));
    return text ? std::move(*text) : std::string("Training checklist");
}

// Puts identity and regiments in step 0, and experience, checks, notes and clips in step 1. The
// closing rows for a cadet follow in step 2, from final_block.
void cadet_block(const WorkflowState& state, FormBuilder& form) {
    const bool linked = !field_text(state, "cadetUserId").empty();
    auto cadet_text_field = [&](std::string_view key) {
        // The row is built as an ordinary input first; dropping its action leaves the value
        // visible but not editable.
        WorkflowRow row = field_row(state, key, FieldInput::FreeText);
        // A linked panel member's identity comes from the panel.
        if (linked) row.action.reset();
        form.add(std::move(row), 0, "Cadet details");
    };
    cadet_text_field("cadetName");
    form.field("trainerRegimentId", FieldInput::Choice, 0, "Cadet details");
    form.field("cadetRegimentId", FieldInput::Choice, 0, "Cadet details");
    cadet_text_field("cadetSteamid");
    cadet_text_field("cadetDiscordId");
    form.field("swrpExperience", FieldInput::Choice, 1, "Experience");
    // final_block applies the same filter before it lists missing checks. The two must stay alike,
    // or a check that has no row here could be reported as missing.
    for (const auto& item : filter_path_checks(read_checklist_items(state), state)) {
        const bool mandatory = core::grants(core::present_member(item.definition, "mandatory"));
        // The message names the form field, with its "check." prefix, while is_check_set takes the
        // bare item key.
        form.notice(mandatory ? fmt::format("{} (required)", item.label) : item.label,
                    is_check_set(state, item.key) ? "Completed" : "Unchecked", 1, checklist_group(item.definition),
                    wm::ToggleCheck{"check." + item.key});
    }
    form.field("summary", FieldInput::FreeText, 1, "Notes and recordings");
    form.field("notes", FieldInput::FreeText, 1, "Notes and recordings");
    form.field("companionClipIds", FieldInput::Choice, 1, "Notes and recordings");
}

// Gathers what is known about the member's place: regiment choices for a new record, then a way to
// refresh the context, the current rank, and the notices and blockers found in the route context.
void route_block(const WorkflowState& state, FormBuilder& form) {
    if (!state.record_operation) {
        form.field("sourceRegimentId", FieldInput::Choice, 1, "Regiment");
        form.field("targetRegimentId", FieldInput::Choice, 1, "Regiment");
        // An empty list is worth a warning only once a member is chosen and the lookup has ended;
        // before that it may just mean that nothing has arrived yet.
        if (!field_text(state, "targetUserId").empty() && !state.subject_lookup_pending &&
            build_field_choices(state, "sourceRegimentId", nullptr).empty()) {
            form.notice("No eligible source regiment",
                        "Change the selected member or choose another permitted record regiment.", 1, "Regiment");
        }
    }
    // At most one of the two rows appears, and a pending lookup wins. Both send RecheckRoute and
    // show the current blockers as their text; only the title differs.
    if (state.subject_lookup_pending) {
        form.notice("Recheck route", collect_blockers(state), 1, "Member context", wm::RecheckRoute{});
    } else if (context_request(state)) {
        form.notice("Refresh context", collect_blockers(state), 1, "Member context", wm::RecheckRoute{});
    }
    if (auto rank = subject_current_rank(state)) form.notice("Current rank", std::move(*rank), 1, "Member context");

    const core::Json& context = state.route_context;
    if (const core::Json* notices = read_list(context, {"warnings", "notices"})) {
        for (const auto& entry : *notices) {
            // An entry may be plain text or an object with its text under one of three keys; one
            // that gives no text adds no row.
            auto text = json_display_text(entry);
            if (!text && entry.is_object())
                text = json_display_text(first_present(entry, {"message", "reason", "label"}));
            if (text) form.notice("Panel notice", std::move(*text), 1, "Member context");
        }
    }
    // The span is taken straight from the JSON array, so this relies on read_list returning an
    // array and on the context staying unchanged during the loop.
    if (const core::Json* blockers = read_list(context, {"blockers", "blockingReasons"})) {
        for (auto& message :
             collect_blocker_messages(std::span<const core::Json>(blockers->get_ref<const core::Json::array_t&>()))) {
            form.notice("Action blocked", std::move(message), 1, "Member context");
        }
    }
}

// A reprimand has a severity in place of a rank, so it returns before any rank row is made.
void rank_block(const WorkflowState& state, FormBuilder& form) {
    if (state.action_type == ActionType::Reprimand) {
        form.field("severity", FieldInput::Choice, 2, "Incident");
        return;
    }
    std::optional<std::string> suggested;
    if (state.route_context.is_object()) {
        // Keys are tried in this order, names ahead of ids, so a readable name wins when both are
        // present.
        const core::Json* value = first_present(
            state.route_context,
            {"suggestedRoleName", "suggestedRank", "suggestedRole", "suggestedRankId", "suggestedRoleId"});
        // An object is read through its display keys first; a plain value, or an object that gave
        // nothing, is then tried as a whole.
        if (value && value->is_object()) suggested = json_display_text(first_present(*value, display_keys));
        if (!suggested) suggested = json_display_text(value);
    }
    if (suggested) {
        // The warning is for demotions only, and only once a context has arrived: a null context
        // would make the rank list look empty too early. A suggestion suppresses it.
        form.notice("Suggested rank", std::move(*suggested), 2, "Rank change");
    } else if (state.action_type == ActionType::Demotion && !state.route_context.is_null() &&
               build_field_choices(state, "requestedRankId", nullptr).empty()) {
        form.notice("No resulting rank", "The panel returned no permitted lower rank for this scope.", 2,
                    "Rank change");
    }
    WorkflowRow rank = field_row(state, "requestedRankId", FieldInput::Choice);
    rank.title = "Proposed rank";
    form.add(std::move(rank), 2, "Rank change");
}

// The last three inputs appear only while the "optional" section is expanded; the toggle row
// itself stays in place, so the section can be opened again.
void details_block(const WorkflowState& state, FormBuilder& form) {
    form.field("title", FieldInput::FreeText, 2, "Record details");
    WorkflowRow reason = field_row(state, "reason", FieldInput::FreeText);
    if (state.action_type == ActionType::Reprimand) reason.title = "What happened?";
    form.add(std::move(reason), 2, "Record details");
    const bool open = state.expanded_sections.contains("optional");
    form.notice("Optional fields", open ? "Collapse" : "Expand", 2, "Record details", wm::ToggleSection{"optional"});
    if (open) {
        for (std::string_view key : {"summary", "supportNotes", "effectiveDate"}) {
            form.field(key, FieldInput::FreeText, 2, "Optional fields");
        }
    }
}

// A value that is no array counts as a list of that one value.
std::vector<const core::Json*> as_list(const core::Json* value) {
    // The pointers lead into the caller's JSON, which must outlive the list; a null value gives an
    // empty list.
    std::vector<const core::Json*> list;
    if (!value) return list;
    if (value->is_array()) {
        for (const auto& entry : *value) list.push_back(&entry);
    } else {
        list.push_back(value);
    }
    return list;
}

// One key, such as "rubric.drill" for the id "drill", serves as the section's expansion flag and
// as the prefix of its fields "rubric.drill.score", ".notes" and ".verified". A collapsed section
// adds its header row and nothing else.
void rubric_section(const WorkflowState& state, const RubricSection& section, FormBuilder& form) {
    const std::string key = "rubric." + section.id;
    const bool open = state.expanded_sections.contains(key);
    form.notice(section.label, open ? "Collapse section" : "Expand section", 3, "Training rubric",
                wm::ToggleSection{key});
    if (!open) return;
    const std::string& group = section.label;
    const core::Json& definition = section.definition;
    // The mark is shown out of ten, so a minScore of 7 reads "7/10".
    if (auto pass = json_display_text(core::present_member(definition, "minScore"))) {
        form.notice("Section pass mark", fmt::format("{}/10", *pass), 3, group);
    }
    for (const core::Json* entry :
         as_list(first_present(definition, {"prompts", "prompt", "description", "instructions"}))) {
        auto text = json_display_text(entry);
        if (!text && entry->is_object()) text = json_display_text(first_present(*entry, {"text", "prompt", "label"}));
        if (text) form.notice("Prompt", std::move(*text), 3, group);
    }
    // The definition may itself be the list of questions, or an object holding one under
    // "questions"; any other shape adds no question rows.
    const core::Json* questions = definition.is_array() ? &definition : nullptr;
    if (!questions && definition.is_object()) {
        auto it = definition.find("questions");
        if (it != definition.end() && it->is_array()) questions = &*it;
    }
    if (questions) {
        // Prompt and expected answer are checked separately, so a question with only one of them
        // as a string still shows that one.
        for (const auto& question : *questions) {
            if (!question.is_object()) continue;
            auto prompt = question.find("prompt");
            if (prompt != question.end() && prompt->is_string())
                form.notice("Question", prompt->get<std::string>(), 3, group);
            auto expected = question.find("expectedAnswer");
            if (expected != question.end() && expected->is_string()) {
                form.notice("Expected answer", expected->get<std::string>(), 3, group);
            }
        }
    }
    form.notice("Score", field_text(state, key + ".score"), 3, group, wm::FocusField{key + ".score"});
    form.notice("Notes", field_text(state, key + ".notes"), 3, group, wm::FocusField{key + ".notes"});
    form.notice("Verified", field_text(state, key + ".verified") == "1" ? "Yes" : "No", 3, group,
                wm::ToggleCheck{key + ".verified"});
}

void training_block(const WorkflowState& state, FormBuilder& form) {
    form.field("trainingDate", FieldInput::FreeText, 3, "Training rubric");
    for (const auto& section : list_template_sections(state)) rubric_section(state, section, form);
    form.field("companionClipIds", FieldInput::Choice, 3, "Evidence");
    form.field("evidenceLinks", FieldInput::FreeText, 3, "Evidence");
    form.field("evidenceNotes", FieldInput::FreeText, 3, "Evidence");
    // The toggle exists only where skipping is allowed, and the reason field only after the toggle
    // is stored as "1".
    if (evidence_skip_allowed(state)) {
        const bool skipped = field_text(state, "evidenceSkippedConfirmation") == "1";
        form.notice("Skip evidence", skipped ? "Confirmed \u00B7 May be flagged for review" : "Off", 3, "Evidence",
                    wm::ToggleCheck{"evidenceSkippedConfirmation"});
        if (skipped) form.field("evidenceSkippedReason", FieldInput::FreeText, 3, "Evidence");
    }
}

// Closes every form. A cadet gets readiness rows, other types a route summary unless the record is
// being authorized.
void final_block(const WorkflowState& state, FormBuilder& form) {
    const bool authorize = state.record_operation == ReportOperation::Authorize;
    const bool cadet = state.action_type == ActionType::CadetTraining;
    // Authorizing has no earlier blocks, so its rows start at step 0; cadet rows follow steps 0
    // and 1, and the rest follow steps 0 to 3.
    const std::uint64_t step = authorize ? 0 : (cadet ? 2 : 4);
    if (cadet) {
        auto missing = missing_required_checks(filter_path_checks(read_checklist_items(state), state), state);
        if (!missing.empty())
            form.notice("Missing required checks", join(missing, dot_gap), step, "Training readiness");
        if (auto route = reviewer_mode_text(state))
            form.notice("Review route", std::move(*route), step, "Training readiness");
    }
    // Seal and signature belong to authorizing, and to new records other than NCO or CO training;
    // any other record operation goes without them.
    if (authorize || (!state.record_operation && !is_nco_or_co(state.action_type))) {
        form.field("selectedStampId", FieldInput::Choice, step, "Seal and submit");
        form.field("signatureData", FieldInput::Choice, step, "Seal and submit");
    }
    if (!cadet && !authorize) {
        for (auto& row : build_route_summary(state)) {
            form.notice(std::move(row.label), std::move(row.value), step, "Record review");
        }
    }
}

}  // namespace

// Authorizing skips straight to final_block. Otherwise a cadet gets the subject and cadet blocks,
// and the other types the route block, then rank, details and training or evidence as they apply.
WorkflowView build_step_form(const WorkflowState& state) {
    FormBuilder form(state);
    if (state.record_operation != ReportOperation::Authorize) {
        const bool cadet = state.action_type == ActionType::CadetTraining;
        // With a record operation set, the member search is left out, except for cadet training.
        if (!state.record_operation || cadet) subject_block(state, form);
        if (cadet) {
            cadet_block(state, form);
        } else {
            route_block(state, form);
            if (!is_training(state.action_type)) rank_block(state, form);
            if (!state.record_operation) details_block(state, form);
            // training_block adds its own evidenceNotes row, so the plain one belongs in the other
            // branch; adding both would show the field twice.
            if (is_nco_or_co(state.action_type))
                training_block(state, form);
            else
                form.field("evidenceNotes", FieldInput::FreeText, 3, "Evidence");
        }
    }
    final_block(state, form);
    return form.finish();
}

}  // namespace workflow
