#include "app/account.h"

#include "app/app_events.h"
#include "app/status_line.h"
#include "app/window_events.h"
#include "app/workers.h"
#include "app/workspace_window.h"
#include "settings/hotkeys.h"

namespace app {

namespace {

// The shortcut listener of this run as the settings' registrar; without a
// listener (no X server for it) nothing can be registered.
class ListenerRegistrar : public settings::HotkeyRegistrar {
  public:
    explicit ListenerRegistrar(platform::GlobalHotkeys* listener) : m_listener(listener) {}
    bool register_hotkey(int id, const settings::Binding& binding) override {
        return m_listener != nullptr && m_listener->register_hotkey(id, binding.modifiers, binding.virtual_key);
    }
    void unregister_hotkey(int id) override {
        if (m_listener != nullptr) m_listener->unregister_hotkey(id);
    }

  private:
    platform::GlobalHotkeys* m_listener;
};

}  // namespace

void register_shortcuts(App& app) {
    ListenerRegistrar registrar(app.hotkey_listener);
    settings::register_hotkeys(app.registered_hotkeys, registrar, app.settings);
}

void unregister_shortcuts(App& app) {
    ListenerRegistrar registrar(app.hotkey_listener);
    settings::unregister_hotkeys(app.registered_hotkeys, registrar);
}

core::Result<void> reregister_shortcuts(App& app, const settings::Settings& from, const settings::Settings& to,
                                        std::optional<std::size_t> changed) {
    // Signed out, nothing is registered and nothing may be.
    if (!app.session) return core::success();
    ListenerRegistrar registrar(app.hotkey_listener);
    return settings::reregister_hotkeys(app.registered_hotkeys, registrar, from, to, changed);
}

void sign_out_locally(App& app) {
    app.trainer_hud_visible = false;
    palette::close_palette(app.palette);
    app.recovery_location.reset();
    // The buffer ends on its own worker; its folder goes with its end.
    if (app.replay_session) app.replay_session->stop->store(true);
    // A studio job still running is no longer waited for at closing.
    recording_tools::stop_studio_playback(app.studio);
    app.studio = recording_tools::StudioState{};
    // Drafts are written before the store goes, so nothing typed is lost
    // with the released state.
    save_local_draft(app);
    app.drafts_store.reset();
    app.draft_dirty = false;
    app.pending_upload.reset();
    app.queued_request.reset();
    app.upload_rows.clear();
    app.upload_message.clear();
    app.session.reset();
    close_workspace(app, false);
    unregister_shortcuts(app);
    app.capturing_shortcut.reset();
    app.layout_drag.reset();
    app.ui.pending_confirmation.reset();
    show_page(app, ui::Page::Recorder);
    ++app.session_generation;
    app.lookup_state = {LookupState::NotLoaded, LookupState::NotLoaded};
    app.scheduled_refresh.reset();
    app.records_view = ui::RecordsViewState{};
    app.signature_pad.reset();
    app.signature_press = 255;
    if ((app.recording_status.kind == RecordingStatusKind::Starting ||
         app.recording_status.kind == RecordingStatusKind::Recording) &&
        app.recorder_stop) {
        app.recorder_stop->store(true);
        app.recording_status.kind = RecordingStatusKind::Stopping;
    }
    app.panel_library.clear();
    app.report_editor = workflow::WorkflowState();
    // Each preview file goes with its entry.
    app.private_previews.clear();
    settings::drop_unowned_recent_actions(app.recent_actions);
}

}  // namespace app
