#include "app/evidence_picker.h"

#include <limits>
#include <utility>
#include <vector>

#include "app/action_dispatch.h"
#include "app/evidence_submission.h"
#include "app/report_messages.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "core/overloaded.h"
#include "core/shell_helpers.h"
#include "evidence/selection_rules.h"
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

const media::LocalClip* library_clip(const App& app, const core::Uuid& id) {
    for (const media::LocalClip& clip : app.clips.local_clips)
        if (clip.id == id) return &clip;
    return nullptr;
}

constexpr std::string_view kReadingClipsText = "Reading the recordings on this PC\u2026";

void show_picker(App& app) {
    workflow::clear_field_focus(app.report_editor);
    app.records_view.search_focused = false;
    app.evidence.picker = evidence::new_evidence_picker(app.report_editor.local_evidence, picker_library(app));
    sync_ime_allowed(app);
}

void stop_waiting_for_scan(App& app) {
    app.evidence.picker_waits_for_scan.reset();
    if (app.status_line.text == kReadingClipsText) clear_status(app);
}

// A large library takes seconds to read, so the picker opens when the worker
// that reads it has listed it; the window answers meanwhile.
void open_picker(App& app) {
    // Checked before the rescan: a refused open touches nothing.
    if (!evidence_picker_allowed(app, true)) return;
    ClipLibrary& clips = app.clips;
    if (!clips.clips_folder) {
        show_picker(app);
        return;
    }
    // A scan already running may have listed the folder before this ask:
    // the picker waits for the one after it.
    const bool queued_behind = clips.scan_running;
    start_clip_scan(app);
    app.evidence.picker_waits_for_scan = queued_behind ? clips.scan_generation + 1 : clips.scan_generation;
    set_status(app, std::string(kReadingClipsText), false);
}

// Writes the picker's selection into the report and closes the picker.
void apply_selection(App& app) {
    if (!evidence_picker_allowed(app, false) || !app.evidence.picker) return;
    app.report_editor.local_evidence = std::move(app.evidence.picker->selections);
    app.evidence.picker.reset();
    app.account.draft_dirty = true;
}

void play_clip(App& app, evidence::EvidencePicker& picker) {
    if (!picker.current_clip) return;
    const auto path = app.clips.local_clip_path(*picker.current_clip);
    if (!path) {
        picker.error_text = evidence::clip_not_found_text;
        return;
    }
    if (auto opened = core::open_in_default_app(path->string()); !opened.ok())
        picker.error_text = opened.error().message;
}

// The commands that need an open picker.
void run_picker_command(App& app, evidence::EvidencePicker& picker, const Action& action) {
    std::visit(Overloaded{
                   [&](const ea::OpenLibraryClip& open) {
                       if (picker.current_clip == open.clip) return;
                       if (const auto* clip = library_clip(app, open.clip))
                           evidence::open_clip_for_trim(picker, picker_clip(*clip));
                   },
                   [&](const ea::ToggleClip& toggle) {
                       if (library_clip(app, toggle.clip))
                           evidence::toggle_clip_selection(picker, toggle.clip,
                                                           workflow::remaining_clip_slots(app.report_editor));
                   },
                   [&](const ea::ChangePage& change) {
                       evidence::change_picker_page(picker, app.clips.local_clips.size(), change.step);
                   },
                   [&](const ea::SeekTo& seek) { evidence::seek_picker(picker, seek.position_ms); },
                   [&](const ea::SetTrimIn&) { evidence::set_trim_point(picker, evidence::TrimPoint::In); },
                   [&](const ea::SetTrimOut&) { evidence::set_trim_point(picker, evidence::TrimPoint::Out); },
                   [&](const ea::ResetTrim&) { evidence::reset_trim(picker); },
                   [&](const ea::PlayClip&) { play_clip(app, picker); },
                   // handle_evidence_action runs them with or without a picker.
                   [](const ea::OpenPicker&) {},
                   [](const ea::CancelPicker&) {},
                   [](const ea::UseSelection&) {},
                   [](const ea::UseSelectionAndBrowse&) {},
                   [](const ea::RetryUpload&) {},
                   [](const ea::BackToReview&) {},
               },
               action);
}

