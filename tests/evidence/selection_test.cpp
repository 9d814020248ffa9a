/*
 * Checks how a selection is written and read as JSON. There are two written forms: compact text
 * with members in declared order, and a JSON value whose members come out sorted by name. The
 * reader takes either, as well as positional arrays, and is strict about types, missing members
 * and duplicates. It does not judge whether a range makes sense; that is left to whoever uses it.
 */
#include "evidence/selection.h"

#include <gtest/gtest.h>

namespace evidence {
namespace {

const core::Uuid clip = *core::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

TEST(SelectionText, DeclaredOrderCompactAndTrimOnlyWhenPresent) {
    EXPECT_EQ(selection_text({clip, std::nullopt}), R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    // Here start_ms comes before end_ms, unlike in the value form, so the two outputs cannot be
    // compared as strings.
    EXPECT_EQ(selection_text({clip, Trim{1'500, 90'000}}),
              R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":1500,"end_ms":90000}})");
    // The largest unsigned 64-bit value has to print digit for digit, which would fail if it
    // passed through a double.
    EXPECT_EQ(serialize_trim({0, 18'446'744'073'709'551'615u}).dump(),
              R"({"start_ms":0,"end_ms":18446744073709551615})");
}

TEST(SelectionValue, ByteOrderedForTheDraftsAndReadsBack) {
    const Selection trimmed{clip, Trim{100, 250}};
    EXPECT_EQ(selection_to_value(trimmed).dump(),
              R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"end_ms":250,"start_ms":100}})");
    // A missing trim is left out altogether and not written as null, though the reader accepts
    // both.
    EXPECT_FALSE(selection_to_value({clip, std::nullopt}).contains("trim"));
    for (const Selection& selection : {trimmed, Selection{clip, std::nullopt}}) {
        auto back = selection_from_value(selection_to_value(selection));
        // ASSERT stops the test here, because the next line dereferences the result and a failed
        // read holds no selection.
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, selection);
        auto from_text = deserialize_selection(selection_text(selection));
        ASSERT_TRUE(from_text.ok());
        EXPECT_EQ(*from_text, selection);
    }
}

struct ReadCase {
    const char* text;
    // An empty value means the read must fail; a selection without a trim is a present value whose
    // own trim is empty.
    std::optional<Selection> expected;  // none: refused
};

TEST(DeserializeSelection, TableOfForms) {
    const std::string id = clip.hyphenated();
    const Selection whole{clip, std::nullopt};
    const Selection trimmed{clip, Trim{5, 900}};
    // Upper-case ids read as the same id, but the form without hyphens is refused. Numbers must be
    // unsigned integers: -1, 1.0 and "1" fail, and so does 18446744073709551616, one past the
    // 64-bit maximum. Arrays must have the right length, one or two items for a selection and
    // exactly two for a trim, and text after the closing brace is an error.
    const std::vector<ReadCase> cases = {
        // Objects: members in any order, others ignored, trim missing or null.
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", whole},
        {R"({"trim":null,"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", whole},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","note":[1,2]})", whole},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"end_ms":900,"start_ms":5,"x":1}})", trimmed},
        // Positional forms.
        {R"(["0f8fad5b-d9cb-469f-a165-70867728950e"])", whole},
        {R"(["0f8fad5b-d9cb-469f-a165-70867728950e",null])", whole},
        {R"(["0f8fad5b-d9cb-469f-a165-70867728950e",[5,900]])", trimmed},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":[5,900]})", trimmed},
        // A member twice, at either level.
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":1,"start_ms":2,"end_ms":3}})",
         std::nullopt},
        // Missing or wrong members.
        {R"({})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":7})", std::nullopt},
        {R"({"id":"0f8fad5bd9cb469fa16570867728950e"})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950"})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":5}})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":-1,"end_ms":900}})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":1.0,"end_ms":900}})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":"1","end_ms":900}})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":0,"end_ms":18446744073709551616}})",
         std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":true})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":[5]})", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":[5,900,1]})", std::nullopt},
        {R"([])", std::nullopt},
        {R"(["0f8fad5b-d9cb-469f-a165-70867728950e",null,null])", std::nullopt},
        {R"("0f8fad5b-d9cb-469f-a165-70867728950e")", std::nullopt},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e"} x)", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = deserialize_selection(c.text);
        // Refusals are settled first, since the comparison below dereferences the expected value.
        if (!c.expected) {
            EXPECT_FALSE(read.ok());
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, *c.expected);
    }
}

TEST(DeserializeTrim, ChecksNoInvariantsOfItsOwn) {
    // A reversed or over-long range reads: its users check what they need.
    auto reversed = deserialize_trim(R"({"start_ms":900,"end_ms":5})");
    ASSERT_TRUE(reversed.ok());
    // The start lies after the end and is kept as read, neither swapped nor refused.
    EXPECT_EQ(*reversed, (Trim{900, 5}));
    auto long_range = deserialize_trim("[0,18446744073709551615]");
    ASSERT_TRUE(long_range.ok());
    // The positional form works for a trim on its own too, and its end keeps full 64-bit
    // precision.
    EXPECT_EQ(long_range->end_ms, 18'446'744'073'709'551'615u);
}

}  // namespace
}  // namespace evidence
