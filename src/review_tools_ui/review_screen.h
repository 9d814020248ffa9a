// The review_tools_ui module: the training review screen and its section
// bodies (review_sections.h). A section's layout is kept per document,
// section and width, so switching sections, selecting and scrolling lay
// out nothing; a very long section is laid out on a thread of its own
// while the panel shows its progress.

#pragma once
// The training review screen, shown in place of the report pages while a
// review is open: header and status line, then either the access notice,
// the section tabs with their panel (and the recording player beside or
// above the Evidence section), the change editor, or the frame-link editor.
// It changes nothing but the section panel's scroll range; every control
// records a hit region whose target carries a review command.

#include <cstdint>
#include <span>

#include "paint/painter.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "ui/ui_state.h"

namespace review_tools_ui {

namespace review_layout {

inline constexpr float kLeft = 232;
// Below this content width the Evidence section and the frame-link editor
// stack their columns.
inline constexpr float kNarrowBelow = 650;

constexpr float content_width(float page_width) { return page_width - 264; }
constexpr bool narrow(float page_width) { return content_width(page_width) < kNarrowBelow; }

// The header: the title (leaving room for "Back to record" on its right) and
// the record's line under it. The header's and the tabs' buttons share one
// height.
inline constexpr float kTitleTop = 59;
inline constexpr float kTitleHeight = 40;
inline constexpr float kTitleRightRoom = 113;
inline constexpr float kHeaderButtonHeight = 32;
inline constexpr float kBackButtonTop = 64;
inline constexpr float kBackButtonWidth = 105;
inline constexpr float kRecordLineTop = 104;
inline constexpr float kRecordLineHeight = 27;

// The status line has the page's foot to itself: kStatusBottomOffset above
// it, two lines of text high, with "Retry exact change" at its right end
// (centred on it), a small gap from the text. Nothing of the body reaches
// into it: the columns end kStatusGap above it.
inline constexpr float kStatusBottomOffset = 47;
inline constexpr float kStatusHeight = 40;
inline constexpr float kStatusGap = 4;
inline constexpr float kRetryWidth = 130;
inline constexpr float kRetryGap = 4;

// The notices in place of the tabs: no review access (yet), or no section
// the member may see; each with its "Refresh access" under it.
inline constexpr float kAccessNoticeTop = 146;
inline constexpr float kNoSectionsNoticeTop = 148;
inline constexpr float kNoticeHeight = 44;
inline constexpr float kNoticeButtonTop = 202;
inline constexpr float kAccessRefreshWidth = 125;
inline constexpr float kNoSectionsRefreshWidth = 120;

// The section tabs, sharing the row with "Refresh" at its right end.
inline constexpr float kTabsTop = 142;
inline constexpr float kTabsRightRoom = 78;
inline constexpr float kTabGap = 3;
inline constexpr float kTabRadius = 5;
inline constexpr float kRefreshWidth = 72;
inline constexpr float kTabLabelSize = 12;
inline constexpr float kTabLabelSmallest = 10;

// The sections under the tabs, down to the page buttons' row above the
// status line, and never shorter than kSectionsMinHeight.
inline constexpr float kSectionsTop = 187;
inline constexpr float kSectionsMinHeight = 140;
inline constexpr float kSectionPanelRadius = 6;
// Evidence side by side: the recording's column takes this share of the
// width, up to kRecordingColumnMax, and the panel follows after a gap.
inline constexpr float kRecordingColumnShare = 0.47f;
inline constexpr float kRecordingColumnMax = 535;
inline constexpr float kColumnGap = 12;
// Evidence stacked: the recording's panel (shorter without clips), a gap,
// and the section panel, never shorter than kStackedPanelMinHeight.
inline constexpr float kStackedRecordingHeight = 159;
inline constexpr float kStackedRecordingHeightNoClips = 63;
inline constexpr float kStackGap = 9;
inline constexpr float kStackedPanelMinHeight = 35;

// Under a section panel whose content is taller: "Page up" and "Page down",
// from the content's right edge, a little under the panel. A page starts at
// an element's top (see review_sections.h).
inline constexpr float kPageButtonsGap = 2;
inline constexpr float kPageButtonHeight = 26;
inline constexpr float kPageUpRight = 153;
inline constexpr float kPageUpWidth = 72;
inline constexpr float kPageDownRight = 77;
inline constexpr float kPageDownWidth = 77;

// The foot of the sections' columns: above the status line, with room for
// the page buttons under the panel.
constexpr float status_top(float page_height) { return page_height - kStatusBottomOffset; }
constexpr float sections_height(float page_height) {
    const float bottom = status_top(page_height) - kStatusGap - kPageButtonHeight - kPageButtonsGap;
    return bottom - kSectionsTop > kSectionsMinHeight ? bottom - kSectionsTop : kSectionsMinHeight;
}

// The change editor in place of the sections: its title and context, the
// text's label and box (the box as tall as the page leaves, at least
// kChangeTextMinHeight, its text inset), then "Cancel" and, at the right
// end, "Confirm change".
inline constexpr float kChangeTitleTop = 146;
inline constexpr float kChangeTitleHeight = 36;
inline constexpr float kChangeContextTop = 191;
inline constexpr float kChangeContextHeight = 49;
inline constexpr float kChangeLabelTop = 255;
inline constexpr float kChangeLabelHeight = 22;
inline constexpr float kChangeTextTop = 285;
inline constexpr float kChangeTextRoom = 434;  // the page's height less the box's
inline constexpr float kChangeTextMinHeight = 76;
inline constexpr float kChangeTextLeft = 242;
inline constexpr float kChangeTextInsetTop = 5;
inline constexpr float kChangeTextInsetWidth = 20;
inline constexpr float kChangeTextInsetHeight = 10;
inline constexpr float kTextBoxRadius = 6;      // also the score box's
inline constexpr float kChangeButtonsGap = 12;  // under the text box
inline constexpr float kChangeButtonHeight = 33;
inline constexpr float kChangeCancelWidth = 86;
inline constexpr float kChangeConfirmWidth = 150;
// The bar in the text box's right inset, beside the text, while the text
// goes on beyond the box: its track and the thumb over the part in view.
inline constexpr float kTextBarRight = 7;  // from the box's right edge
inline constexpr float kTextBarWidth = 3;
inline constexpr float kTextBarInset = 6;  // from the box's top and bottom
inline constexpr float kTextBarMinThumb = 14;

// The frame-link editor: the selected frame's well (its width a share of
// the content's, up to kFrameWellMax, a 16:9 height up to
// kFrameWellMaxHeight; stacked, the content's width and kFrameWellNarrowHeight)
// with the frame's time and clip under it, and the rubric column beside it
// (stacked: under it) with the criterion, the score line and box, and the
// two buttons.
inline constexpr float kFrameHeadingTop = 144;
inline constexpr float kFrameHeadingHeight = 27;
inline constexpr float kFrameWellTop = 177;
inline constexpr float kFrameWellShare = 0.47f;
inline constexpr float kFrameWellMax = 535;
inline constexpr float kFrameWellAspect = 0.5625f;
inline constexpr float kFrameWellMaxHeight = 225;
inline constexpr float kFrameWellNarrowHeight = 88;
inline constexpr float kFrameWellRadius = 7;
inline constexpr float kFrameCaptionGap = 4;
inline constexpr float kFrameCaptionHeight = 24;
inline constexpr float kRubricGap = 13;         // between the well and the rubric column
inline constexpr float kRubricStackedGap = 36;  // stacked: from the well's foot to the rubric
inline constexpr float kRubricHeadingHeight = 28;
inline constexpr float kCriterionOffset = 30;  // from the rubric heading's top
inline constexpr float kCriterionHeight = 58;
inline constexpr float kCriterionNarrowHeight = 24;
inline constexpr float kScoreOffset = 106;  // from the rubric heading's top
inline constexpr float kScoreNarrowOffset = 60;
inline constexpr float kScoreLineHeight = 37;
inline constexpr float kScoreBoxOffset = 43;  // from the score line's top
inline constexpr float kScoreBoxHeight = 36;
inline constexpr float kScoreTextInset = 8;
inline constexpr float kScoreBlockHeight = 91;  // the score line and box, with the gap under them
inline constexpr float kLinkButtonHeight = 34;
inline constexpr float kLinkButtonsGap = 8;     // stacked: between the two buttons side by side
inline constexpr float kLinkCancelOffset = 41;  // beside: "Cancel" under the confirm button
inline constexpr float kLinkCancelHeight = 30;

// The recording player. Beside the sections: the name and its clip's name,
// the frame well under them (16:9 of the column's width, leaving
// kPlayerWellRoom of the panel's height for the controls, at least
// kPlayerWellMinHeight), then the controls. Stacked: the well on the left (a
// share of the width, up to kNarrowWellMax) and the name and controls in
// the column beside it.
inline constexpr float kNarrowWellShare = 0.41f;
inline constexpr float kNarrowWellMax = 250;
inline constexpr float kNarrowWellGap = 12;
inline constexpr float kPlayerTitleHeight = 24;
inline constexpr float kPlayerLineOffset = 28;  // the clip's name (or the no-recording line), from the top
inline constexpr float kPlayerClipNameHeight = 25;
inline constexpr float kPlayerEmptyLineHeight = 31;
inline constexpr float kPlayerWellOffset = 57;  // also where the stacked controls start
inline constexpr float kPlayerWellAspect = 0.5625f;
inline constexpr float kPlayerWellRoom = 196;
inline constexpr float kPlayerWellMinHeight = 75;
inline constexpr float kPlayerWellRadius = 6;
inline constexpr float kPlayerControlsGap = 7;  // under the well
// The position ("00:12.0 / 01:30.0") and under it the timeline: segments
// that each seek to their start, a pixel apart.
inline constexpr float kPositionHeight = 20;
inline constexpr std::uint64_t kTimelineSegments = 10;
inline constexpr float kTimelineOffset = 22;  // from the position's top
inline constexpr float kTimelineHeight = 13;
inline constexpr float kTimelineSegmentGap = 1;
inline constexpr float kTimelineSegmentRadius = 2;
inline constexpr float kTimelineAdvance = 41;
// "Open recording" or "Next recording", then the three step and play
// buttons side by side.
inline constexpr float kClipButtonHeight = 28;
inline constexpr float kClipButtonAdvance = 33;
inline constexpr float kStepButtonHeight = 30;
inline constexpr float kStepButtonGap = 5;

}  // namespace review_layout

// Takes a due preview frame, then paints; writes the section panel's
// scroll maximum and the clamped offset into the workspace.
void draw_review_screen(ui::UiState& ui, paint::Painter& painter, float width, float height,
                        review_tools::ReviewWorkspace& workspace);

// The recording player on `rect`: name, frame well, position and timeline,
// open / next, step and play controls.
void draw_review_recording_panel(ui::UiState& ui, paint::Painter& painter, paint::Rect rect,
                                 const review_tools::ReviewWorkspace& workspace,
                                 std::span<const review_tools::Clip> clips, bool enabled, bool narrow);

}  // namespace review_tools_ui
