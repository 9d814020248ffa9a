/*
 * Pins down the rules for choosing clips and trimming the open one. Toggling removes a clip that
 * is already chosen and otherwise appends it, with the open clip's range if it is that clip, as
 * long as the limit passed in allows. Setting a trim point builds a candidate range from the
 * playhead and the held or default other end; an accepted range goes to the picker and to the
 * clip's selection entry, and a refused one changes only the error text. Accepted actions clear an
 * older error.
 */
#include "evidence/selection_rules.h"

#include <gtest/gtest.h>

#include "clip_ids.h"

namespace evidence {
namespace {

// Keeps the selection order, so the comparisons check positions as well as membership.
std::vector<core::Uuid> ids_of(const EvidencePicker& picker) {
    std::vector<core::Uuid> ids;
    for (const Selection& selection : picker.selections) ids.push_back(selection.id);
    return ids;
}

// Clips 1 to count, all untrimmed. The count has to stay below 10, because clip_id appends the
// number to a prefix with room for one digit.
EvidencePicker picker_with(int count) {
    EvidencePicker picker;
    for (int i = 1; i <= count; ++i) picker.selections.push_back({clip_id(i), std::nullopt});
    return picker;
}

TEST(ToggleClipSelection, RemovesEvenFromAFullListAndReaddsAtTheEnd) {
    EvidencePicker picker = picker_with(5);
    picker.error_text = "old";
    // Removal is tried on a full list because the limit must stop additions only; otherwise a
    // member with five clips could not swap one.
    toggle_clip_selection(picker, clip_id(2), 5);
    EXPECT_EQ(ids_of(picker), (std::vector{clip_id(1), clip_id(3), clip_id(4), clip_id(5)}));
    EXPECT_EQ(picker.error_text, "");
    toggle_clip_selection(picker, clip_id(2), 5);
    EXPECT_EQ(ids_of(picker), (std::vector{clip_id(1), clip_id(3), clip_id(4), clip_id(5), clip_id(2)}));
    toggle_clip_selection(picker, clip_id(6), 5);
    EXPECT_EQ(picker.selections.size(), 5u);
    EXPECT_EQ(picker.error_text, too_many_clips_text);
}

TEST(ToggleClipSelection, TheLimitIsTheReportsRemainingSlotsButTheTextSaysFive) {
    EvidencePicker picker;
    toggle_clip_selection(picker, clip_id(1), 0);
    EXPECT_TRUE(picker.selections.empty());
    // The message is fixed and says five whatever the limit passed in, here 0.
    EXPECT_EQ(picker.error_text, "Select up to five clips for this report.");
    picker = picker_with(2);
    toggle_clip_selection(picker, clip_id(3), 2);
    EXPECT_EQ(picker.selections.size(), 2u);
    EXPECT_EQ(picker.error_text, too_many_clips_text);
    // The same clip fits once the limit is 3, and the successful addition clears the error left by
    // the refusal.
    toggle_clip_selection(picker, clip_id(3), 3);
    EXPECT_EQ(picker.selections.size(), 3u);
    EXPECT_EQ(picker.error_text, "");
}

TEST(ToggleClipSelection, TheOpenClipIsAddedWithItsRange) {
    EvidencePicker picker;
    picker.current_clip = clip_id(1);
    picker.current_trim = {true, 200, 800};
    toggle_clip_selection(picker, clip_id(1), 5);
    toggle_clip_selection(picker, clip_id(2), 5);
    ASSERT_EQ(picker.selections.size(), 2u);
    EXPECT_EQ(picker.selections[0].trim, (Trim{200, 800}));
    EXPECT_EQ(picker.selections[1].trim, std::nullopt);
    // A range that covers the whole clip is no trim.
    picker.current_trim = {false, 0, 1'000};
    // The first toggle removes clip 1 and the second adds it again, this time reading the range
    // now held. Its present flag is false, so the bounds 0 and 1,000 are ignored.
    toggle_clip_selection(picker, clip_id(1), 5);
    toggle_clip_selection(picker, clip_id(1), 5);
    EXPECT_EQ(picker.selections.back().trim, std::nullopt);
}

// A clip of `duration` ms open and selected, the playhead at `playhead`.
EvidencePicker open_clip(std::uint64_t duration, std::uint64_t playhead) {
    // Clip 1 is both the open clip and selections[0], so a trim set on this picker should show up
    // in both places.
    EvidencePicker picker = picker_with(1);
    picker.current_clip = clip_id(1);
    picker.duration_ms = duration;
    picker.playhead_ms = playhead;
    return picker;
}

TEST(SetTrimPoint, OutThenInTooClose) {
    EvidencePicker picker = open_clip(1'000, 950);
    set_trim_point(picker, TrimPoint::Out);
    // With no range held, an Out point implies a start of 0.
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 0, 950}));
    EXPECT_EQ(picker.selections[0].trim, (Trim{0, 950}));
    EXPECT_EQ(picker.error_text, "");

