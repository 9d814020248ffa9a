// The transport against the development panel over real TLS on loopback.

#include "api/http.h"
#include "panel_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/status_message.h"
#include "core/sha256.h"
#include "platform/thread.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using core::Json;

// How a transport failure begins: libcurl's cause on Linux, the Windows
// error's HRESULT on Windows.
#ifdef _WIN32
constexpr std::string_view kTransportFailure = "Could not reach the Ostrel panel (Windows error 0x";
// ERROR_WINHTTP_SECURE_FAILURE as an HRESULT.
constexpr std::string_view kCertificateRefused = "Could not reach the Ostrel panel (Windows error 0x80072F8F).";
// ERROR_WINHTTP_SECURE_CHANNEL_ERROR: Wine's word for any TLS failure.
constexpr std::string_view kSecureChannelError = "Could not reach the Ostrel panel (Windows error 0x80072F7D).";
#else
// The prefix stops before the cause because libcurl's wording differs from failure to failure. The
// two full certificate messages exist only in the Windows branch, so a test that names them needs
// the same #ifdef around it.
constexpr std::string_view kTransportFailure = "Could not reach the Ostrel panel (network error: ";
#endif

// Compares only the shared beginning, so one check serves both platforms. Tests that care about
// the cause look at the rest of the message themselves.
bool is_transport_failure(const api::ApiError& error) { return error.message.starts_with(kTransportFailure); }

// A CA that signed nothing the panel holds (its key was thrown away).
constexpr std::string_view kOtherCa = R"(-----BEGIN CERTIFICATE-----
MIIBdzCCAR2gAwIBAgIUSIF/WiF2jkanp4MPx4mZv931kawwCgYIKoZIzj0EAwIw
EDEOMAwGA1UEAwwFT3RoZXIwIBcNMjYxMjE1MTUyNTE3WhgPMjEyNjExMjExNTI1
MTdaMBAxDjAMBgNVBAMMBU90aGVyMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE
HlrCQk6unbWsjfocLaR0+f+bok1O3LvAatUgRODVKAhVrfuKzhCs8fugN7FB0XAp
ROCwxUcHKlW0Kvygah54ZaNTMFEwHQYDVR0OBBYEFMW+6rQVfQ5/YeDtZNwf7n0V
xOKWMB8GA1UdIwQYMBaAFMW+6rQVfQ5/YeDtZNwf7n0VxOKWMA8GA1UdEwEB/wQF
MAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgfokGdBWDaPY/PqrOPoAwGt3vqGoUYfs5
703RAuP4M2ICIQDZCZNB/OnoPicBDcLeiAM+cJf3dV/r3MQ23sJCGfSjeQ==
-----END CERTIFICATE-----
)";

// Adds two shortcuts to PanelSuite, which supplies the panel, its endpoint and the member's token.
// Tests that write a body, read response headers or stream media open their own request, because
// scripted_get() keeps its request to itself.
class Transport : public PanelSuite {
  protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
    // function returning a session cannot do. The caller owns the session; tests declare it before
    // their requests, so the requests are destroyed first.
    api::HttpSession session() {
        auto opened = api::open_http_session(endpoint());
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return std::move(opened.value());
    }

    // One GET of `path` answered by a scripted fault.
    api::ApiResult<api::PanelResponse> scripted_get(const Json& fault, std::uint64_t limit = api::json_body_limit) {
        // The caller's rule is const, so it is copied before the path is set. Any path given in
        // `fault` is overwritten, which keeps the rule and the request below in agreement.
        Json rule = fault;
        rule["path"] = "/scripted";
        // The rule has to be in place before the request goes out, or the panel would have nothing
        // scripted for this path.
        panel().add_fault(rule);
        auto s = session();
        // An error while opening or sending is returned as this function's own result, so a test
        // sees one ApiResult whichever step failed.
        auto request = TRY(api::open_request(s, "GET", "/scripted"));
        TRY(api::send_request(request, m_token, std::nullopt, 0));
        // The request and session end with this call, so what the test needs must already be in
        // the PanelResponse. A body left unread for streaming can no longer be fetched afterwards.
        return api::receive_response(request, limit);
    }
};

