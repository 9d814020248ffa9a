/*
 * Turns each reply from the panel into changes of the workflow state, with the handler picked by
 * the kind of request that was sent. Search and context handlers first check that the reply still
 * fits the form, then store it and fill in fields that depend on it. For a new record with a
 * chosen member the chain is options, scoped member search, route context: apply_panel_response
 * must run before next_request_after_response, which reads the state it leaves behind. Errors go
 * through clear_record_permissions instead. state.request_generation ties scoped searches and
 * contexts to the route they were asked for.
 */
#include "workflow/panel_responses.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/overloaded.h"
#include "workflow/field_choices.h"
#include "workflow/member_search.h"
#include "workflow/panel_json.h"
#include "workflow/record_loading.h"
#include "workflow/record_permissions.h"

namespace workflow {

namespace {

using core::Json;
using R = WorkflowRequest;

bool blank(const WorkflowState& state, std::string_view key) { return field_text(state, key).empty(); }

// Tells whether the field's current value is still on offer under the options, subject and context
// now in the state, so the caller must store those first.
bool value_among_choices(const WorkflowState& state, std::string_view key) {
    const std::string& value = field_text(state, key);
    for (const auto& choice : build_field_choices(state, key, nullptr)) {
        if (choice.value == value) return true;
    }
    return false;
}

// Value and label go together: a label left behind would still be shown for a field that no longer
// has a value.
void remove_field(WorkflowState& state, const std::string& key) {
    state.fields.erase(key);
    state.labels.erase(key);
}

// Gives none for a null pointer as well as for a missing or unreadable id. Callers compare the
// result directly with a number, and since an empty optional equals no number, a reply without an
// id fails the same check as one with the wrong id.
std::optional<std::uint64_t> id_of(const Json* value) {
    return value ? json_id(core::present_member(*value, "id")) : std::nullopt;
}

const Json* record_object_of(const Json& reply, ActionType type) {
    return core::present_member(reply, record_object_key(type));
}

// The member list of a search answer: the reply itself, else the first
// present of the named members when it is an array.
std::vector<FieldChoice> member_choices(const Json& reply, std::initializer_list<std::string_view> members) {
    static constexpr std::string_view value_keys[] = {"id", "userId", "targetUserId", "cadetUserId"};
    static constexpr std::string_view label_keys[] = {"profileDisplayName", "steamName", "displayName", "name",
                                                      "username"};
    std::vector<FieldChoice> kept;
    for (auto& choice : list_choices(read_list(reply, members), value_keys, label_keys)) {
        // Entries that are not objects or whose value is not a usable id are left out, because a
        // picked result has to supply a member id.
        if (choice.data.is_object() && parse_field_id(choice.value)) kept.push_back(std::move(choice));
    }
    return kept;
}

// Every request names its slot; a new kind of request must say which.
std::size_t options_slot_of(const WorkflowRequest& request) {
    // Same numbering as in apply_form_options: 1 for the training family, 0 for the other. These
    // two requests carry no action type, so the flag decides.
    const auto family = [](bool training) -> std::size_t { return training ? 1 : 0; };
    return std::visit(core::Overloaded{
                          [&](const R::FormOptions& r) { return family(r.training); },
                          [&](const R::Record& r) { return family(r.training); },
                          [](const R::TypeOptions& r) { return options_slot(r.action_type); },
                          [](const R::Search& r) { return options_slot(r.action_type); },
                          [](const R::ScopedSearch& r) { return options_slot(r.action_type); },
                          [](const R::Context& r) { return options_slot(r.action_type); },
                          [](const R::RecordWithOptions& r) { return options_slot(r.action_type); },
                          [](const R::Mutation& r) { return options_slot(r.action_type); },
                      },
                      request.value);
}

// Only fills the family's cache slot; the options of the open form stay as they are. An empty
// object is accepted here, unlike in apply_options.
ResponseOutcome apply_form_options(WorkflowState& state, const R::FormOptions& request, const Json& reply) {
    Json opts = read_options_payload(reply);
    if (!opts.is_object()) return ResponseOutcome::failed("The panel returned unreadable options.");
    state.options_cache[request.training ? 1 : 0] = std::move(opts);
    return ResponseOutcome::applied();
}

// Serves two requests: options for a new record, and options that arrive together with a saved
// record to be edited. The second kind is told apart by with_record, which also decides whether
// the right to create or the right to perform the operation is checked.
ResponseOutcome apply_options(WorkflowState& state, const WorkflowRequest& request, ActionType type,
                              const Json& reply) {
    Json opts = read_options_payload(reply);
    if (!opts.is_object() || opts.empty())
        return ResponseOutcome::failed("The panel returned unreadable form options.");
    // Cached before the type check, so options for a type the member has since left are still kept
    // for later. It is a copy because opts is moved into state.options further down.
    state.options_cache[options_slot(type)] = opts;
    if (type != state.action_type) return ResponseOutcome::applied();

    const auto* with_record = request.get<R::RecordWithOptions>();
    // Someone editing an existing record need not be able to create one, so this check is for new
    // records only.
    if (!with_record && !creatable_action_types(state, type)) {
        return ResponseOutcome::failed("Your account cannot create this action type.");
    }
    state.options = std::move(opts);

    if (!with_record) {
        if (type == ActionType::CadetTraining) {
            state.record_operation.reset();
            // Defaults go into blank fields only, so what is already entered survives a reload of
            // the options. Each field filled this way is noted in defaulted_fields.
            if (blank(state, "trainerRegimentId")) {
                const Json* selection = core::present_member(state.options, "trainerSelection");
                if (auto d = default_choice(build_field_choices(state, "trainerRegimentId", nullptr),
                                            selection ? *selection : Json(nullptr))) {
                    set_choice_field(state, "trainerRegimentId", std::move(d->value), std::move(d->label));
                    state.defaulted_fields.insert("trainerRegimentId");
                }
            }
            if (blank(state, "swrpExperience")) {
                state.fields["swrpExperience"] = "UNKNOWN";
                state.defaulted_fields.insert("swrpExperience");
            }
        } else {
            // A member is already chosen, so what was known about their route may not hold under
            // the new options. The context is dropped and a fresh scoped lookup is marked as
            // pending, which next_request_after_response then sends.
            if (field_id(state, "targetUserId")) {
                state.route_context = nullptr;
                // Replies still under way for the earlier generation no longer match and will be
                // ignored when they arrive.
                ++state.request_generation;
                state.subject_lookup_pending = true;
                // A target regiment the new options don't offer is removed. Clearing
                // explicit_route as well lets apply_scoped_search put a default in its place.
                if (!value_among_choices(state, "targetRegimentId")) {
                    remove_field(state, "targetRegimentId");
                    state.explicit_route = false;
                }
            }
            state.record_operation.reset();
        }
    } else {
        const Json* record = core::present_member(reply, "record");
        const Json* object = record ? record_object_of(*record, type) : nullptr;
        // Also catches a missing record or object, since id_of then gives none. The state's record
        // is not touched until the number matches.
        if (id_of(object) != with_record->number) {
            return ResponseOutcome::failed("The panel returned a different or unreadable record.");
        }
        // Stored before the permission check because operation_permitted gets only the state and
        // the operation. If the check fails, the new record stays in the state and the sheet
        // offers a refresh.
        state.record = read_saved_record(*record);
        if (!operation_permitted(state, with_record->operation)) {
            set_workflow_sheet(state, WorkflowSheet::RefreshRecord{});
            return ResponseOutcome::failed(
                "This record's permissions have changed. Review the panel's current status.");
        }
        // The old context may belong to another route, so it goes before the form is filled from
        // the record.
        state.route_context = nullptr;
        state.record_operation = with_record->operation;
        load_record_into_form(state);
        state.step = 0;
    }

    state.sheet = WorkflowSheet::Form{};
    state.focus.reset();
    // The cursor goes to the search box only on an untouched new form: first step, no query typed
    // and no subject of either kind chosen.
    if (!with_record && blank(state, "query") && blank(state, "targetUserId") && blank(state, "cadetUserId") &&
        state.step == 0) {
        state.focus = "query";
    }
    return ResponseOutcome::applied();
}

// A reply is used only while the form is open for the same type, the trimmed query still equals
// the one sent and no subject is chosen. If the member typed "ann" and then "anna", the reply for
// "ann" is dropped and the results on screen stay.
ResponseOutcome apply_search(WorkflowState& state, const R::Search& request, const Json& reply) {
    if (request.action_type != state.action_type || !state.sheet.is<WorkflowSheet::Form>() ||
        trimmed_field(state, "query") != request.query || !blank(state, subject_field_key(state.action_type))) {
        return ResponseOutcome::applied();
    }
    state.search_results = member_choices(reply, {"users", "results", "personnel", "cadets", "items"});
    // Records which query the results belong to; the highlight is reset because it pointed into
    // the previous list.
    state.searched_query = request.query;
    state.highlighted_result.reset();
    return ResponseOutcome::applied();
}

// Looks up the chosen member again within the target regiment, refreshes the subject from the
// answer and then settles the source and target regiments that depend on it.
ResponseOutcome apply_scoped_search(WorkflowState& state, const R::ScopedSearch& request, const Json& reply) {
    // A request sent without a target regiment carries 0, so an empty field is read as 0 here.
    // Once a regiment has been picked in the meantime, the two differ and the reply is dropped.
    if (request.action_type != state.action_type || request.generation != state.request_generation ||
        field_id(state, "targetUserId") != request.target_user_id ||
        field_id(state, "targetRegimentId").value_or(0) != request.target_regiment_id) {
        return ResponseOutcome::applied();
    }
    // Only an exact id match will do, as the answer may list other members too. The pointer refers
    // into reply, which outlives its use here.
    const Json* member = nullptr;
    if (const Json* list = read_list(reply, {"users", "results"})) {
        for (const auto& element : *list) {
            if (element.is_object() && id_of(&element) == request.target_user_id) {
                member = &element;
                break;
            }
        }
    }
    // Cleared whether or not the member was found; the lookup has been answered, and the next
    // request is then the context.
    state.subject_lookup_pending = false;
    if (member) {
        state.subject = *member;
        auto label = json_display_text(
            first_present(*member, {"profileDisplayName", "steamName", "displayName", "name", "username"}));
        if (label) state.labels["targetUserId"] = std::move(*label);
    } else {
        // The member was not in the answer. What is known about them is kept, but the selection is
        // replaced by one with no eligible regiments that asks for a choice, so an earlier
        // selection cannot supply the default below.
        if (!state.subject.is_object()) state.subject = Json::object();
        state.subject["selection"] = {{"eligibleRegimentIds", Json::array()}, {"requiresChoice", true}};
    }
    // Runs after the subject is updated, since the choices are built from the state. The requested
    // rank is dropped along with the source regiment because it was chosen for that regiment.
    if (!value_among_choices(state, "sourceRegimentId")) {
        remove_field(state, "sourceRegimentId");
        remove_field(state, "requestedRankId");
        state.manual_rank = false;
        const Json* selection = core::present_member(state.subject, "selection");
        if (auto d = default_choice(build_field_choices(state, "sourceRegimentId", nullptr),
                                    selection ? *selection : Json(nullptr))) {
            set_choice_field(state, "sourceRegimentId", std::move(d->value), std::move(d->label));
        }
    }
    // A target regiment is filled in only when the field is empty and the route was not set
    // explicitly.
    if (!state.explicit_route && blank(state, "targetRegimentId")) apply_target_regiment_default(state);
    return ResponseOutcome::applied();
}

// Stores the route context for one member and pair of regiments, then brings the requested rank in
// line with it.
ResponseOutcome apply_context(WorkflowState& state, const R::Context& request, const Json& reply) {
    // All three ids and the generation must still match. An empty field never equals the requested
    // id, so clearing a regiment is enough to have the reply ignored.
    if (request.action_type != state.action_type || request.generation != state.request_generation ||
        field_id(state, "targetUserId") != request.target_user_id ||
        field_id(state, "sourceRegimentId") != request.source_regiment_id ||
        field_id(state, "targetRegimentId") != request.target_regiment_id) {
        return ResponseOutcome::applied();
    }
    const Json* inner = core::present_member(reply, "context");
    // The context may be wrapped in a "context" member or be the reply itself.
    const Json& ctx = inner && inner->is_object() ? *inner : reply;
    if (!ctx.is_object() || ctx.empty())
        return ResponseOutcome::failed("The panel returned unreadable subject context.");
    // The reply must not contradict the request. A missing id is let through, but a differing one
    // is refused: with target_user_id 9, a context whose targetUser has id 7 also invalidates the
    // route context already held.
    const std::pair<const char*, std::uint64_t> checks[] = {{"targetUser", request.target_user_id},
                                                            {"sourceRegiment", request.source_regiment_id},
                                                            {"targetRegiment", request.target_regiment_id}};
    for (auto [name, expected] : checks) {
        auto id = id_of(core::present_member(ctx, name));
        if (id && *id != expected) {
            invalidate_route_context(state);
            return ResponseOutcome::failed(
                "The panel returned context for a different member or regiment. Refresh the route before saving.");
        }
    }
    state.route_context = ctx;
    // A rank the member picked by hand survives as long as the new context still offers it. The
    // context has to be stored first, because the choices are built from the state.
    if (state.manual_rank && value_among_choices(state, "requestedRankId")) return ResponseOutcome::applied();
    remove_field(state, "requestedRankId");
    state.manual_rank = false;
    if (state.action_type == ActionType::Promotion || state.action_type == ActionType::Demotion) {
        // The suggestion is used only if it is among the choices, which also supply its label. If
        // it is not, the rank stays empty for the member to choose.
        if (auto suggested = json_id(core::present_member(state.route_context, "suggestedRoleId"))) {
            const std::string value = std::to_string(*suggested);
            for (auto& choice : build_field_choices(state, "requestedRankId", nullptr)) {
                if (choice.value == value) {
                    set_choice_field(state, "requestedRankId", std::move(choice.value), std::move(choice.label));
                    break;
                }
            }
        }
    }
    return ResponseOutcome::applied();
}

// Opens a record by number. The record's own type decides the new state, so nothing is replaced
// until both the number and the type have been accepted.
ResponseOutcome apply_record(WorkflowState& state, const R::Record& request, const Json& reply) {
    Json rec = read_saved_record(reply);
    const Json* obj = core::present_member(rec, request.training ? "training" : "action");
    if (id_of(obj) != request.number) {
        return ResponseOutcome::failed("The panel returned a different or unreadable record number.");
    }
    ActionType type = ActionType::CadetTraining;
    if (!request.training) {
        // obj is not null here: a missing object has no id and was already refused above.
        const Json* name = first_present(*obj, {"actionType", "type"});
        std::optional<ActionType> found;
        if (name && name->is_string()) found = action_type_from_wire(name->get_ref<const std::string&>());
        // Cadet trainings are read from the "training" object, so that type inside an "action"
        // object is refused like an unknown one.
        if (!found || *found == ActionType::CadetTraining) {
            return ResponseOutcome::failed("The panel returned an unsupported action type.");
        }
        type = *found;
    }
    // Built apart and installed in one go, so no field, option or subject of the previous record
    // is carried over by accident. KeepDraft::Yes is passed because opening a record saves
    // nothing.
    WorkflowState fresh(type);
    fresh.record_number = request.number;
    fresh.record = std::move(rec);
    fresh.sheet = WorkflowSheet::RefreshRecord{};
    install_workflow_state(state, std::move(fresh), KeepDraft::Yes);
    return ResponseOutcome::applied();
}

// Treats the save as done only if the reply shows which record was written. Otherwise the outcome
// is unknown, and sending the request again could write a record twice.
ResponseOutcome apply_mutation(WorkflowState& state, const R::Mutation& request, const Json& reply) {
    const ActionType type = request.action_type;
    const Json* obj = record_object_of(reply, type);
    const auto id = id_of(obj);
    std::optional<std::string> status;
    // The status is taken from the first of three places that has one: the training's status, the
    // object's stage, the object's status.
    if (const Json* training = core::present_member(reply, "training")) {
        status = json_value_text(core::present_member(*training, "status"));
    }
    if (!status && obj) status = json_value_text(core::present_member(*obj, "stage"));
    if (!status && obj) status = json_value_text(core::present_member(*obj, "status"));

    const Json* ok = core::present_member(reply, "ok");
    // "ok" must be the boolean true, not merely present, and an id is required. When a record was
    // already open its number must match: with record 41 open, a reply naming 42 is not a
    // confirmation. Types for which is_training holds must also report a status.
    const bool confirmed = ok && ok->is_boolean() && ok->get<bool>() && id &&
                           (!state.record_number || *state.record_number == *id) && (!is_training(type) || status);
    if (!confirmed) {
        // last_request is not reset here, unlike after a clear refusal in
        // clear_record_permissions.
        state.sheet = WorkflowSheet::RetryRequest{};
        state.focus.reset();
        return ResponseOutcome::failed(
            "The panel response did not identify the saved record and its status. Inspect the panel before retrying.");
    }
    // Only types outside is_training can reach this without a status, and they get the word
    // "Saved".
    SavedRecordSummary summary{
        fmt::format("{} \u00b7 {}", action_type_display_name(type), operation_label(request.operation)),
        status.value_or("Saved"), *id, type == ActionType::CadetTraining};
    // The form has been sent, so its state is replaced by one that holds just the saved record,
    // and KeepDraft::No is passed.
    WorkflowState fresh(type);
    fresh.record_number = *id;
    fresh.record = reply;
    fresh.sheet = WorkflowSheet::RefreshRecord{};
    install_workflow_state(state, std::move(fresh), KeepDraft::No);
    return ResponseOutcome::Saved{std::move(summary)};
}

}  // namespace

// Submit and Authorize share one label, so the text cannot be turned back into an operation.
std::string_view operation_label(ReportOperation operation) {
    switch (operation) {
        case ReportOperation::Draft:
            return "Create draft";
        case ReportOperation::Submit:
            return "Sign and submit";
        case ReportOperation::Authorize:
            return "Sign and submit";
        case ReportOperation::Update:
            return "Save training changes";
        case ReportOperation::SendTraining:
            return "Submit training for review";
    }
    // Reached only for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new operation lacks a label.
    return "Create draft";
}

// Flattens the forms an options reply can take: an optional "options" wrapper, and inside it an
// optional "data" object. Without an object to unwrap, the reply comes back unchanged, so callers
// have to check that they got an object.
core::Json read_options_payload(const core::Json& reply) {
    const Json* inner = reply.is_object() ? core::present_member(reply, "options") : nullptr;
    const Json& o = inner && inner->is_object() ? *inner : reply;
    if (o.is_object()) {
        auto data = o.find("data");
        if (data != o.end() && data->is_object()) {
            // Members beside "data" are laid over those inside it and win on a clash:
            // {"data":{"a":1,"b":2},"b":3} becomes {"a":1,"b":3}.
            Json result = *data;
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (it.key() != "data") result[it.key()] = it.value();
            }
            return result;
        }
    }
    return o;
}

