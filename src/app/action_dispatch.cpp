#include "app/action_dispatch.h"

#include <algorithm>
#include <utility>

#include "api/sign_in.h"
#include "app/account.h"
#include "app/app_events.h"
#include "app/cooldown.h"
#include "app/recording_control.h"
#include "app/report_messages.h"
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

void open_or_report(App& app, std::string_view target) {
    if (auto opened = core::open_in_default_app(target); !opened.ok()) set_error_status(app, opened.error().message);
}

bool local_clip_known(const App& app, const core::Uuid& id) {
    return std::any_of(app.local_clips.begin(), app.local_clips.end(),
                       [&](const media::LocalClip& clip) { return clip.id == id; });
}

void redraw(App& app) {
    if (app.main_window) app.main_window->request_redraw();
}

}  // namespace

bool ime_allowed(const App& app) {
    if (app.palette.open) return true;
    return ui::is_report_page(app.ui.page) && (app.report_editor.focus.has_value() || app.records_view.search_focused);
}

void sync_ime_allowed(App& app) {
    if (app.main_window) app.main_window->set_ime_allowed(ime_allowed(app));
}

void perform_action(App& app, ui::AppAction action, bool from_shortcut) {
    if (app.quit_requested) return;
    const bool signed_in = app.session.has_value();
    if (!signed_in && !std::holds_alternative<ui::app_action::SignIn>(action) &&
        !std::holds_alternative<ui::app_action::CancelSignIn>(action) &&
        !std::holds_alternative<ui::app_action::OpenRedirect>(action))
        return;
    const bool idle = !app.panel_job.has_value();
    namespace a = ui::app_action;
    std::visit(
        Overloaded{
            [&](a::SignIn&) {
                if (signed_in || !idle) return;
                if (auto refused = check_panel_cooldown(app.cooldown, Clock::now())) {
                    set_error_status(app, *refused);
                    return;
                }
                auto cancel = std::make_shared<std::atomic<bool>>(false);
                app.redirect.reset();
                start_panel_job(app, kPanelJobSignIn, cancel, [cancel](AppProxy proxy) {
                    auto result = api::sign_in_with_browser(*cancel);
                    proxy.post(app_event::Panel{PanelResult{PanelResult::SignedIn{std::move(result)}}});
                });
            },
            [&](a::SignOut&) {
                if (!idle || !app.session) return;
                const api::Session session = app.session->session;
                sign_out_locally(app);
                if (cooldown_remaining(app.cooldown, Clock::now())) {
                    set_status(app, "Signed out on this PC. Manage sessions on the panel to revoke this token.", false);
                    return;
                }
                start_panel_job(app, kPanelJobSignOut, nullptr, [session](AppProxy proxy) {
                    auto result = api::revoke_session_token(session);
                    proxy.post(app_event::Panel{PanelResult{PanelResult::SignedOut{std::move(result)}}});
                });
            },
            [&](a::CancelSignIn&) {
                if (app.panel_job && app.panel_job->kind == kPanelJobSignIn && app.panel_job->cancel) {
                    app.panel_job->cancel->store(true);
                    set_status(app, "Cancelling sign-in\u2026", false);
                }
            },
            [&](a::OpenProfile&) {
                if (app.session) open_panel_page(app, app.session->profile.panel_path);
            },
            [&](a::OpenRedirect&) {
                if (app.redirect) open_or_report(app, *app.redirect);
            },
            [&](a::ManageSessions&) { open_panel_page(app, "/companion/sessions"); },
            [&](a::OpenTrainingGuide&) { open_panel_page(app, "/panel/training-guide"); },
            [&](a::ToggleTrainerHud&) { app.trainer_hud_visible = !app.trainer_hud_visible; },
            [&](a::ToggleOverlay&) {
                if (app.overlay_windows) app.overlay_enabled = !app.overlay_enabled;
            },
            [&](a::OpenClipsFolder&) {
                if (app.clips_folder) open_or_report(app, app.clips_folder->string());
            },
            [&](a::RefreshRecordings&) {
                if (!idle) return;
                if (app.clips_folder) app.local_clips = media::scan_clip_library(*app.clips_folder);
                start_evidence_library_fetch(app);
            },
            [&](a::OpenLocalClip& open) {
                if (app.clips_folder && local_clip_known(app, open.clip))
                    open_or_report(app, (*app.clips_folder / (open.clip.hyphenated() + ".mp4")).string());
            },
            [&](a::DiscardLocalClip& discard) {
                if (!idle || !app.clips_folder || !local_clip_known(app, discard.clip)) return;
                if (!media::discard_clip(*app.clips_folder, discard.clip).ok()) {
                    set_error_status(app, "Could not discard the clip. Close its preview and try again.");
                    return;
                }
                app.local_clips = media::scan_clip_library(*app.clips_folder);
                set_status(app, "Local clip discarded.", false);
            },
            [&](a::RecordsView& r) {
                if (r.command.kind == 0 && static_cast<std::int64_t>(app.records_view.track) != r.command.value) {
                    ui::reset_page_interaction(app.ui);
                }
                ui::apply_records_view_command(app.records_view, r.command);
                sync_ime_allowed(app);
            },
            [&](a::OpenRecordOnPanel&) {
                if (auto path = workflow::record_panel_path(app.report_editor))
                    open_panel_page(app, *path);
                else if (app.session)
                    open_panel_page(app, app.session->profile.panel_path);
            },
            [&](a::ReloadTrainingAccess&) { load_training_access(app, true); },
            [&](a::OpenSignaturePad&) { open_signature_pad(app); },
            [&](a::ToggleRecording&) { start_recording(app, from_shortcut); },
            [&](a::MarkMoment&) { mark_moment(app); },
            [&](a::SaveReplay&) { save_instant_replay(app); },
            [&](a::Workflow& w) {
                if (idle) handle_report_message(app, std::move(w.message));
            },
            // FIXME: panel clips, workflow, evidence and review actions are
            // performed here once their shell parts land.
            [&](auto&) {},
        },
        action);
}

