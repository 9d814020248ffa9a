/*
 * Runs the browser sign-in against a DevPanel and checks both what the caller gets back and what
 * the panel received. A Fixture resets the shared panel, posts its settings and supplies an opener
 * that plays the member; a test then adds its faults and calls sign_in, which blocks until the
 * flow ends. Cancelling therefore takes a second thread that sets the Fixture's flag. Afterwards
 * the panel's request log shows the timing, bodies and revocations. The last test needs no panel
 * and checks the approval address alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/sign_in.h"
#include "core/base64.h"
#include "core/sha256.h"
#include "testing/dev_panel.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using testing_support::DevPanel;

namespace {

// One panel for the whole program: starting one makes a CA and a server
// key, which takes seconds.
DevPanel& shared_panel() {
    // Built on the first call and kept until the program ends, so one test's settings and logged
    // requests would reach the next if the Fixture did not reset the panel.
    static DevPanel panel;
    return panel;
}

struct Fixture {
    DevPanel& panel = shared_panel();
    api::PanelEndpoint endpoint{panel.origin(), panel.ca_pem()};
    std::atomic<bool> cancel{false};
    std::atomic<int> opened{0};  // read by the tests' cancelling threads

    explicit Fixture(core::Json settings = core::Json::object()) {
        panel.reset();
        // Polls once a second unless the test names its own interval: 700 stays 700. The look-up
        // needs an object, so a null Json must not get this far.
        settings["pollIntervalSeconds"] = settings.value("pollIntervalSeconds", 1);
        panel.control("POST", "/sign-in", &settings);
    }

    // The member's browser: opens the page and presses a button there (or
    // does nothing, for the member who walks away).
    api::BrowserOpener browser(std::optional<std::string> decision) {
        // The lambda holds the Fixture's address and its own copy of the decision, so the Fixture
        // must outlive the sign-in that calls it.
        return [this, decision](const std::string& url) -> api::ApiResult<void> {
            ++opened;
            EXPECT_TRUE(url.starts_with(panel.origin() + "/companion/connect/")) << url;
            if (decision) {
                // The request id is what follows the last slash: a page ending in /connect/abc
                // gives abc, and an approval is posted to /sign-in/abc/approve.
                std::string id = url.substr(url.rfind('/') + 1);
                panel.control("POST", "/sign-in/" + id + "/" + *decision);
            }
            // Success means only that the page was opened; without a decision the sign-in goes on
            // to poll a request nobody has answered.
            return {};
        };
    }

    api::ApiResult<api::SignedIn> sign_in(std::optional<std::string> decision) {
        return api::sign_in_with_browser(cancel, endpoint, browser(std::move(decision)));
    }
};

}  // namespace

TEST(SignIn, ApprovedRequestGivesSessionAndProfileThenRevokes) {
    Fixture f;
    auto signed_in = f.sign_in("approve");
    ASSERT_TRUE(signed_in.ok()) << signed_in.error().message;
    EXPECT_EQ(f.opened.load(), 1);
    EXPECT_EQ(signed_in->session.token_type, "Bearer");
    EXPECT_EQ(signed_in->profile.name, "Sergeant Mara Quell");
    EXPECT_EQ(signed_in->profile.panel_path, "/panel/members/1001");
    EXPECT_EQ(signed_in->profile.id, core::Json(1001));

    auto requests = f.panel.requests_to("/auth/request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    auto body = core::parse_json(requests[0].body).value();
    const std::string challenge = body.at("challenge").get<std::string>();
    // Compared as raw text, so an added field, another key order or stray white space fails as
    // well as a wrong value.
    EXPECT_EQ(requests[0].body, R"({"challenge":")" + challenge + R"(","deviceName":"Ostrel Companion"})");
    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters of
    // Base64 without padding.
    EXPECT_EQ(challenge.size(), 43u);

    auto exchanges = f.panel.requests_to("/auth/exchange");
    ASSERT_FALSE(exchanges.empty());
    auto exchange = core::parse_json(exchanges.back().body).value();
    const std::string verifier = exchange.at("verifier").get<std::string>();
    EXPECT_EQ(verifier.size(), 43u);
    // The digest is taken over the verifier's 43 characters as sent, not over bytes decoded from
    // them, as in PKCE's S256 method.
    EXPECT_EQ(
        core::base64_encode(core::sha256_digest(verifier), core::Base64Alphabet::UrlSafe, core::Base64Padding::Without),
        challenge);
    // The first poll waits the panel's interval after the request.
    EXPECT_GE(exchanges.front().time - requests[0].time, 0.95);

    ASSERT_TRUE(api::revoke_session_token(signed_in->session, f.endpoint).ok());
    EXPECT_EQ(f.panel.requests_to("/auth/revoke").back().body_length, 0u);
    EXPECT_FALSE(f.panel.requests_to("/auth/revoke").back().header("Content-Type"));
    auto again = api::revoke_session_token(signed_in->session, f.endpoint);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().status, 401u);
}

TEST(SignIn, PollingHonoursTheIntervalAndRetryAfter) {
    Fixture f;
    // Although the browser has approved by then, the first poll is answered as pending with a 2 s
    // wait. The Fixture's interval is 1 s, so a client that ignored Retry-After would be back
    // after about 1 s and miss the lower bound below.
    f.panel.add_fault({{"path", "/auth/exchange"},
                       {"status", 202},
                       {"json", {{"error", "authorization_pending"}}},
                       {"retryAfter", "2"}});
    auto signed_in = f.sign_in("approve");
    ASSERT_TRUE(signed_in.ok()) << signed_in.error().message;
    auto polls = f.panel.requests_to("/auth/exchange");
    ASSERT_EQ(polls.size(), 2u);
    // As the panel saw the polls arrive: the wait it asked for, and not the
    // interval added to it or doubled (a loaded machine only stretches the
    // gap by a request's time).
    EXPECT_GE(polls[1].time - polls[0].time, 1.95);
    EXPECT_LT(polls[1].time - polls[0].time, 3.0);
}

TEST(SignIn, EndingsAndTheirTexts) {
    struct Case {
        const char* name;
        core::Json settings;
        std::optional<core::Json> fault;
        std::optional<std::string> decision;
        std::string message;
        // Zero for an ending that comes before the browser is needed, as when a lifetime of -5 s
        // has already run out.
        int opened;
    };
    // The rows with a fault approve in the browser, so the exchange's answer ends them and not a
    // missing decision. The two rows about the next check fail by comparison: a 700 s interval, or
    // the 30 s assumed for a 429 that names no wait, reaches past the time left.
    const Case cases[] = {
        {"refused in the browser",
         {},
         std::nullopt,
         "refuse",
         "The panel denied access. Check your panel permissions and linked Discord account.",
         1},
        {"already expired",
         {{"lifetimeSeconds", -5}},
         std::nullopt,
         "approve",
         "Browser approval expired. Start a new sign-in.",
         0},
        {"interval beyond the budget",
         {{"pollIntervalSeconds", 700}},
         std::nullopt,
         "approve",
         "The panel's next sign-in check falls after this approval expires. Start a new sign-in after the wait.",
         1},
        {"429 without Retry-After waits 30 s past a 20 s request",
         {{"lifetimeSeconds", 20}},
         core::Json{{"path", "/auth/exchange"}, {"status", 429}},
         "approve",
         "The panel's next sign-in check falls after this approval expires. Start a new sign-in after the wait.",
         1},
        {"unknown 202",
         {},
         core::Json{{"path", "/auth/exchange"}, {"status", 202}, {"json", {{"error", "slow"}}}},
         "approve",
         "The panel returned an unrecognized authorization status.",
         1},
        {"202 without error",
         {},
         core::Json{{"path", "/auth/exchange"}, {"status", 202}, {"json", core::Json::object()}},
         "approve",
         "The panel returned an unrecognized authorization status.",
         1},
        {"400 from the exchange",
         {},
         core::Json{{"path", "/auth/exchange"}, {"status", 400}},
         "approve",
         "This sign-in request could not be exchanged. Start a new sign-in.",
         1},
        {"503 without Retry-After",
         {},
         core::Json{{"path", "/auth/exchange"}, {"status", 503}},
         "approve",
         "The panel or its media validator is temporarily unavailable.",
         1},
        {"lower-case bearer",
         {},
         core::Json{{"path", "/auth/exchange"},
                    {"status", 200},
                    {"json", {{"tokenType", "bearer"}, {"accessToken", "abc"}, {"expiresAt", "2099-01-01T00:00:00Z"}}}},
         "approve",
         "The panel returned an invalid session.",
         1},
        {"token with a blank",
         {},
         core::Json{{"path", "/auth/exchange"},
                    {"status", 200},
                    {"json", {{"tokenType", "Bearer"}, {"accessToken", "a b"}, {"expiresAt", "2099-01-01T00:00:00Z"}}}},
         "approve",
         "The panel returned an invalid session.",
         1},
        {"session already expired",
         {},
         core::Json{{"path", "/auth/exchange"},
                    {"status", 200},
                    {"json", {{"tokenType", "Bearer"}, {"accessToken", "abc"}, {"expiresAt", "2001-01-01T00:00:00Z"}}}},
         "approve",
         "The panel returned an invalid session.",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A {} in the table makes a null Json, while the Fixture looks its settings up in an
        // object.
        Fixture f(c.settings.is_null() ? core::Json::object() : c.settings);
        // Added once the Fixture exists, because building it resets the panel.
        if (c.fault) f.panel.add_fault(*c.fault);
        auto result = f.sign_in(c.decision);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(f.opened.load(), c.opened);
    }
}

TEST(SignIn, CancelWhileWaitingCarriesThePanelsWait) {
    Fixture f;
    f.panel.add_fault({{"path", "/auth/exchange"},
                       {"status", 202},
                       {"json", {{"error", "authorization_pending"}}},
                       {"retryAfter", "10"}});
    // Cancelled once the first poll is out: whether its answer is in yet or
    // not, the cancel meets the panel's wait.
    std::thread canceller([&] {
        // An EXPECT and not an ASSERT: if the poll never comes, the thread must still go on to set
        // the flag, or the sign-in would keep waiting.
        EXPECT_TRUE(testing_support::wait_until([&] { return !f.panel.requests_to("/auth/exchange").empty(); },
                                                "the first poll"));
        f.cancel = true;
    });
    auto result = f.sign_in(std::nullopt);
    // Read before the join, so that the canceller's own finish is not counted as waiting, and from
    // the system clock, to compare with the times the panel logged.
    const double returned_at =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Joined before the first ASSERT: leaving the test with a joinable thread would terminate the
    // program.
    canceller.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Sign-in cancelled.");
    const auto polls = f.panel.requests_to("/auth/exchange");
    ASSERT_EQ(polls.size(), 1u) << "the cancel did not end the wait";
    ASSERT_TRUE(result.error().retry_after);
    // What is left of the panel's 10 s, counted from when the poll reached it.
    const double waited = returned_at - polls[0].time;
    EXPECT_LE(*result.error().retry_after, 10s);
    // A sign-in that returns 0.3 s after the poll must report at least 10 - 0.3 - 0.05 = 9.65 s;
    // the 0.05 s is slack for the measurement.
    EXPECT_GE(std::chrono::duration<double>(*result.error().retry_after).count(), 10.0 - waited - 0.05);
}

TEST(SignIn, ApprovedThenCancelledLeavesNoLiveToken) {
    Fixture f;
    core::Json slow = {{"pollIntervalSeconds", 3}};
    f.panel.control("POST", "/sign-in", &slow);
    std::thread canceller([&] {
        // The browser approves before the opener returns: the cancel meets
        // an approved request.
        EXPECT_TRUE(testing_support::wait_until([&] { return f.opened > 0; }, "the browser"));
        f.cancel = true;
    });
    auto result = f.sign_in("approve");
    canceller.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Sign-in cancelled.");
    // The 3 s interval is the ordinary polling pace and not a wait the panel demanded, so the
    // error carries none.
    EXPECT_FALSE(result.error().retry_after);
    auto revokes = f.panel.requests_to("/auth/revoke");
    // The approval is already given, so the cancelled sign-in collects its token and revokes it;
    // the 204 shows that the panel accepted the revocation.
    ASSERT_EQ(revokes.size(), 1u);
    EXPECT_EQ(revokes[0].status, 204);

    // Under the panel's own wait nothing more is sent: the request expires.
    Fixture waiting;
    // Names neither a status nor a body: the request still goes through and the browser opens, but
    // the answer carries a 5 s wait. The cancel falls inside that wait, so no exchange may be
    // sent, and without a token there is nothing to revoke.
    waiting.panel.add_fault({{"path", "/auth/request"}, {"retryAfter", "5"}});
    std::thread canceller2([&] {
        EXPECT_TRUE(testing_support::wait_until([&] { return waiting.opened > 0; }, "the browser"));
        waiting.cancel = true;
    });
    auto second = waiting.sign_in("approve");
    canceller2.join();
    ASSERT_FALSE(second.ok());
    EXPECT_TRUE(second.error().retry_after);
    EXPECT_TRUE(waiting.panel.requests_to("/auth/exchange").empty());
    EXPECT_TRUE(waiting.panel.requests_to("/auth/revoke").empty());
}

TEST(SignIn, AProfileThatFailsRevokesTheNewToken) {
    Fixture f;
    // The answer is a 200 without a panelPath, so the profile is refused after the exchange has
    // produced a token. That token must not outlive the failed sign-in.
    f.panel.add_fault({{"path", "/me"}, {"status", 200}, {"json", {{"id", 1}, {"name", "No page path"}}}});
    auto result = f.sign_in("approve");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The panel returned an unexpected response.");
    auto revokes = f.panel.requests_to("/auth/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    EXPECT_EQ(revokes[0].status, 204);
}

// The account name is painted in the sidebar: it enters in its display form.
TEST(SignIn, TheProfileNameIsKeptInItsDisplayForm) {
    Fixture f;
    f.panel.add_fault({{"path", "/me"},
                       {"status", 200},
                       {"json",
                        {{"id", 1},
                         {"name", "Mara \u202Eevil.exe\u202C\r\nQuill\u0007" + std::string(300, 'x')},
                         {"panelPath", "/panel/members/1"}}}});
    auto result = f.sign_in("approve");
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The bidirectional controls and the bell vanish, and CR LF becomes one space. What is left
    // begins with 19 characters, so 181 of the 300 x's fit within the limit of 200.
    EXPECT_EQ(result->profile.name, "Mara evil.exe Quill" + std::string(200 - 19, 'x'));
}

TEST(SignIn, ApprovalAddressMustBeThePanelsConnectPage) {
    const api::PanelEndpoint endpoint{"https://panel.example", ""};
    struct Case {
        std::string url, id;
        bool accepted;
    };
    // Scheme, host and port must match the endpoint, with letter case ignored in the host and 443
    // taken as the https default. The path must end in exactly the given id, which may have 160
    // characters but not 161, and no dot.
    const Case cases[] = {
        {"https://panel.example/companion/connect/abc_-1", "abc_-1", true},
        {"https://PANEL.Example/companion/connect/abc", "abc", true},
        {"https://panel.example:443/companion/connect/abc", "abc", true},
        {"https://panel.example/companion/connect/abc/", "abc", false},
        {"https://panel.example/companion/connect/abc?x=1", "abc", false},
        {"https://panel.example/companion/connect/abc#top", "abc", false},
        {"https://user@panel.example/companion/connect/abc", "abc", false},
        {"https://other.example/companion/connect/abc", "abc", false},
        {"http://panel.example/companion/connect/abc", "abc", false},
        {"https://panel.example:8443/companion/connect/abc", "abc", false},
        {"https://panel.example/companion/connect/a.b", "a.b", false},
        {"https://panel.example/companion/connect/" + std::string(161, 'a'), std::string(161, 'a'), false},
        {"https://panel.example/companion/connect/" + std::string(160, 'a'), std::string(160, 'a'), true},
        {"https://panel.example/companion/connect/abc", "abd", false},
    };
    for (const auto& c : cases) {
        auto checked = api::check_approval_url(c.url, c.id, endpoint);
        EXPECT_EQ(checked.ok(), c.accepted) << c.url;
        if (!checked.ok()) {
            EXPECT_EQ(checked.error().message, "The panel returned an invalid approval URL.");
        }
    }
    EXPECT_EQ(api::check_approval_url("https://PANEL.example/companion/connect/x", "x", endpoint).value(),
              "https://panel.example/companion/connect/x");
}