// Gives record objects the camelCase members that the rest of the code reads by copying their
// snake_case partners. The snake_case members stay, and a reply that is not an object is returned
// as it is.
core::Json read_saved_record(const core::Json& reply) {
    // A table rather than a spelling rule, because some pairs differ in more than case, such as
    // stage with approval_stage and reviewerFeedback with reviewer_notes.
    static constexpr std::pair<std::string_view, std::string_view> partners[] = {
        {"actionType", "action_type"},
        {"stage", "approval_stage"},
        {"targetUserId", "target_user_id"},
        {"targetUserName", "target_user_display_name"},
        {"sourceRegimentId", "source_regiment_id"},
        {"targetRegimentId", "target_regiment_id"},
        {"requestedRankId", "requested_rank_id"},
        {"cadetName", "cadet_name"},
        {"cadetUserId", "cadet_user_id"},
        {"cadetSteamid", "cadet_steamid"},
        {"cadetDiscordId", "cadet_discord_id"},
        {"cadetRegimentId", "cadet_regiment_id"},
        {"trainerRegimentId", "trainer_regiment_id"},
        {"swrpExperience", "swrp_experience"},
        {"trainingDate", "training_date"},
        {"templateSnapshot", "template_snapshot"},
        {"sectionResults", "section_results"},
        {"linkedPromotionActionId", "linked_promotion_action_id"},
        {"evidenceLinks", "evidence_links"},
        {"evidenceNotes", "evidence_notes"},
        {"evidenceSkippedReason", "evidence_skipped_reason"},
        {"reviewerFeedback", "reviewer_notes"},
        {"authorizedAt", "authorized_at"},
    };
    Json copy = reply;
    if (!copy.is_object()) return copy;
    for (const char* name : {"action", "training"}) {
        auto object = copy.find(name);
        if (object == copy.end() || !object->is_object()) continue;
        for (auto [camel, snake] : partners) {
            // A camelCase member present (even as null) is never overwritten.
            if (object->contains(camel)) continue;
            // For example, an action with "approval_stage" but no "stage" gains a "stage" of the
            // same value.
            if (const Json* partner = core::present_member(*object, snake)) (*object)[std::string(camel)] = *partner;
        }
    }
    return copy;
}