TEST_F(Transport, GetSendsOnlyTheHeadersItShould) {
    auto s = session();
    const auto response = api::request_json(s, "GET", "/me", m_token, std::nullopt);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200u);
    EXPECT_TRUE(response->is_json);
    // The list holds the statuses this caller accepts; any other status would come back as an
    // error instead of parsed JSON.
    const auto profile = api::parse_json_response(response.value(), {200}, endpoint());
    ASSERT_TRUE(profile.ok()) << profile.error().message;
    EXPECT_EQ(profile.value().at("name"), "Sergeant Mara Quell");

    const auto log = panel().requests();
    // Fatal, because log[0] below would be out of range on an empty log. It also shows that one
    // call makes one request, with no probe or retry.
    ASSERT_EQ(log.size(), 1u);
    const auto& sent = log[0];
    EXPECT_EQ(sent.method, "GET");
    // The test asks for "/me" only, so the version prefix is added on the client's side.
    EXPECT_EQ(sent.path, "/api/companion/v1/me");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + m_token);
    EXPECT_EQ(sent.header("User-Agent"), "Ostrel Companion/1.3.1");
    // Compared with nullopt rather than an empty string: the header must not be sent at all.
    // Content-Length is on the list too, so a GET without a body does not announce a length of
    // zero, unlike the POST test further down.
    for (const char* absent :
         {"Content-Type", "Content-Length", "Transfer-Encoding", "Expect", "Cookie", "Accept-Encoding"}) {
        EXPECT_EQ(sent.header(absent), std::nullopt) << absent;
    }
}

TEST_F(Transport, BodyGoesOutWithExactLengthInSeveralWrites) {
    // 3 MiB written in uneven parts: the transfer pauses between them.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    // The pattern starts 0, 138, 25 and repeats every 251 bytes. None of the part sizes used below
    // is a multiple of 251, so a part that was lost, repeated or swapped would shift the pattern
    // and change the hash.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) % 251);
    panel().add_fault({{"path", "/uploads/part"}, {"status", 201}, {"json", {{"ok", true}}}});

    auto s = session();
    auto request = api::open_request(s, "PUT", "/uploads/part");
    ASSERT_TRUE(request.ok());
    // The full length, 3145745 bytes, is promised before any body byte is written. The writes that
    // follow must add up to exactly that number.
    ASSERT_TRUE(api::send_request(request.value(), m_token, "application/octet-stream", body.size()).ok());
    std::size_t at = 0;
    // The three parts cover 1 + 65536 + 1000000 = 1065537 bytes; `at` keeps the offset where the
    // next one starts.
    for (std::size_t part : {std::size_t{1}, std::size_t{65536}, std::size_t{1000000}}) {
        ASSERT_TRUE(api::write_request_body(request.value(), std::string_view(body).substr(at, part)).ok());
        at += part;
    }
    // With no length given, substr() takes everything that is left, here 2080208 bytes, which
    // completes the promised total.
    ASSERT_TRUE(api::write_request_body(request.value(), std::string_view(body).substr(at)).ok());
    const auto response = api::receive_response(request.value(), api::json_body_limit);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 201u);

    const auto log = panel().requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(log[0].header("Content-Type"), "application/octet-stream");
    // libcurl by itself may ask for permission with "Expect: 100-continue" before a large upload,
    // so its absence has to be checked with a body of this size.
    EXPECT_EQ(log[0].header("Expect"), std::nullopt);
    // A chunked transfer would carry the same bytes but no fixed length, so it is ruled out
    // separately from the hash.
    EXPECT_EQ(log[0].header("Transfer-Encoding"), std::nullopt);
    // Comparing hashes proves content and order without the log having to return 3 MiB or a
    // failure having to print it.
    EXPECT_EQ(log[0].body_sha256,
              core::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
}

