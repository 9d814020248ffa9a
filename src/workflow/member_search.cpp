/*
 * Carries a record's subject from typed search text to a picked member, and from there to the
 * source and destination regiments of the route. Picking a result writes the subject into the
 * shared WorkflowState, fills in default regiments and asks for the route context once member,
 * source and destination are all known. When the destination was chosen by hand, a scoped search
 * for that member comes first, and no context is requested while it is pending. Invalidating the
 * route raises a generation number that scoped search and context requests carry.
 */
#include "workflow/member_search.h"

#include "core/json_read.h"
#include "core/text.h"
#include "workflow/field_choices.h"
#include "workflow/panel_json.h"

namespace workflow {

namespace {

bool subject_picked(const WorkflowState& state) {
    return !field_text(state, subject_field_key(state.action_type)).empty();
}

// A string member taken as it is; none for any other kind of value.
std::optional<std::string> string_of(const core::Json* value) {
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

// Counts decoded characters, not bytes, so "a b" gives 2. The loop ends because next_char moves
// pos forward.
std::size_t count_non_space_chars(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!core::is_unicode_space(core::next_char(text, pos))) ++count;
    }
    return count;
}

bool matches_eligible(const FieldChoice& choice, const core::Json& eligible) {
    for (const auto& id : eligible) {
        if (json_value_text(id) == choice.value) return true;
    }
    return false;
}

// Works in two passes: a default is chosen from the member's own regiments, cut down to
// eligibleRegimentIds when that array is there, and is written only if the cadetRegimentId field
// itself offers the same value. An array that matches nothing leaves no candidates, whereas a
// missing one leaves them all. Without a match the field stays as it was.
void default_cadet_regiment(WorkflowState& state) {
    static constexpr std::string_view value_keys[] = {"id", "regimentId"};
    auto regiments = list_choices(read_list(state.subject, {"regiments"}), value_keys, display_keys);
    const core::Json* selection = core::present_member(state.subject, "selection");
    if (selection) {
        const core::Json* eligible = core::present_member(*selection, "eligibleRegimentIds");
        if (eligible && eligible->is_array()) {
            std::vector<FieldChoice> narrowed;
            for (auto& choice : regiments) {
                if (matches_eligible(choice, *eligible)) narrowed.push_back(std::move(choice));
            }
            regiments = std::move(narrowed);
        }
    }
    auto d = default_choice(regiments, selection ? *selection : core::Json(nullptr));
    if (!d) return;
    const auto offered = build_field_choices(state, "cadetRegimentId", nullptr);
    for (const auto& choice : offered) {
        if (choice.value == d->value) {
            set_choice_field(state, "cadetRegimentId", std::move(d->value), std::move(d->label));
            return;
        }
    }
}

WorkflowOutcome context_outcome(const WorkflowState& state) {
    if (auto request = context_request(state)) return WorkflowOutcome::request(std::move(*request));
    return WorkflowOutcome::none();
}

}  // namespace

std::string_view subject_field_key(ActionType type) { return is_cadet_family(type) ? "cadetUserId" : "targetUserId"; }

// Gives no request once a subject is picked, while a sheet other than the form is open, or when
// the trimmed text equals the last searched query. Text such as " a " has one countable character
// and is too short.
std::optional<WorkflowRequest> debounced_search_query(const WorkflowState& state) {
    std::string q = trimmed_field(state, "query");
    if (subject_picked(state)) return std::nullopt;
    if (!state.sheet.is<WorkflowSheet::Form>()) return std::nullopt;
    if (count_non_space_chars(q) < 2) return std::nullopt;
    if (state.searched_query && *state.searched_query == q) return std::nullopt;
    return WorkflowRequest::Search{std::move(q), state.action_type};
}

// Moves the highlight through the results. It returns false and changes nothing unless the query
// field has focus and the results still belong to its trimmed text.
bool query_search_pending(WorkflowState& state, int direction) {
    if (state.search_results.empty() || state.focus != "query" || !state.searched_query ||
        *state.searched_query != trimmed_field(state, "query")) {
        return false;
    }
    const std::size_t n = state.search_results.size();
    // With 5 results and no highlight, going back starts at index 4 and going forward at 0. The
    // ends hold instead of wrapping: 0 stays 0 going back and 4 stays 4 going forward.
    if (direction < 0) {
        state.highlighted_result =
            state.highlighted_result ? (*state.highlighted_result == 0 ? 0 : *state.highlighted_result - 1) : n - 1;
    } else {
        state.highlighted_result = state.highlighted_result ? std::min(*state.highlighted_result + 1, n - 1) : 0;
    }
    return true;
}

