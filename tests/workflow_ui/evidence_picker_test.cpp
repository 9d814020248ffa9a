/*
 * Paints the evidence picker dialog off screen and judges it by the clickable regions it records
 * and, for the frame box, by its pixels. A test builds clips, opens a picker on them, moves the
 * picker on through its own commands and then paints it. The picker and the clip list are separate
 * inputs of the view and must describe the same clips. Probe results reach a picker only by taking
 * its request and answering with that request's id.
 */
#include "workflow_ui/evidence_picker.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "evidence/picker_commands.h"
#include "evidence/selection_rules.h"
#include "paint/png.h"
#include "paint/surface.h"
#include "ui/app_action.h"
#include "ui/interaction.h"
#include "ui/ui_target.h"

namespace workflow_ui {
namespace {

using page_testing::shared_resources;
using Action = ui::EvidenceAction;
namespace ea = ui::evidence_action;

// The pixel positions used for the frame box hold for exactly this size, so changing it means
// working them out again.
constexpr float kW = 1020;
constexpr float kH = 690;

ui::UiTarget evidence(Action action) { return ui::action_target(ui::app_action::Evidence{std::move(action)}); }

// Each clip gets its own random id, which is what selection and toggle targets are compared by.
// The length is set here; a test that needs it unknown must reset it before opening the picker.
std::vector<media::LocalClip> library(std::size_t count) {
    std::vector<media::LocalClip> clips;
    for (std::size_t i = 0; i < count; ++i) {
        media::LocalClip clip;
        clip.id = core::Uuid::random_v4();
        clip.size = 4'000'000;
        clip.duration_ms = 20'000;
        clips.push_back(clip);
    }
    return clips;
}

// Only the id and the length are copied into the picker, so later changes to the clips do not
// reach a picker that is already open.
evidence::EvidencePicker opened(const std::vector<media::LocalClip>& clips) {
    std::vector<evidence::PickerClip> listed;
    for (const auto& clip : clips) listed.push_back({clip.id, clip.duration_ms});
    return evidence::new_evidence_picker({}, listed);
}

// The UI state outlives a single paint, so one test can paint, change the picker and paint again.
// Motion is reduced because every check reads one painted frame.
struct Dialog {
    ui::UiState ui;

    Dialog() { ui.reduce_motion = true; }

    void paint(const evidence::EvidencePicker& picker, const std::vector<media::LocalClip>& clips,
               std::size_t limit = 5) {
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, shared_resources(), 1);
        ASSERT_TRUE(painter.ok());
        // Drawing adds to these, so both are cleared first. Otherwise a button or slider left from
        // the previous paint would make the checks for absence meaningless.
        ui.hit_regions.clear();
        ui.slider_drag.reset();
        EvidencePickerView view;
        view.picker = &picker;
        view.clips = &clips;
        view.limit = limit;
        draw_evidence_picker(ui, *painter, kW, kH, view);
        painter->end();
    }

    // Compares the whole target including its payload: ChangePage{1} does not match
    // ChangePage{-1}.
    bool has(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return true;
        return false;
    }
    // Counts by the kind of command and ignores the payload, for checks where only the number of
    // buttons matters.
    template <class Command>
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& r : ui.hit_regions) {
            const auto* action = r.target.get<ui::target::Action>();
            // A region may hold something other than an action, and an action may belong to
            // another part of the app, so both steps can yield null.
            const auto* e = action ? std::get_if<ui::app_action::Evidence>(&action->action) : nullptr;
            if (e && std::holds_alternative<Command>(e->action)) ++n;
        }
        return n;
    }
};

// Five clips make two pages: the first has four rows and only the next button, the second has one
// row and only the previous button. With no clips at all, cancelling and using the selection still
// have their buttons.
TEST(EvidencePickerDialog, FourClipsAPageAndAPagerOnlyBeyondFour) {
    struct Case {
        std::size_t clips;
        std::size_t page;
        std::size_t rows;
        bool prev, next;
    };
    const Case cases[] = {
        {4, 0, 4, false, false}, {5, 0, 4, false, true}, {5, 1, 1, true, false}, {0, 0, 0, false, false}};
    for (const Case& c : cases) {
        const auto clips = library(c.clips);
        evidence::EvidencePicker picker = opened(clips);
        picker.page = c.page;
        Dialog dialog;
        dialog.paint(picker, clips);
        EXPECT_EQ(dialog.count<ea::OpenLibraryClip>(), c.rows) << c.clips << " clips, page " << c.page;
        EXPECT_EQ(dialog.has(evidence(ea::ChangePage{-1})), c.prev);
        EXPECT_EQ(dialog.has(evidence(ea::ChangePage{1})), c.next);
        EXPECT_TRUE(dialog.has(evidence(ea::CancelPicker{})));
        EXPECT_TRUE(dialog.has(evidence(ea::UseSelection{})));
    }
}

