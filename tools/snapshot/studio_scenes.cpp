/*
 * Paints the Recording Studio page inside the main frame, from clips and studio states made up in
 * memory. A scene's function builds its clips with library(), sets the studio's fields through
 * edit(), fills the page inputs and hands everything to paint_studio(). That function sets up the
 * signed-in frame and draws the page through the frame's page painter callback. Ids, times and
 * sizes are fixed numbers, so they are the same on each run.
 */
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "media/clip_library.h"
#include "recording_tools/studio_state.h"
#include "recording_tools_ui/studio_page.h"
#include "scene_state.h"
#include "scenes.h"
#include "testing/studio_setup.h"
#include "ui/main_frame.h"
#include "ui/widgets.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;
using recording_tools::StudioState;
using recording_tools_ui::StudioPageInputs;

constexpr float kW = 1020;
constexpr float kH = 690;

// Writes n as the last two decimal digits of a fixed id: 7 ends in "07". n must stay below 100,
// since 100 would give ':' as a digit; an id that does not parse comes back as the
// value-initialised one, so such clips would share it.
core::Uuid clip_id(std::uint8_t n) {
    core::Uuid id{};
    auto parsed =
        core::Uuid::parse(std::string("6f1c2a4e-0b7d-4c1a-9e3f-5d8b7a6c40") + char('0' + n / 10) + char('0' + n % 10));
    if (parsed) id = *parsed;
    return id;
}

// Seven clips, newest first, a day apart; the first three have moments.
std::vector<media::LocalClip> library(std::size_t count) {
    std::vector<media::LocalClip> clips;
    const core::SystemTime newest =
        core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14}} + 19h + 42min;
    for (std::size_t i = 0; i < count; ++i) {
        media::LocalClip clip;
        clip.id = clip_id(static_cast<std::uint8_t>(i + 1));
        // 14 MiB for the first clip and 1 MiB more for each later one, so the seventh has 20 MiB.
        clip.size = 14'680'064 + 1'048'576 * i;
        // Each step back is 26 hours and 7 minutes, so both date and time differ between rows:
        // after 14 March 19:42 comes 13 March 17:35.
        clip.created = newest - std::chrono::hours(26 * i) - std::chrono::minutes(7 * i);
        clip.modified = clip.created;
        clip.duration_ms = 60'000;
        clips.push_back(clip);
    }
    // Guards clips[0] when count is 0.
    if (!clips.empty()) {
        clips[0].moments = {{4'200, "Breach"}, {18'900, ""}, {30'000, "Rally point"}, {51'600, "Debrief"}};
        // Copies the moments' times, so that the two lists agree: 4'200, 18'900, 30'000 and
        // 51'600.
        for (const auto& m : clips[0].moments) clips[0].markers_ms.push_back(m.at_ms);
    }
    return clips;
}

std::vector<std::uint8_t> still() { return sample_png(); }

// Returns a reference, so an assignment through it changes the studio passed in.
recording_tools::StudioView& edit(StudioState& studio) { return test_setup::studio_fields(studio); }

void paint_studio(paint::Painter& painter, const StudioState& studio, StudioPageInputs in, std::string status = {}) {
    ui::UiState state = settled_state(ui::Page::RecordingStudio);
    ui::FrameView view = signed_in_frame();
    view.status = std::move(status);
    // Must follow the status assignment, because the answer is worked out from the view. The
    // inputs are taken by value, so the caller's copy keeps its own flag.
    in.notice_banner_shown = ui::notice_banner_shown(view);
    // Captures studio and in by reference, which holds because the frame is drawn before this
    // function returns.
    view.page_painter = [&](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float h) {
        recording_tools_ui::paint_recording_studio(ui, p, w, h, studio, in);
    };
    ui::draw_main_frame(state, painter, kW, kH, view);
}

// A selected clip whose still has arrived, 60 seconds long.
StudioState selected(const std::vector<media::LocalClip>& clips) {
    StudioState s;
    // clips must not be empty, as front() has no first element to give then.
    edit(s).selected_clip = clips.front().id;
    // Matches the duration library() gives its clips; the playhead below is halfway, on the 30'000
    // moment.
    edit(s).left_duration_ms = 60'000;
    edit(s).left_playhead_ms = 30'000;
    edit(s).left_preview_png = still();
    return s;
}

void paint_empty(paint::Painter& painter) {
    StudioState s;
    StudioPageInputs in;
    paint_studio(painter, s, in);
}

