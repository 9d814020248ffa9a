/*
 * Checks the functions that turn header text, decimal text and panel paths into a usable value or
 * a refusal. The header readers take an optional, so an absent header and an empty one are
 * separate inputs, and they answer with an optional or a bool. The decimal and address functions
 * answer with a result that holds either a value or an error with a message. No test leaves state
 * for another, so they can run in any order.
 */
#include "api/header_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes digits with at most one leading plus and nothing around them. The largest 64-bit value,
// 18446744073709551615, is still read; one more gives nullopt instead of wrapping round to 0.
TEST(ParseContentLength, ReadsPlainDecimalWithOptionalPlus) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"0", 0},
        {"1048576", 1048576},
        {"+12", 12},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-5", std::nullopt},
        {"++5", std::nullopt},
        {"12 3", std::nullopt},
        {" 12", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        // An absent header has no text to dereference, so it gets a label of its own.
        SCOPED_TRACE(c.text ? std::string(*c.text) : "(absent)");
        EXPECT_EQ(api::parse_content_length(c.text), c.expected);
    }
}

// Compares numbers, not spelling: "+5" and "005" both equal 5. A missing or unreadable header
// counts as different.
TEST(ContentLengthDiffers, TrueUnlessTheSameNumber) {
    EXPECT_FALSE(api::content_length_differs(5, "5"));
    EXPECT_FALSE(api::content_length_differs(5, "+5"));
    EXPECT_FALSE(api::content_length_differs(5, "005"));
    EXPECT_TRUE(api::content_length_differs(5, "6"));
    EXPECT_TRUE(api::content_length_differs(5, std::nullopt));
    EXPECT_TRUE(api::content_length_differs(5, "five"));
}

TEST(IsIdentityEncoding, ExactlyTheWordInAnyCase) {
    EXPECT_TRUE(api::is_identity_encoding("identity"));
    EXPECT_TRUE(api::is_identity_encoding("IDENTITY"));
    EXPECT_TRUE(api::is_identity_encoding("Identity"));
    EXPECT_FALSE(api::is_identity_encoding("identity "));
    EXPECT_FALSE(api::is_identity_encoding("gzip"));
    EXPECT_FALSE(api::is_identity_encoding(""));
    EXPECT_FALSE(api::is_identity_encoding(std::nullopt));
}

// Stricter than parse_content_length: a leading plus is refused here, and a refusal is an error
// with status 0, not an empty optional.
TEST(ParseDecimalU64, DigitsOnlyWithin64Bits) {
    EXPECT_EQ(api::parse_decimal_u64("0").value(), 0u);
    EXPECT_EQ(api::parse_decimal_u64("262143").value(), 262143u);
    EXPECT_EQ(api::parse_decimal_u64("18446744073709551615").value(), UINT64_MAX);
    for (std::string_view bad : {"", "+1", "-1", "1a", " 1", "18446744073709551616"}) {
        SCOPED_TRACE(bad);
        const auto result = api::parse_decimal_u64(bad);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "The panel returned an invalid private media byte range.");
        EXPECT_EQ(result.error().status, 0u);
    }
}

// Dot segments are removed even when written as %2e and cannot climb above the root, so
// "/%2e%2E/x/%2E" becomes "/x/". Other characters are escaped as UTF-8 bytes, but an existing %25
// is not escaped again. Dots after the question mark stay as they are.
TEST(PanelPageUrl, BuildsAddressesUnderThePanelOrigin) {
    const api::PanelEndpoint endpoint{"https://Panel.Example.test", ""};
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/", "https://panel.example.test/"},
        {"/companion/sessions", "https://panel.example.test/companion/sessions"},
        {"/panel/members/1001", "https://panel.example.test/panel/members/1001"},
        {"/a b", "https://panel.example.test/a%20b"},
        {"/a/../b", "https://panel.example.test/b"},
        {"/a/./b/", "https://panel.example.test/a/b/"},
        {"/..", "https://panel.example.test/"},
        {"/%2e%2E/x/%2E", "https://panel.example.test/x/"},
        {"/x{y}^`\"<>", "https://panel.example.test/x%7By%7D%5E%60%22%3C%3E"},
        {"/stra\u00dfe", "https://panel.example.test/stra%C3%9Fe"},
        {"/100%25", "https://panel.example.test/100%25"},
        {"/p?q=a b&c='x'", "https://panel.example.test/p?q=a%20b&c=%27x%27"},
        {"/p/../q?x/../y", "https://panel.example.test/q?x/../y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto url = api::panel_page_url(endpoint, c.path);
        ASSERT_TRUE(url.ok()) << url.error().message;
        EXPECT_EQ(url.value(), c.expected);
    }
}

// A path must start with exactly one slash, because URL parsers read "//evil.test/x" as a new
// host. Control characters, DEL and U+0085 among them, are refused rather than escaped.
TEST(PanelPageUrl, RefusesPathsThatLeaveThePanel) {
    const api::PanelEndpoint endpoint{"https://panel.example.test", ""};
    for (std::string_view bad : {"", "panel", "//evil.test/x", "/a#b", "/a\\b", "/a\tb", "/a\nb", "/a\x7f", "/a\u0085b",
                                 "https://evil.test/"}) {
        SCOPED_TRACE(bad);
        const auto url = api::panel_page_url(endpoint, bad);
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error(), api::api_error_from_message("The panel returned an invalid page path."));
    }
}

// Port 443 is the https default and is dropped from the address; other ports stay. A port must fit
// in 16 bits, so 99999 makes the origin invalid, as does a path after the host.
TEST(PanelPageUrl, OriginPortAndBadOrigins) {
    EXPECT_EQ(api::panel_page_url({"https://127.0.0.1:8443", ""}, "/x").value(), "https://127.0.0.1:8443/x");
    EXPECT_EQ(api::panel_page_url({"https://panel.example.test:443", ""}, "/x").value(),
              "https://panel.example.test/x");
    EXPECT_EQ(api::panel_page_url({"https://[::1]:9000", ""}, "/x").value(), "https://[::1]:9000/x");
    for (std::string_view origin :
         {"http://panel.example.test", "https://", "https://a b", "https://x:99999", "https://x/y"}) {
        SCOPED_TRACE(origin);
        const auto url = api::panel_page_url({std::string(origin), ""}, "/x");
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error().message, "Invalid panel URL.");
    }
}

// Only the scheme and the ending are checked, so the test holds whichever host is built in.
TEST(PanelPageUrl, BuiltInOriginIsUsable) {
    const auto url = api::panel_page_url("/companion/sessions");
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_TRUE(url.value().starts_with("https://"));
    EXPECT_TRUE(url.value().ends_with("/companion/sessions"));
}

}  // namespace
