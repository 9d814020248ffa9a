#pragma once
// The one application object. Built once by run_app, owned by the UI thread
// and handed by exclusive reference to the loop's handlers; painters read
// it, only the shell's handlers change it, workers never see it (they get
// owned copies and answer with an AppEvent).
//
// It is made of parts that own their state and the operations every caller
// shares: the account, the recorder and the replay buffer, the clips, the
// evidence upload, the signature dialog, the in-game workspace, the studio
// and the review. The shell's own state is grouped the same way: the status
// line, the panel traffic, the preferences, the overlay, the input, the
// timers, the environment and the shutdown.

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
#include "paint/drawing_ahead.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "palette/command_palette.h"
#include "platform/event_loop.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "recording_tools/replay_session.h"
#include "recording_tools/studio_playback.h"
#include "recording_tools/studio_state.h"
#include "review_tools/review_workspace.h"
#include "settings/hotkeys.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"
#include "ui/app_action.h"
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

// The status line: its sentence, and the panel page the last answer named
// (a 428's verification page), which "Open" reaches.
struct StatusLine {
    std::string text;
    bool is_error = false;
    std::optional<std::string> redirect;
    // Raised by every sentence set or cleared: a flow that said something
    // keeps the number its sentence got, and puts the sentence away only
    // while the line still shows it (status_line.h).
    std::uint64_t sentence = 0;
};

struct App;

// Where the shell's panel jobs run once they hold the job slot. The shell's
// own (`panel_jobs_on_workers`) runs each on a worker against the panel,
// which answers with a Panel event; a test of the shell over many runs
// gives `build_app` its own, which keeps the jobs and answers each through
// `apply_panel_result` when it chooses. Each job's inputs are moved in:
// nothing is copied for a runner that is not there.
class PanelJobs {
  public:
    PanelJobs() = default;
    PanelJobs(const PanelJobs&) = delete;
    PanelJobs& operator=(const PanelJobs&) = delete;
    virtual ~PanelJobs() = default;
    // A job whose work is all in `body`: the sign-in and sign-out, the
    // evidence library, a panel clip's download, a review's change.
    virtual void run(App& app, PanelJobKind kind, std::function<void(AppProxy)> body) = 0;
    virtual void send(App& app, workflow::WorkflowRequest request) = 0;
    // A confirmed report's upload run, with the signed-in member's token.
    virtual void upload(App& app, EvidenceUploadJob job) = 0;
    // The cancel of the account's upload that `expected` names.
    virtual void cancel_upload(App& app, evidence_upload::CancellableUpload expected) = 0;
};

// The product's: each job on one of the shell's workers (workers.cpp).
PanelJobs& panel_jobs_on_workers();

// The shell's traffic with the panel: where its jobs run, the one job in
// flight, a confirmed change waiting for the cooldown, the debounced refresh
// of the report pages and the generation that drops a refresh overtaken by
// the member.
struct PanelTraffic {
    PanelJobs* jobs = &panel_jobs_on_workers();  // never null; outlives the App
    std::optional<workflow::WorkflowRequest> queued_request;
    std::optional<PanelJob> panel_job;
    std::optional<ScheduledRefresh> scheduled_refresh;
    Cooldown cooldown;
    std::uint64_t report_generation = 0;
};

// The settings and what hangs on them: the file, the registered global
// shortcuts and the Settings page's own choices.
struct Preferences {
    std::array<std::optional<settings::Binding>, settings::kShortcutCount> registered_hotkeys{};
    // Owned by start-up, which keeps it until after App is gone; none when
    // the system offers no global shortcuts.
    settings::SystemHotkeys* hotkey_listener = nullptr;
    std::optional<std::filesystem::path> settings_path;
    settings::Settings settings;
    std::optional<std::size_t> capturing_shortcut;
    std::size_t shortcut_page = 0;
};

// The overlay over the game: its windows, the shortcut guide it shows, and
// whether it and the trainer HUD are on.
struct OverlayState {
    OverlayLayers overlay_windows;
    ShortcutGuideCache shortcut_guide;
    bool overlay_enabled = true;
    bool trainer_hud_visible = false;
};