void paint_moments(paint::Painter& painter) {
    const auto clips = library(7);
    StudioState s = selected(clips);
    StudioPageInputs in;
    in.clips = clips;
    paint_studio(painter, s, in);
}

void paint_naming(paint::Painter& painter) {
    const auto clips = library(7);
    StudioState s = selected(clips);
    edit(s).clips_page = 1;
    edit(s).name_editor_open = true;
    // The time of the first clip's second moment in library().
    edit(s).naming_at_ms = 18'900;
    edit(s).moment_name = "Flank to the \u2197 stairs";
    StudioPageInputs in;
    in.clips = clips;
    paint_studio(painter, s, in);
}

void paint_edit(paint::Painter& painter) {
    const auto clips = library(1);
    StudioState s = selected(clips);
    edit(s).left_playhead_ms = 41'300;
    // Two separate ranges, 8.5 and 7.2 seconds long. The in point at 38'000 comes after both and
    // before the playhead at 41'300, which leaves a third range of 3.3 seconds begun but not kept.
    edit(s).kept_ranges = {{4'000, 12'500}, {26'000, 33'200}};
    edit(s).in_point_ms = 38'000;
    edit(s).privacy_areas = {{0, 0, 430, 340}, {275, 285, 725, 715}};
    StudioPageInputs in;
    in.clips = clips;
    paint_studio(painter, s, in);
}

void paint_compare(paint::Painter& painter) {
    const auto clips = library(3);
    StudioState s = selected(clips);
    edit(s).comparison_clip = clips[2].id;
    // Set apart from the clip's own 60'000, so the two sides have different lengths; the right
    // playhead has to stay within these 48 seconds.
    edit(s).right_duration_ms = 48'000;
    edit(s).right_playhead_ms = 21'500;
    edit(s).left_playhead_ms = 24'000;
    edit(s).right_preview_png = still();
    StudioPageInputs in;
    in.clips = clips;
    paint_studio(painter, s, in);
}

void paint_replay(paint::Painter& painter) {
    const auto clips = library(2);
    // Starts from a plain state instead of selected(), so this scene sets no selected clip
    // although two are listed.
    StudioState s;
    edit(s).message = "Buffering locally. Save a replay to keep it.";
    StudioPageInputs in;
    in.clips = clips;
    in.replay_running = true;
    in.replay_seconds = 30;
    in.buffered_frames = 1'276;
    paint_studio(painter, s, in);
}

// The refusal of "Keep range", with a status line (and so the banner) or
// without.
void paint_range_message(paint::Painter& painter, std::string status) {
    const auto clips = library(2);
    StudioState s = selected(clips);
    // Equals the playhead set by selected(), so the range would be 0 seconds long, under the 0.1
    // the message asks for. The message is set by hand; no range is submitted.
    edit(s).in_point_ms = 30'000;
    edit(s).message = "Choose separate ranges of at least 0.1 seconds each.";
    StudioPageInputs in;
    in.clips = clips;
    paint_studio(painter, s, in, std::move(status));
}

void paint_message(paint::Painter& painter) { paint_range_message(painter, {}); }

// The status line has text after every save: the message sits above it.
void paint_message_over_banner(paint::Painter& painter) {
    paint_range_message(painter, "A new recording was saved to this PC.");
}

// The sizes repeat kW and kH, which paint_studio() lays the frame out with, so change them
// together.
const Scene kScenes[] = {
    {"main-studio-empty", "Recording Studio without local clips", 1020, 690, paint_empty},
    {"main-studio-moments", "Recording Studio: seven clips, the selected clip's moments", 1020, 690, paint_moments},
    {"main-studio-naming", "Recording Studio: the moment-name editor open", 1020, 690, paint_naming},
    {"main-studio-edit", "Recording Studio: kept ranges, an in point and two blur areas", 1020, 690, paint_edit},
    {"main-studio-compare", "Recording Studio: two clips compared side by side", 1020, 690, paint_compare},
    {"main-studio-replay", "Recording Studio: instant replay on and filling", 1020, 690, paint_replay},
    {"main-studio-message", "Recording Studio: the message line", 1020, 690, paint_message},
    {"main-studio-message-banner", "Recording Studio: the message line above the notice banner", 1020, 690,
     paint_message_over_banner},
};

}  // namespace

// The span stays valid after the return because kScenes has static storage, and it takes its
// length from the array, so a new row needs no count.
std::span<const Scene> studio_scenes() { return kScenes; }

}  // namespace snapshot