TEST_F(Transport, PostWithoutBodySendsZeroLengthAndNoContentType) {
    panel().add_fault({{"path", "/auth/revoke"}, {"status", 204}});
    auto s = session();
    auto request = api::open_request(s, "POST", "/auth/revoke");
    ASSERT_TRUE(request.ok());
    // These are the same arguments scripted_get() passes for a GET: no content type and a length
    // of zero. The method alone decides whether the zero is announced.
    ASSERT_TRUE(api::send_request(request.value(), m_token, std::nullopt, 0).ok());
    const auto response = api::receive_response(request.value(), api::json_body_limit);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 204u);
    const auto log = panel().requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    // The header must be present and say "0". A missing header would read as nullopt and fail this
    // comparison.
    EXPECT_EQ(log[0].header("Content-Length"), "0");
    EXPECT_EQ(log[0].header("Content-Type"), std::nullopt);
}

TEST_F(Transport, OneSessionCarriesSeveralRequests) {
    auto s = session();
    // The same session object serves each round, so anything a finished request left behind in it
    // would show up in the second or third.
    for (int i = 0; i < 3; ++i) {
        const auto response = api::request_json(s, "GET", "/me", m_token, std::nullopt);
        ASSERT_TRUE(response.ok()) << response.error().message;
        EXPECT_EQ(response->status, 200u);
    }
    // Exactly three, so no round was answered without reaching the panel and none was sent twice.
    EXPECT_EQ(panel().requests().size(), 3u);
}

TEST_F(Transport, RedirectIsReturnedNotFollowed) {
    // The Location is a path that answers 200 in other tests. A client that followed it would
    // therefore return 200 here and leave a second entry in the log.
    const auto response = scripted_get({{"status", 302}, {"headers", {{"Location", "/api/companion/v1/me"}}}});
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 302u);
    // For the transport a redirect is an ordinary answer; it becomes an error only when
    // check_status() compares it with the accepted statuses.
    const auto checked = api::check_status(response.value(), {200}, endpoint());
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, "The panel returned an unexpected redirect.");
    EXPECT_EQ(checked.error().status, 302u);
    // The log is the stronger proof: the target was not asked for, not even with its answer thrown
    // away.
    EXPECT_EQ(panel().requests().size(), 1u);
}

TEST_F(Transport, JsonBodyLimit) {
    // A JSON string of exactly `size` bytes.
    const auto json_text = [](std::size_t size) {
        // The quotes replace the first and last letter instead of being added, so the text is
        // exactly `size` bytes long and still valid JSON. `size` must be at least 2.
        std::string text(size, 'a');
        text.front() = '"';
        text.back() = '"';
        return text;
    };
    const std::size_t limit = api::json_body_limit;

    // Exactly the limit is read whole.
    auto whole = scripted_get({{"status", 200}, {"body", json_text(limit)}, {"contentType", "application/json"}});
    // Together with the next case this fixes the boundary: `limit` bytes pass and `limit + 1`
    // bytes do not.
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->body.size(), limit);

    // One byte more fails a success...
    auto over = scripted_get({{"status", 200}, {"body", json_text(limit + 1)}, {"contentType", "application/json"}});
    ASSERT_FALSE(over.ok());
    // The whole error is compared, not only its text, so it must equal one built from the message
    // alone, even though the panel did answer with a 200.
    EXPECT_EQ(over.error(), api::api_error_from_message("The panel response exceeded the supported size."));

    // ...but a refusal is still reported by its status, without a body.
    auto refused = scripted_get({{"status", 400},
                                 {"body", R"({"error":")" + std::string(limit, 'x') + R"("})"},
                                 {"contentType", "application/json"}});
    // The body is 12 bytes over the limit, from the JSON around the x's. The status decides the
    // outcome: an oversized 200 is an error, an oversized 400 is still a response.
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    EXPECT_EQ(refused->status, 400u);
    EXPECT_TRUE(refused->is_json);
    EXPECT_TRUE(refused->body.empty());
    // The sentence comes from the status alone, since the body that might have explained the
    // refusal is empty by now.
    EXPECT_EQ(api::check_status(refused.value(), {200}).error().message, "The panel rejected one or more form values.");

    // The media range limit applies the same way.
    auto small = scripted_get(
        {{"status", 416}, {"body", json_text(api::media_error_body_limit + 1)}, {"contentType", "application/json"}},
        api::media_error_body_limit);
    // The body is one byte over the smaller limit passed by the caller, which shows that the
    // argument is honoured and not just the JSON default.
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->status, 416u);
    EXPECT_TRUE(small->body.empty());
}