void start_probe_worker(App& app, std::filesystem::path clip, evidence::ProbeRequest request) {
    start_worker(
        app,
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
    if (opening && !ui::is_report_page(app.ui.page)) return false;
    const workflow::WorkflowState& editor = app.report_editor;
    if (!workflow::is_training(editor.action_type)) return false;
    if (editor.sheet.is<workflow::WorkflowSheet::Form>()) return true;
    const auto* operation = editor.sheet.get<workflow::WorkflowSheet::Operation>();
    return operation && workflow::operation_permitted(editor, operation->operation);
}

void handle_evidence_action(App& app, const ui::EvidenceAction& action) {
    const auto on_picker = [&app, &action](const auto&) {
        if (app.evidence.picker) run_picker_command(app, *app.evidence.picker, action);
    };
    std::visit(Overloaded{
                   [&](const ea::OpenPicker&) { open_picker(app); },
                   [&](const ea::CancelPicker&) {
                       if (app.evidence.picker_waits_for_scan) stop_waiting_for_scan(app);
                       app.evidence.picker.reset();
                   },
                   [&](const ea::UseSelection&) { apply_selection(app); },
                   [&](const ea::UseSelectionAndBrowse&) {
                       if (!app.report_editor.sheet.is<workflow::WorkflowSheet::Form>()) return;
                       if (app.evidence.picker) {
                           apply_selection(app);
                           if (app.evidence.picker) return;  // refused
                       }
                       handle_report_message(app, workflow::workflow_message::OpenChoices{std::string(kPanelClipsKey)});
                   },
                   [&](const ea::RetryUpload&) { resume_saved_report(app); },
                   [&](const ea::BackToReview&) { discard_pending_upload(app); },
                   [&](const ea::OpenLibraryClip& a) { on_picker(a); },
                   [&](const ea::ToggleClip& a) { on_picker(a); },
                   [&](const ea::ChangePage& a) { on_picker(a); },
                   [&](const ea::SeekTo& a) { on_picker(a); },
                   [&](const ea::SetTrimIn& a) { on_picker(a); },
                   [&](const ea::SetTrimOut& a) { on_picker(a); },
                   [&](const ea::ResetTrim& a) { on_picker(a); },
                   [&](const ea::PlayClip& a) { on_picker(a); },
               },
               action);
    probe_next_clip(app);
}

void on_clip_list_read(App& app) {
    const auto wanted = app.evidence.picker_waits_for_scan;
    if (!wanted || app.clips.listed_generation < *wanted) return;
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
    if (key.key == platform::NamedKey::Escape) return key.repeat ? KeyTaken{} : taken(ea::CancelPicker{});
    if ((key.key == platform::NamedKey::ArrowLeft || key.key == platform::NamedKey::ArrowRight) &&
        picker.current_clip && picker.duration_ms > 0) {
        const std::uint64_t step = key.modifiers.shift ? 100 : 1'000;
        const std::uint64_t at = picker.playhead_ms;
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
    if (app.evidence.probe_running || !app.evidence.picker) return;
    evidence::EvidencePicker& picker = *app.evidence.picker;
    auto request = evidence::take_probe_request(picker);
    if (!request) return;
    const auto path = app.clips.local_clip_path(request->clip);
    if (!path) {
        evidence::apply_clip_probe_result(picker, request->id, std::string(evidence::clip_not_found_text));
        return;
    }
    app.evidence.probe_running = true;
    if (app.evidence.probe_starter)
        app.evidence.probe_starter(*path, *request);
    else
        start_probe_worker(app, *path, *request);
}

void on_clip_probed(App& app, app_event::ClipProbed probed) {
    app.evidence.probe_running = false;
    if (app.evidence.picker)
        evidence::apply_clip_probe_result(*app.evidence.picker, probed.request_id, std::move(probed.result));
    probe_next_clip(app);
}

evidence::ProbeResult probe_clip_for_trim(const std::filesystem::path& clip, const evidence::ProbeRequest& request) {
    std::uint64_t duration = request.duration_ms;
    if (duration == 0) {
        auto probed = media::probe_clip(clip);
        if (!probed) return probed.error().message;
        duration = probed->duration_ms;
    }
    auto frame = media::preview_frame(clip, evidence::probe_frame_point(request.position_ms, duration));
    if (!frame) return frame.error().message;
    const std::string& png = frame.value();
    return evidence::ProbeAnswer{std::vector<std::uint8_t>(png.begin(), png.end()), duration};
}

}  // namespace app
