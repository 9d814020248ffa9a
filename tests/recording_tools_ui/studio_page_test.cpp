// Paints the Recording Studio page in fixture states and reads the hit
// regions it records: a disabled control records none, an enabled one
// carries its command.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "paint/text_layout.h"
#include "recording_tools_ui/studio_page.h"
#include "testing/studio_setup.h"
#include "ui/frame_view.h"
#include "ui/main_frame.h"
#include "ui/ui_target.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
namespace sc = recording_tools::studio_command;
using recording_tools::StudioState;
using recording_tools_ui::StudioPageInputs;
namespace layout = recording_tools_ui::studio_layout;

// Right-anchored controls are checked as kW minus an offset, so 1020 - 218 puts one at x = 802.
// Painting at scale 1.0 makes one logical pixel one surface pixel, and both sizes are whole
// numbers, so the casts to int lose nothing.
constexpr float kW = 1020;  // the window, in logical pixels
constexpr float kH = 690;

// Only the id and the creation time are set; a test that needs moments adds them to the returned
// clips itself. The ids are random, so tests must refer to a clip through library[i].id and never
// by a literal.
std::vector<media::LocalClip> clips(std::size_t n) {
    std::vector<media::LocalClip> out;
    for (std::size_t i = 0; i < n; ++i) {
        media::LocalClip clip;
        clip.id = core::Uuid::random_v4();
        // Each clip is one hour later than the one before, so seven clips run from midnight to
        // 06:00 and no two share a time.
        clip.created = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}} + std::chrono::hours(i);
        out.push_back(clip);
    }
    return out;
}

// A test changes studio, inputs or library, calls paint(), then asks region(), has() or of() what
// was recorded. State stays between paints, so a later step in a test builds on the earlier ones;
// a test that needs a clean start makes a new Page.
struct Page {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;
    StudioState studio;
    std::vector<media::LocalClip> library;
    StudioPageInputs inputs;

    Page() {
        // The clock stands still, so two paints of the same state see the same time.
        ui.clock = [] { return ui::Instant{} + 100s; };
        ui.reduce_motion = true;
    }

    // The old regions are cleared first, so the queries see the latest paint only. The ASSERT
    // macros need a function that returns void, and when one fails it leaves paint() but not the
    // calling test, which then finds an empty or partial region list.
    void paint() {
        ui.hit_regions.clear();
        // Assigned again on each paint, so edits to library between paints reach the page.
        // Anything a test writes to inputs.clips directly is overwritten here.
        inputs.clips = library;
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1.0f);
        ASSERT_TRUE(painter.ok());
        recording_tools_ui::paint_recording_studio(ui, *painter, kW, kH, studio, inputs);
        painter->end();
    }
    // The whole command is compared, payload included: SeekFraction{500} does not match
    // SeekFraction{750}. If several regions carry an equal command, the first one recorded wins.
    // The result is null when there is none, and it points into ui.hit_regions, so it must not be
    // used after the next paint().
    const ui::HitRegion* region(const recording_tools::StudioCommand& c) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == ui::UiTarget{ui::target::RecordingTool{c}}) return &r;
        return nullptr;
    }
    bool has(const recording_tools::StudioCommand& c) const { return region(c) != nullptr; }
    // Matches on the command's type and ignores its payload. Order and duplicates are kept, so
    // size() counts regions rather than distinct commands. The commands are copies and outlive the
    // next paint.
    template <class Command>
    std::vector<Command> of() const {
        std::vector<Command> out;
        for (const auto& r : ui.hit_regions)
            if (const auto* t = r.target.get<ui::target::RecordingTool>())
                if (const auto* command = std::get_if<Command>(&t->command)) out.push_back(*command);
        return out;
    }

    // A selected clip of 60 s whose still has arrived.
    void select_first(std::uint64_t duration_ms = 60'000) {
        // The library must hold at least one clip before this is called, as front() of an empty
        // vector is undefined.
        test_setup::studio_fields(studio).selected_clip = library.front().id;
        // A duration of 0 gives a clip that is selected but whose length is not known, which tests
        // use to see the editing controls switched off.
        test_setup::studio_fields(studio).left_duration_ms = duration_ms;
    }
};

