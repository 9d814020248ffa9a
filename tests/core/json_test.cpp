#include <gtest/gtest.h>

#include "core/json.h"

TEST(Json, RefusesRepeatedKeysAtAnyDepth) {
    for (std::string_view text : {R"({"a":1,"a":2})", R"({"x":{"b":true,"b":false}})", R"([{"k":1},{"k":1,"k":1}])"}) {
        auto parsed = core::parse_json(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_NE(parsed.error().message.find("duplicate key"), std::string::npos) << parsed.error().message;
    }
    EXPECT_TRUE(core::parse_json(R"([{"k":1},{"k":1}])").ok());
}

TEST(Json, SyntaxErrorsGiveThePosition) {
    auto parsed = core::parse_json("{\"a\": tru}");
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find("column"), std::string::npos) << parsed.error().message;
    EXPECT_FALSE(core::parse_json("").ok());
    EXPECT_FALSE(core::parse_json("{} {}").ok());
}

TEST(Json, SixtyFourBitIntegersStayExact) {
    auto parsed = core::parse_json(R"({"big":18446744073709551615,"neg":-9223372036854775808,"id":9007199254740993})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->at("big").get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(parsed->at("neg").get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(parsed->at("id").get<std::uint64_t>(), 9007199254740993ull);
    EXPECT_EQ(*core::dump_json(*parsed, core::JsonForm::Compact),
              R"({"big":18446744073709551615,"id":9007199254740993,"neg":-9223372036854775808})");
}

TEST(Json, SortedObjectsUseByteOrderAndOrderedOnesKeepTheirs) {
    core::Json sorted = core::Json::object();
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
    core::Json broken = {{"name", "\xff"}};
    EXPECT_FALSE(core::dump_json(broken, core::JsonForm::Compact).ok());
    EXPECT_FALSE(core::parse_json("\"\xff\"").ok());
}
