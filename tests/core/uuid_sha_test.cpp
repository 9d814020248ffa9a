/*
 * Checks that random UUIDs are well formed, distinct and readable again, that the parser takes
 * just the hyphenated form, and that SHA-256 gives the published digests whether the input comes
 * whole or in pieces.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/sha256.h"
#include "core/uuid.h"

TEST(Uuid, RandomIdsAreVersionFourInBothForms) {
    std::set<std::string> seen;
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant bits.
    const std::regex hyphenated("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (int i = 0; i < 200; ++i) {
        auto id = core::Uuid::random_v4();
        auto text = id.hyphenated();
        EXPECT_TRUE(std::regex_match(text, hyphenated)) << text;
        std::string without = text;
        std::erase(without, '-');
        EXPECT_EQ(id.simple(), without);
        EXPECT_EQ(core::Uuid::parse(text), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ParseRefusesOtherShapes) {
    // In order: empty, no hyphens, a last character that is not hex, an underscore in place of a
    // hyphen, and braces around a valid id.
    for (std::string_view bad : {"", "0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdeg",
                                 "01234567-89ab-cdef-0123_456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef}"}) {
        EXPECT_FALSE(core::Uuid::parse(bad)) << bad;
    }
}

TEST(Sha256, KnownDigestsAndIncrementalUpdates) {
    EXPECT_EQ(core::sha256_hex(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(core::sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    core::Sha256 incremental;
    incremental.update(std::string_view("a"));
    // An empty update must leave the running state alone, so that a, nothing and bc hash as abc.
    incremental.update(std::string_view(""));
    incremental.update(std::string_view("bc"));
    EXPECT_EQ(incremental.finish_hex(), core::sha256_hex(std::string_view("abc")));
}
