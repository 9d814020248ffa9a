// The workflow end to end against the development panel: messages in, the
// requests they yield sent over TLS, the answers applied, as the shell does.

#include <memory>

#include <gtest/gtest.h>

#include "testing/dev_panel.h"
#include "workflow/member_search.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"
#include "workflow/send_workflow_request.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

// One panel process object serves the whole suite, while state, token, endpoint and last_error are
// members and so start fresh with each test. The helpers build on each other: pick() goes through
// send(), send() passes a yielded request to run(), and run() follows the chain of requests to its
// end. type() alone changes the state without any request.
class WorkflowPanelFlow : public ::testing::Test {
  protected:
    // The panel has to exist before the first fixture object is built, because the member
    // reference below dereferences s_panel in its initializer.
    static void SetUpTestSuite() { s_panel = std::make_unique<testing_support::DevPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    // This calls reset on the DevPanel behind the reference, not on the unique_ptr, so the panel
    // stays alive. It comes first so that the token is minted on the reset panel, and so that
    // exact counts taken from posts() do not include an earlier test's requests.
    void SetUp() override {
        panel.reset();
        endpoint = {panel.origin(), panel.ca_pem()};
        token = panel.mint_token();
    }

    // What the shell does with one request: send it, then apply the answer
    // or let the error clear what it must.
    ResponseOutcome run(const WorkflowRequest& request) {
        // A reply that carries an error never reaches apply_panel_response. The request goes along
        // with the error because what must be cleared depends on what was asked for.
        auto reply = send_workflow_request(endpoint, request, token);
        if (!reply) {
            clear_record_permissions(state, request, reply.error());
            last_error = reply.error();
            return ResponseOutcome::failed(reply.error().message);
        }
        auto outcome = apply_panel_response(state, request, *reply);
        // Only an Applied answer can lead to another request, so Saved and Failed end the chain.
        // The recursion returns the outcome of the last request in the chain, which means that a
        // failing follow-up makes the whole run fail even though the first answer was applied.
        if (outcome.is<ResponseOutcome::Applied>()) {
            if (auto next = next_request_after_response(state, request)) return run(*next);
        }
        return outcome;
    }

    // Handles a message and runs the request it yields.
    ResponseOutcome send(WorkflowMessage message) {
        // A message ends in one of three ways: an error text, which becomes Failed without a
        // request being sent, a request, which is run to its end, or neither, which counts as
        // applied.
        auto outcome = handle_workflow_message(state, std::move(message), nullptr);
        if (const auto* error = outcome.get<WorkflowOutcome::Error>()) return ResponseOutcome::failed(error->text);
        if (const auto* request = outcome.get<WorkflowOutcome::Request>()) return run(request->request);
        return ResponseOutcome::applied();
    }

    // Replaces the field's text, although typing itself appends: the key is erased between
    // focusing and typing. Without the erase, a field that was filled by default or by an earlier
    // step would keep its old text in front of the new one.
    void type(std::string_view key, std::string_view text) {
        ASSERT_EQ(handle_workflow_message(state, wm::FocusField{std::string(key)}, nullptr), WorkflowOutcome::none());
        state.fields.erase(std::string(key));
        ASSERT_TRUE(type_into_focused_field(state, text));
    }

    // The index counts within state.choices, which is filled by opening the choices, so the bound
    // can only be checked after the first send. A failed ASSERT leaves this helper alone; the
    // calling test goes on.
    void pick(std::string_view key, std::size_t index) {
        ASSERT_EQ(send(wm::OpenChoices{std::string(key)}), ResponseOutcome::applied());
        ASSERT_LT(index, state.choices.size()) << key;
        ASSERT_EQ(send(wm::PickChoice{index}), ResponseOutcome::applied()) << key;
    }

    // Keeps the order of the log and leaves out every other method, so a size of 1 means one write
    // however many lookups the steps needed.
    std::vector<testing_support::LoggedRequest> posts() {
        std::vector<testing_support::LoggedRequest> found;
        for (auto& entry : panel.requests()) {
            if (entry.method == "POST") found.push_back(std::move(entry));
        }
        return found;
    }

    static inline std::unique_ptr<testing_support::DevPanel> s_panel;
    // Bound when the fixture object is constructed, which is after SetUpTestSuite has run.
    testing_support::DevPanel& panel = *s_panel;
    api::PanelEndpoint endpoint;
    std::string token;
    WorkflowState state;
    std::optional<api::ApiError> last_error;
};

// Follows one training from the choice of its type to the reloaded record. Every step depends on
// the state left by the one before it, hence the ASSERTs on the steps and the EXPECTs on the
// values they leave.
TEST_F(WorkflowPanelFlow, CadetTrainingIsFilledSubmittedAndSaved) {
    ASSERT_EQ(send(wm::ChooseActionType{ActionType::CadetTraining}), ResponseOutcome::applied());
    ASSERT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    // Nothing has been typed or picked yet: the regiment and the focus on the search field are
    // both set by choosing the type.
    EXPECT_EQ(state.fields.at("trainerRegimentId"), "11");
    EXPECT_EQ(state.focus, "query");

    // The spaces around the name are deliberate: the search must still find exactly one member.
    // The debounced query comes back as a request and not as a message, so it goes straight to
    // run().
    type("query", "  Rook ");
    auto search = debounced_search_query(state);
    ASSERT_TRUE(search);
    ASSERT_EQ(run(*search), ResponseOutcome::applied());
    ASSERT_EQ(state.search_results.size(), 1u);
    // Picking a result by its index fills the id, the name and the SteamID together.
    ASSERT_EQ(send(wm::PickSearchResult{0}), ResponseOutcome::applied());
    EXPECT_EQ(state.fields.at("cadetUserId"), "2001");
    EXPECT_EQ(state.fields.at("cadetName"), "Cadet Rook Almer");
    EXPECT_EQ(state.fields.at("cadetSteamid"), "76561198000002001");

    pick("swrpExperience", 0);  // "New to SWRP": the full walkthrough path
    EXPECT_EQ(state.fields.at("swrpExperience"), "NO");
    for (const char* check : {"check.uniform", "check.full_rundown_drills", "check.rules_quiz"}) {
        ASSERT_EQ(send(wm::ToggleCheck{check}), ResponseOutcome::applied()) << check;
    }
    // The answer "NO" above selected the path with the three checks just ticked. A check of
    // another path is refused with an error and stays off, which is why the body further down
    // carries basics_confirmed as "0".
    EXPECT_EQ(send(wm::ToggleCheck{"check.basics_confirmed"}),
              ResponseOutcome::failed("This check belongs to another experience path."));
    type("summary", "First session, went well.");
    pick("selectedStampId", 0);
    ASSERT_EQ(send(wm::GoToStep{2}), ResponseOutcome::applied());
    pick("signatureData", 0);
    EXPECT_EQ(state.signature_label, "Saved signature (Mara Quell)");

    ASSERT_EQ(send(wm::ReviewOperation{ReportOperation::Submit}), ResponseOutcome::applied());
    const auto saved = send(wm::ConfirmOperation{});
    const auto* summary = saved.get<ResponseOutcome::Saved>();
    // The message is read only when the outcome really is Failed; for any other unexpected outcome
    // the text stays empty, so no null pointer is followed while reporting.
    ASSERT_TRUE(summary) << (saved.get<ResponseOutcome::Failed>() ? saved.get<ResponseOutcome::Failed>()->message : "");
    EXPECT_EQ(summary->summary.title, "Cadet training \u00b7 Sign and submit");
    EXPECT_EQ(summary->summary.status, "SUBMITTED");
    EXPECT_TRUE(summary->summary.training);

    const auto sent = posts();
    // Loading options, searching and opening choices must not have posted anything: the confirmed
    // operation is the single write.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].api_path, "/cadet-trainings");
    auto body = core::parse_json(sent[0].body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["intent"], "submit");
    // The stamp id travels as a JSON number, whereas the checks travel as the strings "0" and "1".
    EXPECT_EQ((*body)["selectedStampId"], 71);
    EXPECT_EQ((*body)["basics_confirmed"], "0");
    EXPECT_EQ((*body)["full_rundown_drills"], "1");
    EXPECT_EQ(core::dump_json(*body, core::JsonForm::Compact).value(), sent[0].body);  // sorted and compact

    // The shell reloads the saved record.
    ASSERT_EQ(run(WorkflowRequest::Record{summary->summary.number, true}), ResponseOutcome::applied());
    EXPECT_EQ(state.record_number, summary->summary.number);
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::RefreshRecord>());
    EXPECT_EQ(state.record["training"]["status"], "SUBMITTED");
}

