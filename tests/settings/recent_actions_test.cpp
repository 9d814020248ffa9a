/*
 * Tests the list of recent actions, from building an entry through adding it to writing and
 * reading the JSON file. Loading from a path where no file exists gives an empty store tied to
 * that path, and each add of an owned entry then rewrites the file, so a second load shows what
 * was saved. The newest entry is at the front, and an entry replaces an earlier one with the same
 * account, id and cadet flag. Both adding and loading stop at 100 entries.
 */
#include <gtest/gtest.h>

#include "settings/recent_actions.h"
#include "testing/temp_dir.h"

using core::Json;
using settings::RecentActions;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Account, id and flag decide whether two entries are the same record; the title is open to change
// so that a test can tell which of two was kept.
settings::Entry entry(const Json& account, std::uint64_t id, bool cadet, std::string_view title = "Title") {
    return settings::new_recent_action(&account, id, cadet, title, "Submitted");
}

}  // namespace

TEST(RecentActions, SameRecordIsKeptOnceAtTheFront) {
    TempDir tmp;
    RecentActions store = settings::load_recent_actions(tmp / "recent-actions.json");
    Json member = 42;
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 7, true, "First")).ok());
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 8, true)).ok());
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 7, false)).ok());  // another kind of record
    ASSERT_TRUE(settings::add_recent_action(store, entry(Json("other"), 7, true)).ok());
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 7, true, "Second")).ok());
    // Five adds give four entries: the last one matches the first in account 42, id 7 and flag
    // true, so "Second" takes the place of "First" and moves to the front.
    ASSERT_EQ(store.entries.size(), 4u);
    EXPECT_EQ(store.entries[0].title, "Second");
    // A numeric account is stored as text.
    EXPECT_EQ(store.entries[0].account, "42");

    RecentActions again = settings::load_recent_actions(tmp / "recent-actions.json");
    EXPECT_EQ(again.entries, store.entries);
}

TEST(RecentActions, TextsAreCleanedAndCut) {
    Json member = "m";
    auto e = settings::new_recent_action(&member, 1, false, std::string(150, 'x') + "\n", "line\nfeed\tend\u202e");
    // The line feed at the end is dropped and the 150 letters are cut to 100. The status has a
    // shorter limit of 70.
    EXPECT_EQ(e.title, std::string(100, 'x'));
    // One line: a line feed joins with a space, a tab and a bidi control go.
    EXPECT_EQ(e.status, "line feedend");
    auto long_status = settings::new_recent_action(&member, 1, false, "t", std::string(80, 's'));
    EXPECT_EQ(long_status.status.size(), 70u);
}

TEST(RecentActions, OnlyOwnedEntriesAreWrittenAndTheStoreIsCapped) {
    TempDir tmp;
    RecentActions store = settings::load_recent_actions(tmp / "recent-actions.json");
    // None of these values can serve as an account: null, an empty text, one of 129 characters and
    // a boolean. Adding still succeeds, but the entry has no owner.
    for (const Json& unusable : {Json(nullptr), Json(""), Json(std::string(129, 'a')), Json(true)}) {
        ASSERT_TRUE(settings::add_recent_action(store, entry(unusable, 1, true)).ok());
    }
    EXPECT_EQ(store.entries.size(), 1u);  // all four are the same account-less record
    // With nothing owned to save, no file is created.
    EXPECT_FALSE(std::filesystem::exists(tmp / "recent-actions.json"));

    Json member = 5;
    for (std::uint64_t id = 1; id <= 101; ++id)
        ASSERT_TRUE(settings::add_recent_action(store, entry(member, id, false)).ok());
    // One ownerless entry and 101 new ones make 102, so the cap has pushed out two. The 100 owned
    // entries on disk show that the ownerless one was among them.
    ASSERT_EQ(store.entries.size(), 100u);
    EXPECT_EQ(store.entries.front().id, 101u);
    auto on_disk = settings::load_recent_actions(tmp / "recent-actions.json");
    EXPECT_EQ(on_disk.entries.size(), 100u);
    for (const auto& e : on_disk.entries) EXPECT_TRUE(e.account.has_value());

    // Every entry left has an owner, so this must remove nothing.
    settings::drop_unowned_recent_actions(store);
    EXPECT_EQ(store.entries.size(), 100u);
}

