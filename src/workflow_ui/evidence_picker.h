#pragma once
// The RECORD EVIDENCE dialog: the local clips a training report may carry,
// a preview of the open clip with its timeline, and its trim range. A modal
// card over the page; it reads the picker and the clip library and records
// hit regions whose targets carry the picker's commands back to the shell.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "evidence/evidence_picker.h"
#include "media/clip_library.h"
#include "paint/painter.h"
#include "ui/ui_state.h"

namespace workflow_ui {

struct EvidencePickerView {
    const evidence::EvidencePicker* picker = nullptr;
    // The local library, newest first.
    const std::vector<media::LocalClip>* clips = nullptr;
    // How many local clips the report may still take.
    std::size_t limit = 5;
    // The report editor shows its plain step form: browsing the panel's clips
    // is offered.
    bool plain_form = false;
};

namespace evidence_picker_layout {
inline constexpr float kMaxWidth = 930;
inline constexpr float kMaxHeight = 610;
inline constexpr float kSideMargin = 40;    // window width less this, at most kMaxWidth
inline constexpr float kBottomMargin = 82;  // window height less this, at most kMaxHeight
inline constexpr float kInset = 20;
inline constexpr float kSlide = 12;
inline constexpr float kColumnsTop = 78;
inline constexpr float kLeftShare = 0.3f;
inline constexpr float kLeftMin = 211;
inline constexpr float kLeftMax = 260;
inline constexpr float kFirstRowTop = 37;
inline constexpr float kRowHeight = 48;
inline constexpr float kRowPitch = 54;
inline constexpr float kPagerTop = 255;
inline constexpr float kFooterFromBottom = 66;
inline constexpr float kPreviewRoomBelow = 185;
inline constexpr float kPreviewMinHeight = 107;
inline constexpr float kBandHeight = 24;
}  // namespace evidence_picker_layout

// The card's rectangle in a window of that size, with the dialog animation
// at `v` (0 to 1).
paint::Rect evidence_picker_card_rect(float window_width, float window_height, float v);

// "MM:SS.t".
std::string format_clip_position(std::uint64_t ms);

// Paints the dialog, records its regions and, with a probed clip open, sets
// the timeline as the interface's slider band.
void draw_evidence_picker(ui::UiState& ui, paint::Painter& painter, float window_width, float window_height,
                          const EvidencePickerView& view);

}  // namespace workflow_ui
