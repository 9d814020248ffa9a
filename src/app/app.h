#pragma once
// The one application object. Built once by run_app, owned by the UI thread
// and handed by exclusive reference to the loop's handlers; painters read
// it, only the shell's handlers change it, workers never see it (they get
// owned copies and answer with an AppEvent).
//
// It is made of parts that own their state and the operations every caller
// shares: the account, the recorder and the replay buffer, the clips, the
// evidence upload, the signature dialog, the in-game workspace, the studio
// and the review. What is left here is the shell's own state.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/account.h"
#include "app/app_event.h"
#include "app/clips.h"
#include "app/cooldown.h"
#include "app/evidence_upload.h"
#include "app/overlay_feed.h"
#include "app/recording_session.h"
#include "app/signature_dialog.h"
#include "app/workspace_window.h"
#include "config_ui/layout_editor.h"
#include "core/uuid.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "palette/command_palette.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "recording_tools/studio_playback.h"
#include "recording_tools/studio_state.h"
#include "review_tools/review_workspace.h"
#include "settings/hotkeys.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"
#include "ui/pages.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "update_state/update_state.h"
#include "workflow/workflow_request.h"
#include "workflow/workflow_state.h"

namespace app {

using AppProxy = platform::EventLoopProxy<AppEvent>;

// The one panel request in flight.
struct PanelJob {
    PanelJobKind kind = PanelJobKind::SignIn;
    // Sign-in only: raised by the UI thread to cancel.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Review only: the request the slot waits for. A review closed and
    // opened again while its request ran leaves that request running; its
    // late answer must not free the slot of the newer one. Nil: not known,
    // any review answer frees the slot.
    core::Uuid review_request{};
};

struct ScheduledRefresh {
    workflow::WorkflowRequest request;
    Instant due;
    std::uint64_t generation = 0;
    bool in_flight = false;
};

struct Pointer {
    bool inside = false;
    float x = 0;
    float y = 0;
};

// Fields are declared in the reverse of their release order: C++ destroys
// members last to first, and teardown must drop the proxy first, then the
// graphics, then the windows, and the shortcuts and previews late.
struct App {
    explicit App(AppProxy loop_proxy) : proxy(std::move(loop_proxy)) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    using WorkspaceRect = app::WorkspaceRect;

    // ---- released last ----
    std::string status;
    bool status_is_error = false;
    std::optional<std::string> redirect;
    std::optional<workflow::WorkflowRequest> queued_request;
    std::optional<PanelJob> panel_job;

    AccountSession account;
    settings::RecentActions recent_actions;
    update_state::UpdateState update;
    std::optional<ScheduledRefresh> scheduled_refresh;
    workflow::WorkflowState report_editor;
    SignatureDialog signature;
    ui::RecordsViewState records_view;
    // Its private previews are deleted with it.
    ClipLibrary clips;
    EvidenceUpload evidence;
    RecordingSession recorder;

    std::array<std::optional<settings::Binding>, settings::kShortcutCount> registered_hotkeys{};
    // Owned by start-up, which keeps it until after App is gone; none when
    // the system offers no global shortcuts.
    settings::SystemHotkeys* hotkey_listener = nullptr;
    std::optional<std::filesystem::path> settings_path;

    OverlayLayers overlay_windows;
    ShortcutGuideCache shortcut_guide;
    InstantReplay replay;
    recording_tools::StudioState studio;
    review_tools::ReviewWorkspace review;
    palette::CommandPalette palette;

    // ---- windows: destroyed after the graphics, before the rest ----
    // Holds the parked main window: destroyed after the current window.
    InGameWorkspace workspace;
    std::optional<platform::Window> main_window;
    ui::UiState ui;
    std::optional<paint::GraphicsResources> graphics;
    // The last frame's pixels, painted over by the next frame of the same
    // size: a frame every so often (an idle program's rare repaint) would
    // otherwise fault in a fresh surface after each release of free memory.
    std::optional<paint::Surface> frame_surface;

    // Plain values without resources.
    settings::Settings settings;
    std::optional<std::size_t> capturing_shortcut;
    // The overlay widget being dragged on the Overlay layout page.
    std::optional<config_ui::LayoutDrag> layout_drag;
    std::size_t shortcut_page = 0;
    bool overlay_enabled = true;
    bool trainer_hud_visible = false;

    Pointer pointer;
    platform::Modifiers modifiers;
    // The target under the pointer when the left button went down.
    ui::UiTarget mouse_down_target;
    // The left button went down on the evidence picker's timeline.
    bool picker_timeline_drag = false;
    struct TitlePress {
        Instant at;
        float x = 0;
        float y = 0;
    };
    // The last press in the title-bar drag zone, for double clicks.
    std::optional<TitlePress> last_title_press;
    bool draw_error_shown = false;
    Instant frame_deadline{};

    bool installed = false;
    bool setup_running = false;
    Cooldown cooldown;
    std::uint64_t report_generation = 0;

    bool ffmpeg_available = false;
    bool game_present = false;
    // The periodic game detection's connection and what it last found.
    platform::GameWatcher game_watcher;

    Instant next_second_tasks{};
    Instant next_workspace_tracking{};
    Instant next_recovery_sweep{};
    // Something ran (an event, a frame, a worker) since the allocator last
    // gave its free pages back, and when the latest of it happened.
    bool memory_to_release = false;
    Instant last_activity{};
    bool quit_requested = false;
    // The loop ended because a fatal error box was shown (window or first
    // frame, drawing); the process then exits with a failure status.
    bool ended_after_error_box = false;

    // ---- released first ----
    AppProxy proxy;
};

// The window the shell draws into now: the in-game workspace while it is
// open, else the main window. Asks it for a redraw, when there is one.
inline void request_redraw(App& app) {
    if (app.main_window) app.main_window->request_redraw();
}

}  // namespace app
