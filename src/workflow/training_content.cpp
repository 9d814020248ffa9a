/*
 * Reads checklist items, rubric sections and blocker texts from the panel JSON in the state, and
 * finds which checks apply and which mandatory ones are unset. Checklist and rubric go through one
 * shared reader, each with its own list of key names. Filtering by experience path and collecting
 * missing checks are separate steps over the same items, so a caller can pass the result of the
 * first to the second. The state is not changed here.
 */
#include "workflow/training_content.h"

#include "core/json_read.h"
#include "workflow/panel_json.h"

namespace workflow {

namespace {

// It lives at namespace scope so that functions returning a reference have a null to refer to
// after they end.
const core::Json null_json;

// Item is filled by position with value, label and data, so ChecklistItem and RubricSection must
// keep their members in that order. A list that is not an array gives no items, and an entry that
// yields no choice is skipped.
template <class Item>
std::vector<Item> read_entries(const core::Json& list, KeyList value_keys, KeyList label_keys) {
    std::vector<Item> items;
    if (!list.is_array()) return items;
    for (const auto& entry : list) {
        auto choice = option_entry_choice(entry, value_keys, label_keys);
        if (!choice) continue;
        items.push_back(Item{std::move(choice->value), std::move(choice->label), std::move(choice->data)});
    }
    return items;
}

std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The template inside a found snapshot or rubric: an array as it is, an
// object's "sections" or else "items".
const core::Json& sections_of(const core::Json& value) {
    // The result refers into `value`, so callers must pass JSON that outlives it, such as a part
    // of the state.
    if (value.is_array()) return value;
    if (value.is_object()) {
        if (const core::Json* sections = first_present(value, {"sections", "items"})) return *sections;
    }
    return null_json;
}

}  // namespace

// The list is copied out of the state. Null stands both for missing options and for options with
// none of these keys, and read_entries turns it into an empty list.
core::Json record_checklist(const WorkflowState& state) {
    if (!state.options.is_object()) return nullptr;
    const core::Json* list =
        first_present(state.options, {"checklist", "checklistItems", "checklistFields", "cadetChecklist"});
    return list ? *list : core::Json(nullptr);
}

std::vector<ChecklistItem> read_checklist_items(const WorkflowState& state) {
    static constexpr std::string_view value_keys[] = {"key", "field", "fieldName", "name", "id"};
    return read_entries<ChecklistItem>(record_checklist(state), value_keys, display_keys);
}

// A known word in the definition decides at once. Any other word, such as "BOTH", leaves the
// decision to the item's key and phase, and an item without a hint there fits every path.
bool check_fits_experience_path(const WorkflowState& state, const ChecklistItem& item) {
    const std::string& path = field_text(state, "swrpExperience");
    if (item.definition.is_object()) {
        const core::Json* required = first_present(
            item.definition, {"swrpExperience", "experience", "experienceRequired", "experienceBranch", "branch"});
        if (required && required->is_string() && !required->get_ref<const std::string&>().empty()) {
            const std::string word = ascii_upper(required->get<std::string>());
            // The word is compared in upper case, so "Refresher" becomes "REFRESHER" and needs the
            // path "YES".
            if (word == "NO" || word == "INEXPERIENCED" || word == "WALKTHROUGH") return path == "NO";
            if (word == "YES" || word == "REFRESHER" || word == "EXPERIENCED") return path == "YES";
            if (word == "UNKNOWN") return path == "UNKNOWN";
        }
    }
    // Without a usable experience member the item is placed by its words.
    std::string words = item.key + " ";
    if (const core::Json* phase = core::present_member(item.definition, "phase"); phase && phase->is_string()) {
        words += phase->get_ref<const std::string&>();
    }
    std::string squeezed;
    // Dropping spaces, hyphens and underscores lets one needle match several spellings:
    // "Full-Rundown" and "full_rundown" both become "fullrundown". Key and phase also run
    // together, so the key "full" with the phase "Rundown" matches as well.
    for (char c : words) {
        if (c == ' ' || c == '-' || c == '_') continue;
        squeezed.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    auto has = [&](std::string_view needle) { return squeezed.find(needle) != std::string::npos; };
    // Tested first, so words that name both a full rundown and a refresher place the item on the
    // "NO" path.
    if (has("fullrundown") || has("fullwalkthrough")) return path == "NO";
    if (has("refresher") || has("basicsconfirmed") || has("basicsbriefingconfirmed")) return path == "YES";
    return true;
}

std::vector<ChecklistItem> filter_path_checks(std::vector<ChecklistItem> items, const WorkflowState& state) {
    std::vector<ChecklistItem> kept;
    for (auto& item : items) {
        if (check_fits_experience_path(state, item)) kept.push_back(std::move(item));
    }
    return kept;
}

// Only the exact text "1" counts as set; a field that is absent or holds anything else is unset.
bool is_check_set(const WorkflowState& state, std::string_view key) {
    auto it = state.fields.find("check." + std::string(key));
    return it != state.fields.end() && it->second == "1";
}

// Returns the labels of unset mandatory checks in the order of the items. The experience path is
// not looked at here, so items of other paths count as missing unless filter_path_checks has
// removed them first.
std::vector<std::string> missing_required_checks(std::vector<ChecklistItem> items, const WorkflowState& state) {
    std::vector<std::string> missing;
    for (auto& item : items) {
        if (!item.definition.is_object()) continue;
        if (!core::grants(core::present_member(item.definition, "mandatory"))) continue;
        if (!is_check_set(state, item.key)) missing.push_back(std::move(item.label));
    }
    return missing;
}

// Looks in the open record first, in its training object and then in the record itself, and turns
// to the route context when neither holds a snapshot. The result refers into the state, so it must
// not be kept across a change of that JSON.
const core::Json& training_template(const WorkflowState& state) {
    static constexpr std::string_view snapshot_keys[] = {"templateSnapshot", "rubricSnapshot",
                                                         "trainingTemplateSnapshot", "template", "rubric"};
    const core::Json& r = state.record;
    if (state.record_number && r.is_object()) {
        const core::Json* found = nullptr;
        if (const core::Json* training = core::present_member(r, "training"); training && training->is_object()) {
            found = first_present(*training, KeyList(snapshot_keys));
        }
        if (!found) found = first_present(r, KeyList(snapshot_keys));
        // A record's own rubric wins, even when it proves unreadable.
        if (found) return sections_of(*found);
    }
    if (!state.route_context.is_object()) return null_json;
    const core::Json* rubric = core::present_member(
        state.route_context, state.action_type == ActionType::CoTraining ? "coTrainingRubric" : "ncoTrainingRubric");
    if (!rubric) return null_json;
    if (rubric->is_array()) return *rubric;
    if (!rubric->is_object()) return null_json;
    // Once the rubric has a template object, that object decides: without "sections" the result is
    // null, and the rubric's own "sections" or "items" are not tried.
    if (const core::Json* tmpl = core::present_member(*rubric, "template"); tmpl && tmpl->is_object()) {
        const core::Json* sections = core::present_member(*tmpl, "sections");
        return sections ? *sections : null_json;
    }
    return sections_of(*rubric);
}

std::vector<RubricSection> list_template_sections(const WorkflowState& state) {
    static constexpr std::string_view value_keys[] = {"sectionId", "id", "key"};
    static constexpr std::string_view label_keys[] = {"title", "name", "label", "sectionName"};
    return read_entries<RubricSection>(training_template(state), value_keys, label_keys);
}

// Each blocker gives exactly one message. One without readable text still appears, as the general
// sentence, so a blocked route cannot look free.
std::vector<std::string> collect_blocker_messages(std::span<const core::Json> blockers) {
    std::vector<std::string> messages;
    for (const auto& blocker : blockers) {
        auto text = json_display_text(blocker);
        if (!text && blocker.is_object()) {
            text = json_display_text(first_present(blocker, {"message", "reason", "label"}));
        }
        messages.push_back(text ? std::move(*text) : "The panel has blocked this action.");
    }
    return messages;
}

}  // namespace workflow
