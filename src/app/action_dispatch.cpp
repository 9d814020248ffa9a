/*
 * Decides whether a requested action may run now and carries it out. `activate_target` turns a
 * pressed control into an `AppAction` and `shortcut_action` does so for a global shortcut;
 * `perform_action` then asks `action_allowed` and hands the action to `run_action`. The decision
 * compares the action's row in `guard_of` with three things in `App`: a waiting quit or sign-out,
 * the session, and the running panel job. A refused action is dropped without a message. Sign-in
 * and token revocation run as panel jobs whose results come back as posted events.
 */
#include "app/action_dispatch.h"

#include <utility>

#include "api/sign_in.h"
#include "app/account.h"
#include "app/app_events.h"
#include "app/cooldown.h"
#include "app/current_window.h"
#include "app/evidence_picker.h"
#include "app/evidence_submission.h"
#include "app/given_back_reports.h"
#include "app/input_handling.h"
#include "app/leaving.h"
#include "app/main_window.h"
#include "app/page_switch.h"
#include "app/panel_clips.h"
#include "app/recording_control.h"
#include "app/report_messages.h"
#include "app/review_control.h"
#include "app/settings_actions.h"
#include "app/signature_dialog.h"
#include "app/status_line.h"
#include "app/studio_control.h"
#include "app/window_events.h"
#include "app/workers.h"
#include "app/workspace_window.h"
#include "core/overloaded.h"
#include "core/shell_helpers.h"
#include "media/clip_library.h"
#include "ui/interaction.h"
#include "workflow/record_permissions.h"