// After a 503 the sender cannot know whether the panel carried out the write. The request is
// therefore kept and sent again unchanged, so that the idempotency key lets the panel recognise a
// repeat instead of creating a second record.
TEST_F(WorkflowPanelFlow, UnclearAnswerLeavesARetryThatResendsTheSameBytesAndKey) {
    ASSERT_EQ(send(wm::ChooseActionType{ActionType::Reprimand}), ResponseOutcome::applied());
    type("query", "Ada");
    ASSERT_EQ(send(wm::SearchMembers{}), ResponseOutcome::applied());
    // Picking the member defaults the route and loads its context.
    ASSERT_EQ(send(wm::PickSearchResult{0}), ResponseOutcome::applied());
    EXPECT_EQ(state.fields.at("sourceRegimentId"), "12");
    ASSERT_TRUE(state.route_context.is_object());
    pick("severity", 0);
    type("title", "Late to formation");
    type("reason", "Third time this month.");
    ASSERT_EQ(send(wm::ReviewOperation{ReportOperation::Draft}), ResponseOutcome::applied());

    // The fault answers one POST only: the first attempt gets the 503 and the retry below gets a
    // 201.
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 503}});
    EXPECT_TRUE(send(wm::ConfirmOperation{}).is<ResponseOutcome::Failed>());
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::RetryRequest>());
    // While the outcome is open the sheet cannot be closed, since that would abandon a write that
    // may have happened.
    EXPECT_EQ(send(wm::CloseSheet{}), ResponseOutcome::failed("Resolve the previous request before starting another."));

    const auto saved = send(wm::RetryLastRequest{});
    ASSERT_TRUE(saved.is<ResponseOutcome::Saved>());
    EXPECT_EQ(saved.get<ResponseOutcome::Saved>()->summary.title, "Reprimand \u00b7 Create draft");
    EXPECT_EQ(saved.get<ResponseOutcome::Saved>()->summary.status, "DRAFT");

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    // Both the bytes and the key must match. A new key could store the report twice, and changed
    // bytes under the old key are refused, as the end of this test shows.
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[1].status, 201);

    // The same key with other bytes is refused by the panel.
    auto conflict = send_workflow_request(
        endpoint,
        WorkflowRequest::Mutation{"/actions", "{}", *core::Uuid::parse(*sent[0].header("Idempotency-Key")),
                                  ReportOperation::Draft, ActionType::Reprimand},
        token);
    ASSERT_FALSE(conflict.ok());
    EXPECT_EQ(conflict.error().code, "idempotency_key_conflict");
}