ResponseOutcome apply_panel_response(WorkflowState& state, const WorkflowRequest& request, const core::Json& reply) {
    // One overload for each kind of request and no catch-all, so a new kind without a handler
    // fails to compile.
    struct Visitor {
        WorkflowState& state;
        const WorkflowRequest& request;
        const Json& reply;
        ResponseOutcome operator()(const R::FormOptions& r) const { return apply_form_options(state, r, reply); }
        ResponseOutcome operator()(const R::TypeOptions& r) const {
            return apply_options(state, request, r.action_type, reply);
        }
        ResponseOutcome operator()(const R::RecordWithOptions& r) const {
            return apply_options(state, request, r.action_type, reply);
        }
        ResponseOutcome operator()(const R::Search& r) const { return apply_search(state, r, reply); }
        ResponseOutcome operator()(const R::ScopedSearch& r) const { return apply_scoped_search(state, r, reply); }
        ResponseOutcome operator()(const R::Context& r) const { return apply_context(state, r, reply); }
        ResponseOutcome operator()(const R::Record& r) const { return apply_record(state, r, reply); }
        ResponseOutcome operator()(const R::Mutation& r) const { return apply_mutation(state, r, reply); }
    };
    return std::visit(Visitor{state, request, reply}, request.value);
}

// Decides the follow-up from the state as it is after the reply was applied. None means that the
// chain ends, either because it is complete or because the form has moved on.
std::optional<WorkflowRequest> next_request_after_response(const WorkflowState& state, const WorkflowRequest& request) {
    if (const auto* options = request.get<R::TypeOptions>()) {
        if (options->action_type != state.action_type || options->action_type == ActionType::CadetTraining) {
            return std::nullopt;
        }
        // The scoped lookup comes before the context, since it can still change the regiments that
        // the context is asked for.
        return state.subject_lookup_pending ? scoped_member_search(state) : context_request(state);
    }
    if (const auto* scoped = request.get<R::ScopedSearch>()) {
        if (scoped->action_type != state.action_type || field_id(state, "targetUserId") != scoped->target_user_id ||
            scoped->generation != state.request_generation) {
            return std::nullopt;
        }
        // A request sent with 0 skips this comparison, because apply_scoped_search may just have
        // filled in the default. If it set regiment 12, comparing 12 with 0 would stop the chain
        // before the context is requested.
        if (scoped->target_regiment_id != 0 && field_id(state, "targetRegimentId") != scoped->target_regiment_id) {
            return std::nullopt;
        }
        return context_request(state);
    }
    return std::nullopt;
}