namespace app {

namespace {

using core::Overloaded;
namespace a = ui::app_action;

// Success is silent; a failure goes to the status line. Serves links, clip files and the clips
// folder alike.
void open_or_report(App& app, std::string_view target) {
    if (auto opened = core::open_in_default_app(target); !opened.ok()) set_error_status(app, opened.error().message);
}

// The guard table: one row per action.
constexpr ActionGuard kSignedIn{false, AccountNeed::SignedIn, true};
// The three values are whether the action may run while a quit waits, which account state it
// needs, and whether it may run beside a panel job. This row differs from `kSignedIn` in the last
// one alone.
constexpr ActionGuard kSignedInIdle{false, AccountNeed::SignedIn, false};
// The window's own buttons, page switches and the palette's opening work
// in every state; what they refuse, their handlers refuse.
constexpr ActionGuard kAlways{true, AccountNeed::Either, true};
// Changes of the settings while signed in, also while a quit waits.
constexpr ActionGuard kSettings{true, AccountNeed::SignedIn, true};

// There is no catch-all lambda, so a new action type does not compile until somebody has chosen
// its row.
ActionGuard guard_of(const AppAction& action) {
    return std::visit(Overloaded{
                          [](const a::SignIn&) {
                              // Needs an idle panel slot as well as no session, so a second press
                              // cannot start another sign-in while the first still waits.
                              return ActionGuard{false, AccountNeed::SignedOut, false};
                          },
                          [](const a::CancelSignIn&) {
                              // Has to be allowed beside a panel job, because the job it cancels
                              // is the one running. Whether that job is a sign-in at all is tested
                              // in `run_action`.
                              return ActionGuard{false, AccountNeed::Either, true};
                          },
                          [](const a::SignOut&) { return kSignedInIdle; },
                          [](const a::OpenProfile&) { return kSignedIn; },
                          [](const a::OpenRedirect&) {
                              // Needs no session: a 428 answer offers a page and asks the member
                              // to sign in again, so the link has to work while signed out.
                              return ActionGuard{false, AccountNeed::Either, true};
                          },
                          [](const a::ManageSessions&) { return kSignedIn; },
                          [](const a::ToggleRecording&) { return kSignedIn; },
                          [](const a::MarkMoment&) { return kSignedIn; },
                          [](const a::ToggleTrainerHud&) { return kSignedIn; },
                          [](const a::SaveReplay&) { return kSignedIn; },
                          [](const a::ToggleOverlay&) { return kSignedIn; },
                          [](const a::OpenClipsFolder&) { return kSignedIn; },
                          [](const a::RefreshRecordings&) { return kSignedInIdle; },
                          [](const a::OpenLocalClip&) { return kSignedIn; },
                          [](const a::DiscardLocalClip&) { return kSignedInIdle; },
                          [](const a::SavePanelClip&) { return kSignedInIdle; },
                          [](const a::PreviewPanelClip&) { return kSignedInIdle; },
                          [](const a::Workflow&) { return kSignedInIdle; },
                          [](const a::Evidence&) { return kSignedInIdle; },
                          [](const a::RecordsView&) { return kSignedIn; },
                          [](const a::OpenTrainingGuide&) { return kSignedIn; },
                          [](const a::OpenRecordOnPanel&) { return kSignedIn; },
                          [](const a::OpenSignaturePad&) { return kSignedInIdle; },
                          [](const a::Review&) { return kSignedInIdle; },
                          [](const a::CancelUnsubmittedUpload&) { return kSignedInIdle; },
                          [](const a::ResumeGivenBackReport&) { return kSignedInIdle; },
                          [](const a::KeepGivenBackReport&) { return kSignedInIdle; },
                          [](const a::DiscardGivenBackReport&) { return kSignedInIdle; },
                          [](const a::ReloadTrainingAccess&) { return kSignedIn; },
                          // The answer to the question a close or a sign-out asked.
                          [](const a::LeaveUnsaved&) { return kAlways; },
                          [](const a::ShowPage&) { return kAlways; },
                          [](const a::ToggleCommandPalette&) { return kAlways; },
                          [](const a::CloseCommandPalette&) { return kAlways; },
                          [](const a::ResumeReportUpload&) { return kSignedInIdle; },
                          [](const a::FindUnsubmittedUpload&) { return kSignedInIdle; },
                          [](const a::ToggleWorkspace&) { return kSignedIn; },
                          [](const a::CheckForUpdates&) { return kAlways; },
                          [](const a::DownloadUpdate&) { return kAlways; },
                          [](const a::DismissUpdate&) { return kAlways; },
                          [](const a::MinimizeWindow&) { return kAlways; },
                          [](const a::ToggleMaximize&) { return kAlways; },
                          [](const a::CloseWindow&) { return kAlways; },
                          [](const a::ChangeSetting&) { return kSettings; },
                          [](const a::StepOverlayOpacity&) { return kSettings; },
                          [](const a::Studio&) { return kAlways; },
                      },
                      action);
}

void start_sign_in(App& app) {
    // Asked before anything changes, so a sign-in refused by the cooldown leaves the old redirect
    // in place and starts no job.
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        set_error_status(app, *refused);
        return;
    }
    // Shared between the job and `traffic.panel_job`: `run_action` sets it from the UI side while
    // the sign-in reads it. Shared ownership keeps the flag alive for whichever side lets go last.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // A page offered by an earlier answer must not stay open to a click during the new attempt.
    app.status_line.redirect.reset();
    start_panel_job(app, PanelJobKind::SignIn, cancel, [cancel](AppProxy proxy) {
        // The job captures the flag and not `app`; its result reaches the application only through
        // the posted event.
        auto result = api::sign_in_with_browser(*cancel);
        proxy.post(app_event::Panel{PanelResult{PanelResult::SignedIn{std::move(result)}}});
    });
}

void sign_out(App& app) {
    // The wait for unsaved work can end after the session is already gone; there is then nothing
    // left to sign out.
    if (!app.account.session) return;
    // A copy, taken before `sign_out_locally` clears the session, because the request that revokes
    // the token still needs it.
    const api::Session session = app.account.session->session;
    // The local part comes first and does not depend on the network: the member is signed out here
    // even when the panel cannot be asked or refuses.
    sign_out_locally(app);
    // During a cooldown no request is sent, so the token stays valid on the panel; the message
    // says where to revoke it.
    if (cooldown_remaining(app.traffic.cooldown, Clock::now())) {
        set_status(app, "Signed out on this PC. Manage sessions on the panel to revoke this token.");
        // Must follow `set_status`, since it extends the status text it finds. Called earlier, its
        // sentences would be overwritten.
        note_unsaved_drafts(app);
        return;
    }
    // No cancel flag is passed, so unlike a sign-in this job cannot be cancelled by
    // `CancelSignIn`. It owns its copy of the session.
    start_panel_job(app, PanelJobKind::SignOut, nullptr, [session](AppProxy proxy) {
        auto result = api::revoke_session_token(session);
        proxy.post(app_event::Panel{PanelResult{PanelResult::SignedOut{std::move(result)}}});
    });
}

// Gives `sign_out` the shape of a `GoOnLeaving` step, which also receives the event loop; signing
// out has no use for it.
void sign_out_once_saved(App& app, platform::ActiveEventLoop&) { sign_out(app); }

void discard_local_clip(App& app, const core::Uuid& clip) {
    // The clip may have left the list since the button was drawn; such a press is ignored without
    // a message.
    if (!app.clips.has_local_clip(clip)) return;
    // The file goes before the list entry. When it cannot be deleted, the clip stays listed and
    // the member can try again.
    if (!media::discard_clip(*app.clips.clips_folder, clip).ok()) {
        set_error_status(app, "Could not discard the clip. Close its preview and try again.");
        return;
    }
    // Taken off the list at once rather than when the scan ends, so the clip cannot be chosen
    // again in between.
    app.clips.forget(clip);
    start_clip_scan(app);
    set_status(app, "Local clip discarded.");
}

void apply_records_view_command(App& app, const ui::RecordsViewCommand& command) {
    // The view itself reports whether the command made the page's interaction state stale; it is
    // cleared only then.
    if (ui::apply_records_view_command(app.records_view, command).reset_page_interaction)
        ui::reset_page_interaction(app.ui);
    sync_ime_allowed(app);
}

void download_update(App& app, const update_state::Version& version) {
    // Looked up by the version the button was drawn for. When no URL is on offer for it, the press
    // does nothing.
    const auto url = update_state::offered_download_url(app.update, version);
    if (!url) return;
    // The notice goes away only once the page has been opened; after a failure it stays, so the
    // button can be pressed again.
    if (auto opened = core::open_in_default_app(*url); opened.ok())
        app.update.notice_visible = false;
    else
        set_error_status(app, opened.error().message);
}

void close_window(App& app, platform::ActiveEventLoop& loop) {
    // Over the game, closing means leaving the workspace and returning the focus to the game,
    // while the application keeps running. A second close, with the workspace gone, asks to quit.
    if (app.workspace.open())
        close_workspace(app, FocusGame::Yes);
    else
        request_quit(app, loop);
}

// The "Open command palette" shortcut: over the game the palette opens
// inside the workspace; otherwise the main window comes forward.
void bring_palette_window_forward(App& app, platform::ActiveEventLoop& loop) {
    // An open workspace is where the palette will appear, so no window has to be moved.
    if (app.workspace.open()) return;
    // The game is looked up before the main window, so a member who is playing is not pulled out
    // to the desktop.
    if (const auto game = foreground_game_window()) {
        open_workspace(app, loop, *game, ui::Page::TrainerWorkspace, redraw_window);
    } else if (app.main_window) {
        app.main_window->focus_window();
    }
}

// Carries the action out without asking whether it is allowed; `perform_action` has done that. The
// action is taken by value so that a handler can move its contents on, as the `Workflow` one does
// with its message. As in `guard_of`, each type needs its own lambda.
void run_action(App& app, platform::ActiveEventLoop& loop, AppAction action, ActionSource source) {
    std::visit(Overloaded{
                   [&](a::SignIn&) { start_sign_in(app); },
                   [&](a::CancelSignIn&) {
                       // The guard admits this action at any moment, so all three tests are
                       // needed: there may be no job, a job of another kind, or one without a
                       // flag.
                       if (app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::SignIn &&
                           app.traffic.panel_job->cancel) {
                           // Only a request to stop. The job remains the running panel job after
                           // this line, so actions that need an idle slot are still refused.
                           app.traffic.panel_job->cancel->store(true);
                           set_status(app, "Cancelling sign-in\u2026");
                       }
                   },
                   [&](a::SignOut&) {
                       // True means nothing stands in the way and the sign-out happens here.
                       // Otherwise `sign_out_once_saved` is handed over as the step to take later.
                       if (saved_before_leaving(app, Leaving::SignOut, sign_out_once_saved)) sign_out(app);
                   },
                   [&](a::OpenProfile&) {
                       if (app.account.session) open_panel_page(app, app.account.session->profile.panel_path);
                   },
                   [&](a::OpenRedirect&) {
                       if (app.status_line.redirect) open_or_report(app, *app.status_line.redirect);
                   },
                   [&](a::ManageSessions&) { open_panel_page(app, "/companion/sessions"); },
                   [&](a::ToggleRecording&) { start_recording(app, source == ActionSource::Shortcut); },
                   [&](a::MarkMoment&) { mark_moment(app); },
                   [&](a::ToggleTrainerHud&) { app.overlay.trainer_hud_visible = !app.overlay.trainer_hud_visible; },
                   [&](a::SaveReplay&) { save_instant_replay(app); },
                   [&](a::ToggleOverlay&) {
                       // Without overlay windows the switch keeps its value, so it cannot claim an
                       // overlay that is not there.
                       if (app.overlay.overlay_windows) app.overlay.overlay_enabled = !app.overlay.overlay_enabled;
                   },
                   [&](a::OpenClipsFolder&) {
                       if (app.clips.clips_folder) open_or_report(app, app.clips.clips_folder->string());
                   },
                   [&](a::RefreshRecordings&) {
                       // Both halves of the recordings page are renewed: the clips on this PC and
                       // the evidence library fetched from the panel.
                       start_clip_scan(app);
                       start_evidence_library_fetch(app);
                   },
                   [&](a::OpenLocalClip& open) {
                       // A clip no longer listed has no path, and the press is ignored.
                       if (const auto path = app.clips.local_clip_path(open.clip)) open_or_report(app, path->string());
                   },
                   [&](a::DiscardLocalClip& discard) { discard_local_clip(app, discard.clip); },
                   [&](a::SavePanelClip& save) { download_panel_clip(app, save.clip_id, PanelClipUse::SaveCopy); },
                   [&](a::PreviewPanelClip& clip) { download_panel_clip(app, clip.clip_id, PanelClipUse::Preview); },
                   [&](a::Workflow& w) { handle_report_message(app, std::move(w.message)); },
                   [&](a::Evidence& e) { handle_evidence_action(app, e.action); },
                   [&](a::RecordsView& r) { apply_records_view_command(app, r.command); },
                   [&](a::OpenTrainingGuide&) { open_panel_page(app, "/panel/training-guide"); },
                   [&](a::OpenRecordOnPanel&) {
                       // A record without a page of its own, for instance one not yet on the
                       // panel, leads to the member's profile page instead.
                       if (auto path = workflow::record_panel_path(app.report_editor))
                           open_panel_page(app, *path);
                       else if (app.account.session)
                           open_panel_page(app, app.account.session->profile.panel_path);
                   },
                   [&](a::OpenSignaturePad&) { open_signature_pad(app); },
                   [&](a::Review& review) { start_review_job(app, review.action); },
                   [&](a::CancelUnsubmittedUpload& cancel) { start_upload_cancel(app, cancel); },
                   [&](a::ResumeGivenBackReport& resume) { resume_given_back_report(app, resume.key); },
                   [&](a::KeepGivenBackReport& keep) { keep_given_back_report(app, keep); },
                   [&](a::DiscardGivenBackReport& discard) { discard_given_back_report(app, discard); },
                   [&](a::ReloadTrainingAccess&) { load_training_access(app, AccessLoad::Forced); },
                   [&](a::LeaveUnsaved& leave) {
                       // The answer carries which question was asked, and the step to go on with
                       // must match it: a quit goes on quitting, a sign-out signs out. The
                       // conversions give both arms of the choice the same type.
                       answer_unsaved_work(app, loop, leave,
                                           leave.leaving == Leaving::Quit ? GoOnLeaving(quit_once_saved)
                                                                          : GoOnLeaving(sign_out_once_saved));
                   },
                   [&](a::ShowPage& show) { show_page(app, show.page); },
                   [&](a::ToggleCommandPalette&) {
                       // Comes before the toggle so that the palette opens in a window the member
                       // can see. A press inside the window needs no such step, as that window is
                       // already in use.
                       if (source == ActionSource::Shortcut) bring_palette_window_forward(app, loop);
                       toggle_command_palette(app);
                   },
                   [&](a::CloseCommandPalette&) { palette::close_palette(app.palette); },
                   [&](a::ResumeReportUpload&) { resume_saved_report(app); },
                   [&](a::FindUnsubmittedUpload&) { find_unsubmitted_upload(app); },
                   [&](a::ToggleWorkspace& w) { toggle_workspace(app, loop, w.page, w.toggle, redraw_window); },
                   [&](a::CheckForUpdates&) { start_update_check(app, UpdateCheck::Now); },
                   [&](a::DownloadUpdate& d) { download_update(app, d.version); },
                   [&](a::DismissUpdate&) { app.update.notice_visible = false; },
                   [&](a::MinimizeWindow&) {
                       if (app.main_window) app.main_window->set_minimized(true);
                   },
                   [&](a::ToggleMaximize&) {
                       // Reads the window's present state instead of a remembered one, so
                       // maximizing by other means cannot put the button out of step.
                       if (app.main_window) app.main_window->set_maximized(!app.main_window->is_maximized());
                   },
                   [&](a::CloseWindow&) { close_window(app, loop); },
                   [&](a::ChangeSetting& c) { apply_settings_change(app, c.change); },
                   [&](a::StepOverlayOpacity& s) { step_overlay_opacity(app, s.step); },
                   [&](a::Studio& studio) { handle_studio_command(app, studio.command); },
               },
               action);
}

// Leaving a review, and opening one while only a review request runs, are
// never held up by a frame decode that takes seconds: the request's late
// answer no longer matches the workspace and is dropped.
bool review_passes_busy_guard(const App& app, const AppAction& action) {
    const auto* review = std::get_if<a::Review>(&action);
    // Actions outside the review get no exemption and stay bound by their guard row.
    if (!review) return false;
    namespace ra = review_tools::review_action;
    // Written out one by one so that a new review action has to take a side before it compiles.
    return std::visit(Overloaded{
                          [](const ra::Close&) { return true; },
                          [&](const ra::Open&) {
                              // Passes only beside a review job. While a sign-in, say, holds the
                              // panel slot, opening a review is refused like other actions that
                              // need it idle.
                              return app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::Review;
                          },
                          [](const ra::Refresh&) { return false; },
                          [](const ra::SelectSection&) { return false; },
                          [](const ra::OpenClip&) { return false; },
                          [](const ra::SeekMoment&) { return false; },
                          [](const ra::Step&) { return false; },
                          [](const ra::TogglePlayback&) { return false; },
                          [](const ra::SelectCriterion&) { return false; },
                          [](const ra::SelectTrainer&) { return false; },
                          [](const ra::PrepareChange&) { return false; },
                          [](const ra::EditDraftText&) { return false; },
                          [](const ra::CancelChange&) { return false; },
                          [](const ra::ConfirmChange&) { return false; },
                          [](const ra::RetryPending&) { return false; },
                          [](const ra::Scroll&) { return false; },
                      },
                      review->action);
}

}  // namespace

