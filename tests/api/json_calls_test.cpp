// get_json and post_json_idempotent against the development panel.

#include "api/json_calls.h"
#include "panel_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/dev_panel.h"

namespace {

using core::Json;

// Adds nothing to PanelSuite, which supplies endpoint(), panel() and m_token. Tests that need a
// particular answer set it up as a fault before they make the call.
class JsonCalls : public PanelSuite {};

// Several tests share this key: post_json_idempotent sends the key it is given, so the caller
// decides which requests count as the same one.
const std::string key = "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b";
const std::string body = R"({"actionType":"PROMOTION","intent":"draft","reason":"Gr\u00fcn","targetUserId":2001})";

TEST_F(JsonCalls, GetReturnsTheAnswerValue) {
    const auto value = api::get_json(endpoint(), m_token, "/me");
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(value.value(),
              Json::parse(R"({"id":1001,"name":"Sergeant Mara Quell","panelPath":"/panel/members/1001"})"));
}

// The fault is matched by path alone, while the query is logged apart from it. The plus sign must
// arrive as a plus, neither escaped nor turned into a space. An empty array is a valid answer
// here, since get_json does not ask for an object.
TEST_F(JsonCalls, GetKeepsTheCallersQuery) {
    panel().add_fault({{"path", "/actions/search"}, {"status", 200}, {"json", Json::array()}});
    const auto value = api::get_json(endpoint(), m_token, "/actions/search?q=Rook+Almer&actionType=PROMOTION");
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(value.value(), Json::array());
    const auto log = panel().requests_to("/actions/search");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].query, "q=Rook+Almer&actionType=PROMOTION");
}

// A status other than 200 is reported with that status, even 201 with a good JSON body. A 200
// whose body cannot be used gives status 0 instead, so callers can tell a refusal by the panel
// from an unreadable answer. A repeated key or an empty body counts as unreadable.
TEST_F(JsonCalls, GetFailures) {
    struct Case {
        Json fault;
        std::string message;
        std::uint32_t status;
    } cases[] = {
        {{{"status", 201}, {"json", {{"ok", true}}}}, "The panel returned HTTP 201.", 201},
        {{{"status", 200}, {"body", "<html></html>"}, {"contentType", "text/html"}},
         "The panel returned a non-JSON response.",
         0},
        {{{"status", 200}, {"body", "{oops"}, {"contentType", "application/json"}},
         "The panel returned an unexpected response.",
         0},
        {{{"status", 200}, {"body", ""}, {"contentType", "application/json"}},
         "The panel returned an unexpected response.",
         0},
        {{{"status", 200}, {"body", R"({"a":1,"a":2})"}, {"contentType", "application/json"}},
         "The panel returned an unexpected response.",
         0},
        {{{"status", 404}, {"error", "not_found"}}, "The panel could not find this item or feature.", 404},
        // Nesting beyond the parser's limit is no answer at all; a refusal
        // with such a body is still reported by its status.
        {{{"status", 200}, {"body", std::string(65, '[') + std::string(65, ']')}, {"contentType", "application/json"}},
         "The panel returned an unexpected response.",
         0},
        {{{"status", 200},
          {"body", std::string(300'000, '[') + std::string(300'000, ']')},
          {"contentType", "application/json"}},
         "The panel returned an unexpected response.",
         0},
        {{{"status", 503},
          {"body", R"({"error":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}"},
          {"contentType", "application/json"}},
         "The panel or its media validator is temporarily unavailable.",
         503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        // The table entry is const and is traced without its path, so the path goes into a copy.
        Json fault = c.fault;
        fault["path"] = "/lookup";
        panel().add_fault(fault);
        const auto value = api::get_json(endpoint(), m_token, "/lookup");
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().message, c.message);
        EXPECT_EQ(value.error().status, c.status);
    }
}

TEST_F(JsonCalls, DrippingAnswersEndAtTheAnswerLimit) {
    // One byte every half second never trips the 45 s stall limit; the
    // answer limit ends the wait. The test shortens it to 2 s.
    api::PanelEndpoint impatient = endpoint();
    // Changes this test's own copy of the endpoint; other tests keep the normal limit.
    impatient.answer_time_limit = std::chrono::seconds(2);
    // The body is 220 bytes, so at half a second each it would need about 110 seconds, far beyond
    // the 2 second limit. It is also valid JSON with ok set to true, so nothing but the time can
    // make either call fail.
    const std::string dripped = R"({"ok":true,"pad":")" + std::string(200, 'x') + R"("})";
    const api::ApiError too_long = api::api_error_from_message("The panel took too long to answer. Try again later.");

    panel().add_fault(
        {{"path", "/lookup"}, {"status", 200}, {"body", dripped}, {"contentType", "application/json"}, {"drip", 0.5}});
    const auto got = api::get_json(impatient, m_token, "/lookup");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), too_long);

    panel().add_fault({{"method", "POST"},
                       {"path", "/changes"},
                       {"status", 200},
                       {"body", dripped},
                       {"contentType", "application/json"},
                       {"drip", 0.5}});
    const auto posted = api::post_json_idempotent(impatient, m_token, "/changes", body, key);
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(posted.error(), too_long);

    // An answer that comes at once is untouched by the short limit.
    panel().add_fault({{"path", "/lookup"}, {"status", 200}, {"json", {{"ok", true}}}});
    const auto quick = api::get_json(impatient, m_token, "/lookup");
    ASSERT_TRUE(quick.ok()) << quick.error().message;
}

