// The clip side file: normalisation rules, the reader's refusals, the exact
// written form, and the operations that change moments.

#include <gtest/gtest.h>

#include "core/time.h"
#include "media/clip_library.h"
#include "media/clip_metadata.h"
#include "media/media_test_support.h"

namespace media {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in namespace media beside
// Moment. Without it a failed comparison would show a moment as raw bytes.
void PrintTo(const Moment& m, std::ostream* os) { *os << "{" << m.at_ms << ", \"" << m.name << "\"}"; }
}  // namespace media

namespace {

using media::Moment;
using Positions = std::vector<std::uint64_t>;

// The stored list is cut, filtered and sorted. A position must lie strictly below the duration, or
// below 600,000 ms when the duration is unknown.
TEST(NormalizeMarkers, CapOrderAndLimit) {
    struct Case {
        Positions stored;
        std::optional<std::uint64_t> duration;
        Positions expected;
    } cases[] = {
        {{5000, 1000, 1000, 700000}, 600000, {1000, 5000}},
        {{599999, 600000}, std::nullopt, {599999}},  // unknown duration: below 600,000
        {{1999, 2000, 2001}, 2000, {1999}},          // a position equal to the duration is dropped
        {{}, 10, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(media::normalize_markers(c.stored, c.duration), c.expected);

    // 130 valid positions in descending order: the first 128 stored, that is
    // the 128 largest, survive.
    Positions descending;
    // Descending order tells the two possible sequences apart: sorting before the cut would keep
    // 1,000 to 128,000 instead. The unsigned counter ends the loop at 0, so it never wraps.
    for (std::uint64_t p = 130; p >= 1; --p) descending.push_back(p * 1000);
    Positions expected;
    // The last two pushed, 2,000 and 1,000, fall to the cap, so the expected list starts at 3 *
    // 1000, in ascending order.
    for (std::uint64_t p = 3; p <= 130; ++p) expected.push_back(p * 1000);
    EXPECT_EQ(media::normalize_markers(descending, std::nullopt), expected);

    // The cap counts before duplicates are removed.
    Positions repeated(128, 7);
    // The 8 is the 129th entry and is cut while the 128 sevens still count one by one. Removing
    // duplicates first would give 7 and 8.
    repeated.push_back(8);
    // Braces make a list holding the one value 7, whereas the parentheses above make 128 copies of
    // 7.
    EXPECT_EQ(media::normalize_markers(repeated, std::nullopt), Positions{7});
}

// The positions decide which moments exist, and the stored moments only lend their names.
TEST(NormalizeMoments, OneMomentPerPositionFirstNameWins) {
    std::vector<Moment> stored = {{1000, "first"}, {1000, "second"}, {1500, "dropped"}, {3000, "  late\t"}};
    // Duration 2,500 drops 3,000. The name at 1,500 has no position to attach to, and 2,000 has no
    // stored name, so it stays unnamed.
    auto moments = media::normalize_moments({2000, 1000, 3000}, stored, 2500);
    EXPECT_EQ(moments, (std::vector<Moment>{{1000, "first"}, {2000, ""}}));
    // With no duration the 600,000 limit applies, so 3,000 survives and its stored name comes back
    // trimmed.
    auto unknown_duration = media::normalize_moments({3000}, stored, std::nullopt);
    EXPECT_EQ(unknown_duration, (std::vector<Moment>{{3000, "late"}}));
}

// Trimming has to hold after the cut as well: 63 x's and " yz" cut to 64 characters would end in a
// blank, so 63 remain. The literal with control characters is split into pieces because a hex
// escape swallows every hex digit after it, and "\x01b" would be a single escape.
TEST(NormalizeMomentName, TrimControlAndLength) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"  \tword \t ", "word"},
        {"a\x01"
         "b\x7f"
         "c\xc2\x85"
         "d",
         "abc d"},  // controls removed, not replaced; U+0085 is a line break, so a space
        {std::string(70, 'x'), std::string(64, 'x')},
        {"\xc3\xa9" + std::string(69, 'e'), "\xc3\xa9" + std::string(63, 'e')},  // characters, not bytes
        {"\xe3\x80\x80name\xe3\x80\x80", "name"},                                // Unicode blanks
        {"", ""},
        // No blank survives at either end, whatever hid it or wherever the cut falls.
        {"\x07 a", "a"},
        {"a \x1b", "a"},
        {" \x01 \x02 b c \x03 ", "b c"},
        {std::string(63, 'x') + " yz", std::string(63, 'x')},
        {"\x01\x02", ""},
        // The display form: bidirectional controls removed, line breaks join
        // words with one space.
        {"Mara \u202Eevil.exe\u202C Quill", "Mara evil.exe Quill"},
        {"Breach\r\nstairs\u2028left\u2029", "Breach stairs left"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::normalize_moment_name(c.in), c.out) << c.in;
}

class SideFile : public ::testing::Test {
  protected:
    // The clip must exist before its info is taken, since the size and modification time read here
    // are what a side file has to match.
    void SetUp() override {
        id = core::Uuid::random_v4();
        clip = media::clip_path(dir.path(), id);
        testing_support::write_text(clip, "not really a video, only its size matters here");
        info = media::check_clip_file(clip).value();
    }
    // Bypasses the real writer, so a test can store text that the writer would not produce.
    void write_side(const std::string& json) { testing_support::write_text(media::side_file_path(clip), json); }
    // Builds a side file that matches the clip. The extra members are raw JSON text and must bring
    // their own leading comma; a size_delta other than 0 makes the recorded size disagree with the
    // clip.
    std::string side_for(const std::string& members, std::uint64_t size_delta = 0) {
        return R"({"size": )" + std::to_string(info.size + size_delta) + R"(, "modifiedAt": ")" +
               core::format_rfc3339_utc(info.modified) + "\"" + members + "}";
    }