// The frame counts sit on both sides of the limit: 89 buffered frames are too few to save and 90
// are enough. The last case has 2,000 frames, so only the media job can be what disables saving
// there.
TEST(StudioPage, ReplayStripFollowsTheBufferAndTheMediaJob) {
    struct Case {
        const char* name;
        bool running;
        std::uint64_t frames;
        bool media_job;
        bool save, toggle;
    };
    const Case cases[] = {
        {"off", false, 0, false, false, true},
        {"on, 89 frames", true, 89, false, false, true},
        {"on, 90 frames", true, 90, false, true, true},
        {"on, a media job runs", true, 2'000, true, false, false},
    };
    for (const Case& c : cases) {
        // A new Page for each case keeps one case's state out of the next.
        Page p;
        p.inputs.replay_running = c.running;
        p.inputs.buffered_frames = c.frames;
        test_setup::studio_fields(p.studio).media_job_running = c.media_job;
        p.paint();
        EXPECT_EQ(p.has(sc::SaveReplay{}), c.save) << c.name;
        EXPECT_EQ(p.has(sc::ToggleReplay{}), c.toggle) << c.name;
        // The three length choices do not depend on the buffer: they answer with the replay off as
        // well, and only a media job takes them away.
        EXPECT_EQ(p.of<sc::ReplayLength>().size(), c.media_job ? 0u : 3u) << c.name;
    }
    Page p;
    p.paint();
    const auto* sixty = p.region(sc::ReplayLength{60});
    ASSERT_TRUE(sixty);
    // 1020 - 357 + 44 = 707, the left edge of the 60 choice.
    EXPECT_FLOAT_EQ(sixty->x, kW - 357 + 44);
    EXPECT_FALSE(p.has(sc::SaveReplay{}));
    EXPECT_FLOAT_EQ(p.region(sc::ToggleReplay{})->x, kW - 218);
}

// Seven clips at three a page make pages 0, 1 and 2 with 3, 3 and 1 rows, so the last page shows
// only library[6].
TEST(StudioPage, ClipListShowsThreeRowsAPageAndClampsTheStoredPage) {
    Page p;
    p.library = clips(7);
    test_setup::studio_fields(p.studio).clips_page = 5;  // past the end: page 2 is shown
    p.paint();
    const auto rows = p.of<sc::SelectClip>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clip, p.library[6].id);
    EXPECT_EQ(p.region(sc::SelectClip{p.library[6].id})->y, 203);
    // The back button counts from the page shown, not from the stored one: with 5 stored and 2
    // shown it leads to 1, not 4.
    EXPECT_TRUE(p.has(sc::ClipsPage{1}));
    EXPECT_TRUE(p.of<sc::ClipsPage>().size() == 1) << "\u203a is disabled on the last page";
    // Without a selection nothing can be compared.
    EXPECT_TRUE(p.of<sc::ToggleCompareClip>().empty());

    test_setup::studio_fields(p.studio).clips_page = 0;
    p.select_first();
    p.paint();
    EXPECT_EQ(p.of<sc::SelectClip>().size(), 3u);
    // On the first page only the forward button answers, and it leads to page 1.
    EXPECT_EQ(p.of<sc::ClipsPage>().size(), 1u);
    EXPECT_TRUE(p.has(sc::ClipsPage{1}));
    EXPECT_FALSE(p.has(sc::ToggleCompareClip{p.library[0].id})) << "the selected clip itself";
    EXPECT_TRUE(p.has(sc::ToggleCompareClip{p.library[1].id}));
    // The third row's button is expected 62 px below the top of the first row, at y = 265.
    EXPECT_EQ(p.region(sc::ToggleCompareClip{p.library[2].id})->y, 203 + 62);

    test_setup::studio_fields(p.studio).media_job_running = true;
    p.paint();
    EXPECT_TRUE(p.of<sc::SelectClip>().empty());
    EXPECT_TRUE(p.of<sc::ToggleCompareClip>().empty());
}

