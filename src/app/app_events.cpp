/*
 * Applies what the workers, the hotkeys and the recorder report to the one App, on the UI thread.
 * handle_app_event picks a handler by the event's type; a panel job's result goes through
 * on_panel, which gives up the job slot, adds an error's wait to the cooldown, drops results that
 * outlived the sign-in and only then applies the rest. The member may have moved on while the work
 * ran, so handlers compare an answer with the present session, report, page or job before they let
 * it touch the screen. After each event a requested quit is tried again and a redraw is asked for.
 */
#include "app/app_events.h"

#include <cassert>
#include <type_traits>
#include <utility>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/current_window.h"
#include "app/evidence_picker.h"
#include "app/evidence_submission.h"
#include "app/given_back_reports.h"
#include "app/page_switch.h"
#include "app/report_messages.h"
#include "app/settings_host.h"
#include "app/status_line.h"
#include "app/studio_control.h"
#include "app/test_hooks.h"
#include "app/workers.h"
#include "app/workspace_window.h"
#include "core/overloaded.h"
#include "core/system_words.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/recovery.h"
#include "evidence_upload/resume.h"
#include "installer/install_paths.h"
#include "media/clip_metadata.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "recording_tools/studio_actions.h"
#include "review_tools/review_jobs.h"
#include "settings/app_data.h"
#include "settings/settings_controller.h"
#include "ui/interaction.h"
#include "workflow/panel_responses.h"