TEST_F(Transport, OnlyApplicationJsonIsRead) {
    // A content type of nullopt leaves the key out of the panel's rule, which is different from
    // scripting an empty value.
    struct Case {
        std::optional<std::string> content_type;
        bool is_json;
    } cases[] = {
        {"application/json", true},
        {"APPLICATION/JSON; charset=utf-8", true},
        {" application/json ;charset=utf-8", true},
        {"application/problem+json", false},
        {"text/json", false},
        {std::nullopt, false},
    };
    // The accepted rows differ in letter case, spacing and parameters; the refused ones are other
    // media types, including one that ends in "+json". The match is on the exact type, not on the
    // word "json" somewhere in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type.value_or("(none)"));
        Json fault = {{"status", 200}, {"body", R"({"ok":true})"}};
        if (c.content_type) fault["contentType"] = *c.content_type;
        auto response = scripted_get(fault);
        ASSERT_TRUE(response.ok()) << response.error().message;
        EXPECT_EQ(response->is_json, c.is_json);
        // The panel sends the same bytes in each case. When the type is not JSON they are left
        // unread for the caller, so `body` stays empty.
        EXPECT_EQ(response->body, c.is_json ? R"({"ok":true})" : "");
        if (!c.is_json) {
            // The status is an accepted one, so the error can only come from the content type.
            const auto read = api::parse_json_response(response.value(), {200});
            EXPECT_EQ(read.error().message, "The panel returned a non-JSON response.");
        }
    }
}

TEST_F(Transport, NonJsonBodyIsStreamedByTheCaller) {
    // Larger than what the transport holds before pausing the transfer.
    std::string media(1024 * 1024 + 4321, '\0');
    // The repeating alphabet makes a lost or doubled block visible in the comparison at the end,
    // as 26 does not divide the read size of 10000.
    for (std::size_t i = 0; i < media.size(); ++i) media[i] = static_cast<char>('a' + i % 26);
    panel().add_fault({{"path", "/evidence/clip-1"}, {"status", 200}, {"body", media}, {"contentType", "video/mp4"}});

    auto s = session();
    auto request = api::open_request(s, "GET", "/evidence/clip-1");
    ASSERT_TRUE(request.ok());
    ASSERT_TRUE(api::send_request(request.value(), m_token, std::nullopt, 0).ok());
    // For a body that is not JSON this returns once the head is known. The size limit passed here
    // does not apply to it: the clip arrives whole through the read loop below.
    const auto response = api::receive_response(request.value(), api::json_body_limit);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_FALSE(response->is_json);
    EXPECT_TRUE(response->body.empty());
    // Asked for in lower case here and in mixed case on the next line; header names match in
    // either form.
    EXPECT_EQ(api::query_header(request.value(), "content-type"), "video/mp4");
    EXPECT_EQ(api::query_header(request.value(), "Content-Length"), std::to_string(media.size()));

    std::string received;
    // Much smaller than the body on purpose: 1052897 bytes need at least 106 reads, so the
    // transfer has to be paused and resumed many times.
    std::vector<std::uint8_t> buffer(10000);
    for (;;) {
        auto n = api::read_body(request.value(), buffer);
        ASSERT_TRUE(n.ok()) << n.error().message;
        // Zero bytes means the end of the body, not that nothing has arrived yet, so the loop may
        // stop here.
        if (n.value() == 0) break;
        // Only the first n bytes belong to this read; the rest of the buffer may still hold data
        // from the one before.
        received.append(reinterpret_cast<const char*>(buffer.data()), n.value());
    }
    EXPECT_EQ(received, media);
}

