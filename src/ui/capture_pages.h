#pragma once
// The Recorder and Recordings pages. They only draw and record regions;
// every button carries a target or an action that the shell performs.

#include <cstdint>
#include <vector>

#include "paint/painter.h"
#include "paint/theme.h"
#include "ui/frame_view.h"

namespace ui {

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

void draw_recorder_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_recordings_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_recorder_preview(paint::Painter& painter, paint::Rect card, float radius);

// The frame shown for a clip: the last probed picture, dimmed while a newer
// one loads, or a line saying what the panel waits for.
struct ClipPreviewState {
    const std::vector<std::uint8_t>* png = nullptr;  // none: no frame yet
    bool loading = false;
};
void draw_clip_preview_panel(paint::Painter& painter, paint::Rect rect, float radius, const ClipPreviewState& preview,
                             bool clip_selected);

// Resume cards of waiting drafts and an unsubmitted upload (the palette's
// commands; also on the trainer page).
void draw_resume_cards(UiState& ui, paint::Painter& painter, paint::Rect rect,
                       const std::vector<workflow::DraftEntry>& drafts, bool recovery_pending);

}  // namespace ui
