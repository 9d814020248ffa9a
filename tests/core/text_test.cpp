/*
 * Checks the helpers that prepare text for display: cleaning and capping foreign text, joining
 * sentences, cutting, counting and trimming by character, and labelling a clip with its local
 * time. Most cases are table rows of an input and the exact bytes expected back. Lengths are
 * counted in characters, not bytes, so many rows use UTF-8 sequences of several bytes. The clip
 * label depends on the process's time zone, which its test sets and then clears.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "core/time.h"
#include "testing/environment.h"

using core::LineFeeds;

TEST(SanitizeDisplayText, DropsControlCharactersAndCountsCharacters) {
    struct Case {
        std::string_view input;
        std::size_t limit;
        LineFeeds line_feeds;
        std::string_view expected;
    };
    // Drop removes a tab or NUL without a trace but turns a run of breaks between words into one
    // space, and breaks at either end into nothing. Keep turns each break into a line feed and
    // counts CR LF as one, so "a\r\rb\r\nc\r" has two after a and one after b. The first input
    // gives its length, as its NUL would otherwise end the string.
    const Case cases[] = {
        {std::string_view("a\0b\tc", 5), 10, LineFeeds::Drop, "abc"},
        {"line\r\nnext", 20, LineFeeds::Keep, "line\nnext"},
        // On one line a break joins the words with one space.
        {"line\r\nnext", 20, LineFeeds::Drop, "line next"},
        {"\nMara\n\nQuill\n", 20, LineFeeds::Drop, "Mara Quill"},
        {"a b\nc", 20, LineFeeds::Drop, "a b c"},
        {"ab\ncd", 3, LineFeeds::Drop, "ab"},  // no space left for the next word
        // U+2028 and U+2029 are line breaks too.
        {"one\u2028two\u2029three", 20, LineFeeds::Drop, "one two three"},
        {"one\u2028two\u2029three", 20, LineFeeds::Keep, "one\ntwo\nthree"},
        // Overrides, embeddings, isolates and marks are removed: "Mara
        // \u202Eevil.exe\u202C Quill" would read "Mara exe.live Quill".
        {"Mara \u202Eevil.exe\u202C Quill", 40, LineFeeds::Drop, "Mara evil.exe Quill"},
        {"\u2066a\u2067b\u2068c\u2069\u200e\u200f\u061c\u202a\u202b\u202d", 40, LineFeeds::Keep, "abc"},
        {"\u202E\u202E\u202Eab", 2, LineFeeds::Drop, "ab"},  // the cap counts what is shown
        {"Arabic \u0627\u0644 text", 40, LineFeeds::Drop, "Arabic \u0627\u0644 text"},
        // NEL, VT, FF and a lone CR are line breaks as well: dropping them
        // would glue the words around them.
        {"x\xc2\x85y\xc2\x9fz", 10, LineFeeds::Keep, "x\nyz"},  // U+0085, U+009F
        {"one\xc2\x85two\vthree\ffour\rfive", 40, LineFeeds::Drop, "one two three four five"},
        {"one\xc2\x85two\vthree\ffour\rfive", 40, LineFeeds::Keep, "one\ntwo\nthree\nfour\nfive"},
        {"a\r\rb\r\nc\r", 10, LineFeeds::Keep, "a\n\nb\nc\n"},
        {"a\xc2\xa0"
         "b\xe2\x80\x8b"
         "c",
         10, LineFeeds::Drop,
         "a\xc2\xa0"
         "b\xe2\x80\x8b"
         "c"},                                                                 // kept
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, LineFeeds::Drop, "\xc3\xa9\xc3\xa9"},  // characters, not bytes
        {"\x01\x02"
         "abc",
         2, LineFeeds::Drop, "ab"},  // limit counts after removal
        {"abc", 0, LineFeeds::Drop, ""},
        {"a\xff"
         "b",
         10, LineFeeds::Drop,
         "a\xef\xbf\xbd"
         "b"},  // invalid UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::sanitize_display_text(c.input, c.limit, c.line_feeds), c.expected) << c.input;
    }
    std::string target = "full";
    core::append_sanitized(target, "more", 0, LineFeeds::Drop);
    EXPECT_EQ(target, "full");
    // The limit covers only what is added, not the four characters already there: the tab is
    // dropped free of charge, then "mo" uses up the 2.
    core::append_sanitized(target, "\tmore", 2, LineFeeds::Drop);
    EXPECT_EQ(target, "fullmo");
}

TEST(TextHelpers, AppendSentenceAddsAStopOnlyWhereTheFirstLacksOne) {
    const std::string next = "Refresh this report before editing again.";
    // A closing quote or bracket is looked through to the mark before it, so "(Closed.)" gets no
    // second stop. Blanks at the end go before the stop is added, and a first text that is empty
    // or blank leaves the next sentence alone, with no space before it.
    const std::pair<std::string, std::string> cases[] = {
        {"The entry does not fit the end", "The entry does not fit the end. " + next},
        {"The entry does not fit.", "The entry does not fit. " + next},
        {"Is the clip gone?", "Is the clip gone? " + next},
        {"Refused!", "Refused! " + next},
        {"Too late\u2026", "Too late\u2026 " + next},
        {"It said \u201cstop.\u201d", "It said \u201cstop.\u201d " + next},
        {"(Closed.)", "(Closed.) " + next},
        {"Trailing blanks  \n", "Trailing blanks. " + next},
        {"Time 10:00", "Time 10:00. " + next},
        {"", next},
        {" \n", next},
    };
    for (const auto& [first, joined] : cases) {
        std::string text = first;
        core::append_sentence(text, next);
        EXPECT_EQ(text, joined) << first;
    }
}

TEST(TextHelpers, TruncateCountAndTrim) {
    // The tab counts as one of the three characters and stays: unlike the sanitizer, truncation
    // only cuts.
    EXPECT_EQ(core::truncate_chars("a\tb\xc3\xa9"
                                   "c",
                                   3),
              "a\tb");
    // The third character takes two bytes; a cut after three bytes would split it.
    EXPECT_EQ(core::truncate_chars("ab\xc3\xa9"
                                   "c",
                                   3),
              "ab\xc3\xa9");
    // Four characters in eight bytes: two of one byte, one of two and one of four.
    EXPECT_EQ(core::count_chars("ab\xc3\xa9\xf0\x9f\x98\x80"), 4u);
    // The ideographic space U+3000 goes from the front, while the no-break space inside the name
    // stays.
    EXPECT_EQ(core::trim_unicode_space("\xe3\x80\x80 \tname\xc2\xa0x \n"), "name\xc2\xa0x");
    EXPECT_EQ(core::trim_unicode_space(" \xe2\x80\x83 "), "");
}

#include <cstdlib>

#include "core/shell_helpers.h"

TEST(ShellHelpers, ClipLabelUsesLocalTimeAndAMissingPathFails) {
    // In a POSIX TZ string the sign is what must be added to local time to get UTC, so JST-9 lies
    // nine hours ahead. 23:30 UTC on 5 March becomes 08:30 on the 6th, which checks the date as
    // well as the hour.
    testing_support::set_env("TZ", "JST-9");
    testing_support::reread_time_zone();
    auto created = core::parse_rfc3339("2026-03-05T23:30:00Z").value();
    EXPECT_EQ(core::format_local_time(created), "Clip \u00b7 06 Mar, 08:30:00");
    // Clearing the variable is followed by another reread, so that the nine-hour offset does not
    // stay in force for tests that run later in this process.
    testing_support::unset_env("TZ");
    testing_support::reread_time_zone();

    auto missing = core::open_in_default_app("/nonexistent/ostrel/clip.mp4");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, core::kCouldNotOpenItem);
}
