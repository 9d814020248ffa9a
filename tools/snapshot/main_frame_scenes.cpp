/*
 * Paints the main window in a set of fixed situations, such as recording, an open palette or a
 * pending confirmation. A scene takes a settled page state, adjusts a capture fixture or the frame
 * view, and hands both to the real frame drawing through one helper. Apart from the landing scene,
 * the views start from the signed-in frame. Page contents and the palette are drawn by callbacks
 * that run inside that call, so the locals they capture have to live until it returns. Scenes
 * share no mutable state and can be painted in any order.
 */
#include "main_frame_scenes.h"

#include "scene_state.h"

#include <chrono>
#include <utility>

#include "capture_ui/capture_pages.h"
#include "config_ui/recent_actions_page.h"
#include "palette/command_palette.h"
#include "testing/capture_frame.h"
#include "ui/main_frame.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;

// Size of the painted window, the same as in the other scene files; the frame is laid out for
// exactly this width and height.
constexpr float kW = 1020;
constexpr float kH = 690;

// Counts back from 5 March 2026 14:07 UTC instead of reading the clock, so the dates in a picture
// stay the same from run to run.
core::SystemTime fixture_time(int minutes_ago) {
    return core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}} + 14h + 7min -
           std::chrono::minutes(minutes_ago);
}

// The baseline most scenes start from: ffmpeg, clips folder and game are all present, the overlay
// is off and three local clips exist. A scene changes the returned copy, so its changes do not
// reach another scene.
capture_ui::CaptureView member_capture() {
    capture_ui::CaptureView capture;
    capture.ffmpeg_available = true;
    capture.clips_folder_available = true;
    capture.game_found = true;
    capture.record_shortcut = "Ctrl + Shift + F9";
    capture.overlay_shortcut = "Ctrl + Shift + F10";
    capture.overlay_state = capture_ui::OverlayState::Off;
    for (int i = 0; i < 3; ++i) {
        capture_ui::LocalClipRow clip;
        // The parse result is dereferenced without a check, so these literals must stay
        // well-formed UUIDs. They are distinct to give each row its own identity.
        clip.id = *core::Uuid::parse(i == 0   ? "0b5e3f0c-6a4e-4d8b-9a51-2d7e4f1c0a11"
                                     : i == 1 ? "4f2a9c71-0d3b-4e6a-8c2f-5b9e1a7d3c22"
                                              : "9c8d7e6f-5a4b-4c3d-8e2f-1a0b9c8d7e33");
        // Sizes are 12.5, 15.5 and 18.5 million bytes, and with the step of 90 minutes below the
        // clips date from 14:07, 12:37 and 11:07, newest first.
        clip.bytes = 12'500'000ull + 3'000'000ull * static_cast<std::uint64_t>(i);
        clip.time = fixture_time(90 * i);
        capture.local_clips.push_back(clip);
    }
    return capture;
}

// The default argument is evaluated anew at each call, so a caller that passes nothing gets a
// fresh baseline capture.
ui::FrameView member_view(capture_ui::CaptureView capture = member_capture()) {
    return test_setup::with_capture(signed_in_frame(), std::move(capture));
}

void paint_frame(paint::Painter& painter, ui::UiState& state, const ui::FrameView& view) {
    ui::draw_main_frame(state, painter, kW, kH, view);
}

