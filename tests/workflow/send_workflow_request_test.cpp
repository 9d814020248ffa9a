// send_workflow_request against the real development panel over TLS: the
// bytes on the wire are read back from the panel's request log.

#include "workflow/send_workflow_request.h"

#include <memory>

#include <gtest/gtest.h>

#include "testing/dev_panel.h"
#include "workflow/record_requests.h"

namespace workflow {
namespace {

using R = WorkflowRequest;

// Runs each request against the shared panel, then checks the typed reply and the request log.
// Tests use send() for the fixture's endpoint and fresh token, and sent() to compare the calls
// made with a plain list of strings.
class SendWorkflowRequest : public ::testing::Test {
  protected:
    // One panel for the suite; each test starts from a cleared log and no faults.
    static void SetUpTestSuite() { s_panel = std::make_unique<testing_support::DevPanel>(); }
    // Ends the panel together with the suite instead of leaving it to static destruction at
    // program exit.
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override {
        panel.clear_requests();
        panel.clear_faults();
        // Carries the panel's CA certificate along with its origin, which the client needs to
        // check a TLS connection to this panel.
        endpoint = {panel.origin(), panel.ca_pem()};
        token = panel.mint_token();
    }

    api::ApiResult<core::Json> send(const WorkflowRequest& request) {
        return send_workflow_request(endpoint, request, token);
    }

    // "path?query" of each logged request, in order.
    std::vector<std::string> sent() {
        std::vector<std::string> lines;
        for (const auto& entry : panel.requests()) {
            // The method goes in front. api_path is optional, so the raw path stands in when it is
            // unset, and "?" is added just when the request had a query.
            lines.push_back(entry.method + " " + entry.api_path.value_or(entry.path) +
                            (entry.query ? "?" + *entry.query : ""));
        }
        return lines;
    }

    static inline std::unique_ptr<testing_support::DevPanel> s_panel;
    // Bound when a test object is constructed, which GoogleTest does after SetUpTestSuite, so
    // s_panel is already set.
    testing_support::DevPanel& panel = *s_panel;
    api::PanelEndpoint endpoint;
    std::string token;
};

TEST_F(SendWorkflowRequest, LookUpsSendTheirPathsAndReturnThePanelsReply) {
    struct Case {
        WorkflowRequest request;
        std::string_view sent;
        // A JSON pointer that must resolve in the reply, which proves that the panel's body was
        // passed back.
        std::string_view member;
    };
    // Cadet training goes to /cadet-trainings, the other action types to /actions. Spaces in a
    // search are sent as "+", and the cadet search carries no actionType. Some members stay off
    // the wire: ScopedSearch holds 3003, 12 and 4 but sends just 12, as targetRegimentId, and
    // Context does not send its 9.
    const Case cases[] = {
        {R::FormOptions{true}, "GET /cadet-trainings/options", "/options/trainerRegiments"},
        {R::TypeOptions{ActionType::CoTraining}, "GET /actions/options", "/options/actionTypes"},
        {R::Search{"cadet r", ActionType::CadetTraining}, "GET /cadet-trainings/search?q=cadet+r", "/users/0/id"},
        {R::Search{"Ada W", ActionType::Reprimand}, "GET /actions/search?q=Ada+W&actionType=REPRIMAND", "/users/0/id"},
        {R::ScopedSearch{"76561198000003003", 3003, 12, 4, ActionType::Promotion},
         "GET /actions/search?q=76561198000003003&actionType=PROMOTION&targetRegimentId=12", "/users/0/selection"},
        {R::Context{3001, 12, 12, 9, ActionType::Promotion},
         "GET /actions/context?actionType=PROMOTION&targetUserId=3001&sourceRegimentId=12&targetRegimentId=12",
         "/context/targetRoleOptions"},
        {R::Record{501, true}, "GET /cadet-trainings/501", "/training/permissions"},
        {R::Record{601, false}, "GET /actions/601", "/action/permissions"},
    };
    for (const auto& c : cases) {
        // Empties the log for each case; otherwise sent() would also list the requests of earlier
        // cases.
        panel.clear_requests();
        auto reply = send(c.request);
        ASSERT_TRUE(reply.ok()) << c.sent << ": " << reply.error().message;
        EXPECT_TRUE(reply->contains(core::Json::json_pointer(std::string(c.member)))) << c.sent;
        EXPECT_EQ(sent(), std::vector<std::string>{std::string(c.sent)});
        const auto log = panel.requests();
        // Must stop the test on failure, because log[0] below would be out of range for an empty
        // log.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
        EXPECT_EQ(log[0].header("Accept"), "application/json");
    }
}

TEST_F(SendWorkflowRequest, RecordWithOptionsJoinsBothReplies) {
    panel.clear_requests();
    auto reply = send(R::RecordWithOptions{602, ActionType::NcoTraining, ReportOperation::SendTraining});
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    // The record is fetched first and the options second. The path family follows the action type,
    // so NCO training 602 is read from /actions.
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET /actions/602", "GET /actions/options"}));
    // The joined value has the two members "record" and "options" and nothing else.
    ASSERT_EQ(reply->size(), 2u);
    EXPECT_EQ((*reply)["record"]["action"]["id"], 602);
    // The options reply's "options" object, not the whole reply.
    EXPECT_TRUE((*reply)["options"].contains("actionTypes"));
}

TEST_F(SendWorkflowRequest, RecordWithOptionsFailsWholeWhenEitherCallFails) {
    panel.clear_requests();
    // The 404 on the record ends the request at once, so the options are not asked for.
    auto missing = send(R::RecordWithOptions{999, ActionType::CadetTraining, ReportOperation::Update});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().status, 404u);
    EXPECT_EQ(sent(), std::vector<std::string>{"GET /cadet-trainings/999"});  // no options call

