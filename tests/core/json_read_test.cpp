/*
 * Turns short JSON texts into values and checks what the reading helpers make of them: which
 * members count as present, which values grant something, and which give a text or an id. The
 * helpers take pointers, and a null pointer stands for a member that is not there. So what a
 * lookup returns can go straight to the next helper.
 */
#include <gtest/gtest.h>

#include "core/json_read.h"

using core::Json;

namespace {

// Takes the value without looking at ok() first, so the text given here must be valid JSON.
Json parse(std::string_view text) { return core::parse_json(text).value(); }

}  // namespace

TEST(PanelReading, PresentMeansHeldAndNotNull) {
    Json reply = parse(R"({"a":null,"b":0,"c":"","d":false})");
    EXPECT_EQ(core::present_member(reply, "a"), nullptr);
    EXPECT_EQ(core::present_member(reply, "missing"), nullptr);
    EXPECT_NE(core::present_member(reply, "b"), nullptr);
    EXPECT_NE(core::present_member(reply, "c"), nullptr);
    // An array has no named members: "0" is not read as the index 0.
    EXPECT_EQ(core::present_member(parse("[1]"), "0"), nullptr);
    // The first present member wins even when its value is of no use.
    const Json* first = core::first_present_member(reply, {"a", "d", "b"});
    // "a" is held but null and so is passed over; "d" is false, yet it wins over the number in
    // "b".
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->is_boolean());
}

TEST(PanelReading, GrantRule) {
    struct Case {
        std::string_view value;
        bool grants;
    };
    // Strings must match exactly, so "True" and " 1" grant nothing, and 1.0 fails because it is
    // read as a double, not an integer.
    const Case cases[] = {
        {"true", true},  {"1", true},       {R"("1")", true},      {R"("true")", true},  {"false", false},
        {"0", false},    {"2", false},      {"1.0", false},        {R"("True")", false}, {R"("yes")", false},
        {"null", false}, {"[true]", false}, {R"({"a":1})", false}, {R"(" 1")", false},
    };
    for (const auto& c : cases) {
        Json v = parse(c.value);
        EXPECT_EQ(core::grants(&v), c.grants) << c.value;
    }
    EXPECT_FALSE(core::grants(nullptr));
}

TEST(PanelReading, ValueTextAndIds) {
    struct Case {
        std::string_view value;
        std::optional<std::string> text;
        std::optional<std::uint64_t> id;
    };
    // An id is a whole number from 1 to the largest unsigned 64-bit value. A string may carry one
    // plus sign, which the text keeps and the id drops. 18446744073709551616 is one too large, so
    // it has a text but no id.
    const Case cases[] = {
        {"42", "42", 42},
        {R"("42")", "42", 42},
        {R"("+42")", "+42", 42},
        {"18446744073709551615", "18446744073709551615", 18446744073709551615ull},
        {R"("18446744073709551616")", "18446744073709551616", std::nullopt},
        {"0", "0", std::nullopt},
        {"-3", "-3", std::nullopt},
        {"4.5", "4.5", std::nullopt},
        {R"("")", std::nullopt, std::nullopt},
        {R"("++1")", "++1", std::nullopt},
        {R"("+")", "+", std::nullopt},
        {R"(" 7")", " 7", std::nullopt},
        {R"("7a")", "7a", std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Json v = parse(c.value);
        EXPECT_EQ(core::value_text(&v), c.text) << c.value;
        EXPECT_EQ(core::value_id(&v), c.id) << c.value;
    }
}
