#pragma once
// The evidence upload status card: one row per clip with its status and a
// progress bar, the run's message and, after a failure, the ways out. A
// modal card over the page; it takes plain data built by the shell.

#include <cstdint>
#include <string>
#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"

namespace workflow_ui {

struct UploadStatusRow {
    std::string title;
    std::string status;
    std::uint8_t percent = 0;
};

struct UploadStatusView {
    std::vector<UploadStatusRow> rows;
    std::string message;
    bool needs_attention = false;  // the last run failed and its job is kept for a retry
    bool server_info = false;      // a panel page the member can open is kept
    // Nothing runs for the card (a resume that failed, a saved upload that
    // cannot be used): a Close button takes it away.
    bool closable = false;
};

namespace upload_status_layout {
inline constexpr float kMaxWidth = 560;
inline constexpr float kSideMargin = 72;  // window width minus this, at most kMaxWidth
inline constexpr float kBaseHeight = 195;
inline constexpr float kRowHeight = 54;
inline constexpr std::size_t kMaxRows = 5;
inline constexpr float kInset = 22;
inline constexpr float kFirstRowTop = 78;
inline constexpr float kTrackOffset = 31;
inline constexpr float kTrackHeight = 5;
inline constexpr float kMessageFromBottom = 106;
inline constexpr float kMessageHeight = 50;
inline constexpr float kButtonsFromBottom = 50;
inline constexpr float kButtonHeight = 34;
inline constexpr float kBackWidth = 132;
inline constexpr float kWideButtonWidth = 146;
inline constexpr float kSlide = 12;  // how far below its place the card starts
}  // namespace upload_status_layout

// The card's rectangle in a window of that size, with the dialog animation
// at `v` (0 to 1).
paint::Rect upload_status_card_rect(float window_width, float window_height, std::size_t row_count, float v);

// Paints the card and records its buttons' hit regions (only with the
// attention flag).
void draw_evidence_upload_status(ui::UiState& ui, paint::Painter& painter, float window_width, float window_height,
                                 const UploadStatusView& view);

}  // namespace workflow_ui