    // Drops the 404 attempt from the log, so the list below holds just the second request's calls.
    panel.clear_requests();
    // The fault matches the options path alone: the record call succeeds, and the 503 of the
    // second call must still fail the whole request.
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/options"}, {"status", 503}, {"retryAfter", "7"}});
    auto unavailable = send(R::RecordWithOptions{501, ActionType::CadetTraining, ReportOperation::Authorize});
    ASSERT_FALSE(unavailable.ok());
    EXPECT_EQ(unavailable.error().status, 503u);
    // Checks that the retry hint survives the join, without comparing its value.
    EXPECT_TRUE(unavailable.error().retry_after);
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET /cadet-trainings/501", "GET /cadet-trainings/options"}));
}

TEST_F(SendWorkflowRequest, DeeplyNestedAnswersAreRefusedNotFollowed) {
    // A form-options answer nested 300,000 levels deep (about 600 KB, well
    // within the 2 MiB limit) once ended the program when the tree was
    // copied; any nesting beyond the parser's limit is an unexpected answer.
    const auto nested = [](std::size_t depth) {
        // Each round opens an object and an array, so n rounds give 2n levels inside the outer
        // object, 2n + 1 in total. For n = 1 the text is {"options":{"a":[]}}, three levels deep.
        std::string text = R"({"options":)";
        for (std::size_t i = 0; i < depth; ++i) text += R"({"a":[)";
        for (std::size_t i = 0; i < depth; ++i) text += "]}";
        return text + "}";
    };
    // The first value lies far beyond the limit. The second is the nearest case above it: with an
    // even limit L, L / 2 rounds give L + 1 levels.
    for (std::size_t levels : {std::size_t{150'000}, core::json_depth_limit / 2}) {
        // Leaves one fault in place per round, so the reply under test cannot come from the body
        // set up in the round before.
        panel.clear_faults();
        panel.add_fault({{"path", "/cadet-trainings/options"},
                         {"status", 200},
                         {"body", nested(levels)},
                         {"contentType", "application/json"}});
        auto reply = send(R::FormOptions{true});
        ASSERT_FALSE(reply.ok()) << levels;
        // Compares the whole error, so a status or code set in addition to the message would fail
        // the test too.
        EXPECT_EQ(reply.error(), api::api_error_from_message("The panel returned an unexpected response."));
    }
    // Within the limit the same shape is an answer like any other.
    panel.clear_faults();
    // One round fewer: for an even limit L this is 2(L / 2 - 1) + 1 = L - 1 levels, which must
    // parse.
    panel.add_fault({{"path", "/cadet-trainings/options"},
                     {"status", 200},
                     {"body", nested(core::json_depth_limit / 2 - 1)},
                     {"contentType", "application/json"}});
    auto shallow = send(R::FormOptions{true});
    ASSERT_TRUE(shallow.ok()) << shallow.error().message;
    // Copying walks the tree to its full depth, the step that the depth limit has to keep within
    // the stack.
    const core::Json copy = *shallow;
    EXPECT_EQ(copy, *shallow);
}

TEST_F(SendWorkflowRequest, FailuresComeBackAsThePanelClientsErrors) {
    panel.add_fault({{"path", "/actions/search"}, {"status", 429}, {"error", "rate_limited"}});
    auto limited = send(R::Search{"Ada", ActionType::Promotion});
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().status, 429u);
    // The fault's error name arrives as the error's code, separate from the HTTP status.
    EXPECT_EQ(limited.error().code, "rate_limited");

    // Calls the function directly, since send() would supply the fixture's valid token.
    auto stranger = send_workflow_request(endpoint, R::FormOptions{false}, "not-a-token");
    ASSERT_FALSE(stranger.ok());
    EXPECT_EQ(stranger.error().status, 401u);
}

TEST_F(SendWorkflowRequest, MutationPostsTheStoredBytesUnderItsKeyAndARetryRepeatsThem) {
    // Made once, outside the loop: a retry has to carry the same key for the panel to recognise it
    // as the same change.
    const core::Uuid key = core::Uuid::random_v4();
    // The body is ready-made text and is compared byte for byte below, so parsing it and writing
    // it out again on the way could fail the test, for instance by reordering members.
    const R::Mutation change{"/cadet-trainings/501/authorize",
                             R"({"selectedStampId":71,"signatureData":"data:image/png;base64,AAAA"})", key,
                             ReportOperation::Authorize, ActionType::CadetTraining};
    panel.clear_requests();
    // Set to answer twice, once for each attempt in the loop.
    panel.add_fault({{"method", "POST"},
                     {"path", "/cadet-trainings/501/authorize"},
                     {"status", 201},
                     {"times", 2},
                     {"json", {{"ok", true}, {"training", {{"id", 501}, {"status", "AUTHORIZED"}}}}}});
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto reply = send(change);
        ASSERT_TRUE(reply.ok()) << reply.error().message;
        EXPECT_EQ((*reply)["training"]["status"], "AUTHORIZED");
    }
    const auto log = panel.requests();
    ASSERT_EQ(log.size(), 2u);
    // Both attempts must match the stored request, key included; a key made per call would fail
    // here.
    for (const auto& entry : log) {
        EXPECT_EQ(entry.method, "POST");
        EXPECT_EQ(entry.api_path, "/cadet-trainings/501/authorize");
        EXPECT_EQ(entry.body, change.body);
        EXPECT_EQ(entry.header("Idempotency-Key"), key.hyphenated());
        EXPECT_EQ(entry.header("Content-Type"), "application/json");
    }
}

TEST_F(SendWorkflowRequest, UnconfirmedMutationIsAnErrorWithoutStatus) {
    // The HTTP status is a success but "ok" is the string "true", not the boolean, so the change
    // does not count as confirmed.
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 200}, {"json", {{"ok", "true"}}}});
    auto reply =
        send(R::Mutation{"/actions", "{}", core::Uuid::random_v4(), ReportOperation::Draft, ActionType::Promotion});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message, "The panel did not confirm the change. Inspect the record before retrying.");
    // Zero although the panel answered 200. A caller must not read it as proof that nothing was
    // changed, which is why the message asks for the record to be inspected first.
    EXPECT_EQ(reply.error().status, 0u);
}

}  // namespace
}  // namespace workflow