// No fault is set: the development panel itself turns the token away. The error keeps the panel's
// own code beside the text shown to the member.
TEST_F(JsonCalls, UnknownTokenIsAnExpiredSession) {
    const auto value = api::get_json(endpoint(), "not-a-token", "/me");
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().message, "Your Ostrel session has expired. Sign in again.");
    EXPECT_EQ(value.error().status, 401u);
    EXPECT_EQ(value.error().code, "unauthorized");
}

// Unlike get_json, a post accepts 201 as well as 200. The body must reach the panel byte for byte,
// and Content-Length counts its bytes.
TEST_F(JsonCalls, PostSendsTheBytesAndKeyAndReturnsTheConfirmedAnswer) {
    const Json answer = {{"ok", true}, {"action", {{"id", 77}, {"status", "DRAFT"}}}};
    panel().add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 201}, {"json", answer}});
    const auto value = api::post_json_idempotent(endpoint(), m_token, "/actions", body, key);
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(value.value(), answer);

    const auto log = panel().requests_to("/actions");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, body);
    EXPECT_EQ(log[0].header("Idempotency-Key"), key);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + m_token);
    EXPECT_EQ(log[0].header("Accept"), "application/json");
    // libcurl can add "Expect: 100-continue" to a post by itself and then wait for an interim
    // reply before sending the body, so the header must stay absent.
    EXPECT_EQ(log[0].header("Expect"), std::nullopt);
}

// Each call sends one request and reports its outcome; repeating it is left to the caller, who
// must pass the same body and key again.
TEST_F(JsonCalls, RetryResendsIdenticalBytesUnderTheSameKey) {
    // First the panel is busy, then the connection drops, then it accepts.
    panel().add_fault({{"method", "POST"},
                       {"path", "/actions"},
                       {"status", 409},
                       {"error", "idempotency_request_pending"},
                       {"retryAfter", "2"}});
    // All three faults are set before the first call. The skip value is the number of matching
    // requests let by first, so this one meets the second request and the next one the third.
    panel().add_fault({{"method", "POST"}, {"path", "/actions"}, {"skip", 1}, {"drop", true}});
    panel().add_fault(
        {{"method", "POST"}, {"path", "/actions"}, {"skip", 2}, {"status", 200}, {"json", {{"ok", true}}}});

    const auto busy = api::post_json_idempotent(endpoint(), m_token, "/actions", body, key);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message,
              "The panel is still processing this request. Retry the same request after checking its status. Try "
              "again in 2 seconds.");
    EXPECT_EQ(busy.error().code, "idempotency_request_pending");
    // The wait is kept as a value as well as in the message, so a caller can time the next try
    // without reading the text.
    EXPECT_EQ(busy.error().retry_after, api::Wait(std::chrono::seconds{2}));
    EXPECT_EQ(busy.error().status, 409u);

    const auto dropped = api::post_json_idempotent(endpoint(), m_token, "/actions", body, key);
    ASSERT_FALSE(dropped.ok());
    // No answer arrived, so there is no HTTP status to report, and the caller cannot tell from the
    // error whether the panel received the change. Repeating it under the same key covers both
    // cases.
    EXPECT_EQ(dropped.error().status, 0u);

    const auto accepted = api::post_json_idempotent(endpoint(), m_token, "/actions", body, key);
    ASSERT_TRUE(accepted.ok()) << accepted.error().message;

    const auto log = panel().requests_to("/actions");
    // The dropped request is logged too, so three calls must leave exactly three entries; a hidden
    // retry inside a call would make more.
    ASSERT_EQ(log.size(), 3u);
    for (const auto& sent : log) {
        EXPECT_EQ(sent.body, body);
        EXPECT_EQ(sent.header("Idempotency-Key"), key);
        EXPECT_EQ(sent.header_count("Idempotency-Key"), 1u);
        // Everything but the connection-level lines is the same every time.
        auto headers = sent.headers;
        auto first = log[0].headers;
        EXPECT_EQ(headers, first);
    }
}

// Only an object whose ok is the JSON value true confirms a change. The text "true", the number 1,
// a bare true and an object inside an array all fail, although the HTTP status is 200.
TEST_F(JsonCalls, PostRequiresOkTrue) {
    const Json unconfirmed[] = {
        Json::parse(R"({"ok":false})"),
        Json::parse(R"({"ok":"true"})"),
        Json::parse(R"({"ok":1})"),
        Json::parse(R"({"ok":null})"),
        Json::parse(R"({})"),
        Json::parse(R"([{"ok":true}])"),
        Json::parse("true"),
    };
    for (const auto& answer : unconfirmed) {
        SCOPED_TRACE(answer.dump());
        panel().add_fault(
            {{"method", "POST"}, {"path", "/actions/5/requester-authorize"}, {"status", 200}, {"json", answer}});
        const auto value = api::post_json_idempotent(endpoint(), m_token, "/actions/5/requester-authorize", "{}", key);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error(), api::api_error_from_message(
                                     "The panel did not confirm the change. Inspect the record before retrying."));
    }
    // 202 is not an acceptance.
    panel().add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 202}, {"json", {{"ok", true}}}});
    // The body says ok, yet the status alone decides: 202 means accepted for later work, not done.
    const auto value = api::post_json_idempotent(endpoint(), m_token, "/actions", "{}", key);
    EXPECT_EQ(value.error().message, "The panel returned HTTP 202.");
}

// The threads borrow the fixture and the counter by reference, so all of them must be joined
// before the count is read and the locals go away. The counter is atomic because eight threads may
// raise it at once.
TEST_F(JsonCalls, ConcurrentCallsShareNothing) {
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (api::get_json(endpoint(), m_token, "/me").ok()) ++succeeded;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), 8);
}

}  // namespace