// Handles a failed request in two parts: a 403 or 404 withdraws cached options and permissions,
// and for a mutation the status then decides whether the outcome is known.
void clear_record_permissions(WorkflowState& state, const WorkflowRequest& request, const api::ApiError& error) {
    const std::uint32_t status = error.status;
    if (status == 403 || status == 404) {
        // The cached options may no longer apply to this account, so the slot is emptied. A failed
        // record lookup says nothing about the options and leaves them alone.
        if (!request.is<R::Record>()) state.options_cache[options_slot_of(request)] = Json(nullptr);
        if ((request.is<R::RecordWithOptions>() || request.is<R::Mutation>()) && state.record_number) {
            if (!state.record.is_object()) state.record = Json::object();
            // Every permission is set to false explicitly, so that no earlier grant in the open
            // record remains until it is loaded again.
            state.record["permissions"] = {{"canEdit", false},
                                           {"canAuthorize", false},
                                           {"canEditTraining", false},
                                           {"canSubmitTraining", false},
                                           {"canRequesterAuthorize", false}};
        }
    }
    const auto* mutation = request.get<R::Mutation>();
    if (!mutation) return;
    // With these statuses the save may or may not have gone through. A 503 therefore leads to the
    // retry sheet with last_request kept, while a 422 counts as a clear refusal and lets the
    // request go.
    const bool unclear = status == 0 || status == 408 || status == 409 || status == 429 || status >= 500;
    if (unclear) {
        state.sheet = WorkflowSheet::RetryRequest{};
    } else {
        state.last_request.reset();
        // A refused training submission leads back to refreshing the record; other refused
        // operations return to the form, where the entries can be corrected.
        state.sheet = mutation->operation == ReportOperation::SendTraining
                          ? WorkflowSheet(WorkflowSheet::RefreshRecord{})
                          : WorkflowSheet(WorkflowSheet::Form{});
    }
    state.focus.reset();
}

}  // namespace workflow
