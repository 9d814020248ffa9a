/*
 * Exercises the JSON layer from text to value and back: parse_json, which sorts keys,
 * parse_json_ordered, which keeps the order they were given in, and dump_json, which writes either
 * kind. Refusals are checked as closely as results, since a failed parse must return an error with
 * a short, useful message. The larger inputs are built in the tests themselves, to reach the
 * nesting limit, very long tokens and very many keys.
 */
#include <gtest/gtest.h>

#include "core/json.h"

TEST(Json, RefusesRepeatedKeysAtAnyDepth) {
    // The third text holds a sound object before the faulty one, so the check has to go on past
    // the first element of an array.
    for (std::string_view text : {R"({"a":1,"a":2})", R"({"x":{"b":true,"b":false}})", R"([{"k":1},{"k":1,"k":1}])"}) {
        auto parsed = core::parse_json(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_NE(parsed.error().message.find("duplicate key"), std::string::npos) << parsed.error().message;
    }
    // Keys are compared within one object only: two neighbours in an array may both hold "k".
    EXPECT_TRUE(core::parse_json(R"([{"k":1},{"k":1}])").ok());
}

TEST(Json, SyntaxErrorsGiveThePosition) {
    auto parsed = core::parse_json("{\"a\": tru}");
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find("column"), std::string::npos) << parsed.error().message;
    // An empty text is an error, not a null value, and a second document after the first is
    // refused too.
    EXPECT_FALSE(core::parse_json("").ok());
    EXPECT_FALSE(core::parse_json("{} {}").ok());
}

TEST(Json, SixtyFourBitIntegersStayExact) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
    // 9007199254740992. The other two numbers are the largest unsigned and the smallest signed
    // 64-bit values.
    auto parsed = core::parse_json(R"({"big":18446744073709551615,"neg":-9223372036854775808,"id":9007199254740993})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->at("big").get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(parsed->at("neg").get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(parsed->at("id").get<std::uint64_t>(), 9007199254740993ull);
    // The keys come out sorted, so "id" now stands before "neg".
    EXPECT_EQ(*core::dump_json(*parsed, core::JsonForm::Compact),
              R"({"big":18446744073709551615,"id":9007199254740993,"neg":-9223372036854775808})");
}

TEST(Json, SortedObjectsUseByteOrderAndOrderedOnesKeepTheirs) {
    core::Json sorted = core::Json::object();
    // Byte order puts "B" (0x42) before "_" (0x5f), "a" (0x61), "aa" and "b", and the two-byte
    // \xc3\xa9 last. A locale's order would mix capitals and accents in among the small letters.
    for (const char* key : {"b", "B", "a", "\xc3\xa9", "aa", "_"}) sorted[key] = 1;
    EXPECT_EQ(*core::dump_json(sorted, core::JsonForm::Compact),
              "{\"B\":1,\"_\":1,\"a\":1,\"aa\":1,\"b\":1,\"\xc3\xa9\":1}");

    core::OrderedJson ordered = core::OrderedJson::object();
    ordered["zeta"] = 1;
    ordered["alpha"] = core::OrderedJson::array();
    ordered["mid"] = core::OrderedJson::object();
    EXPECT_EQ(*core::dump_json(ordered, core::JsonForm::Pretty),
              "{\n  \"zeta\": 1,\n  \"alpha\": [],\n  \"mid\": {}\n}");
}

TEST(Json, WritesUtf8AsItIsAndRefusesBrokenUtf8) {
    core::Json value = {{"name", "Zo\xc3\xab \xe2\x80\x94 \xf0\x9f\x98\x80"}};
    EXPECT_EQ(*core::dump_json(value, core::JsonForm::Compact),
              "{\"name\":\"Zo\xc3\xab \xe2\x80\x94 \xf0\x9f\x98\x80\"}");
    // The byte 0xff occurs nowhere in UTF-8. A value can still hold it, so the writer has to
    // refuse it as well as the parser.
    core::Json broken = {{"name", "\xff"}};
    EXPECT_FALSE(core::dump_json(broken, core::JsonForm::Compact).ok());
    EXPECT_FALSE(core::parse_json("\"\xff\"").ok());
}