TEST(StudioPage, TwentyOneSeekRegionsOnlyWithADuration) {
    Page p;
    p.library = clips(1);
    // The clip is selected but its duration is 0, so a fraction of it has no meaning and the track
    // must not answer.
    p.select_first(0);
    p.paint();
    EXPECT_TRUE(p.of<sc::SeekFraction>().empty());

    p.select_first();
    p.paint();
    const float r = layout::preview_width(kW);
    // The track is cut into 21 equal cells that carry 0, 50, up to 1000 per mille. For the 60 s
    // clip, neighbouring cells are 3 s apart. Cell 0 starts at x = 424, and cell 20 ends at 424 +
    // r, the right edge of the preview.
    for (std::int64_t k = 0; k <= 20; ++k) {
        const auto* region = p.region(sc::SeekFraction{50 * k});
        ASSERT_TRUE(region) << k;
        if (region->y != 293) continue;  // "−1s"/"+1s" may carry the same value
        EXPECT_NEAR(region->x, 424 + k * r / 21, 0.01) << k;
        EXPECT_NEAR(region->width, r / 21, 0.01) << k;
        EXPECT_FLOAT_EQ(region->height, 15);
    }
    // The loop above skips the position check when region() finds a step button first. Counting by
    // row closes that gap: exactly 21 regions must lie on the track at y = 293.
    std::size_t on_track = 0;
    for (const auto& r2 : p.ui.hit_regions)
        if (r2.y == 293 && r2.target.is<ui::target::RecordingTool>()) ++on_track;
    EXPECT_EQ(on_track, 21u);

    test_setup::studio_fields(p.studio).media_job_running = true;
    p.paint();
    EXPECT_TRUE(p.of<sc::SeekFraction>().empty());
}