    picker.playhead_ms = 900;
    set_trim_point(picker, TrimPoint::In);
    // From 900 to the held end at 950 is 50 ms, under the 100 ms minimum; 850 below leaves exactly
    // 100 and passes.
    EXPECT_EQ(picker.error_text, "The end must be at least 0.1 seconds after the start.");
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 0, 950}));
    EXPECT_EQ(picker.selections[0].trim, (Trim{0, 950}));

    picker.playhead_ms = 850;
    set_trim_point(picker, TrimPoint::In);
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 850, 950}));
    EXPECT_EQ(picker.selections[0].trim, (Trim{850, 950}));
    EXPECT_EQ(picker.error_text, "");
}

TEST(SetTrimPoint, TheWholeClipIsNoTrim) {
    EvidencePicker picker = open_clip(1'000, 1'000);
    // An older trim is planted so that the test can see it removed, not merely never written.
    picker.selections[0].trim = Trim{0, 500};
    set_trim_point(picker, TrimPoint::Out);
    // The bounds are still filled in, but present is false, so a caller has to test the flag and
    // not the numbers.
    EXPECT_EQ(picker.current_trim, (PickerTrim{false, 0, 1'000}));
    EXPECT_EQ(picker.selections[0].trim, std::nullopt);
    EXPECT_EQ(picker.error_text, "");
}

struct RefusedCase {
    const char* name;
    std::uint64_t duration;
    std::uint64_t playhead;
    // The range in force before the attempt; empty braces mean none, so the other end falls back
    // to the clip's start or duration.
    PickerTrim held;
    TrimPoint point;
};

TEST(SetTrimPoint, RefusedRangesChangeNothing) {
    // The limits are ten minutes at most and 100 ms at least. In at 10,000 of 700,000 leaves
    // 690,000, over 600,000; Out at 600,001 is over by one. An unprobed clip has duration 0, so
    // its range would be empty.
    const std::vector<RefusedCase> cases = {
        {"past ten minutes, no trim", 700'000, 10'000, {}, TrimPoint::In},
        {"end past ten minutes", 700'000, 600'001, {}, TrimPoint::Out},
        {"not probed yet (In)", 0, 0, {}, TrimPoint::In},
        {"not probed yet (Out)", 0, 0, {}, TrimPoint::Out},
        {"end past the clip", 1'000, 1'001, {}, TrimPoint::Out},
        {"reversed", 5'000, 3'000, {true, 4'000, 4'500}, TrimPoint::Out},
        {"99 ms", 5'000, 1'099, {true, 1'000, 4'000}, TrimPoint::Out},
        {"In after the held end", 5'000, 4'600, {true, 1'000, 4'500}, TrimPoint::In},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EvidencePicker picker = open_clip(c.duration, c.playhead);
        picker.current_trim = c.held;
        // trim() yields nothing for an absent range, so picker and entry agree before the attempt
        // and any change to either one shows.
        picker.selections[0].trim = c.held.trim();
        set_trim_point(picker, c.point);
        EXPECT_EQ(picker.error_text, trim_refused_text);
        EXPECT_EQ(picker.current_trim, c.held);
        EXPECT_EQ(picker.selections[0].trim, c.held.trim());
    }
}

TEST(SetTrimPoint, ExactBoundsAreAccepted) {
    // Both limits are inclusive: 0 to 600,000 is exactly ten minutes, and 599,900 to 600,000 is
    // exactly 100 ms.
    EvidencePicker picker = open_clip(700'000, 600'000);
    set_trim_point(picker, TrimPoint::Out);
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 0, 600'000}));
    picker.playhead_ms = 599'900;
    set_trim_point(picker, TrimPoint::In);
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 599'900, 600'000}));
    EXPECT_EQ(picker.error_text, "");
}

TEST(SetTrimPoint, AClipNotSelectedKeepsItsRangeInThePickerOnly) {
    EvidencePicker picker = open_clip(2'000, 500);
    // Clip 9 is open but not selected, so the range must not land on clip 1's entry just because
    // that is the only one there.
    picker.current_clip = clip_id(9);
    set_trim_point(picker, TrimPoint::In);
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 500, 2'000}));
    EXPECT_EQ(picker.selections[0].trim, std::nullopt);
}

TEST(ResetTrim, ClearsTheRangeAndTheSelectedEntrysTrim) {
    EvidencePicker picker = open_clip(2'000, 500);
    set_trim_point(picker, TrimPoint::In);
    picker.error_text = "old";
    reset_trim(picker);
    EXPECT_FALSE(picker.current_trim.present);
    EXPECT_EQ(picker.selections[0].trim, std::nullopt);
    EXPECT_EQ(picker.error_text, "");
}

}  // namespace
}  // namespace evidence