std::vector<settings::Entry> fixture_entries() {
    std::vector<settings::Entry> entries;
    // Two titles are left empty so that the page is also painted with entries that have none. The
    // loop below runs to 7 and indexes this array, so the two must be changed together.
    const char* titles[] = {"Cadet training — R. Vasquez", "", "Promotion — T. Okafor",    "NCO training — L. Brandt",
                            "Reprimand — K. Ito",          "", "Cadet training — M. Duval"};
    for (int i = 0; i < 7; ++i) {
        settings::Entry e;
        // Ids fall by 7 from 4210 to 4168 while the times go back 45 minutes a row, from 14:07 to
        // 09:37, which keeps the list newest first without sorting.
        e.id = 4210u - static_cast<std::uint64_t>(i) * 7;
        e.cadet = i % 3 == 0;
        e.title = titles[i];
        e.status = i % 2 == 0 ? "PENDING_REVIEW" : "APPROVED";
        e.recorded = fixture_time(45 * i);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

void paint_main_landing(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    // Built bare, without the signed-in frame or a capture, which is what makes this the landing
    // picture.
    ui::FrameView view;
    view.reduce_motion = true;
    paint_frame(painter, state, view);
}

void paint_main_recorder(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    capture_ui::CaptureView capture = member_capture();
    // A draft at step 3 with two pieces of evidence and one check left, shown together with a
    // pending recovery, so that both notices compete for room on one page.
    workflow::DraftEntry draft;
    draft.action_type = workflow::ActionType::CadetTraining;
    draft.subject_text = "R. Vasquez";
    draft.step_number = 3;
    draft.evidence_count = 2;
    draft.readiness_known = true;
    draft.checks_left = 1;
    capture.drafts.push_back(draft);
    capture.recovery_pending = true;
    paint_frame(painter, state, member_view(std::move(capture)));
}

void paint_main_recorder_recording(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    capture_ui::CaptureView capture = member_capture();
    capture.recording_status = ui::RecordingStatusKind::Recording;
    // 187 of 600 seconds, that is 3:07 into a clip of at most ten minutes.
    capture.elapsed_seconds = 187;
    capture.clip_limit_seconds = 600;
    capture.overlay_state = capture_ui::OverlayState::On;
    ui::FrameView view = signed_in_frame();
    view.status = "Recording the Garry\u2019s Mod window.";
    paint_frame(painter, state, test_setup::with_capture(std::move(view), std::move(capture)));
}

void paint_main_recordings(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recordings);
    paint_frame(painter, state, member_view());
}

void paint_main_recordings_panel(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recordings);
    // The second tab goes with the panel library filled in below.
    state.tab = 1;
    capture_ui::CaptureView capture = member_capture();
    capture_ui::PanelLibraryView library;
    // The limit is 2 GiB, against which the three clips of 40, 49 and 58 million bytes take up 147
    // million.
    library.limit_bytes = 2ull * 1024 * 1024 * 1024;
    const char* names[] = {"cadet-drill-0305.mp4", "patrol-briefing.mp4", "range-qualification.mp4"};
    for (int i = 0; i < 3; ++i)
        library.clips.push_back(
            {"clip-" + std::to_string(i), names[i], 40'000'000ull + 9'000'000ull * i, fixture_time(300 * i), i == 0});
    capture.library = library;
    paint_frame(painter, state, member_view(std::move(capture)));
}

void paint_main_recent_actions(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::RecentActions);
    ui::FrameView view = member_view();
    const auto entries = fixture_entries();
    // Captures the entries by reference; they are declared in this function and outlive the
    // painting call at its end.
    view.page_painter = [&](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float h) {
        config_ui::draw_recent_actions_page(ui, p, w, h, true, false, entries);
    };
    paint_frame(painter, state, view);
}

void paint_main_recent_actions_empty(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::RecentActions);
    ui::FrameView view = member_view();
    // Passes the same two flags as the filled scene, so the empty list is the sole difference
    // between the pictures.
    view.page_painter = [](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float h) {
        config_ui::draw_recent_actions_page(ui, p, w, h, true, false, {});
    };
    paint_frame(painter, state, view);
}

void paint_main_palette(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    ui::FrameView view = member_view();
    palette::CommandPalette commands;
    palette::PaletteSource source;
    // Three of the creatable kinds are switched on before the entries are built, since the rebuild
    // takes this source as its input.
    source.creatable[3] = source.creatable[4] = source.creatable[0] = true;
    palette::rebuild_palette_entries(commands, source, false, false);
    // The order matters: the entries have to exist and the query has to be set before the filter
    // runs. The selection comes last, so that nothing done while filtering can move it.
    commands.query = "rec";
    palette::filter_palette_entries(commands);
    commands.selected = 1;
    view.palette_open = true;
    view.draw_palette = [&](ui::UiState& ui, paint::Painter& p, float w, float h) {
        palette::draw_command_palette(ui, p, w, h, commands);
    };
    paint_frame(painter, state, view);
}

