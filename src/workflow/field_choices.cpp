/*
 * Turns the JSON held in the workflow state into the lists of choices a form's fields offer. A
 * field key selects the source: most lists come from the options, the rank list from the route
 * context, source regiments from the subject and options together, and clips from the library.
 * Signature entries are checked one by one before they become choices. Separate helpers pick a
 * preselected choice from a finished list and find the wording for the reviewer mode. Nothing here
 * changes the state; lists are built afresh and returned by value.
 */
#include "workflow/field_choices.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "workflow/input_validation.h"
#include "workflow/panel_json.h"

namespace workflow {

namespace {

using Keys = std::initializer_list<std::string_view>;

// Both key lists are braced lists whose storage ends with the calling expression, so no returned
// choice may keep a view into them.
std::vector<FieldChoice> choices_of(const core::Json& source, Keys members, Keys value_keys) {
    return list_choices(read_list(source, members), KeyList(value_keys.begin(), value_keys.size()), display_keys);
}

bool contains_value(const std::vector<FieldChoice>& choices, const std::string& value) {
    for (const auto& choice : choices) {
        if (choice.value == value) return true;
    }
    return false;
}

// The member's regiments, narrowed to those the options allow as sources
// and to those the member's selection makes eligible.
std::vector<FieldChoice> source_regiment_choices(const WorkflowState& state) {
    // The member's own list is the starting point, so its order and labels survive and the later
    // steps can only remove entries. With member regiments 3, 5 and 8, allowed 5, 8 and 9, and
    // eligible 8, the first pass keeps 5 and 8 and the second leaves 8.
    std::vector<FieldChoice> member =
        choices_of(state.subject, {"regiments", "visibleRegiments", "memberships"}, {"regimentId", "id"});
    std::vector<FieldChoice> allowed =
        choices_of(state.options, {"sourceRegiments", "allowedSourceRegiments", "regiments"}, {"id", "regimentId"});
    std::vector<FieldChoice> kept;
    for (auto& choice : member) {
        if (contains_value(allowed, choice.value)) kept.push_back(std::move(choice));
    }
    // Without a selection the allowed regiments stand as they are. A selection that is neither an
    // array nor holds an eligibleRegimentIds array leaves `eligible` null, so the result is empty
    // rather than unrestricted.
    if (const core::Json* selection = core::present_member(state.subject, "selection")) {
        const core::Json* eligible = nullptr;
        if (selection->is_array()) {
            eligible = selection;
        } else if (const core::Json* ids = core::present_member(*selection, "eligibleRegimentIds");
                   ids && ids->is_array()) {
            eligible = ids;
        }
        std::vector<FieldChoice> narrowed;
        if (eligible) {
            for (auto& choice : kept) {
                for (const auto& id : *eligible) {
                    if (json_value_text(id) == choice.value) {
                        narrowed.push_back(std::move(choice));
                        // The choice has just been moved from, so the search must stop here; a
                        // repeated id would otherwise compare against a moved-from value.
                        break;
                    }
                }
            }
        }
        kept = std::move(narrowed);
    }
    return kept;
}

std::vector<FieldChoice> saved_signature_choices(const core::Json& options) {
    const core::Json* value = nullptr;
    // The plural names are tried first, and only on an object. Once one is found the singular
    // names are not consulted, even if none of its entries passes the signature check.
    if (options.is_object()) value = first_present(options, {"savedSignatures", "signatures"});
    if (!value) value = first_present(options, {"savedSignature", "signatureData", "defaultSignature"});
    std::vector<FieldChoice> choices;
    if (!value) return choices;
    // Either group of names may hold an array or one bare value, so the shape is tested here
    // rather than inferred from the name.
    if (value->is_array()) {
        for (std::size_t n = 0; n < value->size(); ++n) {
            if (auto choice = signature_choice(n, (*value)[n])) choices.push_back(std::move(*choice));
        }
    } else if (auto choice = signature_choice(0, *value)) {
        choices.push_back(std::move(*choice));
    }
    return choices;
}

}  // namespace

// An unrecognised key gives an empty list, the same result as a known field with nothing to offer,
// so callers cannot tell the two apart.
std::vector<FieldChoice> build_field_choices(const WorkflowState& state, std::string_view field_key,
                                             const api::Library* library) {
    const core::Json& o = state.options;
    if (field_key == "severity") {
        return choices_of(o, {"reprimandSeverities", "severities", "severityOptions"}, {"value", "id", "code"});
    }
    if (field_key == "swrpExperience") {
        auto choices = choices_of(o, {"experienceOptions", "swrpExperienceOptions"}, {"value", "id", "code"});
        // The built-in answers replace a list that yields no choices, whether it is absent or
        // empty; a single supplied choice is enough to keep them out.
        if (choices.empty()) {
            static constexpr std::string_view words[] = {"YES", "NO", "UNKNOWN"};
            choices = collect_option_pairs(words);
        }
        return choices;
    }
    if (field_key == "trainerRegimentId") {
        return choices_of(o, {"trainerRegiments", "authorizedTrainerRegiments"}, {"id", "regimentId"});
    }
    if (field_key == "cadetRegimentId") {
        return choices_of(o, {"regiments", "cadetRegiments"}, {"id", "regimentId"});
    }
    if (field_key == "targetRegimentId") {
        return choices_of(o, {"targetRegiments", "destinationRegiments", "allowedTargetRegiments", "regiments"},
                          {"id", "regimentId"});
    }
    if (field_key == "sourceRegimentId") return source_regiment_choices(state);
    if (field_key == "requestedRankId") {
        return choices_of(state.route_context,
                          {"targetRoleOptions", "rankOptions", "requestedRankOptions", "availableRanks", "ranks"},
                          {"id", "roleId", "rankId", "value"});
    }
    if (field_key == "selectedStampId") {
        return choices_of(o, {"personalStamps", "stamps", "ownStamps", "availableStamps"}, {"id", "stampId", "value"});
    }
    if (field_key == "signatureData") return saved_signature_choices(o);
    if (field_key == "companionClipIds") return library_clip_choices(state, library);
    return {};
}

std::vector<FieldChoice> collect_option_pairs(std::span<const std::string_view> words) {
    std::vector<FieldChoice> choices;
    // The words are copied into strings that serve as both value and label, so the choices do not
    // depend on the span's storage.
    for (auto word : words) choices.push_back({std::string(word), std::string(word), nullptr});
    return choices;
}

// Preselects only when there is exactly one choice. A null context accepts it outright; otherwise
// requiresChoice blocks it, and defaultRegimentId must name it. For a sole choice "5", a default
// of "5" selects it, while a default of "7" or none leaves the field unset.
std::optional<FieldChoice> default_choice(const std::vector<FieldChoice>& choices, const core::Json& context) {
    if (choices.size() != 1) return std::nullopt;
    if (context.is_null()) return choices.front();
    if (core::grants(core::present_member(context, "requiresChoice"))) return std::nullopt;
    if (json_value_text(core::present_member(context, "defaultRegimentId")) == choices.front().value) {
        return choices.front();
    }
    return std::nullopt;
}

std::optional<FieldChoice> signature_choice(std::size_t position, const core::Json& entry) {
    const core::Json* url = nullptr;
    if (entry.is_string()) {
        url = &entry;
    } else if (entry.is_object()) {
        url = first_present(entry, {"signatureData", "signature_data", "data", "dataUrl", "data_url"});
    }
    if (!url || !url->is_string()) return std::nullopt;
    const std::string& text = url->get_ref<const std::string&>();
    // The text becomes the choice's value unchanged, so anything that fails the PNG data URL check
    // must be dropped before this point.
    if (!validate_png_data_url(text)) return std::nullopt;
    auto label = json_display_text(first_present(entry, display_keys));
    // The fallback number is the entry's place in the source list counted from one, including
    // rejected entries: if the first of two is rejected, an unlabelled second is still "Saved
    // signature 2".
    return FieldChoice{text, label ? std::move(*label) : fmt::format("Saved signature {}", position + 1), nullptr};
}

std::optional<std::string> reviewer_mode_text(const WorkflowState& state) {
    static const core::Json null_value;
    const core::Json* permissions = core::present_member(state.record, "permissions");
    // Searched in order, so the record outranks its permissions, then the current options, then
    // the cached options in slot 1. Absent permissions are replaced by a static null value, while
    // an empty cache slot gives a null pointer that the loop skips.
    const core::Json* places[] = {
        &state.record,
        permissions ? permissions : &null_value,
        &state.options,
        state.options_cache[1] ? &*state.options_cache[1] : nullptr,
    };
    for (const core::Json* place : places) {
        if (!place) continue;
        const core::Json* v = core::present_member(*place, "reviewerMode");
        if (!v) continue;
        if (auto text = json_display_text(v)) return text;
        // A boolean is worded here when it has no display text of its own. A value that is neither
        // falls through to the next place instead of ending the search.
        if (v->is_boolean()) return v->get<bool>() ? "Command review" : "Trainer authorization";
    }
    return std::nullopt;
}

}  // namespace workflow
