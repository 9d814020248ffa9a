#include "app/account.h"

#include "app/app.h"
#include "app/current_window.h"
#include "app/evidence_submission.h"
#include "app/leaving.h"
#include "app/page_switch.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "app/workspace_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/text.h"
#include "settings/hotkeys.h"

namespace app {

namespace {

// Without a listener (no X server for it) nothing can be registered.
class NoHotkeys : public settings::HotkeyRegistrar {
  public:
    bool register_hotkey(int, const settings::Binding&) override { return false; }
    void unregister_hotkey(int) override {}
};

settings::HotkeyRegistrar& registrar_of(App& app) {
    static NoHotkeys none;
    if (app.preferences.hotkey_listener != nullptr) return *app.preferences.hotkey_listener;
    return none;
}

// The write of the drafts just failed (the mark is still set): the store and
// the editor's state move aside, to be written later.
void keep_unsaved_drafts(App& app) {
    const core::Json* id = app.account.account_id();
    if (!app.account.draft_dirty || !app.account.drafts_store || !id) return;
    std::erase_if(app.account.unsaved_drafts, [&](const UnsavedDrafts& kept) { return kept.account_id == *id; });
    app.account.unsaved_drafts.push_back(
        UnsavedDrafts{*id, std::move(*app.account.drafts_store), std::move(app.report_editor)});
    app.report_editor = workflow::WorkflowState();
}

}  // namespace

void retry_unsaved_drafts(App& app) {
    std::erase_if(app.account.unsaved_drafts, [](UnsavedDrafts& kept) {
        std::optional<workflow::DraftStore> store = kept.store;
        bool dirty = true;
        return workflow::save_local_draft(store, dirty, kept.editor).ok();
    });
}

void note_unsaved_drafts(App& app) {
    std::string lost = std::exchange(app.account.not_saved_at_sign_out, std::string());
    if (app.account.unsaved_drafts.empty() && lost.empty()) return;
    std::string text = app.status_line.text;
    if (!lost.empty()) core::append_sentence(text, lost + " could not be saved on this PC.");
    if (!app.account.unsaved_drafts.empty()) core::append_sentence(text, kDraftsKeptText);
    set_error_status(app, std::move(text));
}

std::optional<UnsavedDrafts> take_unsaved_drafts(App& app, const core::Json& account_id) {
    auto& kept = app.account.unsaved_drafts;
    const auto it = std::find_if(kept.begin(), kept.end(),
                                 [&](const UnsavedDrafts& drafts) { return drafts.account_id == account_id; });
    if (it == kept.end()) return std::nullopt;
    UnsavedDrafts taken = std::move(*it);
    kept.erase(it);
    return taken;
}

bool save_drafts_now(App& app) {
    app.account.draft_dirty = true;
    return workflow::save_local_draft(app.account.drafts_store, app.account.draft_dirty, app.report_editor).ok();
}

void register_shortcuts(App& app) {
    settings::register_hotkeys(app.preferences.registered_hotkeys, registrar_of(app), app.preferences.settings);
}

void unregister_shortcuts(App& app) {
    settings::unregister_hotkeys(app.preferences.registered_hotkeys, registrar_of(app));
}

core::Result<void> reregister_shortcuts(App& app, const settings::Settings& from, const settings::Settings& to,
                                        std::optional<std::size_t> changed) {
    // Signed out, nothing is registered and nothing may be.
    if (!app.account.session) return core::success();
    return settings::reregister_hotkeys(app.preferences.registered_hotkeys, registrar_of(app), from, to, changed);
}

void sign_out_locally(App& app) {
    app.overlay.trainer_hud_visible = false;
    palette::close_palette(app.palette);
    review_tools::close_review(app.review);
    // Before the account's recovery place is let go: reports whose own file
    // is their home are written there. One that cannot be written now (the
    // member chose to sign out without it, or the session ended) goes with
    // the account, and the member is told (`note_unsaved_drafts`).
    keep_report_homes(app, OpenForms::Write);
    app.account.not_saved_at_sign_out = unsaved_reports_text(app.evidence.unsaved_reports);
    app.evidence.unsaved_reports.clear();
    app.evidence.unsaved_reports_said.reset();
    app.account.recovery_location.reset();
    // The buffer ends on its own worker; its folder goes with its end.
    app.replay.request_stop();
    // A studio job still running is no longer waited for at closing.
    recording_tools::clear_studio(app.studio);
    // Drafts are written before the store goes, so nothing typed is lost
    // with the released state; what cannot be written now is kept.
    save_local_draft(app);
    keep_unsaved_drafts(app);
    app.account.drafts_store.reset();
    app.account.draft_dirty = false;
    app.evidence.picker.reset();
    app.evidence.picker_waits_for_scan.reset();
    app.evidence.pending_upload.reset();
    app.evidence.given_back.clear();
    app.evidence.unreadable_given_back.clear();
    app.evidence.given_back_look_until.reset();
    app.evidence.given_back_look_said.reset();
    app.traffic.queued_request.reset();
    app.evidence.clear_panel();
    app.account.session.reset();
    close_workspace(app, FocusGame::No);
    unregister_shortcuts(app);
    app.preferences.capturing_shortcut.reset();
    app.input.layout_drag.reset();
    app.ui.pending_confirmation.reset();
    show_page(app, ui::Page::Recorder);
    ++app.account.session_generation;
    app.account.lookup_state = {LookupState::NotLoaded, LookupState::NotLoaded};
    app.traffic.scheduled_refresh.reset();
    app.records_view = ui::RecordsViewState{};
    app.signature.close();
    (void)app.recorder.request_stop();
    app.clips.panel_library.clear();
    app.clips.panel_limit_bytes = 0;
    app.report_editor = workflow::WorkflowState();
    // Each preview file goes with its entry.
    app.clips.private_previews.clear();
    settings::drop_unowned_recent_actions(app.recent_actions);
    sync_ime_allowed(app);
}

}  // namespace app