// With a limit of 2 and two clips chosen, the unchosen ones lose their toggle while the chosen
// ones keep it, because otherwise no choice could be undone. Painting the same picker with a limit
// of 3 brings back all four toggles.
TEST(EvidencePickerDialog, AtTheLimitOnlyTheChosenClipsCanBeToggled) {
    const auto clips = library(4);
    evidence::EvidencePicker picker = opened(clips);
    evidence::toggle_clip_selection(picker, clips[1].id, 2);
    evidence::toggle_clip_selection(picker, clips[2].id, 2);
    Dialog dialog;
    dialog.paint(picker, clips, 2);
    EXPECT_FALSE(dialog.has(evidence(ea::ToggleClip{clips[0].id})));
    EXPECT_TRUE(dialog.has(evidence(ea::ToggleClip{clips[1].id})));
    EXPECT_TRUE(dialog.has(evidence(ea::ToggleClip{clips[2].id})));
    EXPECT_FALSE(dialog.has(evidence(ea::ToggleClip{clips[3].id})));
    dialog.paint(picker, clips, 3);
    EXPECT_EQ(dialog.count<ea::ToggleClip>(), 4u);
}

TEST(EvidencePickerDialog, TheTimelineSeeksOnlyOnceTheClipsLengthIsKnown) {
    std::vector<media::LocalClip> clips = library(1);
    // The length must be removed before opened() copies it into the picker.
    clips[0].duration_ms.reset();
    clips[0].markers_ms = {3'000, 8'000};
    evidence::EvidencePicker picker = opened(clips);
    Dialog dialog;
    dialog.paint(picker, clips);
    EXPECT_FALSE(dialog.ui.slider_drag);
    // Slot 1 is the step one second forward, which from a playhead at 0 would lead to 1,000.
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{1, 1'000}));
    EXPECT_EQ(dialog.count<ea::SetTrimIn>() + dialog.count<ea::SetTrimOut>(), 0u);

    // The probe answered: the band seeks over the whole clip, the seek
    // buttons carry their targets, Set In and Set Out follow the playhead.
    const auto request = evidence::take_probe_request(picker);
    // The answer has no frame but does have a length. Giving the length is what turns the timeline
    // and the trim buttons on, even without a picture.
    evidence::apply_clip_probe_result(picker, request->id, evidence::ProbeAnswer{{}, 10'000});
    evidence::seek_picker(picker, 5'000);
    dialog.paint(picker, clips);
    ASSERT_TRUE(dialog.ui.slider_drag);
    EXPECT_EQ(dialog.ui.slider_drag->maximum, 10'000u);
    const ui::SliderDrag band = *dialog.ui.slider_drag;
    // One pixel inside the right end already means the full 10,000 ms, so the end of the clip can
    // be reached with the mouse.
    const auto at_right_end = ui::hit_test(dialog.ui, band.x + band.width - 1, band.y + band.height / 2);
    EXPECT_EQ(at_right_end, evidence(ea::SeekTo{10'000}));
    // With the playhead at 5,000, slots 0 and 1 step one second back and forward to 4,000 and
    // 6,000, while slots 2 and 3 jump to the markers on either side at 3,000 and 8,000.
    for (const auto& [slot, target] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 4'000}, {1, 6'000}, {2, 3'000}, {3, 8'000}}) {
        EXPECT_TRUE(dialog.has(ui::target::SliderValue{slot, target})) << slot;
    }
    EXPECT_TRUE(dialog.has(evidence(ea::SetTrimIn{})));
    EXPECT_TRUE(dialog.has(evidence(ea::SetTrimOut{})));
    EXPECT_FALSE(dialog.has(evidence(ea::ResetTrim{})));  // the whole clip: nothing to reset

    // At the very end there is no second left to step forward and no marker ahead. Those buttons
    // must record no region at all, neither one that stays at 10,000 nor one that falls back to 0.
    evidence::seek_picker(picker, 10'000);
    dialog.paint(picker, clips);
    EXPECT_FALSE(dialog.has(evidence(ea::SetTrimIn{})));  // nothing left after the playhead
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{1, 10'000}));
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{3, 0}));
}

// The frame box has three faces: no clip open, a frame (dimmed with a
// word while the next one loads), and a word alone while the first frame
// loads or when there is none to show.
TEST(EvidencePickerDialog, TheFrameBoxShowsWhatTheProbeHasGiven) {
    // A plain red picture makes the frame recognisable by its colour alone: the dialog's words are
    // grey, so a high red channel with little blue can only come from the frame.
    auto frame_surface = paint::create_surface(16, 9);
    ASSERT_TRUE(frame_surface.ok());
    for (std::size_t i = 0; i + 3 < frame_surface->bytes().size(); i += 4) {
        std::uint8_t* px = frame_surface->data() + i;
        px[0] = 0x00, px[1] = 0x00, px[2] = 0xd0, px[3] = 0xff;  // opaque red, B G R A
    }
    auto png = paint::encode_png(*frame_surface);
    ASSERT_TRUE(png.ok());

    const auto clips = library(1);
    // Three pickers on the same clip are brought to different points: one still waits for its
    // first frame, one gets an error text as its answer, and one gets a frame.
    evidence::EvidencePicker loading_first = opened(clips);
    evidence::EvidencePicker unavailable = opened(clips);
    evidence::EvidencePicker framed = opened(clips);
    const auto failed = evidence::take_probe_request(unavailable);
    evidence::apply_clip_probe_result(unavailable, failed->id, std::string("FFprobe could not read the recording."));
    const auto probed = evidence::take_probe_request(framed);
    evidence::apply_clip_probe_result(framed, probed->id, evidence::ProbeAnswer{*png, 20'000});
    // Copied after the frame has arrived and then moved to 5,000 ms, so this picker still holds
    // the old frame while it needs another one.
    evidence::EvidencePicker loading_next = framed;
    evidence::seek_picker(loading_next, 5'000);
    const std::vector<media::LocalClip> none;
    const evidence::EvidencePicker nothing_open = opened(none);

    // The box of a 1020 x 690 window: a band across its middle (where the
    // word goes) and a spot left of the word (inside the fitted frame).
    const paint::Rect box{345, 147, 610, 275};
    // What one painting shows: the pixels of the strip where a word would stand, one pixel beside
    // it that lies on the frame, and whether anything as bright as a word was seen.
    struct Face {
        std::vector<std::uint32_t> band;
        std::uint32_t edge = 0;
        bool has_word = false;
    };
    // Does its own painting instead of using Dialog, because the surface is needed afterwards to
    // read the pixels.
    const auto face = [&](const evidence::EvidencePicker& picker, const std::vector<media::LocalClip>& listed) {
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        EXPECT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, shared_resources(), 1);
        EXPECT_TRUE(painter.ok());
        ui::UiState ui;
        ui.reduce_motion = true;
        EvidencePickerView view;
        view.picker = &picker;
        view.clips = &listed;
        view.limit = 5;
        draw_evidence_picker(ui, *painter, kW, kH, view);
        painter->end();
        Face seen;
        const int mid = static_cast<int>(box.y + box.height / 2);
        // The strip runs 9 rows either side of the middle and from x 495 to 804, which is the box
        // less 150 pixels at each end.
        for (int y = mid - 9; y <= mid + 9; ++y)
            for (int x = static_cast<int>(box.x + 150); x < static_cast<int>(box.x + box.width - 150); ++x) {
                const std::uint32_t px = surface->pixel(x, y);
                seen.band.push_back(px);
                // The word's grey: every channel well lit.
                if (((px >> 16) & 0xff) > 0x90 && ((px >> 8) & 0xff) > 0x90 && (px & 0xff) > 0x90) seen.has_word = true;
            }
        // The spot is at x 345 + 305 - 200 = 450, left of the strip. A 16:9 frame 275 high is
        // about 489 wide and covers roughly 405 to 895 in this box, so the spot lies on the
        // picture but clear of any word.
        seen.edge = surface->pixel(static_cast<int>(box.x + box.width / 2 - 200), mid);
        return seen;
    };
    const auto red = [](std::uint32_t px) { return (px >> 16) & 0xff; };

    const Face frame = face(framed, clips);
    EXPECT_FALSE(frame.has_word) << "a shown frame has no word over it";
    // The source red is 0xd0, so a floor of 0xc0 allows a little loss from scaling but no dimming.
    EXPECT_GE(red(frame.edge), 0xc0u);
    EXPECT_LE(frame.edge & 0xff, 0x20u);

    const Face next = face(loading_next, clips);
    EXPECT_TRUE(next.has_word) << "no \"Loading frame\" over the older frame";
    // Both bounds matter: above 0 the older frame is still there, and below half of the full red
    // it is clearly dimmed behind the word.
    EXPECT_GT(red(next.edge), 0u);
    EXPECT_LT(red(next.edge), red(frame.edge) / 2) << "the older frame is not dimmed";

    const Face first = face(loading_first, clips);
    const Face failed_face = face(unavailable, clips);
    const Face empty = face(nothing_open, none);
    for (const Face* words : {&first, &failed_face, &empty}) {
        EXPECT_TRUE(words->has_word);
        EXPECT_LT(red(words->edge), 0x20u) << "no frame was given";
    }
    // Three different words.
    EXPECT_NE(first.band, failed_face.band);
    EXPECT_NE(first.band, empty.band);
    EXPECT_NE(failed_face.band, empty.band);
}

}  // namespace
}  // namespace workflow_ui
