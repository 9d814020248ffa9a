#pragma once
// What the shell hands one paint pass besides the interaction state. It is
// built for one frame and dropped after it. Pages that other modules own
// (reports, studio, review, settings, recent actions, layout) and the
// palette come in as painters, so that this module depends on none of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/clip.h"
#include "core/time.h"
#include "core/uuid.h"
#include "paint/painter.h"
#include "ui/recording_status.h"
#include "ui/ui_state.h"
#include "update_state/update_state.h"
#include "workflow/drafts.h"

namespace ui {

// The in-game overlay as the Recorder page's card shows it.
enum class OverlayState : std::uint8_t { Off, On, Unavailable };

// A painter of a page or a covering panel: (ui, painter, width, height).
using PagePainter = std::function<void(UiState&, paint::Painter&, float, float)>;

struct LocalClipRow {
    core::Uuid id;
    std::uint64_t bytes = 0;
    core::SystemTime time{};
};

struct PanelLibraryView {
    std::vector<api::Clip> clips;
    std::uint64_t limit_bytes = 0;
};

// The Recorder and Recordings pages' inputs.
struct CaptureView {
    RecordingStatusKind recording_status = RecordingStatusKind::Idle;
    std::uint64_t elapsed_seconds = 0;  // capped at the clip limit by the shell
    std::uint64_t clip_limit_seconds = 0;
    bool ffmpeg_available = false;
    bool clips_folder_available = false;
    bool game_found = false;
    std::optional<std::string> record_shortcut;  // display text when bound
    std::optional<std::string> overlay_shortcut;
    OverlayState overlay_state = OverlayState::Unavailable;
    std::vector<workflow::DraftEntry> drafts;
    bool recovery_pending = false;
    bool evidence_upload_in_flight = false;
    std::vector<LocalClipRow> local_clips;
    std::optional<PanelLibraryView> library;
};

struct FrameView {
    std::optional<std::string> member_name;  // none: signed out
    std::string status;
    bool status_is_error = false;
    bool redirect = false;
    bool sign_in_waiting = false;
    bool request_in_flight = false;
    bool workspace_mode = false;
    bool maximized = false;
    bool reduce_motion = false;
    bool instant_replay_available = false;
    bool recorder_known = false;
    bool recorder_can_start = false;
    bool upload_panel_shown = false;
    bool evidence_picker_open = false;
    bool palette_open = false;
    std::optional<update_state::Version> update_offer;
    // The report editor's state for the frame signature (report pages only).
    struct ReportSignature {
        std::optional<std::uint64_t> record_number;
        std::uint8_t sheet_kind = 0;
        bool field_focused = false;
        std::uint8_t action_type = 0;
        std::uint8_t operation = 0;
    };
    std::optional<ReportSignature> report;

    CaptureView capture;
    // Pages that other modules paint, indexed by page number; an empty slot
    // leaves the page area empty.
    std::function<void(Page, UiState&, paint::Painter&, float, float)> page_painter;
    PagePainter draw_palette;
    PagePainter draw_upload_status;
    PagePainter draw_evidence_picker;
    // Over the whole frame after it (the signature dialog).
    PagePainter draw_modal;
    // The instant of this frame; none: the state's clock.
    std::optional<Instant> now;
};

}  // namespace ui
