// Hosts under the reserved top-level domain "invalid" (the default build's
// placeholder panel) fail as unresolvable without asking the resolver, with
// the sentence a failed look-up gives; every other host is left to it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "api/http.h"
#include "api/origin.h"

namespace {

TEST(ReservedInvalidHost, OnlyNamesUnderTheReservedDomain) {
    struct Case {
        std::string_view origin;
        std::optional<std::string_view> host;
    } cases[] = {
        {"https://panel.ostrel.invalid", "panel.ostrel.invalid"},
        {"https://panel.ostrel.invalid:8443", "panel.ostrel.invalid"},
        {"https://invalid", "invalid"},
        {"https://x.invalid.", "x.invalid."},
        {"https://invalid.example.com", std::nullopt},
        {"https://panel.notinvalid", std::nullopt},
        {"https://panel.invalid.com:443", std::nullopt},
        {"https://127.0.0.1:18443", std::nullopt},
        {"https://[::1]:18443", std::nullopt},
        {"https://localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin));
        EXPECT_EQ(api::detail::reserved_invalid_host(c.origin), c.host);
    }
}

TEST(ReservedInvalidHost, RequestsFailAsTheResolverWouldHave) {
    // The origin as configured (upper case, a port) and as serialized for the sentence.
    auto session = api::open_http_session({"https://Panel.Ostrel.INVALID:8443", ""});
    ASSERT_TRUE(session.ok()) << session.error().message;
#ifdef _WIN32
    // ERROR_WINHTTP_NAME_NOT_RESOLVED as an HRESULT.
    const std::string expected = "Could not reach the Ostrel panel (Windows error 0x80072EE7).";
#else
    const std::string expected =
        "Could not reach the Ostrel panel (network error: Could not resolve host: panel.ostrel.invalid).";
#endif

    // Without a body the failure comes with the answer.
    const auto get = api::request_json(session.value(), "GET", "/updates/latest", std::nullopt, std::nullopt);
    ASSERT_FALSE(get.ok());
    EXPECT_EQ(get.error().message, expected);

    // With one it comes when the body would start; the session stays usable.
    auto put = api::open_request(session.value(), "PUT", "/uploads/x");
    ASSERT_TRUE(put.ok()) << put.error().message;
    const auto sent = api::send_request(put.value(), "token", "application/octet-stream", 16);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message, expected);
}

}  // namespace