void paint_main_confirmation(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recordings);
    // The action is merely pending and gets painted as a question. Nothing here carries it out, so
    // an empty id will do.
    state.pending_confirmation = ui::app_action::DiscardLocalClip{core::Uuid{}};
    paint_frame(painter, state, member_view());
}

void paint_main_cancel_upload(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::CadetTraining);
    // Differs from the next scene in comes_back alone, so comparing the two pictures shows what
    // that flag changes in the dialog.
    state.pending_confirmation = ui::app_action::CancelUnsubmittedUpload{
        {.batch = core::Uuid{}, .kind = evidence_upload::CancelKind::Batch, .comes_back = true}};
    paint_frame(painter, state, member_view());
}

void paint_main_cancel_upload_nothing_back(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::CadetTraining);
    state.pending_confirmation = ui::app_action::CancelUnsubmittedUpload{
        {.batch = core::Uuid{}, .kind = evidence_upload::CancelKind::Batch, .comes_back = false}};
    paint_frame(painter, state, member_view());
}

void paint_main_cancel_refused_upload(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::CadetTraining);
    // Same dialog for a report that was refused, which is told apart by its kind and not by the
    // batch.
    state.pending_confirmation = ui::app_action::CancelUnsubmittedUpload{
        {.batch = core::Uuid{}, .kind = evidence_upload::CancelKind::RefusedReport, .comes_back = true}};
    paint_frame(painter, state, member_view());
}

using test_setup::cadet_entry;

void paint_main_keep_given_back(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    // The same cadet on two evenings: where each report stands tells them
    // apart.
    state.pending_confirmation = ui::app_action::KeepGivenBackReport{
        core::Uuid{}, workflow::ActionType::CadetTraining, cadet_entry("R. Vasquez", 3, 5),
        cadet_entry("R. Vasquez", 2, 1), ui::app_action::Keep::ThisReport};
    paint_frame(painter, state, member_view());
}

void paint_main_discard_unreadable_given_back(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    // An unreadable report has no cadet or kind to name, so the action carries no more than an id
    // and the step reached.
    state.pending_confirmation =
        ui::app_action::DiscardGivenBackReport{core::Uuid{}, ui::app_action::DiscardStep::Confirmed};
    paint_frame(painter, state, member_view());
}

void paint_main_recorder_given_back(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    capture_ui::CaptureView capture = member_capture();
    capture.drafts.push_back(cadet_entry("M. Duval", 2, 2));
    capture.given_back.push_back({core::Uuid{}, cadet_entry("R. Vasquez", 3, 5)});
    paint_frame(painter, state, member_view(std::move(capture)));
}

void paint_main_recorder_several_given_back(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    capture_ui::CaptureView capture = member_capture();
    capture.drafts.push_back(cadet_entry("M. Duval", 2, 2));
    // The first element spells out std::pair and thereby fixes the type of the list, which lets
    // the others be written as plain braces.
    for (const auto& [subject, clips] : {std::pair{"R. Vasquez", 1}, {"T. Okafor", 2}, {"L. Brandt", 3}})
        capture.given_back.push_back({core::Uuid{}, cadet_entry(subject, 3, clips)});
    // Adds one report that could not be read to the three readable ones, so both sorts appear on
    // the same page.
    capture.unreadable_given_back.push_back(core::Uuid{});
    paint_frame(painter, state, member_view(std::move(capture)));
}

void paint_main_update_card(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::Recorder);
    ui::FrameView view = member_view();
    view.update_offer = update_state::Version{1, 4, 0};
    paint_frame(painter, state, view);
}

void paint_main_workspace(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::CadetTraining);
    capture_ui::CaptureView capture = member_capture();
    capture.recording_status = ui::RecordingStatusKind::Recording;
    ui::FrameView view = member_view(std::move(capture));
    view.workspace_mode = true;
    // Both flags are set, so the workspace has a known recorder that is able to start.
    view.recorder_known = view.recorder_can_start = true;
    paint_frame(painter, state, view);
}

}  // namespace snapshot