// Only reads `app`, so it can be asked at any time without running the action. Refreshing the
// recordings during a panel job, for example, passes the quit and account tests and then fails on
// the last line, as its row wants an idle slot.
bool action_allowed(const App& app, const AppAction& action) {
    const ActionGuard guard = guard_of(action);
    // A close or a sign-out waiting for the member's work to be written
    // holds back what a quit does.
    if ((app.shutdown.quit_requested || app.shutdown.leaving) && !guard.while_quitting) return false;
    const bool signed_in = app.account.signed_in();
    // `AccountNeed::Either` matches neither of these two tests and so passes in both states.
    if (guard.account == AccountNeed::SignedIn && !signed_in) return false;
    if (guard.account == AccountNeed::SignedOut && signed_in) return false;
    // The exemption for reviews is reached only after the quit and account tests, so it lifts the
    // busy rule and nothing else.
    return guard.while_busy || !app.traffic.panel_job || review_passes_busy_guard(app, action);
}

// The entry for window, palette and shortcut alike. It belongs to the UI thread, where `app` is
// changed without locks.
void perform_action(App& app, platform::ActiveEventLoop& loop, AppAction action, ActionSource source) {
    assert_ui_thread(app);
    // Every palette entry but the one that opens it closes the palette first.
    const bool closes_palette =
        source == ActionSource::Palette && !std::holds_alternative<a::ToggleCommandPalette>(action);
    // Happens even when the action is refused below. The toggle entry is left out because closing
    // first and toggling afterwards would open the palette again.
    if (closes_palette) palette::close_palette(app.palette);
    // Tested right before running, not when the control was drawn, as a job or a quit may have
    // begun since. The action may be moved from only after the test has read it.
    if (action_allowed(app, action)) run_action(app, loop, std::move(action), source);
    // Waits until the action has run, since it may itself have changed the page or the field that
    // takes text.
    if (closes_palette) sync_ime_allowed(app);
}