TEST_F(Transport, HeaderValuesLongerThan255UnitsReadAsAbsent) {
    auto s = session();
    // Both sides of the boundary go into one answer, so the long header is also shown not to
    // disturb its neighbour.
    panel().add_fault({{"path", "/scripted"},
                       {"status", 200},
                       {"headers", {{"X-Fits", std::string(255, 'a')}, {"X-Long", std::string(256, 'a')}}}});
    // Written out instead of using scripted_get(), because query_header() needs the request to be
    // still alive.
    auto request = api::open_request(s, "GET", "/scripted");
    ASSERT_TRUE(request.ok());
    ASSERT_TRUE(api::send_request(request.value(), m_token, std::nullopt, 0).ok());
    ASSERT_TRUE(api::receive_response(request.value(), api::json_body_limit).ok());
    EXPECT_EQ(api::query_header(request.value(), "X-Fits"), std::string(255, 'a'));
    // A value that is too long is not cut to 255 units. The caller gets the same nullopt as for a
    // header that was not sent.
    EXPECT_EQ(api::query_header(request.value(), "X-Long"), std::nullopt);
    EXPECT_EQ(api::query_header(request.value(), "X-Missing"), std::nullopt);
}

TEST_F(Transport, RetryAfterDateIsMeasuredAgainstTheDateHeader) {
    // The panel's clock is far in the past; the wait is the difference alone.
    auto response = scripted_get(
        {{"status", 503}, {"retryAfter", "Sun, 06 Nov 1994 08:49:47 GMT"}, {"date", "Sun, 06 Nov 1994 08:49:37 GMT"}});
    ASSERT_TRUE(response.ok()) << response.error().message;
    // 08:49:47 minus 08:49:37 is 10 seconds. Measured against the local clock, the 1994 date would
    // lie in the past.
    EXPECT_EQ(response->retry_after, api::Wait(std::chrono::seconds{10}));
    const auto error = api::check_status(response.value(), {200}).error();
    EXPECT_EQ(error.message, "The panel or its media validator is temporarily unavailable. Try again in 10 seconds.");

    auto seconds = scripted_get({{"status", 429}, {"retryAfter", "3"}});
    // The plain number form needs no Date header and is taken as seconds.
    EXPECT_EQ(seconds->retry_after, api::Wait(std::chrono::seconds{3}));
    auto unreadable = scripted_get({{"status", 429}, {"retryAfter", "later"}});
    // Text that is neither a number nor a date gives no wait, rather than a wait of zero or an
    // error for the whole response.
    EXPECT_EQ(unreadable->retry_after, std::nullopt);
}

TEST_F(Transport, FarFutureDatesWaitTheLongestNotAtAll) {
    // 64-bit nanoseconds end in 2262: the year 9999 once wrapped around to a
    // date in the past, so the panel's longest wait became none at all.
    auto far = scripted_get({{"status", 503}, {"retryAfter", "Fri, 31 Dec 9999 23:59:59 GMT"}});
    ASSERT_TRUE(far.ok()) << far.error().message;
    // The date is beyond what Wait can hold, so the result stays at the largest value instead of
    // overflowing.
    EXPECT_EQ(far->retry_after, api::Wait::max());
    const auto error = api::check_status(far.value(), {200}).error();
    EXPECT_EQ(error.retry_after, api::Wait::max());
    // The largest 64-bit count of nanoseconds is about 9223372036.85 seconds; the message rounds
    // up to the next whole second.
    EXPECT_EQ(error.message,
              "The panel or its media validator is temporarily unavailable. Try again in 9223372037 seconds.");

    // A Date header beyond the range is unreadable: the wait is measured
    // against our own clock, as without a Date.
    auto far_clock = scripted_get(
        {{"status", 429}, {"retryAfter", "Thu, 01 Jan 2099 00:00:00 GMT"}, {"date", "Fri, 31 Dec 9999 23:59:59 GMT"}});
    ASSERT_TRUE(far_clock.ok()) << far_clock.error().message;
    ASSERT_TRUE(far_clock->retry_after.has_value());
    // The bounds are wide because the result depends on the day the test runs. They still tell a
    // wait measured from our clock apart from none at all and from the maximum of about 292 years.
    EXPECT_GT(*far_clock->retry_after, api::Wait(std::chrono::hours{24 * 365 * 70}));
    EXPECT_LT(*far_clock->retry_after, api::Wait(std::chrono::hours{24 * 366 * 80}));
}