    testing_support::TempDir dir;
    core::Uuid id;
    std::filesystem::path clip;
    // The reader compares the side file with this copy, so a test can change the expected time
    // here without touching the clip.
    media::ClipFileInfo info;
};

TEST_F(SideFile, WrittenFormIsExact) {
    // These seconds are midnight UTC on 1 January 2026. The nanoseconds end in two zeros to show
    // that all nine digits are written.
    info.modified = core::SystemTime(std::chrono::seconds(1'767'225'600) + std::chrono::nanoseconds(123'456'700));
    // The writer normalises too: the moments come out sorted, " b " is trimmed, and 9,000 is
    // dropped as past the 4,000 ms duration.
    ASSERT_TRUE(media::write_clip_metadata(clip, info, 4000, {{3000, " b "}, {1000, "a"}, {9000, "gone"}}).ok());
    EXPECT_EQ(testing_support::read_text(dir / (id.hyphenated() + ".json")),
              "{\n"
              "  \"size\": " +
                  std::to_string(info.size) +
                  ",\n"
                  "  \"modifiedAt\": \"2026-01-01T00:00:00.123456700Z\",\n"
                  "  \"durationMs\": 4000,\n"
                  "  \"markersMs\": [\n    1000,\n    3000\n  ],\n"
                  "  \"moments\": [\n"
                  "    {\n      \"atMs\": 1000,\n      \"name\": \"a\"\n    },\n"
                  "    {\n      \"atMs\": 3000,\n      \"name\": \"b\"\n    }\n"
                  "  ]\n"
                  "}\n");
}

TEST_F(SideFile, RoundTripAndNullDuration) {
    ASSERT_TRUE(media::write_clip_metadata(clip, info, std::nullopt, {{500, "x"}}).ok());
    auto read = media::read_clip_metadata(clip, info);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size, info.size);
    // The time goes through its text form and back, so any rounding on the way could break this
    // equality.
    EXPECT_EQ(read->modified_at, info.modified);
    EXPECT_FALSE(read->duration_ms.has_value());
    EXPECT_EQ(read->markers_ms, Positions{500});
    EXPECT_EQ(read->moments, (std::vector<Moment>{{500, "x"}}));
}

TEST_F(SideFile, ReaderAcceptsTheseForms) {
    struct Case {
        std::string json;
        std::optional<std::uint64_t> duration;
        std::vector<Moment> moments;
    } cases[] = {
        // No "moments": one unnamed moment per position.
        {side_for(R"(, "durationMs": 9000, "markersMs": [2000, 1000])"), 9000, {{1000, ""}, {2000, ""}}},
        // A duration of 0 is unknown, so positions up to 599,999 stay.
        {side_for(R"(, "durationMs": 0, "markersMs": [599999, 600000], "moments": [])"), std::nullopt, {{599999, ""}}},
        {side_for(R"(, "durationMs": null, "markersMs": [], "extra": {"x": 1})"), std::nullopt, {}},
        {side_for(R"(, "markersMs": [1], "moments": [{"name": "n", "atMs": 1, "x": 2}])"), std::nullopt, {{1, "n"}}},
        // A name from the file takes the display form as it is read.
        {side_for(R"(, "markersMs": [1], "moments": [{"atMs": 1, "name": "Mara \u202Eexe.\u202C\nQuill"}])"),
         std::nullopt,
         {{1, "Mara exe. Quill"}}},
    };
    for (const auto& c : cases) {
        write_side(c.json);
        auto read = media::read_clip_metadata(clip, info);
        ASSERT_TRUE(read.has_value()) << c.json;
        EXPECT_EQ(read->duration_ms, c.duration) << c.json;
        EXPECT_EQ(read->moments, c.moments) << c.json;
    }
}

TEST_F(SideFile, SameInstantWithAnotherOffsetIsAccepted) {
    info.modified = core::SystemTime(std::chrono::seconds(1'767'225'600) + std::chrono::nanoseconds(5));
    // Written by hand because side_for would give the time in UTC. 02:30 at offset +02:30 is
    // midnight UTC, the same instant as info.modified.
    write_side(R"({"size": )" + std::to_string(info.size) +
               R"(, "modifiedAt": "2026-01-01T02:30:00.000000005+02:30", "markersMs": [7]})");
    EXPECT_TRUE(media::read_clip_metadata(clip, info).has_value());
    info.modified += std::chrono::nanoseconds(1);  // exact to the nanosecond
    EXPECT_FALSE(media::read_clip_metadata(clip, info).has_value());
}

TEST_F(SideFile, ReaderIgnoresBrokenOrForeignFiles) {
    std::string padded = side_for(R"(, "markersMs": [])");
    // Blanks before the closing brace are valid JSON whitespace, so only the size of the file can
    // be the reason for refusing it.
    padded.insert(padded.size() - 1, std::string(65'537 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 65'537u);
    const std::string cases[] = {
        padded,                                             // over 64 KiB
        side_for(R"(, "markersMs": [])", 1),                // size one byte off
        side_for(""),                                       // no "markersMs"
        side_for(R"(, "markersMs": [], "markersMs": [])"),  // a member twice
        side_for(R"(, "markersMs": [-1])"),
        side_for(R"(, "markersMs": [1.5])"),
        side_for(R"(, "markersMs": [], "durationMs": "100")"),
        side_for(R"(, "markersMs": [], "moments": null)"),
        side_for(R"(, "markersMs": [], "moments": [{"atMs": 1}])"),
        R"({"size": 1, "modifiedAt": "yesterday", "markersMs": []})",
        "not json",
        "[]",
    };
    for (const auto& json : cases) {
        write_side(json);
        // The padded case is over 64 KiB, so only its first 200 characters go into a failure
        // message.
        EXPECT_FALSE(media::read_clip_metadata(clip, info).has_value()) << json.substr(0, 200);
    }
    // Just at the limit it is read.
    std::string limit = side_for(R"(, "markersMs": [])");
    // The same padding one byte shorter is accepted, which puts the limit at 65,536 bytes
    // inclusive.
    limit.insert(limit.size() - 1, std::string(65'536 - limit.size(), ' '));
    write_side(limit);
    EXPECT_TRUE(media::read_clip_metadata(clip, info).has_value());

    // A folder or a link in its place is not read.
    std::filesystem::remove(media::side_file_path(clip));
    // The link's target holds content the reader would accept in the side file's own place, so the
    // refusal comes from the link. The old side file has to go first, as a link cannot be created
    // over an existing path.
    testing_support::write_text(dir / "elsewhere.json", side_for(R"(, "markersMs": [])"));
    std::filesystem::create_symlink(dir / "elsewhere.json", media::side_file_path(clip));
    EXPECT_FALSE(media::read_clip_metadata(clip, info).has_value());
}

TEST_F(SideFile, AddMarkersKeepsNamesOfKeptPositions) {
    ASSERT_TRUE(media::write_clip_metadata(clip, info, 10000, {{1000, "keep"}, {2000, "lose"}}).ok());
    // The given list replaces the saved one: 1,000 keeps its name, 2,000 is gone, 3,000 is new and
    // unnamed, and 20,000 lies past the saved duration of 10,000.
    ASSERT_TRUE(media::add_clip_markers(dir.path(), id, {3000, 1000, 20000}).ok());
    auto read = media::read_clip_metadata(clip, info);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->duration_ms, 10000u);
    EXPECT_EQ(read->moments, (std::vector<Moment>{{1000, "keep"}, {3000, ""}}));

    // Without a side file: the positions alone, no duration.
    auto other = core::Uuid::random_v4();
    testing_support::write_text(media::clip_path(dir.path(), other), "x");
    ASSERT_TRUE(media::add_clip_markers(dir.path(), other, {5}).ok());
    // This clip has its own size and time, so the fixture's info would not match its side file.
    auto fresh = media::read_clip_metadata(media::clip_path(dir.path(), other),
                                           media::check_clip_file(media::clip_path(dir.path(), other)).value());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->moments, (std::vector<Moment>{{5, ""}}));

    auto missing = media::add_clip_markers(dir.path(), core::Uuid::random_v4(), {1});
    ASSERT_FALSE(missing.ok());
    // 2 is ENOENT on Linux: no clip has this fresh id.
    EXPECT_EQ(missing.error().system_code, 2);
}

TEST_F(SideFile, SetMomentName) {
    ASSERT_TRUE(media::write_clip_metadata(clip, info, 10000, {{1000, "old"}, {2000, ""}}).ok());
    // The inner tab is a control character and is removed without leaving a space, hence
    // "newname".
    ASSERT_TRUE(media::set_moment_name(dir.path(), id, 2000, "  new\tname ").ok());
    EXPECT_EQ(media::read_saved_moments(clip, info), (std::vector<Moment>{{1000, "old"}, {2000, "newname"}}));
    // A name of blanks alone clears the name but keeps the moment, which is still first in
    // position order.
    ASSERT_TRUE(media::set_moment_name(dir.path(), id, 1000, " \t").ok());
    EXPECT_EQ(media::read_saved_moments(clip, info)[0].name, "");

    auto gone = media::set_moment_name(dir.path(), id, 1500, "x");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, "This moment no longer exists.");

    // The clip changed since its side file was written.
    testing_support::write_text(clip, "a different clip");
    // The new text has another length, so the side file no longer matches. Position 1,000 is still
    // listed in it, which is why the message differs from the one for a missing moment.
    auto stale = media::set_moment_name(dir.path(), id, 1000, "x");
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().message, "This clip no longer has saved moments.");
}

}  // namespace