// The pointer and keyboard of the current window between events.
struct InputState {
    struct TitlePress {
        Instant at;
        float x = 0;
        float y = 0;
    };
    // Where every pointer event left it, in the window that had it (the
    // frame's hover position, ui::UiState::pointer, follows only the events
    // that hover the frame).
    ui::Pointer pointer;
    platform::Modifiers modifiers;
    // The left button went down on the evidence picker's timeline.
    bool picker_timeline_drag = false;
    // The last press in the title-bar drag zone, for double clicks.
    std::optional<TitlePress> last_title_press;
    // The overlay widget being dragged on the Overlay layout page.
    std::optional<config_ui::LayoutDrag> layout_drag;
};

// When the loop's periodic work is next due.
struct Timers {
    Instant frame_deadline{};
    Instant next_second_tasks{};
    Instant next_workspace_tracking{};
    Instant next_recovery_sweep{};
    // Something ran (an event, a frame, a worker) since the allocator last
    // gave its free pages back, and when the latest of it happened.
    bool memory_to_release = false;
    Instant last_activity{};
};

// What the shell knows of the computer around it.
struct Environment {
    bool installed = false;
    bool setup_running = false;
    bool ffmpeg_available = false;
    bool game_present = false;
    // The periodic game detection's connection and what it last found.
    platform::GameWatcher game_watcher;
};

// What closing or signing out does once the member's work is written: on
// the UI thread, with the loop (app/leaving.h).
struct App;
using GoOnLeaving = std::function<void(App&, platform::ActiveEventLoop&)>;

// A close or a sign-out held back until the member's work is written.
struct LeavingWait {
    ui::app_action::Leaving leaving = ui::app_action::Leaving::Quit;
    // When the member is asked instead of waiting longer.
    Instant until{};
    // The member chose to go on without what is not written.
    bool anyway = false;
    GoOnLeaving go_on;
};

// The way out.
struct Shutdown {
    // Set only once the member's work is written (or given up knowingly).
    bool quit_requested = false;
    std::optional<LeavingWait> leaving;
    // The loop ended because a fatal error box was shown (window or first
    // frame, drawing); the process then exits with a failure status.
    bool ended_after_error_box = false;
    bool draw_error_shown = false;
};

// The most jobs that run at once. The shell keeps each kind of job single (a
// flag, a timer or the one panel-job slot), so about fifteen run at the very
// most and none waits for a worker; the bound only holds a fault in check.
inline constexpr std::size_t kMostWorkers = 32;

// Fields are declared in the reverse of their release order: C++ destroys
// members last to first, and teardown must drop the proxy first, then the
// graphics, then the windows, and the shortcuts and previews late.
struct App {
    explicit App(AppProxy loop_proxy) : proxy(std::move(loop_proxy)) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    using WorkspaceRect = app::WorkspaceRect;

    // ---- released last ----
    // The shell's workers (app/workers.h): ended and joined once everything
    // else has gone, when every job has ended; a job that could run on (a
    // recording, a sign-in) was told to end first (`tell_jobs_to_end`).
    platform::Workers workers{"ostrel-worker", kMostWorkers};
    StatusLine status_line;
    PanelTraffic traffic;

    AccountSession account;
    settings::RecentActions recent_actions;
    update_state::UpdateState update;
    workflow::WorkflowState report_editor;
    SignatureDialog signature;
    ui::RecordsViewState records_view;
    // Its private previews are deleted with it.
    ClipLibrary clips;
    EvidenceUpload evidence;
    RecordingSession recorder;

    Preferences preferences;
    OverlayState overlay;
    recording_tools::InstantReplay replay;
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
    // The first frame's layers that need no text, drawn while the window
    // system starts and handed to the graphics when the main window opens.
    std::unique_ptr<paint::DrawingAhead> first_frame_layers;

    // Plain values without resources.
    InputState input;
    Timers timers;
    Environment environment;
    Shutdown shutdown;

    // ---- released first ----
    AppProxy proxy;
    // The thread that built it: the UI thread, the only one that touches it.
    std::thread::id ui_thread = std::this_thread::get_id();
};

// Debug and test builds stop at once when a worker touches the App (workers
// get owned copies and answer with an AppEvent); the handlers and the
// status line check.
inline void assert_ui_thread([[maybe_unused]] const App& app) {
    assert(std::this_thread::get_id() == app.ui_thread && "App touched off the UI thread");
}

// The window the shell draws into now: the in-game workspace while it is
// open, else the main window. Asks it for a redraw, when there is one.
inline void request_redraw(App& app) {
    assert_ui_thread(app);
    if (app.main_window) app.main_window->request_redraw();
}

}  // namespace app
