// The panel's answers to the report workflow's requests (form options,
// searches, route contexts, records, confirmed changes) applied to an
// editor, and then read the way the pages and the drafts file read them.

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/json.h"
#include "fuzz_check.h"
#include "workflow/drafts.h"
#include "workflow/panel_responses.h"
#include "workflow/readiness.h"
#include "workflow/view_model.h"

namespace {

using workflow::ActionType;
using workflow::ReportOperation;
using R = workflow::WorkflowRequest;

constexpr ReportOperation operations[] = {ReportOperation::Draft, ReportOperation::Submit, ReportOperation::Authorize,
                                          ReportOperation::Update, ReportOperation::SendTraining};

R pick_request(FuzzedDataProvider& input, const workflow::WorkflowState& state) {
    const ActionType type = state.action_type;
    const auto generation = state.request_generation;
    switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return R::FormOptions{input.ConsumeBool()};
        case 1:
            return R::TypeOptions{type};
        case 2:
            return R::Search{"cadet", type};
        case 3:
            return R::ScopedSearch{"76561198000003003", 3001, 12, generation, type};
        case 4:
            return R::Context{3001, 12, 12, generation, type};
        case 5:
            return R::Record{501, workflow::is_cadet_family(type)};
        case 6:
            return R::RecordWithOptions{501, type, input.PickValueInArray(operations)};
        default:
            return R::Mutation{"/actions", "{}", core::Uuid(), input.PickValueInArray(operations), type};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    workflow::WorkflowState state(input.PickValueInArray(workflow::all_action_types));
    if (input.ConsumeBool()) {
        state.sheet = workflow::WorkflowSheet::Form{};
    } else {
        state.sheet = workflow::WorkflowSheet::StartRecord{};
    }
    state.fields = {{"targetUserId", "3001"}, {"sourceRegimentId", "12"}, {"targetRegimentId", "12"}};
    if (input.ConsumeBool()) state.record_number = 501;
    const R request = pick_request(input, state);
    state.last_request = request;

    auto reply = core::parse_json(input.ConsumeRemainingBytesAsString());
    if (!reply) return 0;  // the panel client refuses such an answer before the workflow sees it
    (void)workflow::read_options_payload(*reply);
    (void)workflow::read_saved_record(*reply);
    const auto outcome = workflow::apply_panel_response(state, request, *reply);
    if (const auto* failed = outcome.get<workflow::ResponseOutcome::Failed>()) {
        FUZZ_CHECK(failed->message.size() < 4096);
    }

    // What the pages and the drafts file make of the state now.
    (void)workflow::next_request_after_response(state, request);
    (void)workflow::build_workflow_view(state);
    (void)workflow::collect_blockers(state);
    (void)workflow::build_route_summary(state);
    const core::Json drafts = workflow::write_drafts_json(state);
    FUZZ_CHECK(core::dump_json(drafts, core::JsonForm::Pretty).ok());
    return 0;
}