void toggle_command_palette(App& app) {
    const bool blocked = !app.session || app.quit_requested || !app.upload_rows.empty() ||
                         !app.upload_message.empty() || app.capturing_shortcut.has_value() ||
                         app.signature_pad.has_value();
    if (blocked) return;
    if (app.palette.open) {
        palette::close_palette(app.palette);
    } else {
        palette::PaletteSource source;
        source.drafts = workflow::list_draft_entries(app.report_editor);
        for (workflow::ActionType type : workflow::all_action_types)
            source.creatable[static_cast<int>(type)] = workflow::creatable_action_types(app.report_editor, type);
        const bool recovery =
            app.recovery_location &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(app.recovery_location->path));
        palette::rebuild_palette_entries(app.palette, source,
                                         app.recording_status.kind == RecordingStatusKind::Recording, recovery);
    }
    sync_ime_allowed(app);
    redraw(app);
}

void run_palette_entry(App& app, platform::ActiveEventLoop& /*loop*/, const ui::PaletteCommand& command) {
    using Kind = ui::PaletteCommandKind;
    if (command.kind == Kind::Open) {
        toggle_command_palette(app);
        return;
    }
    palette::close_palette(app.palette);
    switch (command.kind) {
        case Kind::GoToPage:
            show_page(app, command.page);
            break;
        case Kind::ToggleRecording:
            perform_action(app, ui::app_action::ToggleRecording{}, false);
            break;
        case Kind::MarkMoment:
            perform_action(app, ui::app_action::MarkMoment{}, false);
            break;
        case Kind::StartRecord:
        case Kind::ResumeDraft:
            if (!app.panel_job)
                perform_action(app,
                               ui::app_action::Workflow{workflow::WorkflowMessage::with_type(
                                   workflow::WorkflowMessageKind::ChooseActionType, command.action_type)},
                               false);
            break;
        case Kind::OpenPanelRecord:
            if (!app.panel_job)
                perform_action(
                    app,
                    ui::app_action::Workflow{workflow::WorkflowMessage::with_training(
                        workflow::WorkflowMessageKind::OpenRecordNumber, command.cadet, command.record_number)},
                    false);
            break;
        case Kind::CancelUnsubmittedUpload:
            // FIXME: asks for confirmation of the cancellable batch once the
            // recovery part of the shell lands.
            set_status(app, "There is no unsubmitted upload to cancel.", false);
            break;
        default:
            break;
    }
    sync_ime_allowed(app);
}

void activate_target(App& app, platform::ActiveEventLoop& loop, const ui::UiTarget& target) {
    namespace t = ui::target;
    if (const auto* palette_command = target.get<t::Palette>()) {
        run_palette_entry(app, loop, palette_command->command);
    } else if (target.is<t::CheckForUpdates>()) {
        start_update_check(app, true);
    } else if (const auto* download = target.get<t::DownloadUpdate>()) {
        if (const auto* offer = std::get_if<update_state::UpdateOffer>(&app.update.last_result.value);
            offer && app.update.notice_visible && offer->version == download->version) {
            if (auto opened = core::open_in_default_app(offer->download_url); opened.ok())
                app.update.notice_visible = false;
            else
                set_error_status(app, opened.error().message);
        }
    } else if (target.is<t::DismissUpdate>()) {
        app.update.notice_visible = false;
    } else if (target.is<t::MinimizeWindow>()) {
        if (app.main_window) app.main_window->set_minimized(true);
    } else if (target.is<t::ToggleMaximize>()) {
        if (app.main_window) app.main_window->set_maximized(!app.main_window->is_maximized());
    } else if (target.is<t::CloseWindow>()) {
        if (app.workspace_mode)
            close_workspace(app, true);
        else
            request_quit(app, loop);
    } else if (const auto* go = target.get<t::GoToPage>()) {
        show_page(app, go->page);
    } else if ((target.is<t::Settings>() || target.is<t::OpacityStep>()) && activate_settings_target(app, target)) {
    } else if (const auto* tool = target.get<t::RecordingTool>()) {
        handle_studio_command(app, tool->command);
    } else if (auto action = ui::apply_ui_action(app.ui, target)) {
        perform_action(app, std::move(*action), false);
    }
    redraw(app);
}

}  // namespace app
