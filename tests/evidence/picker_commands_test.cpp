/*
 * Covers the picker's life from creation through opening clips, seeking, probing, paging and
 * trimming. Opening a clip or seeking leaves a probe request in the picker and records its id as
 * pending; take_probe_request hands that request out once, and apply_clip_probe_result accepts an
 * answer only while its id is still the pending one. That id is what lets a slow probe finish
 * after a newer seek without disturbing the picker. A trim lives both in the open clip's state and
 * in its selection entry, which is how it survives a switch to another clip.
 */
#include "evidence/picker_commands.h"

#include <gtest/gtest.h>

#include "clip_ids.h"

#include "evidence/selection_rules.h"

namespace evidence {
namespace {

PickerClip probed(int n, std::uint64_t duration) { return {clip_id(n), duration}; }
// No duration is known until a first probe has read the clip; opening such a clip gives the picker
// a duration of 0.
PickerClip unprobed(int n) { return {clip_id(n), std::nullopt}; }

// A successful answer, as opposed to the string that stands for a failure. The single byte marks
// which answer the preview came from.
ProbeAnswer frame(std::uint8_t byte, std::uint64_t duration) { return {{byte}, duration}; }

TEST(NewEvidencePicker, KeepsTheChosenClipsStillInTheLibraryAndOpensTheNewest) {
    const std::vector<Selection> chosen = {{clip_id(3), Trim{100, 900}}, {clip_id(1), std::nullopt}};
    EvidencePicker picker = new_evidence_picker(chosen, {probed(1, 4'000), probed(2, 2'000), probed(3, 1'000)});
    EXPECT_EQ(picker.selections, chosen);
    // The clip opened is the first in the library list, not the first one chosen, which would be
    // clip 3.
    EXPECT_EQ(picker.current_clip, clip_id(1));
    EXPECT_EQ(picker.duration_ms, 4'000u);
    EXPECT_EQ(picker.error_text, "");
    ASSERT_TRUE(picker.probe_request);
    // The request waits to be run and the pending id waits for its answer; they have to name the
    // same probe.
    EXPECT_EQ(picker.probe_request->id, picker.pending_probe);
    EXPECT_EQ(picker.probe_request->clip, clip_id(1));

    // A chosen clip that was discarded meanwhile is dropped and said so.
    picker = new_evidence_picker(chosen, {probed(1, 4'000), probed(2, 2'000)});
    EXPECT_EQ(picker.selections, (std::vector<Selection>{{clip_id(1), std::nullopt}}));
    EXPECT_EQ(picker.error_text, "A previous selection is missing. Apply to update the report\u2019s selection.");
}

TEST(NewEvidencePicker, AnEmptyLibraryOpensNoClipAndSeeksDoNothing) {
    EvidencePicker picker = new_evidence_picker({}, {});
    EXPECT_FALSE(picker.current_clip);
    EXPECT_FALSE(picker.probe_request);
    // With no clip open the duration is 0 and there is nothing to probe, so a seek must neither
    // move the playhead nor create a request.
    seek_picker(picker, 500);
    EXPECT_EQ(picker.playhead_ms, 0u);
    EXPECT_FALSE(picker.probe_request);
    EXPECT_FALSE(picker.pending_probe);
}

TEST(OpenClipForTrim, TakesTheSelectionsRangeAndStartsAtItsStart) {
    EvidencePicker picker;
    picker.selections = {{clip_id(1), Trim{1'500, 2'500}}, {clip_id(2), Trim{5'000, 9'000}}};
    // Leftovers from an earlier clip, set here to show that opening another one clears both.
    picker.preview = std::vector<std::uint8_t>{1};
    picker.error_text = "old";

    open_clip_for_trim(picker, probed(1, 3'000));
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 1'500, 2'500}));
    EXPECT_EQ(picker.playhead_ms, 1'500u);
    EXPECT_FALSE(picker.preview);
    EXPECT_EQ(picker.error_text, "");
    EXPECT_EQ(picker.probe_request, (ProbeRequest{*picker.pending_probe, clip_id(1), 1'500, 3'000}));

    // Before its first probe the duration is 0: the playhead cannot pass it.
    open_clip_for_trim(picker, unprobed(2));
    // The selection's range starts at 5,000, but the playhead is held to the duration of 0.
    EXPECT_EQ(picker.playhead_ms, 0u);
    EXPECT_EQ(picker.probe_request->duration_ms, 0u);

    // An unselected clip opens without a range.
    open_clip_for_trim(picker, probed(3, 3'000));
    EXPECT_FALSE(picker.current_trim.present);
    EXPECT_EQ(picker.playhead_ms, 0u);
}

TEST(PickerProbe, QuickSeeksCollapseAndOnlyTheNewestAnswerCounts) {
    EvidencePicker picker = new_evidence_picker({}, {probed(1, 10'000)});
    // The first request is taken by a probe that is still running...
    const ProbeRequest running = *take_probe_request(picker);
    // Taking the request empties the slot but leaves its id pending, so its answer would still
    // count if no seek followed.
    EXPECT_FALSE(picker.probe_request);
    // ...while the member seeks twice.
    seek_picker(picker, 2'000);
    const core::Uuid first_seek = picker.probe_request->id;
    seek_picker(picker, 12'000);
    EXPECT_EQ(picker.playhead_ms, 10'000u);  // held at the duration
    const ProbeRequest waiting = *picker.probe_request;
    // The second seek replaces the waiting request under a new id, so the position at 2,000 is
    // never probed.
    EXPECT_NE(waiting.id, first_seek);
    EXPECT_EQ(waiting.position_ms, 10'000u);

    // The running probe's answer is stale: dropped, the playhead stays.
    apply_clip_probe_result(picker, running.id, frame(7, 10'000));
    EXPECT_FALSE(picker.preview);
    apply_clip_probe_result(picker, first_seek, std::string("stale"));
    EXPECT_EQ(picker.error_text, "");

    // Only the newest request is left to run, and its answer is kept once.
    EXPECT_EQ(take_probe_request(picker), waiting);
    EXPECT_FALSE(take_probe_request(picker));
    apply_clip_probe_result(picker, waiting.id, frame(9, 10'040));
    EXPECT_EQ(picker.preview, (std::vector<std::uint8_t>{9}));
    // The probe's measured duration replaces the library's 10,000, while the playhead stays where
    // the seek put it.
    EXPECT_EQ(picker.duration_ms, 10'040u);
    EXPECT_EQ(picker.playhead_ms, 10'000u);
    EXPECT_FALSE(picker.pending_probe);
    // The accepted answer cleared the pending id, so a repeat matches nothing and its error text
    // is dropped.
    apply_clip_probe_result(picker, waiting.id, std::string("again"));
    EXPECT_EQ(picker.error_text, "");
}

TEST(PickerProbe, AFailedProbeBecomesTheMessageAndKeepsTheOldFrame) {
    EvidencePicker picker = new_evidence_picker({}, {probed(1, 10'000)});
    const ProbeRequest first = *take_probe_request(picker);
    apply_clip_probe_result(picker, first.id, frame(1, 10'000));
    seek_picker(picker, 3'000);
    const ProbeRequest second = *take_probe_request(picker);
    apply_clip_probe_result(picker, second.id, std::string("FFmpeg could not read the clip."));
    EXPECT_EQ(picker.error_text, "FFmpeg could not read the clip.");
    // The failure touches the message alone: frame and duration still come from the first answer.
    EXPECT_EQ(picker.preview, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(picker.duration_ms, 10'000u);
}

TEST(PickerProbe, TheFrameIsTakenOutsideTheLast40Ms) {
    struct Case {
        std::uint64_t position, duration, point;
    };
    // The point is the position, but at most the duration less 40: 990 of 1,000 gives 960, while
    // 950 stays. For clips shorter than 40 ms that limit is 0 and must not wrap below it, so 20 of
    // 30 gives 0.
    for (const Case c : {Case{950, 1'000, 950}, Case{990, 1'000, 960}, Case{1'000, 1'000, 960}, Case{0, 1'000, 0},
                         Case{20, 30, 0}, Case{5, 0, 0}}) {
        EXPECT_EQ(probe_frame_point(c.position, c.duration), c.point) << c.position << " of " << c.duration;
    }
}

TEST(ChangePickerPage, StaysBetweenTheFirstAndTheLastPage) {
    struct Case {
        std::size_t clips;
        std::vector<std::int64_t> steps;
        std::size_t page;
    };
    // The counts imply four clips to a page: 4 fit on page 0, 5 need page 1, and 9 reach page 2.
    // An empty library stays on page 0.
    const Case cases[] = {
        {9, {-1}, 0}, {9, {1, 1, 1, 1}, 2}, {9, {1, 1, -1}, 1}, {4, {1}, 0}, {5, {1, 1}, 1}, {0, {1}, 0},
    };
    for (const Case& c : cases) {
        EvidencePicker picker;
        // Each step is limited as it is taken, so extra steps past the last page are not saved up
        // against a later step back.
        for (std::int64_t step : c.steps) change_picker_page(picker, c.clips, step);
        EXPECT_EQ(picker.page, c.page) << c.clips << " clips";
    }
}

TEST(PickerTrim, ATrimSetOnTheOpenClipTravelsWithItsSelection) {
    EvidencePicker picker = new_evidence_picker({}, {probed(1, 8'000), probed(2, 6'000)});
    seek_picker(picker, 2'000);
    set_trim_point(picker, TrimPoint::In);
    // The range 2,000 to 8,000 exists before the clip is selected and is copied in here; the Out
    // point set later must then update the entry to end at 5,000.
    toggle_clip_selection(picker, clip_id(1), 5);
    seek_picker(picker, 5'000);
    set_trim_point(picker, TrimPoint::Out);
    toggle_clip_selection(picker, clip_id(2), 5);
    EXPECT_EQ(picker.selections,
              (std::vector<Selection>{{clip_id(1), Trim{2'000, 5'000}}, {clip_id(2), std::nullopt}}));
    // Reopening the clip shows its range again, the playhead at its start.
    open_clip_for_trim(picker, probed(2, 6'000));
    // Opening clip 2 in between replaced the open range, so what shows now can come only from clip
    // 1's selection entry.
    open_clip_for_trim(picker, probed(1, 8'000));
    EXPECT_EQ(picker.current_trim, (PickerTrim{true, 2'000, 5'000}));
    EXPECT_EQ(picker.playhead_ms, 2'000u);
}

}  // namespace
}  // namespace evidence
