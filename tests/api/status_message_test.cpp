/*
 * Checks, without a network, how a panel answer becomes the sentence a member reads and the time a
 * client waits. Hand-built answers go through check_status, which accepts the listed statuses and
 * otherwise gives an error with its sentence, code, wait and redirect; retry_hint is checked alone
 * for the statuses that may carry a wait. The later tests cover the step before that, reading the
 * text of a date or a Retry-After header. They pass in the reference time, so their results do not
 * depend on the clock.
 */
#include "api/status_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono;
using api::PanelResponse;
using api::Wait;

PanelResponse response(std::uint32_t status, std::string body = "", std::optional<Wait> retry_after = std::nullopt) {
    PanelResponse r;
    r.status = status;
    r.body = std::move(body);
    // Set even when the body is empty or HTML, so those rows test an answer whose body does not
    // match its declared type.
    r.is_json = true;
    r.retry_after = retry_after;
    return r;
}

// No request goes to it; check_status needs it to turn a redirect path into a full address.
const api::PanelEndpoint endpoint{"https://panel.example.test", ""};

// Here retry_after is what the answer asked for and wait is what the error should carry. They
// differ where the status has no use for a wait (404 with 3 s gives none) or implies one (429 with
// none gives 30 s).
struct StatusCase {
    std::uint32_t status;
    std::string body;
    std::optional<Wait> retry_after;
    std::string message;
    std::optional<std::string> code;
    std::optional<Wait> wait;
};