// The counterpart of the unclear answer: a 422 says for certain that nothing was stored. The
// request is dropped and the form comes back for editing, with no retry sheet in between.
TEST_F(WorkflowPanelFlow, DefiniteRefusalDropsTheRequest) {
    ASSERT_EQ(send(wm::ChooseActionType{ActionType::Promotion}), ResponseOutcome::applied());
    type("query", "Ada");
    ASSERT_EQ(send(wm::SearchMembers{}), ResponseOutcome::applied());
    ASSERT_EQ(send(wm::PickSearchResult{0}), ResponseOutcome::applied());
    ASSERT_TRUE(state.fields.contains("requestedRankId"));
    EXPECT_EQ(state.fields.at("requestedRankId"), "33");  // the context's suggested rank
    type("title", "Promotion");
    type("reason", "Earned it.");
    ASSERT_EQ(send(wm::ReviewOperation{ReportOperation::Draft}), ResponseOutcome::applied());
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 422}, {"error", "invalid"}});
    EXPECT_TRUE(send(wm::ConfirmOperation{}).is<ResponseOutcome::Failed>());
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    EXPECT_FALSE(state.last_request);
}

// Permissions come from the loaded record, so the same operation can be allowed at first and
// refused later once the panel has answered differently.
TEST_F(WorkflowPanelFlow, ExistingRecordIsOpenedCheckedAndLoaded) {
    ASSERT_EQ(send(wm::ChooseActionType{ActionType::CadetTraining}), ResponseOutcome::applied());
    ASSERT_EQ(send(wm::OpenRecordNumber{true, 501}), ResponseOutcome::applied());
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::RefreshRecord>());
    EXPECT_EQ(state.record_number, 501u);

    EXPECT_EQ(send(wm::ChooseOperation{ReportOperation::SendTraining}),
              ResponseOutcome::failed("The panel has not granted this operation on this record."));
    ASSERT_EQ(send(wm::ChooseOperation{ReportOperation::Authorize}), ResponseOutcome::applied());
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    EXPECT_EQ(state.record_operation, ReportOperation::Authorize);
    EXPECT_EQ(state.fields.at("cadetName"), "Cadet Rook Almer");
    // The stored checks are turned into the form's "1" and "0" strings, the same values that
    // ticking by hand leaves.
    EXPECT_EQ(state.fields.at("check.uniform"), "1");
    EXPECT_EQ(state.fields.at("check.rules_quiz"), "0");
    EXPECT_EQ(state.fields.at("check.radio"), "0");

    // The panel withdraws the record: the permissions read as refused.
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/501"}, {"status", 403}, {"error", "forbidden"}});
    // Choosing an operation asks the panel for the record again, which is how the fault is met.
    // The error then goes through clear_record_permissions in run(), which turns canAuthorize to
    // false.
    EXPECT_TRUE(send(wm::ChooseOperation{ReportOperation::Authorize}).is<ResponseOutcome::Failed>());
    EXPECT_EQ(state.record["permissions"]["canAuthorize"], false);
    // The cache entry is set but holds a JSON null, which differs from an empty entry.
    EXPECT_TRUE(state.options_cache[1]->is_null());
    // The fault is spent, yet the operation stays refused: this time the cleared permission gives
    // the message, not the panel's 403.
    EXPECT_EQ(send(wm::ChooseOperation{ReportOperation::Authorize}),
              ResponseOutcome::failed("The panel has not granted this operation on this record."));
}

// The message carries only a record number and a flag; the action type is learned from the record
// that comes back.
TEST_F(WorkflowPanelFlow, OpenedTrainingIsSentForReview) {
    ASSERT_EQ(send(wm::OpenRecordNumber{false, 602}), ResponseOutcome::applied());
    EXPECT_EQ(state.action_type, ActionType::NcoTraining);
    ASSERT_EQ(send(wm::ChooseOperation{ReportOperation::SendTraining}), ResponseOutcome::applied());
    ASSERT_EQ(send(wm::ReviewOperation{ReportOperation::SendTraining}), ResponseOutcome::applied());
    const auto saved = send(wm::ConfirmOperation{});
    ASSERT_TRUE(saved.is<ResponseOutcome::Saved>());
    EXPECT_EQ(saved.get<ResponseOutcome::Saved>()->summary.status, "UNDER_REVIEW");
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    // The record is named by the path alone, so the body is an empty object and not a copy of the
    // form.
    EXPECT_EQ(sent[0].api_path, "/actions/602/nco-training/submit");
    EXPECT_EQ(sent[0].body, "{}");
}

}  // namespace
}  // namespace workflow
