#pragma once
// The Recorder and Recordings pages. They only draw and record regions;
// every button carries a target or an action that the shell performs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/clip.h"
#include "core/time.h"
#include "core/uuid.h"
#include "paint/painter.h"
#include "paint/theme.h"
#include "ui/recording_status.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace capture_ui {

// The in-game overlay as the Recorder page's card shows it.
enum class OverlayState : std::uint8_t { Off, On, Unavailable };

struct LocalClipRow {
    core::Uuid id;
    std::uint64_t bytes = 0;
    core::SystemTime time{};
};

struct PanelLibraryView {
    std::vector<api::Clip> clips;
    std::uint64_t limit_bytes = 0;
};

// What the two pages read, built by the shell for the frame that shows one.
struct CaptureView {
    ui::RecordingStatusKind recording_status = ui::RecordingStatusKind::Idle;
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
    std::vector<workflow::GivenBackEntry> given_back;
    std::vector<core::Uuid> unreadable_given_back;
    bool evidence_upload_in_flight = false;
    std::vector<LocalClipRow> local_clips;
    std::optional<PanelLibraryView> library;
    // The frame's own state the pages follow.
    bool signed_in = false;
    bool request_in_flight = false;
    bool frame_message_shown = false;  // a status or the sign-in wait on the status line
};

// The Recorder page: the capture card under the heading (its height is the
// page height less 437, within 173..226; everything under it follows its
// bottom), four stat cards, the resume cards and the two action cards.
namespace recorder_layout {
inline constexpr float kCardTop = 153;
inline constexpr float kCardRadius = 12;
inline constexpr float kCardHeightInset = 437;
inline constexpr float kCardMinHeight = 173;
inline constexpr float kCardMaxHeight = 226;
// The status line, clock, progress bar and record button start 29 pixels
// into the card; Mark moment (or the shortcut) follows the record button.
inline constexpr float kInnerLeft = paint::theme::kContentLeft + 29;
inline constexpr float kMarkButtonLeft = 422;
inline constexpr float kCardGap = 8;  // between the stat cards
inline constexpr float kStatTopGap = 10;
inline constexpr float kStatHeight = 77;
// The resume cards (when any) and the action cards, from the card's bottom.
inline constexpr float kBelowStats = kStatTopGap + kStatHeight + 10;
inline constexpr float kActionGap = 15;
}  // namespace recorder_layout

// The Recordings page: three stat cards, the tab switch with the toolbar
// beside it, and a paged list of 61-pixel rows (as many as the page height
// less 427 holds, at least one) in one card.
namespace recordings_layout {
inline constexpr float kStatTop = 153;
inline constexpr float kStatHeight = 79;
inline constexpr float kCardGap = 8;
inline constexpr paint::Rect kTabWell{paint::theme::kContentLeft, 245, 225, 40};
inline constexpr float kToolbarTop = 247;  // Refresh and Open folder
inline constexpr float kListTop = 294;
inline constexpr float kRowPitch = 61;
inline constexpr float kListHeightInset = 427;
inline constexpr float kListMinHeight = 132;
inline constexpr float kPagerGap = 10;  // between the list card and the pager row
}  // namespace recordings_layout

void draw_recorder_page(ui::UiState& ui, paint::Painter& painter, float w, float h, const CaptureView& view);
void draw_recordings_page(ui::UiState& ui, paint::Painter& painter, float w, float h, const CaptureView& view);
void draw_recorder_preview(paint::Painter& painter, paint::Rect card, float radius);

}  // namespace capture_ui
