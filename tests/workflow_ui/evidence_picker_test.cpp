#include "workflow_ui/evidence_picker.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "evidence/picker_commands.h"
#include "evidence/selection_rules.h"
#include "paint/surface.h"
#include "ui/app_action.h"
#include "ui/interaction.h"
#include "ui/ui_target.h"

namespace workflow_ui {
namespace {

using page_testing::shared_resources;
using Action = ui::EvidenceAction;
using Kind = ui::EvidenceActionKind;

constexpr float kW = 1020;
constexpr float kH = 690;

ui::UiTarget evidence(ui::EvidenceActionKind kind, core::Uuid clip = {}, std::uint64_t position = 0) {
    return ui::action_target(ui::app_action::Evidence{Action::of(kind, clip, position)});
}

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

evidence::EvidencePicker opened(const std::vector<media::LocalClip>& clips) {
    std::vector<evidence::PickerClip> listed;
    for (const auto& clip : clips) listed.push_back({clip.id, clip.duration_ms});
    return evidence::new_evidence_picker({}, listed);
}

struct Dialog {
    ui::UiState ui;

    Dialog() { ui.reduce_motion = true; }

    void paint(const evidence::EvidencePicker& picker, const std::vector<media::LocalClip>& clips,
               std::size_t limit = 5) {
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, shared_resources(), 1);
        ASSERT_TRUE(painter.ok());
        ui.hit_regions.clear();
        ui.slider_drag.reset();
        EvidencePickerView view;
        view.picker = &picker;
        view.clips = &clips;
        view.limit = limit;
        draw_evidence_picker(ui, *painter, kW, kH, view);
        painter->end();
    }

    bool has(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return true;
        return false;
    }
    std::size_t count_kind(ui::EvidenceActionKind kind) const {
        std::size_t n = 0;
        for (const auto& r : ui.hit_regions) {
            const auto* action = r.target.get<ui::target::Action>();
            const auto* e = action ? std::get_if<ui::app_action::Evidence>(&action->action) : nullptr;
            if (e && e->action.kind == kind) ++n;
        }
        return n;
    }
};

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
        EXPECT_EQ(dialog.count_kind(Kind::OpenLibraryClip), c.rows) << c.clips << " clips, page " << c.page;
        EXPECT_EQ(dialog.has(evidence(Kind::ChangePage, {}, static_cast<std::uint64_t>(-1))), c.prev);
        EXPECT_EQ(dialog.has(evidence(Kind::ChangePage, {}, 1)), c.next);
        EXPECT_TRUE(dialog.has(evidence(Kind::CancelPicker)));
        EXPECT_TRUE(dialog.has(evidence(Kind::UseSelection)));
    }
}

TEST(EvidencePickerDialog, AtTheLimitOnlyTheChosenClipsCanBeToggled) {
    const auto clips = library(4);
    evidence::EvidencePicker picker = opened(clips);
    evidence::toggle_clip_selection(picker, clips[1].id, 2);
    evidence::toggle_clip_selection(picker, clips[2].id, 2);
    Dialog dialog;
    dialog.paint(picker, clips, 2);
    EXPECT_FALSE(dialog.has(evidence(Kind::ToggleClip, clips[0].id)));
    EXPECT_TRUE(dialog.has(evidence(Kind::ToggleClip, clips[1].id)));
    EXPECT_TRUE(dialog.has(evidence(Kind::ToggleClip, clips[2].id)));
    EXPECT_FALSE(dialog.has(evidence(Kind::ToggleClip, clips[3].id)));
    dialog.paint(picker, clips, 3);
    EXPECT_EQ(dialog.count_kind(Kind::ToggleClip), 4u);
}

TEST(EvidencePickerDialog, TheTimelineSeeksOnlyOnceTheClipsLengthIsKnown) {
    std::vector<media::LocalClip> clips = library(1);
    clips[0].duration_ms.reset();
    clips[0].markers_ms = {3'000, 8'000};
    evidence::EvidencePicker picker = opened(clips);
    Dialog dialog;
    dialog.paint(picker, clips);
    EXPECT_FALSE(dialog.ui.slider_drag);
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{1, 1'000}));
    EXPECT_EQ(dialog.count_kind(Kind::SetTrimIn) + dialog.count_kind(Kind::SetTrimOut), 0u);

    // The probe answered: the band seeks over the whole clip, the seek
    // buttons carry their targets, Set In and Set Out follow the playhead.
    const auto request = evidence::take_probe_request(picker);
    evidence::apply_clip_probe_result(picker, request->id, evidence::ProbeAnswer{{}, 10'000});
    evidence::seek_picker(picker, 5'000);
    dialog.paint(picker, clips);
    ASSERT_TRUE(dialog.ui.slider_drag);
    EXPECT_EQ(dialog.ui.slider_drag->maximum, 10'000u);
    const ui::SliderDrag band = *dialog.ui.slider_drag;
    const auto at_right_end = ui::hit_test(dialog.ui, band.x + band.width - 1, band.y + band.height / 2);
    EXPECT_EQ(at_right_end, evidence(Kind::SeekTo, {}, 10'000));
    for (const auto& [slot, target] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 4'000}, {1, 6'000}, {2, 3'000}, {3, 8'000}}) {
        EXPECT_TRUE(dialog.has(ui::target::SliderValue{slot, target})) << slot;
    }
    EXPECT_TRUE(dialog.has(evidence(Kind::SetTrimIn)));
    EXPECT_TRUE(dialog.has(evidence(Kind::SetTrimOut)));
    EXPECT_FALSE(dialog.has(evidence(Kind::ResetTrim)));  // the whole clip: nothing to reset

    evidence::seek_picker(picker, 10'000);
    dialog.paint(picker, clips);
    EXPECT_FALSE(dialog.has(evidence(Kind::SetTrimIn)));  // nothing left after the playhead
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{1, 10'000}));
    EXPECT_FALSE(dialog.has(ui::target::SliderValue{3, 0}));
}

}  // namespace
}  // namespace workflow_ui