TEST(CheckStatus, MapsEachRefusedStatusToItsSentence) {
    // The body's error text becomes the sentence for 400 and 422 alone, and is kept as the code
    // where it has a code's form; "Name is required." has blanks and does not. In the long row,
    // 100 a's, a blank for the line feed and 139 b's make 240 characters before the "…". With 239
    // c's, a blank and a d, 241 in all, the cut would end on the blank, which is dropped.
    const StatusCase cases[] = {
        {301, "", {}, "The panel returned an unexpected redirect.", {}, {}},
        {399, "", {}, "The panel returned an unexpected redirect.", {}, {}},
        {400, R"({"error":"Name is required."})", {}, "Name is required.", {}, {}},
        {400, R"({"error":"invalid_name"})", {}, "invalid_name", "invalid_name", {}},
        {400, R"({"error":5})", {}, "The panel rejected one or more form values.", {}, {}},
        {400, R"({"error":""})", {}, "", {}, {}},
        // Longer than 240 characters: cut there, ending with "…", so the
        // member sees that it goes on; 240 exactly is the whole sentence.
        {400,
         R"({"error":")" + std::string(100, 'a') + "\\n" + std::string(199, 'b') + R"("})",
         {},
         std::string(100, 'a') + " " + std::string(139, 'b') + "\u2026",
         {},
         {}},
        {422, R"({"error":")" + std::string(240, 'c') + R"("})", {}, std::string(240, 'c'), {}, {}},
        {422, R"({"error":")" + std::string(239, 'c') + R"( d"})", {}, std::string(239, 'c') + "\u2026", {}, {}},
        {422, "", {}, "The panel rejected one or more form values.", {}, {}},
        // Bidirectional controls never reach the status line: a trailing
        // U+202E would reverse whatever the screen appends to the text.
        {422, R"({"error":"Rank is not valid.\u202e"})", {}, "Rank is not valid.", {}, {}},
        {400, R"({"error":"\u2067Rank\u2069\u2028is required."})", {}, "Rank is required.", {}, {}},
        {401, "<html>expired</html>", {}, "Your Ostrel session has expired. Sign in again.", {}, {}},
        {403,
         R"({"error":"forbidden"})",
         {},
         "The panel denied access. Check your panel permissions and linked Discord account.",
         "forbidden",
         {}},
        {404, "", seconds{3}, "The panel could not find this item or feature.", {}, {}},
        {409, R"({"error":"clip_attached"})", seconds{5},
         "The clip is attached to a training record. Try again in 5 seconds.", "clip_attached", seconds{5}},
        {409,
         R"({"error":"CLIP_ATTACHED"})",
         {},
         "The panel reported a conflict. The clip may be attached or your storage quota may be full.",
         "CLIP_ATTACHED",
         {}},
        {409,
         R"({"error":"report_upload_pending"})",
         {},
         "The panel is still validating this recording. Retry the same report and clip.",
         "report_upload_pending",
         {}},
        {409,
         R"({"error":"report_upload_key_conflict"})",
         {},
         "The selected recording changed after this request began. Start a new report attempt with the intended "
         "clip.",
         "report_upload_key_conflict",
         {}},
        {409,
         R"({"error":"report_upload_scope_mismatch"})",
         {},
         "This recording belongs to a different report attempt. Review the selected recordings and report.",
         "report_upload_scope_mismatch",
         {}},
        {409,
         R"({"error":"evidence_quota_exceeded"})",
         {},
         "Your evidence storage is full. Free space before retrying this report.",
         "evidence_quota_exceeded",
         {}},
        {409, R"({"error":"idempotency_request_pending"})", seconds{2},
         "The panel is still processing this request. Retry the same request after checking its status. Try "
         "again in 2 seconds.",
         "idempotency_request_pending", seconds{2}},
        {409,
         R"({"error":"idempotency_key_conflict"})",
         {},
         "This request key conflicts with a different request. Inspect the record on the panel.",
         "idempotency_key_conflict",
         {}},
        {409,
         "",
         {},
         "The panel reported a conflict. The clip may be attached or your storage quota may be full.",
         {},
         {}},
        {410,
         R"({"error":"report_upload_expired"})",
         {},
         "This report\u2019s staged recordings expired. Check the report before starting a new upload attempt.",
         "report_upload_expired",
         {}},
        {410, R"({"error":"gone"})", {}, "The panel returned HTTP 410.", "gone", {}},
        {413, "", {}, "The upload or request exceeds the panel's size limit.", {}, {}},
        {415, "", {}, "The panel rejected the submitted format.", {}, {}},
        {425, "", seconds{1}, "The panel is not ready to handle this request. Try again in 1 second.", {}, seconds{1}},
        {428, "", {}, "Accept Server Info on the Ostrel panel and sign in again.", {}, {}},
        {429, "", {}, "The panel is rate-limiting requests. Try again in 30 seconds.", {}, seconds{30}},
        {429, "", seconds{4}, "The panel is rate-limiting requests. Try again in 4 seconds.", {}, seconds{4}},
        {503, "", {}, "The panel or its media validator is temporarily unavailable.", {}, {}},
        {503,
         "",
         seconds{1},
         "The panel or its media validator is temporarily unavailable. Try again in 1 second.",
         {},
         seconds{1}},
        // A zero wait is carried but not mentioned.
        {503, "", Wait::zero(), "The panel or its media validator is temporarily unavailable.", {}, Wait::zero()},
        // Part of a second rounds up.
        {503,
         "",
         milliseconds{1200},
         "The panel or its media validator is temporarily unavailable. Try again in 2 "
         "seconds.",
         {},
         milliseconds{1200}},
        {500, R"({"error":"boom"})", {}, "The panel returned HTTP 500.", "boom", {}},
        {200, "", {}, "The panel returned HTTP 200.", {}, {}},
        // A code is 1 to 96 of [A-Za-z0-9_-].
        {500,
         R"({"error":")" + std::string(96, 'x') + R"("})",
         {},
         "The panel returned HTTP 500.",
         std::string(96, 'x'),
         {}},
        {500, R"({"error":")" + std::string(97, 'x') + R"("})", {}, "The panel returned HTTP 500.", {}, {}},
        // Duplicate keys make the body unreadable: mapped by status alone.
        {403,
         R"({"error":"a","error":"b"})",
         {},
         "The panel denied access. Check your panel permissions and linked Discord account.",
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Only 201 is accepted here, so that the plain 200 row is refused too and shows the
        // fallback sentence.
        const auto result = api::check_status(response(c.status, c.body, c.retry_after), {201}, endpoint);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        // The code is kept apart from the sentence: a 500 with "boom" says only HTTP 500 but still
        // hands boom to the caller.
        EXPECT_EQ(result.error().code, c.code);
        // The wait keeps its precision: 1200 ms stays 1200 ms, though the sentence rounds it up to
        // 2 seconds.
        EXPECT_EQ(result.error().retry_after, c.wait);
        EXPECT_EQ(result.error().status, c.status);
        EXPECT_EQ(result.error().redirect, std::nullopt);
    }
}

TEST(CheckStatus, AcceptsListedStatuses) {
    EXPECT_TRUE(api::check_status(response(200), {200}, endpoint).ok());
    // The status alone decides; a body that cannot be parsed does not turn an accepted answer into
    // a failure.
    EXPECT_TRUE(api::check_status(response(201, "not json"), {200, 201}, endpoint).ok());
    // The list is exact: 201 is not let through as another success beside 200.
    EXPECT_FALSE(api::check_status(response(201), {200}, endpoint).ok());
}

TEST(CheckStatus, Keeps428RedirectOnlyForPanelPaths) {
    // Only a path on the panel becomes a redirect, joined to the endpoint's origin with the blank
    // written as %20. A full address is dropped, and so is one starting with two slashes, which a
    // browser reads as another host; a number or an empty body gives none either.
    struct Case {
        std::string body;
        std::optional<std::string> redirect;
    } cases[] = {
        {R"({"redirect":"/panel/server-info"})", "https://panel.example.test/panel/server-info"},
        {R"({"redirect":"/panel/server info"})", "https://panel.example.test/panel/server%20info"},
        {R"({"redirect":"https://elsewhere.test/x"})", {}},
        {R"({"redirect":"//elsewhere.test/x"})", {}},
        {R"({"redirect":5})", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto result = api::check_status(response(428, c.body), {200}, endpoint);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "Accept Server Info on the Ostrel panel and sign in again.");
        EXPECT_EQ(result.error().redirect, c.redirect);
    }
    // Only 428 carries a redirect.
    const auto other = api::check_status(response(403, R"({"redirect":"/panel"})"), {200}, endpoint);
    EXPECT_EQ(other.error().redirect, std::nullopt);
}

TEST(RetryHint, OnlyConflictNotReadyUnavailableAndRateLimit) {
    for (std::uint32_t status : {409u, 425u, 503u}) {
        EXPECT_EQ(api::retry_hint(response(status, "", seconds{7})), Wait(seconds{7}));
        // For these three no wait is made up when the answer names none; 429 below falls back to
        // 30 s.
        EXPECT_EQ(api::retry_hint(response(status)), std::nullopt);
    }
    EXPECT_EQ(api::retry_hint(response(429)), Wait(seconds{30}));
    // A stated zero counts as an answer and is not replaced by the 30 s.
    EXPECT_EQ(api::retry_hint(response(429, "", seconds{0})), Wait::zero());
    for (std::uint32_t status : {200u, 401u, 404u, 500u}) {
        EXPECT_EQ(api::retry_hint(response(status, "", seconds{7})), std::nullopt);
    }
}

// Converts the day to core::SystemTime first, so the day must lie within that type's range; a date
// beyond 2262 has to be built from sys_days alone, as a Retry-After row does.
core::SystemTime utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return core::SystemTime{sys_days{year{y} / month{m} / day{d}}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(ParseHttpDate, ReadsTheThreeForms) {
    // Two-digit years are placed by this day. The window ends on 1 June 2075 at midnight, so 75 at
    // that moment is 2075 and a second later 1975; 30 gives 2030, and 80, which would be 2080,
    // gives 1980. The weekdays in those rows belong to the year chosen, since a wrong weekday is
    // refused.
    const auto reference = utc(2025, 6, 1);
    const auto nov_1994 = utc(1994, 11, 6, 8, 49, 37);
    struct Case {
        std::string text;
        std::optional<core::SystemTime> expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov_1994},
        {"  Sun, 06 Nov 1994 08:49:37 GMT\t", nov_1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", nov_1994},
        {"Sun Nov  6 08:49:37 1994", nov_1994},
        {"Thu, 01 Jan 2099 00:00:00 GMT", utc(2099, 1, 1)},
        {"Thu Jan  1 00:00:00 2099", utc(2099, 1, 1)},
        // Two-digit years fall in the 100 years ending 50 years after the reference.
        {"Tuesday, 01-Jan-30 00:00:00 GMT", utc(2030, 1, 1)},
        {"Tuesday, 01-Jan-80 00:00:00 GMT", utc(1980, 1, 1)},
        {"Saturday, 01-Jun-75 00:00:00 GMT", utc(2075, 6, 1)},
        // One second after the latest moment: a century earlier.
        {"Sunday, 01-Jun-75 00:00:01 GMT", utc(1975, 6, 1, 0, 0, 1)},
        // Refused: a weekday that is not the date's, another zone, no zone,
        // an impossible date or time, words.
        {"Mon, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Tue, 31 Feb 2026 00:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 01994 08:49:37 GMT", std::nullopt},
        // Beyond what core::SystemTime holds (1678 to 2262): refused, never
        // wrapped into another century.
        {"Fri, 11 Apr 2262 00:00:00 GMT", utc(2262, 4, 11)},
        {"Sat, 12 Apr 2262 00:00:00 GMT", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
        {"Fri Dec 31 23:59:59 9999", std::nullopt},
        {"Sat, 01 Jan 1600 00:00:00 GMT", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(api::parse_http_date(c.text, reference), c.expected);
    }
    // The RFC 850 form fails when the reference moved 50 years on does not exist.
    EXPECT_EQ(api::parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT", utc(2024, 2, 29)), std::nullopt);
    // Fifty years after 29 February 2024 would be 29 February 2074, and 2074 is no leap year. That
    // matters to the two-digit form above; this one states its year and needs no window.
    EXPECT_EQ(api::parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT", utc(2024, 2, 29)), nov_1994);

    // A reference in the earliest second nanoseconds hold: the day it falls
    // in starts before that instant, which once overflowed.
    const auto earliest = core::SystemTime::min();
    // The earliest moment is 1677-09-21 00:12:43.145224192, so the window ends in 1727 and 77
    // means 1677.
    EXPECT_EQ(api::parse_http_date("Tuesday, 21-Sep-77 00:12:44 GMT", earliest),
              core::parse_rfc3339("1677-09-21T00:12:44Z"));
    // From 43.145224192 s to 44 s is 0.854775808 s, the 854775808 ns expected here.
    EXPECT_EQ(api::parse_retry_after("Tuesday, 21-Sep-77 00:12:44 GMT", earliest), Wait(854'775'808));
}

TEST(ParseRetryAfter, ReadsSecondsAndDates) {
    // The fraction must count: 14:02:12 is 1.2 s away and not 2 s, while 14:02:10 is already 0.8 s
    // past, which gives zero and not a negative wait.
    const auto reference = utc(2026, 3, 5, 14, 2, 10) + milliseconds{800};  // 1.2 s before :12
    // No value means the text is neither plain digits nor a date: blanks around a number are
    // allowed, a sign or a decimal point is not. A number too large for Wait gives the longest
    // wait instead of failing.
    struct Case {
        std::string text;
        std::optional<Wait> expected;
    } cases[] = {
        {"5", seconds{5}},
        {" 7 ", seconds{7}},
        {"0", Wait::zero()},
        {"99999999999999999999999", Wait::max()},
        {"Thu, 05 Mar 2026 14:02:12 GMT", milliseconds{1200}},
        {"Thu, 05 Mar 2026 14:02:10 GMT", Wait::zero()},
        {"Sun, 06 Nov 1994 08:49:37 GMT", Wait::zero()},
        // Dates past 2262 are measured in seconds: the longest wait, or the
        // exact one while it fits; a date before 1678 is past.
        {"Fri, 31 Dec 9999 23:59:59 GMT", Wait::max()},
        {"Fri Dec 31 23:59:59 9999", Wait::max()},
        {"Sat, 12 Apr 2262 00:00:00 GMT",
         Wait(sys_days{year{2262} / 4 / 12} - floor<seconds>(reference)) - milliseconds{800}},
        {"Sat, 01 Jan 1600 00:00:00 GMT", Wait::zero()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.5", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 12 April 2262 row lies past what core::SystemTime holds, but it is only about 236
        // years from the reference and fits a Wait, which reaches about 292. It is therefore
        // expected exactly: whole seconds from the floored reference, less the 0.8 s. The year
        // 9999 is too far and gives the longest wait.
        EXPECT_EQ(api::parse_retry_after(c.text, reference), c.expected);
    }
}

}  // namespace