TEST_F(Transport, DroppedConnections) {
    // No answer at all.
    auto dropped = scripted_get({{"drop", true}});
    ASSERT_FALSE(dropped.ok());
    EXPECT_TRUE(is_transport_failure(dropped.error())) << dropped.error().message;
    // Status 0 stands for no HTTP answer, so callers can tell this from a refusal by the panel.
    EXPECT_EQ(dropped.error().status, 0u);

    // A success cut in the middle of its body fails...
    const std::string body = R"({"data":")" + std::string(50000, 'x') + R"("})";
    auto cut =
        scripted_get({{"status", 200}, {"body", body}, {"contentType", "application/json"}, {"dropAfterBytes", 1000}});
    // The head arrived with a 200, but only 1000 of more than 50000 body bytes did. Part of a
    // success is not passed on as if it were whole.
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(is_transport_failure(cut.error())) << cut.error().message;

    // ...a refusal cut the same way still reports its status.
    auto refused = scripted_get({{"status", 503},
                                 {"body", body},
                                 {"contentType", "application/json"},
                                 {"dropAfterBytes", 1000},
                                 {"retryAfter", "2"}});
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    EXPECT_EQ(refused->status, 503u);
    // The bytes that did arrive are dropped as well, so a caller does not meet half a JSON
    // document.
    EXPECT_TRUE(refused->body.empty());
    // The wait comes from the head, which was complete before the cut, so it survives the loss of
    // the body.
    EXPECT_EQ(refused->retry_after, api::Wait(std::chrono::seconds{2}));
}

TEST_F(Transport, PanelClosingWhileTheBodyGoesOut) {
    // Far more than the socket buffers hold, so the close meets the sender.
    const std::string body(32 * 1024 * 1024, 'b');
    panel().add_fault({{"method", "PUT"}, {"path", "/uploads/part"}, {"dropBeforeBody", true}});
    auto s = session();
    auto request = api::open_request(s, "PUT", "/uploads/part");
    ASSERT_TRUE(request.ok());
    auto sent = api::send_request(request.value(), m_token, "application/octet-stream", body.size());
    // The close can be noticed while sending the head or while writing the body, depending on
    // timing. Both results go into `sent`, so the checks below hold either way.
    if (sent.ok()) sent = api::write_request_body(request.value(), body);
    ASSERT_FALSE(sent.ok());
    // This failure has its own fixed sentence, the same on both platforms, and not the "Could not
    // reach" prefix with a system cause.
    EXPECT_EQ(sent.error(), api::api_error_from_message("The connection closed while sending data."))
        << sent.error().message;
}

TEST_F(Transport, AConnectionDroppedAfterAChunkIsSaidInTheMembersWords) {
    // The chunk goes out whole on a connection kept from an earlier answer;
    // the panel drops it unanswered. The library would retry on a fresh
    // connection if it could send the chunk again, and reports that it could
    // not rewind; the member hears what happened.
    const std::string chunk(256 * 1024, 'c');
    // The rule names the method and path of the upload, so the warming GET below is answered
    // normally.
    panel().add_fault({{"method", "PUT"}, {"path", "/uploads/part"}, {"drop", true}});
    auto s = session();
    {
        // The answer is read completely and the request ends with this block, which leaves its
        // connection free for the upload to use.
        auto warm = api::open_request(s, "GET", "/me");
        ASSERT_TRUE(warm.ok());
        ASSERT_TRUE(api::send_request(warm.value(), m_token, std::nullopt, 0).ok());
        ASSERT_TRUE(api::receive_response(warm.value(), api::json_body_limit).ok());
    }
    auto request = api::open_request(s, "PUT", "/uploads/part");
    ASSERT_TRUE(request.ok());
    auto sent = api::send_request(request.value(), m_token, "application/octet-stream", chunk.size());
    if (sent.ok()) sent = api::write_request_body(request.value(), chunk);
    // The drop may show up while sending or only when the answer is awaited. Both are folded into
    // one result, because the member must read the same sentence whichever step finds it.
    api::ApiResult<api::PanelResponse> answer = sent.ok() ? api::receive_response(request.value(), api::json_body_limit)
                                                          : api::ApiResult<api::PanelResponse>(sent.take_error());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), api::api_error_from_message("The connection closed while sending data."));
}

