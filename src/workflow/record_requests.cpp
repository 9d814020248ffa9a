/*
 * Builds the paths that workflow requests are sent to and brings a confirmed training report back
 * into the editor state. Look-up paths come from visiting the request's variant, while operation
 * paths join a base, a record number and a suffix chosen by operation and record kind. Restoring a
 * report rebuilds its operation path and compares it with the stored one, so a change to the path
 * format also makes requests stored earlier fail that check. Its refusals come before its changes
 * to the state; after them it decides which copy of the report to show.
 */
#include "workflow/record_requests.h"

#include <fmt/format.h>

#include <algorithm>

#include "workflow/drafts.h"
#include "workflow/form_encoding.h"

namespace workflow {

namespace {

// An empty suffix means that the pair has no route, which operation_path turns into an error.
// Update, for example, gives "update" for cadet training, "nco-training/update" for NCO and CO
// training alike, and nothing for the other kinds.
std::string_view operation_suffix(ReportOperation operation, ActionType type) {
    const bool cadet = type == ActionType::CadetTraining;
    const bool nco_or_co = type == ActionType::NcoTraining || type == ActionType::CoTraining;
    switch (operation) {
        case ReportOperation::Authorize:
            if (cadet) return "authorize";
            return nco_or_co ? "" : "requester-authorize";
        case ReportOperation::Update:
            if (cadet) return "update";
            return nco_or_co ? "nco-training/update" : "";
        case ReportOperation::SendTraining:
            return nco_or_co ? "nco-training/submit" : "";
        // A new record's draft or submit is answered by operation_path before it asks for a
        // suffix. With a record number the two arrive here and are refused.
        case ReportOperation::Draft:
        case ReportOperation::Submit:
            return "";
    }
    return "";
}

}  // namespace

core::Result<std::string> operation_path(ReportOperation operation, ActionType type,
                                         std::optional<std::uint64_t> record_number) {
    const std::string_view base = base_path(type);
    // This case has to come before the record check, which would refuse the missing number of a
    // record that is yet to be created. A number of 0 counts as present here and falls through to
    // that refusal.
    if ((operation == ReportOperation::Draft || operation == ReportOperation::Submit) && !record_number) {
        return std::string(base);
    }
    // Zero is treated as no record. An Update of cadet training 12 passes and ends as the base
    // path followed by "/12/update".
    if (!record_number || *record_number == 0) return core::Error{"Open a panel record first."};
    const std::string_view suffix = operation_suffix(operation, type);
    if (suffix.empty()) return core::Error{"This operation is unavailable for this record."};
    return fmt::format("{}/{}/{}", base, *record_number, suffix);
}

std::string record_path(std::uint64_t number, bool training) {
    return fmt::format("{}/{}", base_path_of_family(training), number);
}

std::string options_path(bool training) { return fmt::format("{}/options", base_path_of_family(training)); }

// The visitor has no catch-all overload, so a new kind of request does not compile until it is
// given a path here.
std::string lookup_path(const WorkflowRequest& request) {
    struct Visitor {
        std::string operator()(const WorkflowRequest::FormOptions& r) const { return options_path(r.training); }
        std::string operator()(const WorkflowRequest::TypeOptions& r) const {
            return options_path(is_cadet_family(r.action_type));
        }
        std::string operator()(const WorkflowRequest::Search& r) const {
            std::string query = is_cadet_family(r.action_type)
                                    ? form_urlencode({{"q", r.query}})
                                    : form_urlencode({{"q", r.query}, {"actionType", wire_name(r.action_type)}});
            return fmt::format("{}/search?{}", base_path(r.action_type), query);
        }
        std::string operator()(const WorkflowRequest::ScopedSearch& r) const {
            const std::string regiment = std::to_string(r.target_regiment_id);
            const FormPair pairs[] = {
                {"q", r.query}, {"actionType", wire_name(r.action_type)}, {"targetRegimentId", regiment}};
            // A zero id stands for no target regiment. Cutting the count to 2 drops the last pair,
            // so "targetRegimentId" must stay at the end of the array.
            const std::size_t count = r.target_regiment_id == 0 ? 2 : 3;
            return fmt::format("/actions/search?{}", form_urlencode(pairs, count));
        }
        // All four parameters are written here, whereas the scoped search leaves out a target
        // regiment of zero.
        std::string operator()(const WorkflowRequest::Context& r) const {
            return fmt::format("/actions/context?actionType={}&targetUserId={}&sourceRegimentId={}&targetRegimentId={}",
                               wire_name(r.action_type), r.target_user_id, r.source_regiment_id, r.target_regiment_id);
        }
        std::string operator()(const WorkflowRequest::Record& r) const { return record_path(r.number, r.training); }
        // Gives the first of the two paths; the sender builds the second with options_path.
        std::string operator()(const WorkflowRequest::RecordWithOptions& r) const {
            return record_path(r.number, is_cadet_family(r.action_type));
        }
        std::string operator()(const WorkflowRequest::Mutation& r) const { return r.path; }
    };
    return std::visit(Visitor{}, request.value);
}

core::Json merge_record_with_options(core::Json record, core::Json options) {
    core::Json merged = core::Json::object();
    merged["record"] = std::move(record);
    if (options.is_object()) {
        auto it = options.find("options");
        if (it != options.end() && it->is_object()) {
            // The inner object is moved out of the reply, so the return must follow at once: the
            // assignment at the end would overwrite it with a reply that has lost its content.
            merged["options"] = std::move(*it);
            return merged;
        }
    }
    merged["options"] = std::move(options);
    return merged;
}

core::Result<WorkflowRequest> restore_confirmed_report(WorkflowState& state, WorkflowRequest request,
                                                       std::optional<std::uint64_t> record_number,
                                                       std::optional<WorkflowState> report) {
    const auto* mutation = request.get<WorkflowRequest::Mutation>();
    if (!mutation) return core::Error{"The confirmed report is unavailable."};
    if (!is_training(mutation->action_type)) return core::Error{"The confirmed report route is invalid."};
    auto path = operation_path(mutation->operation, mutation->action_type, record_number);
    if (!path) return path.take_error();
    // The number passed in must be the one the request was confirmed for. A path stored for record
    // 12 does not match the one rebuilt for record 13, and the report is refused.
    if (*path != mutation->path) return core::Error{"The confirmed report route is invalid."};

    const core::Uuid key = mutation->key;
    // This is the last refusal. From here on the state is changed and no error is returned.
    if (auto stays = open_form_holds_screen(state, key)) return core::Error{std::move(*stays)};
    if (shows_report(state, key)) {
        // Its answer comes back to this very form.
        set_workflow_sheet(state, WorkflowSheet::Operation{mutation->operation});
    } else {
        // On its way to its file, it is newer than the copy read from there.
        const auto left = std::find_if(state.leaving.begin(), state.leaving.end(),
                                       [&](const auto& held) { return held && held->report_key == key; });
        // This copy replaces the `report` argument even when one was passed. It is moved out
        // before the erase, which destroys the entry that holds it.
        if (left != state.leaving.end()) {
            report = std::move(**left);
            state.leaving.erase(left);
        }
        // A copy of another action type is not used: the form then starts empty with the
        // mutation's type, and its report key is not set below.
        const bool copied = report && report->action_type == mutation->action_type;
        WorkflowState shown = copied ? std::move(*report) : WorkflowState(mutation->action_type);
        shown.record_number = record_number;
        // A report on a new record has no number, and its record_operation is left as it came.
        if (record_number) shown.record_operation = mutation->operation;
        shown.sheet = WorkflowSheet::Operation{mutation->operation};
        shown.focus.reset();
        // Known by its key from now on. A file that kept no copy of its
        // report gets none from an empty form standing in for it.
        if (copied) shown.report_key = key;
        // The form holds it from now on: a copy parked in memory (its
        // draft, or on its way to its file) would be a second one.
        std::erase_if(state.drafts, [&](const auto& entry) { return entry.second && entry.second->report_key == key; });
        std::erase_if(state.leaving, [&](const auto& left) { return left && left->report_key == key; });
        // The report on screen goes to its own home first.
        install_workflow_state(state, std::move(shown), KeepDraft::Yes);
    }
    // The request itself goes back to the caller for sending, so the state keeps a clone. It is
    // stored after the branches, in whichever form the state now holds.
    state.last_request = clone_workflow_request(request);
    return request;
}

}  // namespace workflow