namespace app {
namespace {

using core::Overloaded;

// A panel error's wait always reaches the cooldown, also when its result is
// dropped afterwards.
template <class Result>
void fold_retry_after(App& app, const Result& result) {
    // For answers that are themselves thrown away. A successful one carries no wait and leaves the
    // cooldown as it is.
    if (!result.ok()) extend_cooldown(app.traffic.cooldown, result.error().retry_after, Clock::now());
}

// The action runs only for a signed-in member, with no quit under way and no signature open;
// otherwise the press is dropped without a message.
void on_hotkey(App& app, platform::ActiveEventLoop& loop, const app_event::Hotkey& event) {
    if (!app.account.signed_in() || app.shutdown.quit_requested || app.signature.open()) return;
    // The number indexes registered_hotkeys below, so a value at or past the shortcut count has to
    // be turned away first.
    const auto index = static_cast<std::size_t>(event.action);
    if (index >= settings::kShortcutCount) return;
    // While a shortcut is being captured, a hotkey press is the member's choice of keys and not a
    // command. Pressing the keys registered for action A while capturing action B hands A's
    // binding to set_binding for B, and A does not run. An action without a registered binding
    // changes nothing.
    if (app.preferences.capturing_shortcut) {
        if (const auto& binding = app.preferences.registered_hotkeys[index]) {
            AppSettingsHost host(app);
            settings::set_binding(host, *app.preferences.capturing_shortcut, *binding);
        }
        return;
    }
    perform_action(app, loop, shortcut_action(event.action), ActionSource::Shortcut);
}

// Recordings on its "On this PC" tab, where the new clip is.
void show_local_recordings(App& app) {
    // The page comes first: SelectTab carries only a tab number and does not say which page it is
    // for.
    show_page(app, ui::Page::Recordings);
    (void)ui::apply_ui_action(app.ui, ui::target::SelectTab{0});
}

void on_recording_phase(App& app, const app_event::RecordingPhase& event) {
    // The end moves to Saving from whatever state the status was in. A start counts only while the
    // status is Starting, so a repeated one does not reset the start time, and one that arrives
    // after the end does not turn Saving back into Recording.
    if (event.ended) {
        app.recorder.recording_status.kind = RecordingStatusKind::Saving;
    } else if (app.recorder.recording_status.kind == RecordingStatusKind::Starting) {
        app.recorder.recording_status = {RecordingStatusKind::Recording, Clock::now()};
    }
}

void on_recording_finished(App& app, app_event::RecordingFinished event) {
    // Called before any return, so a failed recording and a signed-out member get it too. The
    // marks must be taken here, as they are written to the clip below.
    const std::vector<std::uint64_t> marks = app.recorder.finish();
    std::optional<core::Error> marks_error;
    if (app.clips.clips_folder) {
        // Only a successful recording carries an id; a failed one carries a sentence and has no
        // clip to mark. Without marks the file is left untouched.
        if (const auto* id = std::get_if<core::Uuid>(&event.result); id && !marks.empty()) {
            // The sweep removes half-written files from this same folder, so it has to end before
            // the markers are written there. This holds up the UI thread until it has.
            sweep_clip_leftovers(app).wait();
            auto written = media::add_clip_markers(*app.clips.clips_folder, *id, marks);
            if (!written.ok()) marks_error = written.take_error();
        }
        // Started after the marker write, so that the scan reads the folder in its final state. It
        // also runs after a failed recording.
        start_clip_scan(app);
    }
    if (auto* error = std::get_if<std::string>(&event.result)) {
        set_error_status(app, std::move(*error));
        return;
    }
    // A signed-out member keeps the clip and the refreshed list, but no page is switched and no
    // message is set. A recording error, handled above, is shown either way.
    if (!app.account.session) return;
    // A member in the middle of a report stays on it; the message below is then the only sign of
    // the new clip.
    if (!ui::is_report_page(app.ui.page)) show_local_recordings(app);
    if (marks_error) {
        set_error_status(app, "Clip saved. Could not save the marked moments. " + marks_error->message);
    } else {
        set_status(app, "Clip saved to this PC. Add it from a training report\u2019s Evidence section.");
    }
}

void on_workflow_response(App& app, PanelResult::WorkflowResponse response);

// The order matters. The cancel flag is read before the slot that holds it is reset, and the slot
// is given up before the result is applied, so that a follow-up job does not find it taken by the
// job that has just ended.
void on_panel(App& app, app_event::Panel event) {
    PanelResult& result = event.result;
    bool cancelled = false;
    // Null for every other kind of result, which makes overtaken false: those free the slot
    // whatever it holds.
    const auto* review_answer = std::get_if<PanelResult::ReviewSnapshot>(&result.value);
    // A review's answer frees only the slot its own request holds: a review
    // that was left gave its slot up, and another job may hold it by now.
    const bool overtaken = review_answer && app.traffic.panel_job &&
                           (app.traffic.panel_job->kind != PanelJobKind::Review ||
                            (app.traffic.panel_job->review_request != core::Uuid{} &&
                             app.traffic.panel_job->review_request != review_answer->job.request_id));
    // If the answer is for review A, the slot is kept while it holds an upload or review B. It is
    // freed when it holds review A, or a review job whose request id is still nil.
    if (app.traffic.panel_job && !overtaken) {
        // The flag lives in the job, so it is copied out before the reset below. Only a sign-in is
        // looked at, because only its branch below uses the value.
        if (app.traffic.panel_job->kind == PanelJobKind::SignIn && app.traffic.panel_job->cancel)
            cancelled = app.traffic.panel_job->cancel->load();
        app.traffic.panel_job.reset();
    }
    // Every panel error's wait goes into the cooldown; a 428 names a page.
    const api::ApiError* error = std::visit(Overloaded{
                                                [](const PanelResult::SignedIn& r) -> const api::ApiError* {
                                                    // The pointer looks into result and copies nothing.
                                                    // The second visit moves the errors out, so
                                                    // everything needed from it is read before that.
                                                    return r.result.ok() ? nullptr : &r.result.error();
                                                },
                                                [](const PanelResult::SignedOut& r) -> const api::ApiError* {
                                                    return r.result.ok() ? nullptr : &r.result.error();
                                                },
                                                [](const PanelResult::EvidenceLibrary& r) -> const api::ApiError* {
                                                    return r.result.ok() ? nullptr : &r.result.error();
                                                },
                                                [](const PanelResult::UploadFinished& r) -> const api::ApiError* {
                                                    // get_if gives null when the variant holds something
                                                    // other than an error, which matches the null of the
                                                    // branches above.
                                                    return std::get_if<api::ApiError>(&r.outcome);
                                                },
                                                [](const PanelResult::UploadCancelled& r) -> const api::ApiError* {
                                                    return std::get_if<api::ApiError>(&r.result);
                                                },
                                                [](const PanelResult::PreviewDownloaded& r) -> const api::ApiError* {
                                                    return std::get_if<api::ApiError>(&r.result);
                                                },
                                                [](const PanelResult::WorkflowResponse& r) -> const api::ApiError* {
                                                    return r.result.ok() ? nullptr : &r.result.error();
                                                },
                                                [](const PanelResult::ReviewSnapshot& r) -> const api::ApiError* {
                                                    return std::get_if<api::ApiError>(&r.outcome.value);
                                                },
                                            },
                                            result.value);
    if (error) {
        // This runs ahead of the signed-in check, so a result that is dropped there still counts
        // towards the wait.
        extend_cooldown(app.traffic.cooldown, error->retry_after, Clock::now());
        if (error->status == 428) app.status_line.redirect = error->redirect;
    }
    // Sign-in and sign-out answers can arrive while nobody is signed in, so the check below lets
    // these two kinds through.
    const PanelJobKind kind = result.kind();
    // Late results of a signed-out member are dropped (a preview file with
    // them, by its own destructor).
    if (!app.account.signed_in() && kind != PanelJobKind::SignIn && kind != PanelJobKind::SignOut) return;

    // The branches take the result by reference and move its contents out, so it must not be read
    // again after this visit.
    std::visit(
        Overloaded{
            [&](PanelResult::SignedIn& r) {
                if (!r.result.ok()) {
                    // A failure after a cancel is told as the cancel the member asked for, not as
                    // an error.
                    if (cancelled) {
                        set_status(app, "Sign-in cancelled.");
                    } else {
                        show_panel_error(app, r.result.take_error());
                    }
                    return;
                }
                if (cancelled) {
                    // The member approved in the browser after cancelling
                    // here: the new token is revoked on the panel, silently,
                    // unless the panel asked us to wait (it then expires).
                    if (!cooldown_remaining(app.traffic.cooldown, Clock::now())) {
                        // A revocation that cannot start leaves the token to expire.
                        (void)spawn_worker(app, "the revoke of a cancelled sign-in's token",
                                           [session = std::move(r.result).value().session] {
                                               (void)api::revoke_session_token(session);
                                           });
                    }
                    set_status(app, "Sign-in cancelled.");
                    // Leaving here keeps the session out of app.account, so the cancelled sign-in
                    // changes no account, draft or page.
                    return;
                }
                api::SignedIn signed_in = std::move(r.result).value();
                // Cleared first, so that an earlier member's location cannot stay behind when this
                // profile has no id or the lookup fails.
                app.account.recovery_location.reset();
                if (signed_in.profile.id) {
                    // Without one, reports with local recordings are refused
                    // with a sentence at confirmation.
                    auto located =
                        evidence_upload::locate_report_recovery(*signed_in.profile.id, settings::app_data_dir());
                    if (located.ok()) app.account.recovery_location = std::move(located).value();
                }
                // Three cases: drafts kept in memory for this profile win, else the account's
                // drafts file is opened, else, without a profile id, there is no store. The
                // recovery location has to be settled before this, since the second case reads it.
                if (auto kept = signed_in.profile.id ? take_unsaved_drafts(app, *signed_in.profile.id) : std::nullopt) {
                    // Newer than the file: the drafts a sign-out could not write.
                    app.account.drafts_store = std::move(kept->store);
                    app.report_editor = std::move(kept->editor);
                    // Marked as changed so that the write which failed at sign-out is tried again.
                    app.account.draft_dirty = true;
                } else if (signed_in.profile.id) {
                    // A draft marked as the report the recovery file holds is
                    // not offered beside it: one report, one way forward.
                    std::optional<core::Uuid> waiting;
                    // Stays empty without a recovery location.
                    if (app.account.recovery_location)
                        waiting = evidence_upload::waiting_report_key(*app.account.recovery_location);
                    // The last argument picks the drafts to leave out. An empty waiting differs
                    // from every key, so nothing is held back; when it holds key A, only a draft
                    // marked A is.
                    app.account.drafts_store = workflow::open_account_drafts(
                        app.report_editor, *signed_in.profile.id, settings::app_data_dir(),
                        [&waiting](const core::Uuid& key) { return waiting == key; });
                    // Rewritten at the next tick without the drafts left out.
                    app.account.draft_dirty = true;
                } else {
                    // Drafts are filed by profile id, so without one a store left from before must
                    // not be written to.
                    app.account.drafts_store.reset();
                }
                // Moves signed_in away, so every use of its profile has to stay above this line.
                // The calls below already find the session in place.
                app.account.session = std::move(signed_in);
                register_shortcuts(app);
                show_page(app, ui::Page::CadetTraining);
                // A refused report the drafts hold, and a discard that a kill
                // interrupted, end now; a given-back report whose draft place
                // is held keeps its card. What that says comes after the
                // library fetch's start, which clears the status line.
                settle_refused_report(app);
                start_evidence_library_fetch(app);
                give_back_at_sign_in(app);
            },
            [&](PanelResult::SignedOut& r) {
                // A 401 means that the panel no longer accepts the token, so nothing is left to
                // revoke and the sign-out counts as complete.
                if (!r.result.ok() && r.result.error().status != 401) {
                    set_error_status(
                        app, "Signed out on this computer. Open Manage sessions to revoke the token on the panel.");
                } else {
                    set_status(app, "Signed out.");
                }
                // Comes after the status above, so that a note about drafts is not replaced by it.
                note_unsaved_drafts(app);
            },
            [&](PanelResult::EvidenceLibrary& r) {
                // A failed fetch does not empty the list here; the clips and the limit fetched
                // last are left alone.
                if (r.result.ok()) {
                    api::Library library = std::move(r.result).value();
                    app.clips.panel_library = std::move(library.clips);
                    app.clips.panel_limit_bytes = library.limit_bytes;
                } else {
                    show_panel_error(app, r.result.take_error());
                }
            },
            [&](PanelResult::UploadFinished& r) { finish_upload(app, std::move(r.job), std::move(r.outcome)); },
            [&](PanelResult::UploadCancelled& r) { finish_upload_cancel(app, std::move(r)); },
            [&](PanelResult::PreviewDownloaded& r) {
                // The result has three forms: an error, nothing at all when the clip was saved
                // into the library, or a temporary file to be opened as a private preview.
                if (auto* e = std::get_if<api::ApiError>(&r.result)) {
                    show_panel_error(app, std::move(*e));
                } else if (std::holds_alternative<std::monostate>(r.result)) {
                    // The copy is a new file in the clips folder, so the list needs a scan to show
                    // it.
                    start_clip_scan(app);
                    show_local_recordings(app);
                    set_status(app, "Saved a local copy in your clip library.");
                } else {
                    media::TemporaryClip preview = std::get<media::TemporaryClip>(std::move(r.result));
                    auto opened = platform::open_with_default_handler(platform::path_to_utf8(preview.path()));
                    if (opened.ok()) {
                        // Moving the preview into the list keeps its file on disk for the program
                        // that has just been given its path.
                        app.clips.private_previews.push_back(std::move(preview));
                        set_status(app, core::kSystemWords.preview_opened);
                    } else {
                        // The preview is deleted when it goes out of scope here.
                        set_error_status(app, opened.error().message);
                    }
                }
            },
            [&](PanelResult::WorkflowResponse& r) { on_workflow_response(app, std::move(r)); },
            [&](PanelResult::ReviewSnapshot& r) {
                // An expired session is handled here and not in the review: the sign-out comes
                // first, then the sentence, so that the reason is what stays on screen. Other
                // errors go on inside the outcome, next to the job they answer.
                if (const auto* e = std::get_if<api::ApiError>(&r.outcome.value); e && e->status == 401) {
                    sign_out_locally(app);
                    set_error_status(app, "Your Ostrel session has expired. Sign in again.");
                    note_unsaved_drafts(app);
                    return;
                }
                review_tools::apply_review_result(app.review, r.job, std::move(r.outcome));
            },
        },
        result.value);
}

// Takes the answer to a form request. shown tells whether the answer belongs to the form on
// screen; it can become false only for a record change, as other requests are taken to belong
// there.
void on_workflow_response(App& app, PanelResult::WorkflowResponse response) {
    // A record change's answer belongs to the report confirmed under its
    // key; the report it was confirmed again from (a given-back or refused
    // one, known by its earlier key) is saved with it.
    bool shown = true;
    std::optional<core::Uuid> replaced;
    if (const auto* mutation = response.request.get<workflow::WorkflowRequest::Mutation>()) {
        // Done for a refused change as well as a saved one.
        app.evidence.clear_panel();
        const workflow::WorkflowState& editor = app.report_editor;
        shown = workflow::confirmed_report_key(editor) == mutation->key;
        // If the editor's report key is K1 and the change was confirmed under K2, replaced becomes
        // K1; if both are K2, or the editor has no key, it stays empty. Read now, since applying
        // the answer below may change the editor.
        if (shown && editor.report_key && *editor.report_key != mutation->key) replaced = editor.report_key;
    }
    // Set before the result is looked at, because a refusal can change the form as well as a
    // success.
    app.account.draft_dirty = true;
    if (!response.result.ok()) {
        // This call and the ones for the shown form read the error in place, so they must come
        // before take_error moves it out.
        note_refused_final_request(app, response.request, response.result.error());
        // Shown over its own form only: another report on screen keeps its
        // sheet.
        if (shown) {
            workflow::clear_record_permissions(app.report_editor, response.request, response.result.error());
            let_go_of_refused_key(app, response.request);
        }
        show_panel_error(app, response.result.take_error());
        sync_ime_allowed(app);
        return;
    }
    // Not on screen: its save is taken in without touching the form there.
    workflow::WorkflowState elsewhere;
    // Whatever the answer writes into elsewhere is thrown away on return; only the outcome is used
    // further.
    const workflow::ResponseOutcome outcome = workflow::apply_panel_response(shown ? app.report_editor : elsewhere,
                                                                             response.request, response.result.value());
    if (outcome.is<workflow::ResponseOutcome::Applied>()) {
        // One answer can call for another request, so a form may load in a chain, with each answer
        // starting the next step.
        if (auto next = workflow::next_request_after_response(app.report_editor, response.request)) {
            start_workflow_request(app, std::move(*next));
        }
        // A loaded record opens the page of its own kind, unless the member has left the report
        // pages meanwhile. The kind is read after the answer was applied, since the record may
        // have set it.
        if (response.request.is<workflow::WorkflowRequest::Record>() && ui::is_report_page(app.ui.page)) {
            const workflow::ActionType type = app.report_editor.action_type;
            // Only these two kinds are tracks of the records view; any other kind leaves its track
            // as it was.
            if (type == workflow::ActionType::NcoTraining || type == workflow::ActionType::CoTraining)
                app.records_view.track = type;
            show_page(app, page_of_kind(type));
        }
    } else if (const auto* failed = outcome.get<workflow::ResponseOutcome::Failed>()) {
        set_error_status(app, failed->message);
    } else if (const auto* saved = outcome.get<workflow::ResponseOutcome::Saved>()) {
        // Sits between the panel's answer and the clearing of the recovery data, when the record
        // is saved but this PC still holds it as waiting.
        test_boundary("final-answered");
        clear_recovery_after_save(app, response.request, replaced);
        const core::Json* account = app.account.account_id();
        // Added also for a report no longer on screen and during a quit. A failure is kept and
        // told further down.
        auto added = settings::add_recent_action(
            app.recent_actions, settings::new_recent_action(account, saved->summary.number, saved->summary.training,
                                                            saved->summary.title, saved->summary.status));
        // The record is loaded back from the panel only into its own form. With another report on
        // screen it would replace that one, and during a quit it would be one more job to wait
        // for.
        if (!app.shutdown.quit_requested && shown) {
            start_workflow_request(app,
                                   workflow::WorkflowRequest::Record{saved->summary.number, saved->summary.training});
        }
        // After the reload has started, which clears the status line: the
        // member must see that the list on this PC missed the record.
        if (!added.ok())
            set_error_status(app, "Record saved. Could not update local recent actions. " + added.error().message);
    }
    // An answer may move the field focus (an options answer focuses the
    // member search): the window's text input follows it.
    sync_ime_allowed(app);
}

void on_evidence_progress(App& app, app_event::EvidenceProgress event) {
    // Progress can arrive after its upload has ended. Without a running upload job it is dropped,
    // so it cannot overwrite the rows' final state.
    if (!app.traffic.panel_job || app.traffic.panel_job->kind != PanelJobKind::EvidenceUpload) return;
    evidence_upload::apply_evidence_progress(app.evidence.upload_rows,
                                             {event.row, std::move(event.text), event.percent});
}

void on_recovery_swept(App& app) {
    // A running job may still be using the saved evidence, so nothing is dropped under it. Without
    // a pending upload or a known location there is nothing to compare.
    if (app.traffic.panel_job || !app.evidence.pending_upload || !app.account.recovery_location) return;
    // Still there, links followed: only a file the sweep removed drops the job.
    if (evidence_upload::recovery_file_present(*app.account.recovery_location)) return;
    app.evidence.pending_upload.reset();
    app.evidence.clear_panel();
    set_status(app, "Saved evidence expired. Review the report to start a new upload.");
}

void on_studio_preview(App& app, app_event::StudioPreview event) {
    // Ended before the sign-in check, because a media job still marked as running would hold back
    // a quit.
    recording_tools::end_media_job(app.studio);
    if (!app.account.session) return;
    if (auto* error = std::get_if<std::string>(&event.result)) {
        recording_tools::preview_failed(app.studio, std::move(*error));
        return;
    }
    // The only other form of the result, the error sentence, has returned above, so this get
    // cannot throw.
    auto& previews = std::get<StudioPreviews>(event.result);
    recording_tools::show_previews(app.studio, std::move(previews.left_png), std::move(previews.right_png),
                                   previews.left_duration_ms, previews.right_duration_ms);
}

void on_clip_saved(App& app, app_event::ClipSaved event) {
    // Unlike a preview, a saved clip is reported without a session too: the file is on this PC
    // whoever is signed in.
    recording_tools::end_media_job(app.studio);
    if (auto* error = std::get_if<std::string>(&event.result)) {
        // The sentence is needed twice: copied here first, then moved into the status line. The
        // other way round would show an empty message.
        app.studio.show_message(*error);
        set_error_status(app, std::move(*error));
        return;
    }
    start_clip_scan(app);
    app.studio.show_message("Saved a new clip in Recordings.");
    set_status(app, "A new recording was saved to this PC.");
}

void on_replay_ended(App& app, app_event::ReplayEnded event) {
    // When end() turns the session id down, the event stops here and the studio message stays as
    // it is.
    if (!app.replay.end(event.session_id)) return;
    app.studio.show_message(event.error ? std::move(*event.error) : std::string("Instant replay is off."));
}

void on_lookup_loaded(App& app, app_event::LookupLoaded event) {
    // A lookup asked under session generation 3 and answered under 4 belongs to an earlier
    // session, so its options must not reach this form; only its wait is kept.
    if (event.session_generation != app.account.session_generation || !app.account.session) {
        fold_retry_after(app, event.result);
        return;
    }
    // Whoever posts the event must keep slot at 0 or 1. It picks the lookup state and the request:
    // slot 0 stands for FormOptions{false}, slot 1 for FormOptions{true}.
    assert(event.slot < 2);
    // Loaded means answered, not successful: it is set before the result is looked at, so a
    // failure gets it too.
    app.account.lookup_state[event.slot] = LookupState::Loaded;
    const workflow::WorkflowRequest request = workflow::WorkflowRequest::FormOptions{event.slot == 1};
    if (event.result.ok()) {
        (void)workflow::apply_panel_response(app.report_editor, request, event.result.value());
        return;
    }
    // Moved into a local, as it is read for the permissions and the status before it may be handed
    // on.
    api::ApiError error = event.result.take_error();
    workflow::clear_record_permissions(app.report_editor, request, error);
    // The member did not ask for this lookup directly, so only a lost session or a page the panel
    // sends them to is shown. For any other failure just the wait is kept.
    if (error.status == 401 || error.status == 428) {
        show_panel_error(app, std::move(error));
    } else {
        extend_cooldown(app.traffic.cooldown, error.retry_after, Clock::now());
    }
}

void on_refresh_loaded(App& app, app_event::RefreshLoaded event) {
    // Stricter than the lookup: the report generation must match too and a report page must be
    // showing, or one report's answer would be written into another's form.
    if (event.session_generation != app.account.session_generation ||
        event.report_generation != app.traffic.report_generation || !ui::is_report_page(app.ui.page) ||
        !app.account.session) {
        fold_retry_after(app, event.result);
        return;
    }
    if (event.result.ok()) {
        (void)workflow::apply_panel_response(app.report_editor, event.request, event.result.value());
        return;
    }
    // Reads the error in place, so it has to come before take_error moves it out.
    workflow::clear_record_permissions(app.report_editor, event.request, event.result.error());
    show_panel_error(app, event.result.take_error());
}

}  // namespace

// Goes straight to on_panel, so it neither tries a requested quit nor asks for a redraw, as
// handle_app_event does.
void apply_panel_result(App& app, PanelResult result) {
    assert_ui_thread(app);
    on_panel(app, app_event::Panel{std::move(result)});
}

// Asked again after each event, so a handler must have cleared its own job by the time it returns,
// or the quit waits for a further event.
bool nothing_blocks_quit(const App& app) {
    return !app.recorder.running() && !app.traffic.panel_job && !app.replay.running() &&
           !app.studio.view().media_job_running;
}

void handle_app_event(App& app, platform::ActiveEventLoop& loop, AppEvent event) {
    assert_ui_thread(app);
    std::visit(Overloaded{
                   [&](app_event::Hotkey& e) { on_hotkey(app, loop, e); },
                   [&](app_event::SetupExited&) {
                       // Whether the program is installed is looked up afresh; the exit event
                       // itself is not consulted, so a setup that was broken off is covered too.
                       app.environment.setup_running = false;
                       app.environment.installed = installer::is_installed();
                   },
                   [&](app_event::RecordingPhase& e) { on_recording_phase(app, e); },
                   [&](app_event::RecordingFinished& e) { on_recording_finished(app, std::move(e)); },
                   [&](app_event::Panel& e) { on_panel(app, std::move(e)); },
                   [&](app_event::EvidenceProgress& e) { on_evidence_progress(app, std::move(e)); },
                   [&](app_event::ClipProbed& e) { on_clip_probed(app, std::move(e)); },
                   [&](app_event::RecoverySwept&) { on_recovery_swept(app); },
                   [&](app_event::StudioPreview& e) { on_studio_preview(app, std::move(e)); },
                   [&](app_event::ClipSaved& e) { on_clip_saved(app, std::move(e)); },
                   [&](app_event::ReplayEnded& e) { on_replay_ended(app, std::move(e)); },
                   [&](app_event::UpdateChecked& e) {
                       update_state::apply_update_check_result(app.update, Clock::now(), std::move(e.result));
                   },
                   [&](app_event::LookupLoaded& e) { on_lookup_loaded(app, std::move(e)); },
                   [&](app_event::RefreshLoaded& e) { on_refresh_loaded(app, std::move(e)); },
                   [&](app_event::ClipsScanned& e) {
                       // The list is offered with its generation, and a true answer asks for one
                       // more scan. on_clip_list_read follows even when the list was too old to be
                       // taken.
                       if (app.clips.take_scan(e.generation, std::move(e.clips))) start_clip_scan(app);
                       on_clip_list_read(app);
                   },
               },
               event);

    // Tested after the handler, because the event may have ended the last job or its handler may
    // have started another one that must be waited for.
    if (app.shutdown.quit_requested && nothing_blocks_quit(app)) loop.exit();
    request_redraw(app);
}

}  // namespace app
