#include "workflow/input_validation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

TEST(ValidateEvidenceLinks, OneCompleteWebLinkPerLine) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"  \n\t\n", true},
        {"https://example.com/clip", true},
        {"  http://192.168.1.4/x  ", true},
        {"HTTPS://Example.COM", true},
        {"https://example.com\r\n\r\nhttp://example.org/a?b#c\r\n", true},
        {"http://[::1]:8080/", true},
        {"https://:@example.com", true},  // empty user name, empty password
        {"http:example.com", true},       // special schemes need no slashes
        {"https://example.com:65535", true},
        {"example.com/clip", false},
        {"ftp://example.com/clip", false},
        {"mailto:someone@example.com", false},
        {"https://user@example.com", false},
        {"https://user:secret@example.com", false},
        {"https://:secret@example.com", false},
        {"http://", false},
        {"https://@", false},
        {"https://example.com:65536", false},
        {"https://example.com:8a", false},
        {"https://exa mple.com", false},
        {"http://1.2.3.256", false},
        {"http://[::1", false},
        {"https://good.example\nnot a link", false},
        {"https://a%20b.example", false},  // a decoded space is a forbidden host code point
    };
    for (const auto& c : cases) EXPECT_EQ(validate_evidence_links(c.text), c.ok) << c.text;
}

TEST(ParseScoreLimit, ReadsDecimalNumbersOnly) {
    EXPECT_EQ(parse_score_limit("10"), 10.0);
    EXPECT_EQ(parse_score_limit("7.5"), 7.5);
    EXPECT_EQ(parse_score_limit("-2e1"), -20.0);
    EXPECT_EQ(parse_score_limit(".5"), 0.5);
    EXPECT_TRUE(std::isinf(*parse_score_limit("inf")));
    EXPECT_TRUE(std::isnan(*parse_score_limit("NaN")));
    for (const char* bad : {"", " 10", "10 ", "ten", "0x10", "1e", ".", "+-1", "1,5"}) {
        EXPECT_FALSE(parse_score_limit(bad)) << bad;
    }
}

TEST(IsSupportedChecklistKey, AlphabetLengthAndReservedNames) {
    struct Case {
        std::string key;
        bool ok;
    };
    const Case cases[] = {
        {"uniform_check2", true},
        {"Notes", true},
        {std::string(96, 'a'), true},
        {"notes", false},
        {"__proto__", false},
        {"constructor", false},
        {"saveSignatureDefault", false},
        {std::string(97, 'a'), false},
        {"", false},
        {"a-b", false},
        {"a b", false},
        {"\u00e9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_supported_checklist_key(c.key), c.ok) << c.key;
}

TEST(IsFormFieldKey, ChecklistRubricAndFixedKeys) {
    struct Case {
        std::string key;
        bool ok;
    };
    const Case cases[] = {
        {"rubric." + std::string(128, 's') + ".score", true},
        {"rubric." + std::string(129, 's') + ".score", false},
        {"check.uniform", true},
        {"check.notes", false},
        {"check.", false},
        {"rubric.sec-1_A.score", true},
        {"rubric.s.notes", true},
        {"rubric.s.verified", true},
        {"rubric.a.b.score", false},
        {"rubric..score", false},
        {"rubric.s", false},
        {"rubric.s.Score", false},
        {"rubric.s.", false},
        {"selectedStampId", false},
        {"signatureData", false},
        {"companionClipIds", false},
        {"Title", false},
        {"title", true},
        {"evidenceSkippedConfirmation", true},
        {"query", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_form_field_key(c.key), c.ok) << c.key;
}

TEST(ValidatePngDataUrl, PrefixBase64AndPngSignature) {
    const std::string good(fixtures::png_data_url);
    const std::string payload = good.substr(22);
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {good, true},
        {"data:image/png;base64,", false},
        {"data:image/jpeg;base64," + payload, false},
        {"data:image/png;base64," + payload.substr(0, 20) + "\n" + payload.substr(20), false},
        {"data:image/png;base64," + payload.substr(0, payload.size() - 2), false},  // padding cut
        {"data:image/png;base64,iVBORw0KGgo_", false},                              // URL-safe alphabet
        {"data:image/png;base64,AAAAAAAAAAA=", false},                              // decodes, but not a PNG
        {"data:image/png;base64," + std::string(650'001 - 22, 'A'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_png_data_url(c.text), c.ok) << c.text.substr(0, 60);
}

}  // namespace
}  // namespace workflow
