/*
 * Checks which palette entries a query leaves visible, and in what order. Each test builds a
 * palette from a small source, sets the query, runs the filter and reads the visible indices back
 * as titles. The filter works on the palette in place and may add entries for a typed number, so
 * the entry list can change between queries.
 */
#include <gtest/gtest.h>

#include "palette/command_palette.h"

namespace {

using palette::CommandPalette;

// The visible list holds indices into the entries in ranked order, so the titles come out in the
// order the member would see.
std::vector<std::string> titles(const CommandPalette& p) {
    std::vector<std::string> out;
    for (std::size_t i : p.visible) out.push_back(p.entries[i].title);
    return out;
}

// The query is still empty on return; callers set it and then run the filter themselves.
CommandPalette built(bool cadet, bool other, std::vector<workflow::DraftEntry> drafts = {}) {
    palette::PaletteSource source;
    source.drafts = std::move(drafts);
    source.creatable[3] = cadet;
    source.creatable[0] = other;
    CommandPalette p;
    palette::rebuild_palette_entries(p, source, false, false);
    return p;
}

TEST(PaletteFilter, QueryTable) {
    // A number offers one entry per creatable kind, with spaces, "#" and leading zeros dropped:
    // "#0042" becomes 42. Zero, a bare "#" and 2^64, one more than 64 bits hold, offer nothing.
    // "go rec" finds titles without "go" in them, so matching looks beyond the title.
    struct Case {
        const char* query;
        bool cadet, other;
        std::vector<std::string> expected;
    } cases[] = {
        {"#0042", true, true, {"Open cadet training #42", "Open action or officer training #42"}},
        {"  17 ", false, true, {"Open action or officer training #17"}},
        {"go rec", true, true, {"Recorder", "Recordings", "Recording studio", "Recent actions"}},
        {"GO REC", true, true, {"Recorder", "Recordings", "Recording studio", "Recent actions"}},
        {"0", true, true, {}},
        {"#", true, true, {}},
        {"18446744073709551616", true, true, {}},
        {"zzz", true, true, {}},
        // "ord" only inside a word: both entries score 1, build order kept; "ings" too.
        {"cord", true, false, {"Recorder", "Recordings", "Recording studio", "Start recording"}},
        {"start", true, false, {"Start Cadet training", "Start recording"}},
    };
    for (const Case& c : cases) {
        CommandPalette p = built(c.cadet, c.other);
        p.query = c.query;
        palette::filter_palette_entries(p);
        EXPECT_EQ(titles(p), c.expected) << c.query;
    }
}

TEST(PaletteFilter, RankingWordStartsFirstAndPanelEntriesGoOnNextFilter) {
    CommandPalette p = built(true, true);
    p.query = "ing";  // begins no word of "Training" entries but is inside many
    palette::filter_palette_entries(p);
    // A score of 1 marks a match inside a word rather than at its start.
    for (std::size_t i : p.visible) EXPECT_EQ(palette::palette_match_score(p.entries, "ing", i), 1u);
    p.query = "tr";
    palette::filter_palette_entries(p);
    ASSERT_FALSE(p.visible.empty());
    EXPECT_EQ(p.entries[p.visible.front()].title, "Trainer workspace");
    // "#9" adds panel entries; the next filter removes them.
    const std::size_t built_count = p.entries.size();
    p.query = "#9";
    palette::filter_palette_entries(p);
    // Two more, because both kinds were made creatable.
    EXPECT_EQ(p.entries.size(), built_count + 2);
    // Backspace filters again by itself, so the added entries are gone without a separate filter
    // call.
    palette::palette_backspace(p);
    EXPECT_EQ(p.query, "#");
    EXPECT_EQ(p.entries.size(), built_count);
}

TEST(PaletteFilter, DraftsAreFoundByMemberName) {
    workflow::DraftEntry draft;
    draft.action_type = workflow::ActionType::CadetTraining;
    draft.subject_text = "Jonas Ärmel";
    CommandPalette p = built(true, false, {draft});
    // Drafts are placed ahead of the other entries.
    EXPECT_EQ(p.entries.front().title, "Resume Cadet training");
    // No "Start Cadet training" while a draft of that kind exists.
    for (const auto& e : p.entries) EXPECT_NE(e.title, "Start Cadet training");
    // Lower-case ä must match the stored Ä, so case is ignored beyond ASCII. The title lacks the
    // name; the match comes from the draft's subject.
    p.query = "ärmel";
    palette::filter_palette_entries(p);
    EXPECT_EQ(titles(p), std::vector<std::string>{"Resume Cadet training"});
    EXPECT_EQ(palette::selected_palette_entry(p),
              ui::PaletteCommand::resume_draft(workflow::ActionType::CadetTraining));
    p.query = "nothing here";
    palette::filter_palette_entries(p);
    // With nothing visible there is no selection to return.
    EXPECT_FALSE(palette::selected_palette_entry(p));
}

}  // namespace