namespace {

// Wraps one null in depth copies of open and close. A pair that opens two brackets therefore nests
// two levels for each copy.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "null";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST(Json, NestingIsBoundedInBothParsers) {
    const std::size_t limit = core::json_depth_limit;
    struct Shape {
        std::string_view open, close;
        std::size_t per_level;
    } shapes[] = {{"[", "]", 1}, {"{\"a\":", "}", 1}, {"[{\"k\":", "}]", 2}};
    for (const auto& shape : shapes) {
        const std::size_t per_level = shape.per_level;
        // With a limit of 64, the single shapes repeat 64 times and the mixed one 32 times, which
        // all reach exactly 64 levels. One more copy gives 65 levels, or 66 for the mixed shape.
        const std::string at_limit = nested(limit / per_level, shape.open, shape.close);
        const std::string beyond = nested(limit / per_level + 1, shape.open, shape.close);
        EXPECT_TRUE(core::parse_json(at_limit).ok()) << shape.open;
        EXPECT_TRUE(core::parse_json_ordered(at_limit).ok()) << shape.open;
        auto refused = core::parse_json(beyond);
        ASSERT_FALSE(refused.ok()) << shape.open;
        EXPECT_EQ(refused.error().message,
                  "The JSON text is not valid: arrays and objects nest deeper than 64 levels.");
        EXPECT_FALSE(core::parse_json_ordered(beyond).ok()) << shape.open;
    }
    // What once crashed the program: 300,000 levels in about 600 KB. The
    // refusal comes early; nothing recurses over the text.
    auto deep = core::parse_json(nested(300'000, "[", "]"));
    EXPECT_FALSE(deep.ok());
    auto deep_objects = core::parse_json_ordered(nested(300'000, "{\"a\":", "}"));
    EXPECT_FALSE(deep_objects.ok());
}

TEST(Json, ErrorTextsQuoteOnlyAnExcerptOfTheInput) {
    // A megabyte-long token, in a settings file or a panel answer, must not
    // become a megabyte-long status line.
    const std::string digits(1'000'000, '7');
    const std::string long_key(1'000'000, 'k');
    // Each text brings its long token to a different error: a digit after a leading zero, a letter
    // inside a number, a repeated key, and a string that never closes.
    const std::string texts[] = {
        "{\"x\": 0" + digits + "}",
        "[" + digits + "x]",
        "{\"" + long_key + "\":1,\"" + long_key + "\":2}",
        "\"" + long_key,
    };
    for (const auto& text : texts) {
        auto parsed = core::parse_json(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_LT(parsed.error().message.size(), 200u) << parsed.error().message.substr(0, 300);
    }
    auto repeated = core::parse_json("{\"" + long_key + "\":1,\"" + long_key + "\":2}");
    ASSERT_FALSE(repeated.ok());
    // The quoted key is cut to its first 32 characters, and an ellipsis marks the cut.
    EXPECT_EQ(repeated.error().message,
              "The JSON text is not valid: duplicate key \"" + std::string(32, 'k') + "\u2026\".");
    // Short tokens are still quoted whole.
    auto short_token = core::parse_json("[tru]");
    ASSERT_FALSE(short_token.ok());
    EXPECT_NE(short_token.error().message.find("last read: '[tru]'"), std::string::npos) << short_token.error().message;
}

TEST(Json, DeclaredOrderParserIsLinearInTheKeyCount) {
    // 200,000 keys took minutes while every new key was looked up by walking
    // the members before it; now a parse of them is a matter of moments
    // (ctest's time limit is what fails a quadratic parser here).
    constexpr std::size_t count = 200'000;
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        // Names count down while values count up: the first member is key200000 with 0, the last
        // is key1 with 199999. The declared order is thus far from the sorted one, and the checks
        // below can tell the two parsers apart.
        text += "\"key" + std::to_string(count - i) + "\":" + std::to_string(i);
    }
    text += '}';
    auto ordered = core::parse_json_ordered(text);
    ASSERT_TRUE(ordered.ok()) << ordered.error().message;
    ASSERT_EQ(ordered->size(), count);
    EXPECT_EQ(ordered->begin().key(), "key200000");
    EXPECT_EQ(ordered->at("key1").get<std::size_t>(), count - 1);
    auto sorted = core::parse_json(text);
    ASSERT_TRUE(sorted.ok());
    // "key1" sorts first because it is a prefix of the other names that begin with it.
    EXPECT_EQ(sorted->begin().key(), "key1");

    // The repeated key is still found among many, in both orders.
    EXPECT_FALSE(core::parse_json_ordered(text.substr(0, text.size() - 1) + ",\"key7\":0}").ok());
    // Cutting off the last character removes the closing brace, so one more member can be added
    // behind the 200,000 others.
    EXPECT_FALSE(core::parse_json(text.substr(0, text.size() - 1) + ",\"key7\":0}").ok());
}