TEST(RecentActions, LoadingIsLenientInFormButAllOrNothing) {
    TempDir tmp;
    auto path = tmp / "recent-actions.json";
    // Three accepted forms: an object with an unknown key and no account, a plain array with the
    // values in field order, and an object whose account is null.
    write_text(path, R"([
      {"id": 3, "cadet": true, "title": "T", "status": "S", "recorded": "2026-03-05T15:02:11+01:00", "extra": 1},
      ["9", 4, false, "T2", "S2", "2026-03-05T14:02:11.5Z"],
      {"account": null, "id": 5, "cadet": false, "title": "T3", "status": "S3", "recorded": "2026-03-05T14:02:11Z"}
    ])");
    auto store = settings::load_recent_actions(path);
    ASSERT_EQ(store.entries.size(), 3u);
    EXPECT_FALSE(store.entries[0].account);
    // 15:02:11 at an offset of one hour is 14:02:11 in UTC.
    EXPECT_EQ(core::format_rfc3339_utc(store.entries[0].recorded), "2026-03-05T14:02:11Z");
    EXPECT_EQ(store.entries[1].account, "9");
    // Half a second survives loading and is printed with three digits.
    EXPECT_EQ(core::format_rfc3339_utc(store.entries[1].recorded), "2026-03-05T14:02:11.500Z");

    // One entry without `recorded` empties the whole list; the next add
    // rewrites the file with the new entry alone.
    write_text(path, R"([{"account": "1", "id": 3, "cadet": true, "title": "T", "status": "S"}])");
    store = settings::load_recent_actions(path);
    EXPECT_TRUE(store.entries.empty());
    Json member = 1;
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 9, true)).ok());
    EXPECT_EQ(settings::load_recent_actions(path).entries.size(), 1u);

    // Builds an array of 150 entries with the ids 1 to 150, with a comma before each but the
    // first.
    std::string many = "[";
    for (int i = 0; i < 150; ++i) {
        many += (i ? "," : "") + std::string(R"({"account":"1","id":)") + std::to_string(i + 1) +
                R"(,"cadet":false,"title":"t","status":"s","recorded":"2026-01-01T00:00:00Z"})";
    }
    write_text(path, many + "]");
    store = settings::load_recent_actions(path);
    ASSERT_EQ(store.entries.size(), 100u);
    // Loading keeps the first 100 in file order, so the last one kept has id 100 and the ids 101
    // to 150 are dropped.
    EXPECT_EQ(store.entries.back().id, 100u);
}

TEST(RecentActions, TheAccountSelectsEntriesWhetherItsIdIsANumberOrText) {
    // Built directly and not loaded from a path; adding still reports success, so the list can be
    // used in memory.
    RecentActions store;
    Json as_number = 42;
    Json as_text = "42";
    ASSERT_TRUE(settings::add_recent_action(store, entry(as_number, 1, true)).ok());
    ASSERT_TRUE(settings::add_recent_action(store, entry(Json(43), 2, true)).ok());
    // The number 42 and the text "42" select the same entry. Account 43 is left out by its id, and
    // the next check is empty because the flag has to match as well.
    EXPECT_EQ(settings::recent_actions_for_account(store, &as_text, true).size(), 1u);
    EXPECT_TRUE(settings::recent_actions_for_account(store, &as_text, false).empty());
    EXPECT_EQ(settings::json_scalar_to_string(Json(1.5)), "1.5");
}

TEST(RecentActions, WrittenFileKeepsTheKeyOrder) {
    TempDir tmp;
    RecentActions store = settings::load_recent_actions(tmp / "r.json");
    Json member = "acc";
    ASSERT_TRUE(settings::add_recent_action(store, entry(member, 12, true, "Basic training")).ok());
    std::string text = read_text(tmp / "r.json");
    std::vector<std::size_t> positions;
    for (const char* key : {"\"account\"", "\"id\"", "\"cadet\"", "\"title\"", "\"status\"", "\"recorded\""}) {
        // The quotes are part of the search, so a word inside a value is not taken for a key.
        // Rising positions mean that the keys stand in the listed order.
        positions.push_back(text.find(key));
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    EXPECT_EQ(text.back(), '\n');
}