void activate_target(App& app, platform::ActiveEventLoop& loop, const ui::UiTarget& target) {
    const ActionSource source = target.is<ui::target::Palette>() ? ActionSource::Palette : ActionSource::Window;
    // Shell actions are looked for first. Other targets go to the page's own interaction state,
    // which may change in place and still hand back an action to perform.
    std::optional<AppAction> action = ui::shell_action(target);
    if (!action) action = ui::apply_ui_action(app.ui, target);
    if (action) perform_action(app, loop, std::move(*action), source);
    // Asked for even without an action, because `apply_ui_action` may have changed what is shown.
    request_redraw(app);
}

// Builds the action only; the shortcut passes the same guards as a button once it reaches
// `perform_action`.
AppAction shortcut_action(settings::Shortcut shortcut) {
    using settings::Shortcut;
    // No default case, so a compiler that checks switches over an enum can point out a shortcut
    // without one.
    switch (shortcut) {
        case Shortcut::ToggleRecording:
            return a::ToggleRecording{};
        case Shortcut::ToggleOverlay:
            return a::ToggleOverlay{};
        case Shortcut::OpenGameWorkspace:
            // The only workspace shortcut that asks for toggling; the four that name a particular
            // page pass false.
            return a::ToggleWorkspace{ui::Page::TrainerWorkspace, true};
        case Shortcut::MarkMoment:
            return a::MarkMoment{};
        case Shortcut::OpenCadetTraining:
            return a::ToggleWorkspace{ui::Page::CadetTraining, false};
        case Shortcut::OpenTrainingRecords:
            return a::ToggleWorkspace{ui::Page::Training, false};
        case Shortcut::OpenPersonnelActions:
            return a::ToggleWorkspace{ui::Page::PersonnelActions, false};
        case Shortcut::OpenTrainerMode:
            return a::ToggleWorkspace{ui::Page::TrainerWorkspace, false};
        case Shortcut::SaveInstantReplay:
            return a::SaveReplay{};
        case Shortcut::OpenCommandPalette:
            return a::ToggleCommandPalette{};
    }
    return a::ToggleCommandPalette{};  // unreachable: every shortcut has its case
}

