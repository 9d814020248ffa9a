/*
 * Passes picker commands to the evidence code and carries out the effect that comes back, such as
 * opening the picker, playing a clip or storing the selection. Opening may first wait for a
 * library scan: the awaited generation is kept in app.evidence, and the list's arrival opens the
 * picker. Probes run one at a time under probe_running; each answer returns as an event that
 * clears the flag and starts the next request. The picker can close while a scan or probe runs, so
 * both answers check the state again.
 */
#include "app/evidence_picker.h"

#include <limits>
#include <utility>
#include <vector>

#include "app/current_window.h"
#include "app/evidence_submission.h"
#include "app/report_messages.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "core/overloaded.h"
#include "core/shell_helpers.h"
#include "evidence/evidence_actions.h"
#include "media/clip_jobs.h"
#include "media/probe.h"
#include "ui/pages.h"
#include "workflow/record_kinds.h"
#include "workflow/record_permissions.h"

namespace app {

namespace {

using core::Overloaded;
using Action = ui::EvidenceAction;
namespace ea = ui::evidence_action;

constexpr std::string_view kPanelClipsKey = "companionClipIds";

evidence::PickerClip picker_clip(const media::LocalClip& clip) { return {clip.id, clip.duration_ms}; }

std::vector<evidence::PickerClip> picker_library(const App& app) {
    std::vector<evidence::PickerClip> library;
    library.reserve(app.clips.local_clips.size());
    for (const media::LocalClip& clip : app.clips.local_clips) library.push_back(picker_clip(clip));
    return library;
}

constexpr std::string_view kReadingClipsText = "Reading the recordings on this PC\u2026";

void show_picker(App& app) {
    // Report fields and the records search give up the keyboard before sync_ime_allowed asks who
    // has it; otherwise the input method could stay on behind the picker.
    workflow::clear_field_focus(app.report_editor);
    app.records_view.search_focused = false;
    app.evidence.picker = evidence::new_evidence_picker(app.report_editor.local_evidence, picker_library(app));
    sync_ime_allowed(app);
}

void stop_waiting_for_scan(App& app) {
    app.evidence.picker_waits_for_scan.reset();
    // Clears the status line only while it still shows the reading text, so a newer message stays.
    if (app.status_line.text == kReadingClipsText) clear_status(app);
}

// A large library takes seconds to read, so the picker opens when the worker
// that reads it has listed it; the window answers meanwhile.
void open_picker(App& app) {
    ClipLibrary& clips = app.clips;
    // Without a clips folder there is nothing to scan, so the picker opens at once with the list
    // in memory.
    if (!clips.clips_folder) {
        show_picker(app);
        return;
    }
    // A scan already running may have listed the folder before this ask:
    // the picker waits for the one after it.
    const bool queued_behind = clips.scan_running;
    // Called after scan_running is read, since the call itself may change it.
    start_clip_scan(app);
    // With scan 4 already running, the picker waits for 5; with none running, it waits for the
    // generation as it stands after start_clip_scan.
    app.evidence.picker_waits_for_scan = queued_behind ? clips.scan_generation + 1 : clips.scan_generation;
    set_status(app, std::string(kReadingClipsText));
}

void play_clip(App& app, const core::Uuid& clip) {
    if (!app.evidence.picker) return;
    evidence::EvidencePicker& picker = *app.evidence.picker;
    const auto path = app.clips.local_clip_path(clip);
    // A missing file or a failed open is reported in the picker itself, which stays open.
    if (!path) {
        picker.error_text = evidence::clip_not_found_text;
        return;
    }
    if (auto opened = core::open_in_default_app(path->string()); !opened.ok())
        picker.error_text = opened.error().message;
}

void browse_panel_clips(App& app) {
    handle_report_message(app, workflow::workflow_message::OpenChoices{std::string(kPanelClipsKey)});
}

void start_probe_worker(App& app, std::filesystem::path clip, evidence::ProbeRequest request) {
    // The job holds no reference to App: it owns a cloned proxy, the path and the request, and
    // posts its answer as an event. The second function turns an error text into the same event
    // with the same id, so that path clears probe_running too.
    start_worker(
        app, "the evidence picker's clip probe",
        [proxy = app.proxy.clone(), clip = std::move(clip), request]() mutable {
            app_event::ClipProbed probed{probe_clip_for_trim(clip, request), request.id};
            proxy.post(std::move(probed));
        },
        [id = request.id](std::string error) {
            return app_event::ClipProbed{std::move(error), id};
        });
}

}  // namespace

bool evidence_picker_allowed(const App& app, bool opening) {
    // The page counts for opening only, so leaving the report pages does not by itself disallow a
    // picker that is already open.
    if (opening && !ui::is_report_page(app.ui.page)) return false;
    const workflow::WorkflowState& editor = app.report_editor;
    if (!workflow::is_training(editor.action_type)) return false;
    if (editor.sheet.is<workflow::WorkflowSheet::Form>()) return true;
    const auto* operation = editor.sheet.get<workflow::WorkflowSheet::Operation>();
    return operation && workflow::operation_permitted(editor, operation->operation);
}

void handle_evidence_action(App& app, const ui::EvidenceAction& action) {
    const std::vector<evidence::PickerClip> library = picker_library(app);
    // Carries what the evidence code is told of the App: the library, the free clip slots, whether
    // the picker may open, whether it may stay open, and whether the form is shown.
    const evidence::PickerContext context{library, workflow::remaining_clip_slots(app.report_editor),
                                          evidence_picker_allowed(app, true), evidence_picker_allowed(app, false),
                                          app.report_editor.sheet.is<workflow::WorkflowSheet::Form>()};
    evidence::EvidenceEffect effect = evidence::handle_evidence_action(app.evidence.picker, context, action);
    namespace e = evidence::evidence_effect;
    std::visit(Overloaded{
                   [](const e::None&) {},
                   [&](const e::OpenPicker&) { open_picker(app); },
                   [&](const e::PickerClosed&) {
                       // A close can come while the picker still waits for the scan; dropping the
                       // wait keeps the list's arrival from opening it after all.
                       if (app.evidence.picker_waits_for_scan) stop_waiting_for_scan(app);
                   },
                   [&](e::UseSelection& use) {
                       // Stored before any browsing starts, so the report already holds the
                       // selection when the panel's choices open.
                       app.report_editor.local_evidence = std::move(use.selections);
                       app.account.draft_dirty = true;
                       if (use.then_browse) browse_panel_clips(app);
                   },
                   [&](const e::BrowsePanelClips&) { browse_panel_clips(app); },
                   [&](const e::PlayClip& play) { play_clip(app, play.clip); },
                   [&](const e::RetryUpload&) { resume_saved_report(app); },
                   [&](const e::BackToReview&) { discard_pending_upload(app); },
               },
               effect);
    probe_next_clip(app);
}

void on_clip_list_read(App& app) {
    const auto wanted = app.evidence.picker_waits_for_scan;
    // With generation 5 awaited, a list of generation 4 leaves the wait in place, while 5 or later
    // ends it.
    if (!wanted || app.clips.listed_generation < *wanted) return;
    // Ends the wait before the permission check, so the reading text does not stay on the status
    // line when the picker may no longer open.
    stop_waiting_for_scan(app);
    // The member may have left the report meanwhile.
    if (!evidence_picker_allowed(app, true)) return;
    show_picker(app);
    probe_next_clip(app);
}

std::optional<KeyTaken> evidence_picker_key(const App& app, const platform::KeyInput& key) {
    if (key.state != platform::ButtonState::Pressed) return std::nullopt;
    const auto taken = [](Action action) { return KeyTaken{ui::app_action::Evidence{std::move(action)}}; };
    // Escape also gives up waiting for the library's list.
    if (!app.evidence.picker && app.evidence.picker_waits_for_scan && key.key == platform::NamedKey::Escape)
        return key.repeat ? KeyTaken{} : taken(ea::CancelPicker{});
    if (!app.evidence.picker) return std::nullopt;
    const evidence::EvidencePicker& picker = *app.evidence.picker;
    // A held Escape is taken without an action, so its repeats neither cancel again nor pass on as
    // untaken keys.
    if (key.key == platform::NamedKey::Escape) return key.repeat ? KeyTaken{} : taken(ea::CancelPicker{});
    if ((key.key == platform::NamedKey::ArrowLeft || key.key == platform::NamedKey::ArrowRight) &&
        picker.current_clip && picker.duration_ms > 0) {
        const std::uint64_t step = key.modifiers.shift ? 100 : 1'000;
        const std::uint64_t at = picker.playhead_ms;
        // Stops at the ends of the number range instead of wrapping: from 400 ms, a 1,000 ms step
        // left gives 0, and a step right gives 1,400.
        const std::uint64_t target =
            key.key == platform::NamedKey::ArrowLeft
                ? (at > step ? at - step : 0)
                : (at > std::numeric_limits<std::uint64_t>::max() - step ? std::numeric_limits<std::uint64_t>::max()
                                                                         : at + step);
        return taken(ea::SeekTo{target});
    }
    return std::nullopt;
}

void probe_next_clip(App& app) {
    // Checked before the request is taken, so a request made while a probe runs stays in the
    // picker until on_clip_probed comes back here.
    if (app.evidence.probe_running || !app.evidence.picker) return;
    evidence::EvidencePicker& picker = *app.evidence.picker;
    auto request = evidence::take_probe_request(picker);
    if (!request) return;
    const auto path = app.clips.local_clip_path(request->clip);
    if (!path) {
        // Answered on the spot without a worker, so probe_running stays false and no event
        // follows.
        evidence::apply_clip_probe_result(picker, request->id, std::string(evidence::clip_not_found_text));
        return;
    }
    // Set before the start, so that a starter answering at once through on_clip_probed has its
    // clearing of the flag stand.
    app.evidence.probe_running = true;
    if (app.evidence.probe_starter)
        app.evidence.probe_starter(*path, *request);
    else
        start_probe_worker(app, *path, *request);
}

void on_clip_probed(App& app, app_event::ClipProbed probed) {
    // Cleared even when the picker has closed meanwhile; otherwise no later probe could start.
    app.evidence.probe_running = false;
    if (app.evidence.picker)
        evidence::apply_clip_probe_result(*app.evidence.picker, probed.request_id, std::move(probed.result));
    probe_next_clip(app);
}

evidence::ProbeResult probe_clip_for_trim(const std::filesystem::path& clip, const evidence::ProbeRequest& request) {
    std::uint64_t duration = request.duration_ms;
    // Zero stands for a length not yet known; a request that carries one skips this probe and goes
    // straight to the frame.
    if (duration == 0) {
        auto probed = media::probe_clip(clip);
        if (!probed) return probed.error().message;
        duration = probed->duration_ms;
    }
    auto frame = media::preview_frame(clip, evidence::probe_frame_point(request.position_ms, duration));
    if (!frame) return frame.error().message;
    const std::string& png = frame.value();
    // The length goes back with the frame, so a picker that asked without one learns it; a failure
    // in either step returns its message instead.
    return evidence::ProbeAnswer{std::vector<std::uint8_t>(png.begin(), png.end()), duration};
}

}  // namespace app
