/*
 * Checks the small readers that turn panel JSON into display text, ids, choices and lists. Most
 * tests walk a table: a row's JSON text is parsed by the json fixture, passed to one reader and
 * compared with the expected value, where an empty optional means the reader has to refuse the
 * input. The tests share no state, and the table loops print the row's JSON when a check fails.
 */
#include "workflow/panel_json.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// Numbers keep their digits up to the largest unsigned 64-bit value, and strings lose their
// quotes. An empty string gives no text at all, just like null, booleans and containers.
TEST(JsonDisplayText, NumbersAndNonEmptyStringsOnly) {
    struct Case {
        std::string_view value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"7", "7"},   {"-3", "-3"}, {"2.5", "2.5"}, {"\"x\"", "x"}, {"18446744073709551615", "18446744073709551615"},
        {"\"\"", {}}, {"null", {}}, {"true", {}},   {"[1]", {}},    {"{}", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(json_display_text(json(c.value)), c.text) << c.value;
}

// Ids run from 1 to UINT64_MAX, given as a number or as decimal text. Text may carry a plus sign
// and leading zeros, so "+7" and "007" both read as 7. One past the maximum gives no id rather
// than a wrapped or clamped one.
TEST(JsonId, PositiveDecimalIdsFromNumbersOrText) {
    struct Case {
        std::string_view value;
        std::optional<std::uint64_t> id;
    };
    const Case cases[] = {
        {"7", 7},
        {"\"7\"", 7},
        {"\"+7\"", 7},
        {"\"007\"", 7},
        {"\"18446744073709551615\"", UINT64_MAX},
        {"18446744073709551615", UINT64_MAX},
        {"\"18446744073709551616\"", {}},
        {"\"-7\"", {}},
        {"-7", {}},
        {"\"+\"", {}},
        {"\"7.0\"", {}},
        {"7.0", {}},
        {"\" 7\"", {}},
        {"0", {}},
        {"\"0\"", {}},
        {"true", {}},
        {"null", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(json_id(json(c.value)), c.id) << c.value;
}

// Null counts as absent and lets the next key answer, but a present value without text ends the
// search. That is why a null "id" yields 5 from "regimentId", while a true or empty "id" yields no
// choice. A missing or textless label falls back to the value.
TEST(OptionEntryChoice, ValueAndLabelFromTheFirstPresentKeys) {
    static constexpr std::string_view value_keys[] = {"id", "regimentId"};
    struct Case {
        std::string_view element;
        std::optional<std::pair<std::string, std::string>> choice;
    };
    const Case cases[] = {
        {R"({"id": 4, "name": "Alpha"})", std::pair{"4", "Alpha"}},
        {R"({"regimentId": 9})", std::pair{"9", "9"}},
        {R"({"id": null, "regimentId": 5})", std::pair{"5", "5"}},
        {R"({"id": true, "regimentId": 5})", {}},  // a boolean has no text
        {R"({"id": "", "regimentId": 5})", {}},    // empty text wins and has none
        {R"("HQ")", std::pair{"HQ", "HQ"}},
        {R"(12)", std::pair{"12", "12"}},
        {R"({"id": 3, "label": "", "title": "T"})", std::pair{"3", "3"}},  // first present label has no text
        {R"({"id": 3, "sectionName": "S"})", std::pair{"3", "S"}},
        {R"([1])", {}},
    };
    for (const auto& c : cases) {
        auto choice = option_entry_choice(json(c.element), value_keys, display_keys);
        // Refused rows leave the loop turn here, since the checks below dereference both
        // optionals.
        if (!c.choice) {
            EXPECT_FALSE(choice) << c.element;
            continue;
        }
        ASSERT_TRUE(choice) << c.element;
        EXPECT_EQ(choice->value, c.choice->first) << c.element;
        EXPECT_EQ(choice->label, c.choice->second) << c.element;
        EXPECT_EQ(choice->data, json(c.element));
    }
}

// A rank also stands in for a missing name and is still appended, hence the doubled "Private". A
// bare string or an entry with only an id has no name.
TEST(DisplayName, MembershipNameWithRank) {
    struct Case {
        std::string_view entry;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {R"({"name": "Alpha", "rank": {"title": "Captain"}})", "Alpha \u00b7 Captain"},
        {R"({"regimentName": "Alpha", "roleName": "Sergeant"})", "Alpha \u00b7 Sergeant"},
        {R"({"rankName": "Private"})", "Private \u00b7 Private"},
        {R"({"name": "Alpha"})", "Alpha"},
        {R"({"name": "Alpha", "rank": "Captain"})", "Alpha"},  // a bare rank text is no rank object
        {R"({"id": 9})", {}},
        {R"("Alpha")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(json(c.entry)), c.text) << c.entry;
}

// An empty "id" is present, so it hides "clipId"; a null "url" is absent, so "href" answers.
TEST(ClipAndLinkChoice, OwnTextOrIdMembers) {
    EXPECT_EQ(clip_choice(json("17")), "17");
    EXPECT_EQ(clip_choice(json(R"({"clipId": "c1"})")), "c1");
    EXPECT_EQ(clip_choice(json(R"({"id": "", "clipId": "c1"})")), std::nullopt);
    EXPECT_EQ(clip_choice(json(R"("")")), std::nullopt);
    EXPECT_EQ(link_choice(json(R"({"href": "https://x"})")), "https://x");
    EXPECT_EQ(link_choice(json(R"({"url": null, "href": "https://x"})")), "https://x");
}

TEST(ReadList, ArrayItselfOrTheFirstPresentMemberWhenAnArray) {
    const auto o = json(R"({"a": null, "b": {}, "c": [1]})");
    EXPECT_EQ(read_list(o, {"a", "b", "c"}), nullptr);  // "b" is present, not an array, and hides "c"
    // Compared by address: the result points into the given document, which therefore has to
    // outlive it.
    EXPECT_EQ(read_list(o, {"a", "c"}), &o["c"]);
    const auto arr = json("[1, 2]");
    EXPECT_EQ(read_list(arr, {"x"}), &arr);
}

}  // namespace
}  // namespace workflow
