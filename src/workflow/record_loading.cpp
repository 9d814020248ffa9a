/*
 * Turns the panel record held in state.record into form fields, clip ids and rubric entries. The
 * load empties the form first and then fills it from the general to the particular: plain copies
 * come first, and later steps overwrite some of them with picked ids, joined links or a shortened
 * date. That order must be kept. The record and the action type have to be set before the call,
 * because the type selects the object that is read beside the training.
 */
#include "workflow/record_loading.h"

#include "core/json_read.h"
#include "workflow/operation_body.h"
#include "workflow/panel_json.h"
#include "workflow/record_permissions.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

using core::Json;

// A missing member becomes a JSON null, so the caller holds a value either way.
Json member_copy(const Json& value, std::string_view name) {
    const Json* member = core::present_member(value, name);
    return member ? *member : Json(nullptr);
}

// The checklist marks: an array of keys or of {key, state} objects, an
// object of states, or none (then the training object's own members).
bool is_checked(const Json& c, const Json& t, const ChecklistItem& item) {
    const std::string& k = item.key;
    if (c.is_array()) {
        // A plain string ticks its item by being listed; an object needs both the matching key and
        // a granted state. A matching object without a granted state does not end the search, so a
        // later element can still tick the item.
        for (const auto& element : c) {
            if (element.is_string() && element.get_ref<const std::string&>() == k) return true;
            if (element.is_object() && json_value_text(first_present(element, {"key", "field", "name"})) == k &&
                core::grants(first_present(element, {"complete", "checked", "completed", "value"}))) {
                return true;
            }
        }
        return false;
    }
    if (c.is_object()) return core::grants(core::present_member(c, k));
    // Only a null checklist lets the training's own members decide. A number or a text counts as
    // nothing ticked.
    if (!c.is_null()) return false;
    if (core::grants(core::present_member(t, k))) return true;
    // The item's definition may name a second member that carries the mark, tried after the item's
    // own key.
    const Json* db_key = core::present_member(item.definition, "dbKey");
    return db_key && db_key->is_string() &&
           core::grants(core::present_member(t, db_key->get_ref<const std::string&>()));
}

}  // namespace