WorkflowOutcome select_member(WorkflowState& state, FieldChoice result) {
    if (subject_picked(state)) {
        return WorkflowOutcome::error("Use Change member before selecting another person.");
    }
    set_choice_field(state, std::string(subject_field_key(state.action_type)), result.value, result.label);
    // The regiment defaults below read state.subject, so it must be replaced before they run.
    state.subject = std::move(result.data);
    state.search_results.clear();
    state.searched_query.reset();
    state.sheet = WorkflowSheet::Form{};
    state.focus.reset();

    if (is_cadet_family(state.action_type)) {
        state.fields["cadetName"] = result.label;
        // Erasing first keeps the previous cadet's id from surviving when the new subject has no
        // string under these names. The Discord id below is treated the same way.
        state.fields.erase("cadetSteamid");
        if (auto steam = string_of(first_present(state.subject, {"steamid", "steamId", "steamId64"}))) {
            state.fields["cadetSteamid"] = std::move(*steam);
        }
        state.fields.erase("cadetDiscordId");
        if (auto discord = string_of(first_present(state.subject, {"discordId", "discordUserId"}))) {
            state.fields["cadetDiscordId"] = std::move(*discord);
        }
        if (!state.explicit_cadet_regiment) default_cadet_regiment(state);
        return context_outcome(state);
    }

    // A destination chosen by hand is kept, so no regiment default is applied and the member is
    // looked up again for that route.
    if (state.explicit_route) return request_subject_context(state);
    const auto sources = build_field_choices(state, "sourceRegimentId", nullptr);
    const core::Json* selection = core::present_member(state.subject, "selection");
    if (auto d = default_choice(sources, selection ? *selection : core::Json(nullptr))) {
        set_choice_field(state, "sourceRegimentId", std::move(d->value), std::move(d->label));
        apply_target_regiment_default(state);
    }
    return context_outcome(state);
}

WorkflowOutcome request_subject_context(WorkflowState& state) {
    if (!field_id(state, "targetUserId")) return WorkflowOutcome::none();
    // The flag holds context_request back until it is cleared. It stays set on the error path too,
    // where a recheck then goes through the member search again.
    state.subject_lookup_pending = true;
    if (auto request = scoped_member_search(state)) return WorkflowOutcome::request(std::move(*request));
    return WorkflowOutcome::error("Change member to verify eligibility for this route.");
}

// Picks the search text by preference: the subject's Steam id, the typed query, the member's
// label, and last the bare user id.
std::optional<WorkflowRequest> scoped_member_search(const WorkflowState& state) {
    const auto user = field_id(state, "targetUserId");
    if (!user) return std::nullopt;
    std::optional<std::string> query;
    if (auto steam = string_of(first_present(state.subject, {"steamid", "steamId", "steamId64"}));
        steam && !steam->empty()) {
        query = std::move(*steam);
    } else if (auto typed = trimmed_field(state, "query"); !typed.empty()) {
        query = std::move(typed);
    } else if (auto label = state.labels.find("targetUserId"); label != state.labels.end()) {
        // A label that is present but empty ends the attempt; only a missing label falls through
        // to the user id.
        if (label->second.empty()) return std::nullopt;
        query = label->second;
    } else {
        query = field_text(state, "targetUserId");
    }
    // Without a target regiment id the request carries 0 for it.
    return WorkflowRequest::ScopedSearch{std::move(*query), *user, field_id(state, "targetRegimentId").value_or(0),
                                         state.request_generation, state.action_type};
}

std::optional<WorkflowRequest> context_request(const WorkflowState& state) {
    if (state.subject_lookup_pending) return std::nullopt;
    const auto user = field_id(state, "targetUserId");
    const auto source = field_id(state, "sourceRegimentId");
    const auto target = field_id(state, "targetRegimentId");
    if (!user || !source || !target) return std::nullopt;
    return WorkflowRequest::Context{*user, *source, *target, state.request_generation, state.action_type};
}

// Drops what was entered for the old route: the context, the rank with its label, and the fields
// under "rubric.". Raising the generation, say from 7 to 8, makes requests built afterwards differ
// from earlier ones.
void invalidate_route_context(WorkflowState& state) {
    state.route_context = nullptr;
    ++state.request_generation;
    state.manual_rank = false;
    state.fields.erase("requestedRankId");
    std::erase_if(state.fields, [](const auto& entry) { return entry.first.starts_with("rubric."); });
    state.labels.erase("requestedRankId");
}

// Proposes the source regiment as the destination too, but only if the target field offers it;
// otherwise the present target is left alone.
void apply_target_regiment_default(WorkflowState& state) {
    if (state.explicit_route) return;
    const std::string& source = field_text(state, "sourceRegimentId");
    if (source.empty()) return;
    for (auto& choice : build_field_choices(state, "targetRegimentId", nullptr)) {
        if (choice.value == source) {
            set_choice_field(state, "targetRegimentId", std::move(choice.value), std::move(choice.label));
            return;
        }
    }
}

std::vector<std::string> member_regiments(const core::Json& member) {
    std::vector<std::string> texts;
    const core::Json* list = read_list(member, {"regiments", "visibleRegiments", "memberships"});
    if (!list) return texts;
    for (const auto& entry : *list) {
        // Entries without a display name are skipped, so the result can be shorter than the
        // member's list.
        if (auto text = display_name(entry)) texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace workflow
