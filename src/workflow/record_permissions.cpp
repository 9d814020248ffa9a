/*
 * Answers what may be done with the open record by reading the state afresh on each call.
 * Permission questions go through record_permissions, which searches several places in the record;
 * whether a kind can be created depends on the cached options instead. The clip functions build on
 * each other, from attached entries to their ids, to the newly selected ones, to the free slots.
 * Absent data mostly means no, but skipping evidence is allowed unless a source forbids it.
 */
#include "workflow/record_permissions.h"

#include "core/json_read.h"
#include "workflow/panel_json.h"

namespace workflow {

namespace {

using Keys = std::initializer_list<std::string_view>;

// The span points into the caller's braced list, which lives only until the call ends, so the keys
// must not be stored.
bool permissions_of(const WorkflowState& state, Keys keys) {
    return record_permissions(state, std::span<const std::string_view>(keys.begin(), keys.size()));
}

// A missing or non-text status counts as open.
bool is_closed_training_status(const core::Json* status) {
    if (!status || !status->is_string()) return false;
    const auto& s = status->get_ref<const std::string&>();
    return s == "PASSED" || s == "FAILED" || s == "CANCELLED" || s == "UNDER_REVIEW";
}

// Steps count from zero: 2 is the last for a cadet training and 4 for the other kinds. Authorizing
// an existing record ends at step 0.
unsigned last_step(const WorkflowState& state) {
    if (state.record_operation == ReportOperation::Authorize) return 0;
    return step_count(state.action_type) - 1;
}

}  // namespace

bool record_permissions(const WorkflowState& state, std::span<const std::string_view> keys) {
    const core::Json& r = state.record;
    if (!r.is_object()) return false;
    const core::Json* places[3] = {nullptr, nullptr, nullptr};
    places[0] = core::present_member(r, "permissions");
    if (const core::Json* kind = core::present_member(r, record_object_key(state.action_type))) {
        places[1] = core::present_member(*kind, "permissions");
    }
    if (const core::Json* training = core::present_member(r, "training")) {
        places[2] = core::present_member(*training, "permissions");
    }
    // The place outranks the key order. If the record's own permissions mention only canUpdate,
    // that value decides, even when the training's permissions grant canEdit. Within one place the
    // earlier key wins.
    for (const core::Json* place : places) {
        if (!place || !place->is_object()) continue;
        for (auto key : keys) {
            // A key that is mentioned decides, even with a null value.
            auto it = place->find(key);
            if (it != place->end()) return core::grants(&*it);
        }
    }
    return false;
}

bool operation_permitted(const WorkflowState& state, ReportOperation operation) {
    const bool cadet = is_cadet_family(state.action_type);
    switch (operation) {
        case ReportOperation::Authorize:
            return cadet ? permissions_of(state, {"canAuthorize"}) : permissions_of(state, {"canRequesterAuthorize"});
        case ReportOperation::Update:
            return cadet ? permissions_of(state, {"canEdit", "canEditTraining", "canUpdate"})
                         : permissions_of(state, {"canEditTraining"});
        case ReportOperation::SendTraining: {
            // The two keys are alternatives, not joint conditions: the first one mentioned
            // decides. The status check then still applies.
            if (!permissions_of(state, {"canSubmitTraining", "canEditTraining"})) return false;
            const core::Json* training = core::present_member(state.record, "training");
            const core::Json* status = training ? core::present_member(*training, "status") : nullptr;
            return !is_closed_training_status(status);
        }
        case ReportOperation::Draft:
        case ReportOperation::Submit:
            // Drafting and submitting depend on the kind being offered for creation, not on the
            // record's permissions.
            return creatable_action_types(state, state.action_type);
    }
    return false;
}

bool creatable_action_types(const WorkflowState& state, ActionType type) {
    const auto& slot = state.options_cache[options_slot(type)];
    // Until the options for this family are in the cache, no kind of it can be created.
    if (!slot) return false;
    const core::Json& f = *slot;
    // For cadet trainings, having at least one trainer regiment stands for the right to create;
    // the other kinds must be listed in actionTypes.
    if (type == ActionType::CadetTraining) {
        const core::Json* regiments = core::present_member(f, "trainerRegiments");
        return regiments && regiments->is_array() && !regiments->empty();
    }
    static constexpr std::string_view value_keys[] = {"value", "code", "type", "actionType", "id"};
    const auto choices = list_choices(read_list(f, {"actionTypes"}), value_keys, display_keys);
    for (const auto& choice : choices) {
        if (choice.value == wire_name(type)) return true;
    }
    return false;
}

bool can_authorize(const WorkflowState& state) {
    bool record_condition = false;
    // Without a record operation the kind must be creatable, and NCO and CO trainings are ruled
    // out. Any operation other than Authorize leaves the condition false.
    if (!state.record_operation) {
        record_condition = state.action_type != ActionType::NcoTraining &&
                           state.action_type != ActionType::CoTraining &&
                           creatable_action_types(state, state.action_type);
    } else if (*state.record_operation == ReportOperation::Authorize) {
        record_condition = is_cadet_family(state.action_type) ? permissions_of(state, {"canAuthorize"})
                                                              : permissions_of(state, {"canRequesterAuthorize"});
    }
    if (!record_condition) return false;
    // An open choice sheet counts only when it picks the signature, whatever the step; the form
    // itself must be on its last step.
    if (const auto* choices = state.sheet.get<WorkflowSheet::Choices>()) {
        return choices->field_key == "signatureData";
    }
    return state.sheet.is<WorkflowSheet::Form>() && state.step == last_step(state);
}

bool evidence_skip_allowed(const WorkflowState& state) {
    const core::Json* sources[] = {&state.route_context, core::present_member(state.record, "permissions"),
                                   &state.options};
    for (const core::Json* source : sources) {
        if (!source || !source->is_object()) continue;
        const core::Json* v = first_present(*source, {"canSkipEvidence", "allowEvidenceSkip", "evidenceSkipAllowed"});
        // The first source with a boolean decides, so the route context goes before the record and
        // the options. Any other type passes the question on.
        if (v && v->is_boolean()) return v->get<bool>();
    }
    return true;
}

std::optional<std::string> record_panel_path(const WorkflowState& state) {
    const core::Json& r = state.record;
    const core::Json* places[] = {&r, core::present_member(r, record_object_key(state.action_type)),
                                  core::present_member(r, "training")};
    for (const core::Json* place : places) {
        if (!place || !place->is_object()) continue;
        const core::Json* path = core::present_member(*place, "panelPath");
        if (!path || !path->is_string()) continue;
        const auto& text = path->get_ref<const std::string&>();
        // A path the client refuses does not end the search; the next place is tried.
        if (is_accepted_panel_path(text)) return text;
    }
    return std::nullopt;
}

std::vector<core::Json> attached_clip_ids(const WorkflowState& state) {
    const core::Json& r = state.record;
    if (!r.is_object()) return {};
    const core::Json* places[] = {core::present_member(r, "training"),
                                  core::present_member(r, record_object_key(state.action_type)), &r};
    for (const core::Json* place : places) {
        if (!place || !place->is_object()) continue;
        for (auto name : {"companionClipIds", "recordings", "companionClips", "clips"}) {
            const core::Json* list = core::present_member(*place, name);
            // The first array found is the answer even when empty, so an empty companionClipIds
            // hides a filled clips list in the same object.
            if (list && list->is_array()) return std::vector<core::Json>(list->begin(), list->end());
        }
    }
    return {};
}

std::set<std::string> attached_clip_id_set(const WorkflowState& state) {
    std::set<std::string> ids;
    for (const auto& entry : attached_clip_ids(state)) {
        // Uses clip_choice just as the form loading does, so these ids compare equal to those in
        // clip_ids.
        if (auto id = clip_choice(entry)) ids.insert(std::move(*id));
    }
    return ids;
}

std::vector<std::string> newly_selected_clip_ids(const WorkflowState& state) {
    const auto attached = attached_clip_id_set(state);
    std::vector<std::string> fresh;
    for (const auto& id : state.clip_ids) {
        if (!attached.contains(id)) fresh.push_back(id);
    }
    return fresh;
}

std::size_t remaining_clip_slots(const WorkflowState& state) {
    const std::size_t n = newly_selected_clip_ids(state).size();
    // Attached clips take no slot: two new ones leave three of five. The comparison keeps the
    // unsigned subtraction from wrapping when more than five are selected.
    return n <= clip_limit ? clip_limit - n : 0;
}

}  // namespace workflow