void load_record_into_form(WorkflowState& state) {
    // Everything from the former record goes first; otherwise a field the new record lacks would
    // keep its old value, and an old signature would stay with the new record.
    state.fields.clear();
    state.labels.clear();
    state.signature_data.reset();
    state.signature_label.clear();

    const Json& r = state.record;
    // For a cadet training the object key is also "training", so both copies hold the same object.
    // For the other kinds they differ.
    const Json t = member_copy(r, "training");
    const Json n = member_copy(r, record_object_key(state.action_type));

    static constexpr std::string_view plain_keys[] = {
        "targetUserId",
        "sourceRegimentId",
        "targetRegimentId",
        "cadetUserId",
        "cadetName",
        "cadetSteamid",
        "cadetDiscordId",
        "trainerRegimentId",
        "cadetRegimentId",
        "swrpExperience",
        "summary",
        "notes",
        "title",
        "reason",
        "trainingDate",
        "evidenceNotes",
        "evidenceLinks",
        "evidenceSkippedConfirmation",
        "evidenceSkippedReason",
    };
    for (auto key : plain_keys) {
        // The training's value wins over the kind object's. A key without a text in either gets no
        // entry in the fields at all.
        auto value = json_value_text(core::present_member(t, key));
        if (!value) value = json_value_text(core::present_member(n, key));
        if (value) state.fields[std::string(key)] = std::move(*value);
    }

    static constexpr std::pair<std::string_view, std::string_view> id_pairs[] = {
        {"targetUserId", "targetUser"},         {"sourceRegimentId", "sourceRegiment"},
        {"targetRegimentId", "targetRegiment"}, {"trainerRegimentId", "trainerRegiment"},
        {"cadetRegimentId", "cadetRegiment"},
    };
    // Runs after the plain copy so that the choice, with its label, replaces the bare text. If
    // targetUserId yields no id but targetUser has id 7, then 7 is chosen, and without a display
    // text the label is "7" too. With no id at all, the plain copy stays.
    for (auto [key, object_name] : id_pairs) {
        const Json* nested = core::present_member(n, object_name);
        auto id = json_id(core::present_member(n, key));
        if (!id && nested) id = json_id(core::present_member(*nested, "id"));
        if (!id) continue;
        std::optional<std::string> label;
        if (nested) label = json_display_text(first_present(*nested, display_keys));
        set_choice_field(state, std::string(key), std::to_string(*id), label ? *label : std::to_string(*id));
    }

    // Rewrites a granted confirmation to "1", whatever form the plain copy stored.
    if (core::grants(core::present_member(t, "evidenceSkippedConfirmation"))) {
        state.fields["evidenceSkippedConfirmation"] = "1";
    }

    if (const Json* links = core::present_member(t, "evidenceLinks"); links && links->is_array()) {
        std::string text;
        // Tracks kept links, not positions, so a skipped first entry leaves no leading line break.
        bool first = true;
        for (const auto& entry : *links) {
            auto link = link_choice(entry);
            if (!link) continue;
            if (!first) text.push_back('\n');
            text += *link;
            first = false;
        }
        state.fields["evidenceLinks"] = std::move(text);
    }

    if (const Json* date = core::present_member(t, "trainingDate"); date && date->is_string()) {
        const std::string& text = date->get_ref<const std::string&>();
        // A twenty-character timestamp that starts with a calendar date is cut to its first ten
        // characters. A text of ten or fewer, or one with another start, keeps what the plain copy
        // stored.
        if (text.size() > 10 && is_calendar_date(std::string_view(text).substr(0, 10))) {
            state.fields["trainingDate"] = text.substr(0, 10);
        }
    }

    // The first source found wins, even if it is empty: the record's progress, the training's
    // progress, then the training's own checklist. If none exists the value stays null, which
    // is_checked takes as the sign to look at the training's members.
    Json checklist(nullptr);
    if (const Json* progress = core::present_member(r, "progress");
        const Json* c = progress ? core::present_member(*progress, "checklist") : nullptr) {
        checklist = *c;
    } else if (const Json* tp = core::present_member(t, "progress");
               const Json* c2 = tp ? core::present_member(*tp, "checklist") : nullptr) {
        checklist = *c2;
    } else if (const Json* c3 = core::present_member(t, "checklist")) {
        checklist = *c3;
    }
    for (const auto& item : read_checklist_items(state)) {
        state.fields["check." + item.key] = is_checked(checklist, t, item) ? "1" : "0";
    }

    state.clip_ids.clear();
    // The form starts with the clips already attached. newly_selected_clip_ids subtracts the same
    // set, so right after loading no clip counts as new.
    for (const auto& entry : attached_clip_ids(state)) {
        if (auto id = clip_choice(entry)) state.clip_ids.push_back(std::move(*id));
    }

    if (const Json* ids = core::present_member(t, "trainingSectionId"); ids && ids->is_array()) {
        const Json* verified = core::present_member(t, "trainingSectionVerified");
        // Ids, scores and notes are parallel arrays joined by position, so an unusable id is
        // skipped without shifting the rest. With ids "drill" and "4" but a single score of 8,
        // rubric.drill.score becomes "8" and section 4 gets no score.
        for (std::size_t i = 0; i < ids->size(); ++i) {
            // Section ids are texts such as "drill" as often as numbers.
            auto s = json_value_text((*ids)[i]);
            if (!s) continue;
            for (auto [suffix, name] :
                 {std::pair{"score", "trainingSectionScore"}, std::pair{"notes", "trainingSectionNotes"}}) {
                const Json* list = core::present_member(t, name);
                if (!list || !list->is_array() || i >= list->size()) continue;
                if (auto text = json_value_text((*list)[i])) state.fields["rubric." + *s + "." + suffix] = *text;
            }
            // This list is not parallel to the ids: it names the verified sections, so each id is
            // searched for in it. A section not listed gets no entry here.
            if (verified && verified->is_array()) {
                for (const auto& v : *verified) {
                    if (json_value_text(v) == *s) {
                        state.fields["rubric." + *s + ".verified"] = "1";
                        break;
                    }
                }
            }
        }
    }

    // The object form comes last and overrides the parallel arrays. A missing score or notes
    // leaves the earlier text, but verified is written each time, so "0" can replace a "1" set
    // above.
    if (const Json* sections =
            read_list(t, {"sections", "sectionResults", "trainingSections", "rubricSections", "sectionScores"})) {
        for (const auto& element : *sections) {
            if (!element.is_object()) continue;
            auto s = json_value_text(first_present(element, {"sectionId", "section_id", "trainingSectionId", "id"}));
            if (!s) continue;
            const std::string prefix = "rubric." + *s + ".";
            if (auto score = json_value_text(first_present(element, {"score", "sectionScore"}))) {
                state.fields[prefix + "score"] = *score;
            }
            if (auto notes = json_value_text(first_present(element, {"notes", "sectionNotes"}))) {
                state.fields[prefix + "notes"] = *notes;
            }
            state.fields[prefix + "verified"] =
                core::grants(first_present(element, {"verified", "sectionVerified"})) ? "1" : "0";
        }
    }
}

}  // namespace workflow
