#pragma once
// The one application object. Built once by run_app, owned by the UI thread
// and handed by exclusive reference to the loop's handlers; painters read
// it, only the shell's handlers change it, workers never see it (they get
// owned copies and answer with an AppEvent).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/clip.h"
#include "api/sign_in.h"
#include "app/app_event.h"
#include "app/cooldown.h"
#include "app/evidence_upload.h"
#include "app/overlay_feed.h"
#include "config_ui/layout_editor.h"
#include "media/clip_library.h"
#include "paint/graphics_resources.h"
#include "palette/command_palette.h"
#include "platform/event_loop.h"
#include "platform/game_window.h"
#include "platform/global_hotkeys.h"
#include "platform/window.h"
#include "recording_tools/replay_session.h"
#include "recording_tools/studio_playback.h"
#include "recording_tools/studio_state.h"
#include "review_tools/review_workspace.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"
#include "signature_pad/signature_pad.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "update_state/update_state.h"
#include "upload_resume/recovery.h"
#include "workflow/drafts.h"
#include "workflow/workflow_request.h"
#include "workflow/workflow_state.h"

namespace app {

using AppProxy = platform::EventLoopProxy<AppEvent>;

// The one panel request in flight; kind is the PanelResult index it posts.
struct PanelJob {
    std::size_t kind = 0;
    // Kind 0 (sign-in) only: raised by the UI thread to cancel.
    std::shared_ptr<std::atomic<bool>> cancel;
};

inline constexpr std::size_t kPanelJobSignIn = 0;
inline constexpr std::size_t kPanelJobSignOut = 1;
inline constexpr std::size_t kPanelJobEvidenceLibrary = 2;
inline constexpr std::size_t kPanelJobEvidenceUpload = 3;
inline constexpr std::size_t kPanelJobWorkflow = 6;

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

enum class RecordingStatusKind : std::uint8_t { Idle = 0, Starting = 1, Recording = 2, Stopping = 3, Saving = 4 };

struct RecordingStatus {
    RecordingStatusKind kind = RecordingStatusKind::Idle;
    Instant since{};  // Recording only
};

enum class LookupState : std::uint8_t { NotLoaded = 0, Loading = 1, Loaded = 2 };

// Fields are declared in the reverse of their release order: C++ destroys
// members last to first, and teardown must drop the proxy first, then the
// graphics, then the windows, and the shortcuts and previews late.
struct App {
    explicit App(AppProxy loop_proxy) : proxy(std::move(loop_proxy)) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- released last ----
    std::string status;
    bool status_is_error = false;
    std::vector<std::uint64_t> marks;
    std::shared_ptr<std::atomic<std::uint32_t>> recorded_frames = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<std::atomic<bool>> recorder_stop;  // present while the recorder thread runs
    std::optional<std::string> redirect;
    std::optional<workflow::WorkflowRequest> queued_request;
    std::optional<PanelJob> panel_job;

    std::optional<api::SignedIn> session;
    settings::RecentActions recent_actions;
    update_state::UpdateState update;
    std::optional<ScheduledRefresh> scheduled_refresh;
    std::optional<workflow::DraftStore> drafts_store;
    workflow::WorkflowState report_editor;
    // Open while present; painted over everything else.
    std::optional<signature_pad::SignaturePad> signature_pad;
    // The signature dialog's button under the pointer when the left button
    // went down (255: none).
    std::uint8_t signature_press = 255;
    ui::RecordsViewState records_view;
    bool draft_dirty = false;
    std::vector<api::Clip> panel_library;

    std::vector<media::TemporaryClip> private_previews;

    std::string upload_message;
    std::vector<ClipStatusRow> upload_rows;
    std::optional<EvidenceUploadJob> pending_upload;
    bool probe_running = false;
    std::vector<media::LocalClip> local_clips;
    std::optional<std::filesystem::path> clips_folder;

    std::array<std::optional<settings::Binding>, settings::kShortcutCount> registered_hotkeys{};
    // Owned by start-up, which keeps it until after App is gone; none when
    // the system offers no global shortcuts.
    platform::GlobalHotkeys* hotkey_listener = nullptr;
    std::optional<std::filesystem::path> settings_path;

    OverlayLayers overlay_windows;
    std::optional<recording_tools::ReplaySession> replay_session;
    recording_tools::StudioState studio;
    std::optional<upload_resume::RecoveryLocation> recovery_location;
    review_tools::ReviewWorkspace review;

    // ---- windows: destroyed after the graphics, before the rest ----
    std::optional<platform::Window> saved_main_window;
    std::optional<platform::Window> main_window;
    ui::UiState ui;
    std::optional<paint::GraphicsResources> graphics;

    // Plain values without resources.
    settings::Settings settings;
    std::optional<std::size_t> capturing_shortcut;
    // The overlay widget being dragged on the Overlay layout page.
    std::optional<config_ui::LayoutDrag> layout_drag;
    std::size_t shortcut_page = 0;
    bool overlay_enabled = true;
    bool trainer_hud_visible = false;

    std::optional<platform::GameWindow> game_window;
    std::optional<ui::Page> workspace_mode;
    struct WorkspaceRect {
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const WorkspaceRect&) const = default;
    };
    std::optional<WorkspaceRect> workspace_rect;  // physical pixels, the placement last applied
    Pointer pointer;
    platform::Modifiers modifiers;
    palette::CommandPalette palette;
    // The target under the pointer when the left button went down.
    ui::UiTarget mouse_down_target;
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
    std::uint64_t session_generation = 0;
    std::uint64_t report_generation = 0;
    std::array<LookupState, 2> lookup_state{LookupState::NotLoaded, LookupState::NotLoaded};

    RecordingStatus recording_status;
    std::optional<platform::GameWindow> recording_target;
    std::uint64_t replay_seconds = 60;
    bool ffmpeg_available = false;
    bool game_present = false;
    // The periodic game detection's connection and what it last found.
    platform::GameWatcher game_watcher;

    Instant next_second_tasks{};
    Instant next_workspace_tracking{};
    Instant next_recovery_sweep{};
    bool quit_requested = false;
    // The loop ended because a fatal error box was shown (window or first
    // frame, drawing); the process then exits with a failure status.
    bool ended_after_error_box = false;

    // ---- released first ----
    AppProxy proxy;
};

}  // namespace app