TEST_F(Transport, SlowAnswerWithinTheStallLimitsIsWaitedFor) {
    // The panel stays silent before it answers, so a transport that took a short silence for a
    // dead connection would fail here.
    auto response = scripted_get({{"delay", 1.5}, {"status", 200}, {"json", {{"ok", true}}}});
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200u);
}

// A request made by a job whose owner tells it to end stops at once,
// whatever it waits for: the answer's head the panel holds, or a media body
// it sends a byte at a time. Both last far beyond the client's own limits.
TEST_F(Transport, AJobToldToEndStopsItsRequestAtOnce) {
    // `streamed` marks the case where the head arrives and the job is stopped inside its read loop
    // rather than while waiting for the answer.
    struct Case {
        const char* name;
        Json fault;
        bool streamed;
    };
    const Case cases[] = {
        {"the answer held", {{"delay", 600}}, false},
        {"a media body dripping",
         {{"status", 200}, {"body", std::string(64, 'm')}, {"contentType", "video/mp4"}, {"drip", 600}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the path "/held", and the wait below looks for that path in the log. An
        // entry from the first case would end the second case's wait too early.
        panel().reset();
        Json rule = c.fault;
        rule["path"] = "/held";
        panel().add_fault(rule);
        // Written by the job and read here only after workers.end() has returned, so it needs no
        // lock. `reading` is atomic because it is polled while the job still runs.
        std::optional<api::ApiError> failure;
        std::atomic<bool> reading{false};
        {
            // Declared after the values the job captures by reference, so the workers are
            // destroyed before them.
            platform::Workers workers("told-requests", 1);
            ASSERT_TRUE(workers
                            .start([&] {
                                // The session is opened inside the job and is not shared with the
                                // test. The order to end must therefore reach the request through
                                // the worker itself.
                                auto s = session();
                                auto request = api::open_request(s, "GET", "/held");
                                // The comma expression stores the error and yields void, which
                                // keeps the lambda's return type the same as at its plain return.
                                if (!request.ok()) return failure.emplace(request.error()), void();
                                auto sent = api::send_request(request.value(), m_token, std::nullopt, 0);
                                if (!sent.ok()) return failure.emplace(sent.error()), void();
                                auto answer = api::receive_response(request.value(), api::json_body_limit);
                                if (!answer.ok()) return failure.emplace(answer.error()), void();
                                // Set only once the head has been received, so the test knows the
                                // job has moved on to reading the body.
                                reading = true;
                                std::vector<std::uint8_t> buffer(1000);
                                for (;;) {
                                    auto n = api::read_body(request.value(), buffer);
                                    if (!n.ok()) return failure.emplace(n.error()), void();
                                    // A body that ended normally leaves `failure` empty, and the
                                    // check after the block then fails the test.
                                    if (n.value() == 0) return;
                                }
                            })
                            .ok());
            // Without this wait the order could arrive before the request was sent, which is the
            // situation the next test covers.
            ASSERT_TRUE(testing_support::wait_until(
                [&] {
                    const auto log = panel().requests_to("/held");
                    return !log.empty() && (!c.streamed || reading.load());
                },
                "the request held by the panel"));
            workers.tell_to_end();
            // end() waits for the job. The time limit around it turns a request that ignores the
            // order into a failed test.
            testing_support::ends_within([&] { workers.end(); }, "the job told to end");
        }
        ASSERT_TRUE(failure);
        // The member reads that the transfer was stopped, not that the network failed, although
        // the connection was broken off in mid-transfer.
        EXPECT_EQ(failure->message, api::transfer_stopped_text);
        EXPECT_EQ(failure->status, 0u);
    }
}

// A job already told to end sends nothing.
TEST_F(Transport, AJobToldToEndSendsNothing) {
    // Filled in by the job. The optional also shows whether the job ran to its end, since a job
    // that never started would leave it empty.
    std::optional<api::ApiResult<api::PanelResponse>> answer;
    std::promise<void> told;
    {
        platform::Workers workers("told-requests", 1);
        ASSERT_TRUE(workers
                        .start([&, was_told = told.get_future().share()] {
                            // Holds the job until the order to end has been given; otherwise the
                            // request might be sent first and the test would pass or fail by
                            // timing.
                            was_told.wait();
                            // Opening a session still succeeds after the order, as session()
                            // checks. Only the request is refused.
                            auto s = session();
                            answer.emplace(api::request_json(s, "GET", "/me", m_token, std::nullopt));
                        })
                        .ok());
        // The order matters: tell first, then release the job. The other way round the job could
        // reach its request before being told.
        workers.tell_to_end();
        told.set_value();
        testing_support::ends_within([&] { workers.end(); }, "the job told to end");
    }
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().message, api::transfer_stopped_text);
    // The error alone could also come from a request that was sent and then broken off; the empty
    // log rules that out.
    EXPECT_TRUE(panel().requests_to("/me").empty());
}

TEST_F(Transport, CertificateMustChainToATrustedCa) {
    for (const auto& ca : {std::string(kOtherCa), std::string()}) {
        SCOPED_TRACE(ca.empty() ? "system CAs only" : "another CA");
        auto s = api::open_http_session({panel().origin(), ca});
        // Opening succeeds with either CA choice, because no certificate is seen until a request
        // makes the connection.
        ASSERT_TRUE(s.ok());
        const auto response = api::request_json(s.value(), "GET", "/me", m_token, std::nullopt);
        ASSERT_FALSE(response.ok());
#ifdef _WIN32
        if (ca.empty()) {
            // Refused by WinHTTP itself: Windows says "secure failure", Wine
            // "secure channel error" (docs/wine-gaps.md, "TLS failures").
            EXPECT_TRUE(response.error().message == kCertificateRefused ||
                        response.error().message == kSecureChannelError)
                << response.error().message;
        } else {
            // Refused by our own chain check, whatever WinHTTP made of it.
            EXPECT_EQ(response.error().message, kCertificateRefused);
        }
#else
        // Only the start and one word are checked, since the rest of the text depends on the TLS
        // library behind libcurl.
        EXPECT_TRUE(response.error().message.starts_with("Could not reach the Ostrel panel (network error: SSL"))
            << response.error().message;
        EXPECT_NE(response.error().message.find("certificate"), std::string::npos) << response.error().message;
#endif
        // A refused certificate counts as no answer, like a dropped connection.
        EXPECT_EQ(response.error().status, 0u);
    }
    // The request never reached the panel's handlers. Under Wine a request
    // refused by our own chain check (another CA) still goes out:
    // docs/wine-gaps.md, "WinHTTP refusal in the sending callback".
    if (testing_support::running_under_wine()) {
        // The weaker check under Wine: requests may be in the log, but only the one this test
        // makes.
        for (const auto& request : panel().requests()) EXPECT_EQ(request.api_path, "/me");
    } else {
        EXPECT_TRUE(panel().requests().empty());
    }
}

TEST_F(Transport, UnreachablePanel) {
    // Port 1: nobody listens there.
    auto s = api::open_http_session({"https://127.0.0.1:1", panel().ca_pem()});
    // Opening makes no connection, so an unreachable panel is noticed only by the first request.
    ASSERT_TRUE(s.ok());
    const auto response = api::request_json(s.value(), "GET", "/me", m_token, std::nullopt);
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(is_transport_failure(response.error())) << response.error().message;
}

TEST_F(Transport, BadOriginIsRefusedAtOpen) {
    // Plain http is refused from the address alone. No request is made, and the error is the URL's
    // own sentence rather than a transport failure.
    const auto s = api::open_http_session({"http://127.0.0.1:80", ""});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "Invalid panel URL.");
}

}  // namespace