// Covers two ways of turning a time into per mille: the step buttons through step_seek_fraction,
// and the moments through the regions the page records.
TEST(StudioPage, StepButtonsAndMomentsSeekToTheirPerMille) {
    struct Step {
        std::uint64_t playhead, duration;
        bool forward;
        std::uint16_t per_mille;
    };
    // The target is held between 0 and the duration, then rounded up to a whole per mille. 59,500
    // + 1,000 stops at 60,000 and gives 1000; 500 - 1,000 stops at 0. 29,000 of 60,000 is 483.3
    // and gives 484; 2,000 of 3,000 is 666.7 and gives 667. A duration of 0 gives 0 and must not
    // be divided by.
    const Step steps[] = {
        {59'500, 60'000, true, 1000}, {500, 60'000, false, 0},  {30'000, 60'000, true, 517},
        {30'000, 60'000, false, 484}, {0, 0, true, 0},          {1'000, 3'000, true, 667},
        {2'999, 3'000, true, 1000},   {1'000, 1'000, false, 0},
    };
    for (const Step& s : steps)
        EXPECT_EQ(recording_tools_ui::step_seek_fraction(s.playhead, s.duration, s.forward), s.per_mille)
            << s.playhead << "/" << s.duration << (s.forward ? " +1s" : " -1s");

    Page p;
    p.library = clips(1);
    // Three moments fill a page, so the fourth, which lies past the 60 s end, falls on page 1. Two
    // have empty names, which must not stop them from seeking or being renamed.
    p.library[0].moments = {{30'000, "Breach"}, {45'000, ""}, {59'999, ""}, {70'000, "past the end"}};
    p.select_first();
    test_setup::studio_fields(p.studio).left_playhead_ms = 59'500;
    p.paint();
    EXPECT_TRUE(p.has(sc::SeekFraction{500}));
    EXPECT_TRUE(p.has(sc::SeekFraction{750}));
    // A moment's fraction is not rounded up as a step's is: 59,999 of 60,000 is 999.98 per mille
    // and is expected as 999.
    EXPECT_TRUE(p.has(sc::SeekFraction{999}));
    EXPECT_TRUE(p.has(sc::RenameMoment{30'000}));
    EXPECT_FALSE(p.has(sc::RenameMoment{70'000})) << "the fourth moment is on page 1";
    EXPECT_TRUE(p.has(sc::MomentsPage{1}));
    const auto* plus = p.region(sc::SeekFraction{1000});
    ASSERT_TRUE(plus);
    bool plus_found = false;
    // The last track cell also carries 1000, so finding the command alone does not prove that the
    // button has it. The position, x = 1020 - 79 = 941 and y = 312, tells the button from the
    // cell.
    for (const auto& r : p.ui.hit_regions)
        if (r.x == kW - 79 && r.y == 312 && r.target == ui::UiTarget{ui::target::RecordingTool{sc::SeekFraction{1000}}})
            plus_found = true;
    EXPECT_TRUE(plus_found) << "+1s at 59.5 s of 60 s seeks to the end";

    // A duration of 0: moments cannot seek, but can still be named.
    test_setup::studio_fields(p.studio).left_duration_ms = 0;
    p.paint();
    EXPECT_TRUE(p.of<sc::SeekFraction>().empty());
    // The three renames are those of the first page; a rename is keyed by the moment's time in
    // milliseconds and needs no duration.
    EXPECT_EQ(p.of<sc::RenameMoment>().size(), 3u);
}

// A media job refuses every studio command: nothing on the page may look
// clickable then, the moment seek buttons and the list pagers included.
TEST(StudioPage, NothingAnswersWhileAMediaJobRuns) {
    // The state below switches on as many groups of controls as it can: a comparison with a known
    // duration, an in point, a kept range, a filled replay buffer and more than one page of clips
    // and of moments.
    Page p;
    p.library = clips(7);
    p.library[0].moments = {{30'000, "Breach"}, {45'000, ""}, {50'000, ""}, {55'000, "Rally"}};
    p.select_first();
    test_setup::studio_fields(p.studio).comparison_clip = p.library[1].id;
    test_setup::studio_fields(p.studio).right_duration_ms = 40'000;
    test_setup::studio_fields(p.studio).in_point_ms = 10'000;
    test_setup::studio_fields(p.studio).left_playhead_ms = 20'000;
    test_setup::studio_fields(p.studio).kept_ranges = {{1'000, 5'000}};
    p.inputs.replay_running = true;
    p.inputs.buffered_frames = 900;
    // This paint without a job shows that the page does record regions in this state. Without it,
    // the loop below would also pass on a page that draws nothing.
    p.paint();
    EXPECT_FALSE(p.of<sc::SeekFraction>().empty());
    EXPECT_FALSE(p.of<sc::ClipsPage>().empty());
    EXPECT_FALSE(p.of<sc::MomentsPage>().empty());
    EXPECT_FALSE(p.of<sc::SelectClip>().empty());

    test_setup::studio_fields(p.studio).media_job_running = true;
    p.paint();
    // The body runs only for a region that should not be there, so each leftover gives its own
    // failure. The number printed is the command's place in its variant, or -1 for a region that
    // is not a studio command.
    for (const auto& r : p.ui.hit_regions) {
        const auto* t = r.target.get<ui::target::RecordingTool>();
        ADD_FAILURE() << "a region answers during a media job: command "
                      << (t ? static_cast<int>(t->command.index()) : -1) << " at " << r.x << ", " << r.y;
    }
}

TEST(StudioPage, BlurPresetsToggleAndStopAtFourAreas) {
    Page p;
    p.library = clips(1);
    p.select_first();
    p.paint();
    EXPECT_EQ(p.of<sc::TogglePrivacyArea>().size(), 5u);
    EXPECT_FALSE(p.has(sc::ClearBlur{}));
    EXPECT_FALSE(p.has(sc::ExportEdit{})) << "nothing to export yet";
    // The five buttons stand 32 px apart, at x = 510, 542, 574, 606 and 638.
    for (std::size_t k = 0; k < layout::kBlurPresets.size(); ++k)
        EXPECT_FLOAT_EQ(p.region(sc::TogglePrivacyArea{layout::kBlurPresets[k].area})->x, 510 + 32 * k);

    for (std::size_t k = 0; k < 4; ++k)
        test_setup::studio_fields(p.studio).privacy_areas.push_back(layout::kBlurPresets[k].area);
    p.paint();
    // At the limit of four, the chosen presets must still answer, since pressing one again is how
    // a single area is removed. Only a preset that would add a fifth loses its region.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(p.has(sc::TogglePrivacyArea{layout::kBlurPresets[k].area})) << k;
    EXPECT_FALSE(p.has(sc::TogglePrivacyArea{layout::kBlurPresets[4].area})) << "a fifth area is refused";
    EXPECT_TRUE(p.has(sc::ClearBlur{}));
    EXPECT_TRUE(p.has(sc::ExportEdit{}));
    // The button's row when no comparison clip is chosen; with one it is expected 34 px lower, at
    // 450.
    EXPECT_FLOAT_EQ(p.region(sc::ExportEdit{})->y, 416);
}

TEST(StudioPage, CutsFollowTheInPointAndTheRangeLimit) {
    Page p;
    p.library = clips(1);
    p.select_first();
    p.paint();
    EXPECT_TRUE(p.has(sc::SetIn{}));
    EXPECT_FALSE(p.has(sc::KeepRange{})) << "no in point";
    EXPECT_FALSE(p.has(sc::ClearCuts{}));

    test_setup::studio_fields(p.studio).in_point_ms = 1'000;
    p.paint();
    EXPECT_TRUE(p.has(sc::KeepRange{}));

    // Twelve separate ranges of 1 s, from 0 to 1 s up to 44 to 45 s, all inside the 60 s clip. The
    // in point is still set, so the number of ranges is the only reason left to refuse another.
    for (std::uint64_t i = 0; i < 12; ++i)
        test_setup::studio_fields(p.studio).kept_ranges.push_back({i * 4'000, i * 4'000 + 1'000});
    p.paint();
    EXPECT_FALSE(p.has(sc::KeepRange{})) << "twelve ranges";
    EXPECT_TRUE(p.has(sc::ClearCuts{}));
    EXPECT_TRUE(p.has(sc::ExportEdit{}));

    // Not editable without a still's duration.
    test_setup::studio_fields(p.studio).left_duration_ms = 0;
    p.paint();
    EXPECT_FALSE(p.has(sc::SetIn{}));
    EXPECT_FALSE(p.has(sc::ExportEdit{}));
    // Clearing needs only existing ranges, so it goes on answering when the duration is gone.
    EXPECT_TRUE(p.has(sc::ClearCuts{}));
}

TEST(StudioPage, ComparisonControlsAndTheBlurredComparisonRefusal) {
    Page p;
    p.library = clips(2);
    p.select_first();
    test_setup::studio_fields(p.studio).comparison_clip = p.library[1].id;
    p.paint();
    // Both selected clips need a known duration before the comparison controls answer; here only
    // the left one has it.
    EXPECT_FALSE(p.has(sc::ExportComparison{})) << "the right clip's duration is not known yet";
    EXPECT_FALSE(p.has(sc::ShiftRightClip{1000}));

    test_setup::studio_fields(p.studio).right_duration_ms = 40'000;
    p.paint();
    EXPECT_TRUE(p.has(sc::ShiftRightClip{-1000}));
    EXPECT_TRUE(p.has(sc::ShiftRightClip{1000}));
    EXPECT_TRUE(p.has(sc::ExportComparison{}));
    EXPECT_TRUE(p.has(sc::ToggleComparisonPlayback{}));
    // The chosen comparison clip keeps its button, so it can be taken out of the comparison again.
    EXPECT_TRUE(p.has(sc::ToggleCompareClip{p.library[1].id}));
    EXPECT_FLOAT_EQ(p.region(sc::ExportComparison{})->x, kW - 182);

    // A kept range gives ExportEdit something to export, so both export buttons can be checked
    // side by side.
    test_setup::studio_fields(p.studio).kept_ranges = {{0, 5'000}};
    p.paint();
    EXPECT_FLOAT_EQ(p.region(sc::ExportEdit{})->y, 450);

    // One privacy area is enough to refuse both playing and exporting the comparison, while the
    // edit of the single clip can still be exported.
    test_setup::studio_fields(p.studio).privacy_areas = {layout::kBlurPresets[0].area};
    p.paint();
    EXPECT_FALSE(p.has(sc::ExportComparison{}));
    EXPECT_FALSE(p.has(sc::ToggleComparisonPlayback{}));
    EXPECT_TRUE(p.has(sc::ExportEdit{}));
}

TEST(StudioPage, NameEditorReplacesTheMomentListAndIsAlwaysEnabled) {
    Page p;
    p.library = clips(1);
    p.library[0].moments = {{30'000, "Breach"}};
    p.select_first();
    test_setup::studio_fields(p.studio).name_editor_open = true;
    // The job is set on purpose: the editor's two buttons are the exception to the rule that a
    // media job disables the page.
    test_setup::studio_fields(p.studio).media_job_running = true;
    p.paint();
    EXPECT_TRUE(p.has(sc::SaveMomentName{}));
    EXPECT_TRUE(p.has(sc::CancelMomentName{}));
    EXPECT_TRUE(p.of<sc::RenameMoment>().empty());
    EXPECT_TRUE(p.of<sc::MomentsPage>().empty());
}

// The whole frame with a status line, so the notice banner shows: the
// studio's message must change pixels the member can see, with the banner
// where it always is. (It used to lie under the banner, drawn over it.)
TEST(StudioPage, MessageStaysReadableWhileTheNoticeBannerShows) {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    // All state is built anew in each call, so two surfaces can differ only through the arguments.
    // The lambda returns a Surface, which rules out the ASSERT macros; hence the EXPECT checks
    // inside.
    auto render = [&](const std::string& status, const std::string& message, bool page_shown = true) {
        StudioState studio;
        test_setup::studio_fields(studio).message = message;
        ui::UiState state;
        state.clock = [] { return ui::Instant{} + 100s; };
        state.page = ui::Page::RecordingStudio;
        state.reduce_motion = true;
        ui::FrameView view;
        view.member_name = "Mara Quill";
        view.reduce_motion = true;
        view.status = status;
        StudioPageInputs inputs;
        // Taken from the same view that the frame is drawn with, and only after its status is set,
        // so page and frame agree on whether the banner shows.
        inputs.notice_banner_shown = ui::notice_banner_shown(view);
        // The painter captures locals by reference. That holds because draw_main_frame runs inside
        // this call, before they go out of scope.
        view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter& p, float w, float h) {
            if (page_shown) recording_tools_ui::paint_recording_studio(u, p, w, h, studio, inputs);
        };
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        EXPECT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1.0f);
        EXPECT_TRUE(painter.ok());
        ui::draw_main_frame(state, *painter, kW, kH, view);
        painter->end();
        return std::move(surface).value();
    };
    const std::string message = "Choose separate ranges of at least 0.1 seconds each.";
    for (const std::string status : {"", "A new recording was saved to this PC."}) {
        const paint::Surface without = render(status, "");
        const paint::Surface with = render(status, message);
        bool message_seen = false;
        // One differing pixel is enough. The break leaves the row and the flag in the outer
        // condition ends the search.
        for (int y = 0; y < static_cast<int>(kH) && !message_seen; ++y)
            for (int x = 0; x < static_cast<int>(kW); ++x)
                if (without.pixel(x, y) != with.pixel(x, y)) {
                    message_seen = true;
                    break;
                }
        EXPECT_TRUE(message_seen) << "status: \"" << status << "\"";
    }
    // The banner keeps its place: its fill is where it always is.
    const std::string saved = "A new recording was saved to this PC.";
    const paint::Surface shown = render(saved, message);
    EXPECT_EQ(shown.pixel(300, static_cast<int>(kH - paint::theme::kNoticeBottomOffset + 4)),
              paint::theme::kNoticeFill);

    // The line has a place of its own: no card runs under or through the
    // rows its letters take (a message of one space has the same layout and
    // no letters; the frame without the page has no cards at all).
    const paint::Surface blank = render(saved, " ");
    const paint::Surface bare = render(saved, "", false);
    // Finds the first and last rows in which the letters change a pixel. Both stay -1 if nothing
    // differs, and the assertion below stops the test before they are used as coordinates.
    int first_row = -1;
    int last_row = -1;
    for (int y = 0; y < static_cast<int>(kH); ++y)
        for (int x = 0; x < static_cast<int>(kW); ++x)
            if (shown.pixel(x, y) != blank.pixel(x, y)) {
                if (first_row < 0) first_row = y;
                last_row = y;
                break;
            }
    ASSERT_GE(first_row, 0) << "no letters of the message";
    EXPECT_LT(last_row, static_cast<int>(kH - paint::theme::kNoticeBottomOffset)) << "the message runs into the banner";
    // Samples five columns across the page in each of the letters' rows. Where the page with a
    // blank message equals the frame without the page, the page has painted nothing visible there.
    for (int y = first_row; y <= last_row; ++y)
        for (const int x : {layout::kListCardLeft, 300.0f, layout::kToolsCardLeft, 700.0f, kW - 33})
            EXPECT_EQ(blank.pixel(static_cast<int>(x), y), bare.pixel(static_cast<int>(x), y))
                << "a card under the message's letters at " << x << "," << y;
}

// Our face is wider than the one the column was sized for: "Marked moments"
// at 14 px read "Marked mom…". Every heading is set whole.
TEST(StudioPage, HeadingsAreNeverCut) {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
    ASSERT_TRUE(surface.ok());
    for (const float scale : {1.0f, 1.25f, 2.0f}) {
        // The surface is shared by the three scales, so each painter is ended before the next one
        // begins.
        auto painter = paint::begin_painting(*surface, resources, scale);
        ASSERT_TRUE(painter.ok());
        for (const auto& heading : layout::kHeadings) {
            // The size is chosen with the painter in use, so it has to be worked out again for
            // each scale.
            const float size = recording_tools_ui::heading_size(*painter, heading);
            const auto facts = paint::detail::inspect_text_layout(*painter, heading.rect, heading.text, size,
                                                                  paint::FontStyle::Regular, paint::Align::Left,
                                                                  paint::FontRole::Semibold);
            EXPECT_TRUE(facts.drawn) << heading.text;
            EXPECT_FALSE(facts.ellipsized) << heading.text << " at " << size << " px, scale " << scale;
            EXPECT_EQ(facts.line_count, 1) << heading.text;
            // The lower bound keeps a heading from passing merely because it was shrunk until it
            // fitted.
            EXPECT_GE(size, layout::kSmallestHeadingSize) << heading.text;
        }
        painter->end();
    }
}

TEST(StudioPage, TimeTextAndPages) {
    EXPECT_EQ(recording_tools_ui::studio_time_text(75'340), "01:15.3");
    EXPECT_EQ(recording_tools_ui::studio_time_text(0), "00:00.0");
    // Minutes are not carried into hours: 6,000,000 ms is 6,000 s, shown as 100 minutes.
    EXPECT_EQ(recording_tools_ui::studio_time_text(6'000'000), "100:00.0");
    // The result is a page index counted from 0, at three rows a page. An empty list still has
    // page 0, three rows just fill it, and seven need index 2.
    EXPECT_EQ(recording_tools_ui::last_list_page(0), 0u);
    EXPECT_EQ(recording_tools_ui::last_list_page(3), 0u);
    EXPECT_EQ(recording_tools_ui::last_list_page(7), 2u);
}

}  // namespace