void toggle_command_palette(App& app) {
    // A refusal blocks closing through this path as well as opening. `perform_action` closes the
    // palette directly and is not held up by it.
    const bool blocked = palette_refused(app);
    if (blocked) return;
    if (app.palette.open) {
        palette::close_palette(app.palette);
    } else {
        // The entries are gathered anew at each opening, from the state of that moment. A draft or
        // report that changes while the palette is open does not reach this copy.
        palette::PaletteSource source;
        source.drafts = workflow::list_draft_entries(app.report_editor);
        source.given_back = app.evidence.given_back;
        source.unreadable_given_back = app.evidence.unreadable_given_back;
        // Slots are indexed by the numeric value of the type, so `creatable` needs room for each
        // value that `all_action_types` lists.
        for (workflow::ActionType type : workflow::all_action_types)
            source.creatable[static_cast<int>(type)] = workflow::creatable_action_types(app.report_editor, type);
        // `symlink_status` does not follow links, so a link at the recovery path does not count as
        // a saved report, and neither does a missing file. The location is tested first because it
        // is empty while signed out.
        const bool recovery =
            app.account.recovery_location &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(app.account.recovery_location->path));
        palette::rebuild_palette_entries(app.palette, source, app.recorder.recording(), recovery);
    }
    // Runs after opening and closing alike, since the palette's search text decides whether an
    // input method may be active.
    sync_ime_allowed(app);
    request_redraw(app);
}

}  // namespace app
