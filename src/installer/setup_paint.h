#pragma once
// Painting the setup window: every frame whole, with the shared painter,
// recording the hit regions the next input is tested against.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "installer/setup_window.h"
#include "paint/painter.h"
#include "paint/surface.h"

namespace installer {

// The setup window's geometry in logical pixels: a title bar across the
// top, the emblem panel on the left, and the page column right of it with
// its heading, one card and the footer's buttons right-aligned.
namespace setup_layout {
inline constexpr float kTitleBarHeight = 45;
inline constexpr float kSidePanelWidth = 225;
inline constexpr float kColumnLeft = 258;
inline constexpr float kColumnRightMargin = 28;
inline constexpr float kColumnInset = kColumnLeft + kColumnRightMargin;
constexpr float column_width(float window_width) { return window_width - kColumnInset; }
// The heading's box starts 3 pixels left of the column, so the large
// face's side bearing lines up with the card under it.
inline constexpr float kHeadingTop = 85;
inline constexpr float kHeadingHeight = 56;
inline constexpr float kSubheadingTop = 144;
inline constexpr float kSubheadingHeight = 31;
inline constexpr float kCardTop = 194;
inline constexpr float kFailedCardTop = 199;
inline constexpr float kCardRadius = 11;
inline constexpr float kFooterHeight = 76;
inline constexpr float kButtonRowOffset = 58;  // the buttons' top, from the bottom edge
inline constexpr float kButtonHeight = 42;
inline constexpr float kButtonRadius = 9;
// A button right-aligned in the footer or the title bar: its left edge
// from the window's right edge, and its width.
struct RightAligned {
    float from_right, width;
};
inline constexpr RightAligned kCancelButton{266, 86};
inline constexpr RightAligned kInstallButton{170, 142};  // also Retry
inline constexpr RightAligned kDoneBesideOpenButton{297, 87};
inline constexpr RightAligned kOpenButton{200, 172};
inline constexpr RightAligned kDoneButton{140, 112};
inline constexpr RightAligned kMinimizeGlyph{91, 43};
inline constexpr RightAligned kCloseGlyph{47, 43};
inline constexpr float kTitleGlyphTop = 3;
inline constexpr float kTitleGlyphHeight = 38;
inline constexpr float kTitleGlyphRadius = 5;  // the fill behind a hovered one
// A pressed button is drawn kPressInset smaller on every side; the focused
// one has a ring kFocusOutset outside it.
inline constexpr float kPressInset = 1;
inline constexpr float kFocusOutset = 3;
inline constexpr float kFocusRadius = 12;

// The backdrop's glow at the top right, placed from the right edge.
inline constexpr float kGlowFromRight = 309;
inline constexpr float kGlowTop = -251;
inline constexpr float kGlowWidth = 556;
inline constexpr float kGlowHeight = 494;

// The title bar's emblem and the window's name beside it.
inline constexpr paint::Rect kTitleEmblem{20, 11, 22, 22};
inline constexpr paint::Rect kTitleText{52, 6, 265, 34};

// The side panel under its emblem: the product's name and version; at its
// foot a rule and a note, their tops given from the bottom edge.
inline constexpr float kSidePanelRadius = 1;
inline constexpr paint::Rect kProductName{16, 320, 193, 35};
inline constexpr paint::Rect kProductVersion{22, 357, 181, 23};
inline constexpr float kSideRuleLeft = 30;
inline constexpr float kSideRuleOffset = 76;
inline constexpr float kSideRuleWidth = 165;
inline constexpr float kSideNoteLeft = 24;
inline constexpr float kSideNoteOffset = 64;
inline constexpr float kSideNoteWidth = 177;
inline constexpr float kSideNoteHeight = 44;

// A box in the page column: its left edge and top in the window, as wide as
// the column less `room`. The boxes of a row give their top from the row's.
struct ColumnBox {
    float left, top, room, height;
    constexpr paint::Rect at(float column) const { return {left, top, column - room, height}; }
    constexpr paint::Rect below(float row_top, float column) const {
        return {left, row_top + top, column - room, height};
    }
};

// The cards' contents. Ready: the folder's label and path beside the folder
// icon, a rule, and a note under the card.
inline constexpr float kReadyCardHeight = 148;
inline constexpr ColumnBox kFolderLabel{315, 207, 72, 26};
inline constexpr ColumnBox kFolderPath{315, 236, 72, 29};
inline constexpr ColumnBox kReadyRule{275, 280, 34, 1};
inline constexpr ColumnBox kReadyNote{kColumnLeft, 359, 0, 45};

// Installing: a bar of four pieces kBarGap apart, sharing the column less
// kBarRoom; under it a row per step, kStepRowPitch apart, with a rule above
// each but the first, the step's marker (a circle) and its name.
inline constexpr float kInstallingCardHeight = 216;
inline constexpr float kBarLeft = 277;
inline constexpr float kBarTop = 213;
inline constexpr float kBarHeight = 4;
inline constexpr float kBarRadius = 2;
inline constexpr float kBarGap = 6;
inline constexpr float kBarRoom = 56;
inline constexpr float kStepRowTop = 228;
inline constexpr float kStepRowPitch = 41;
inline constexpr ColumnBox kStepRule{276, 0, 36, 1};
inline constexpr float kMarkerLeft = 276;
inline constexpr float kMarkerOffset = 8;  // from the row's top
inline constexpr float kMarkerSize = 22;
inline constexpr ColumnBox kStepName{313, 2, 72, 35};

// Complete: a round badge with a tick, the title and the folder beside it,
// and under the card why the program could not be opened.
inline constexpr float kCompleteCardHeight = 107;
inline constexpr paint::Rect kCompleteBadge{275, 210, 30, 30};
inline constexpr ColumnBox kCompleteTitle{315, 209, 72, 32};
inline constexpr ColumnBox kCompleteFolder{315, 243, 72, 30};
inline constexpr ColumnBox kLaunchError{kColumnLeft, 318, 0, 74};

// Failed: the error icon and the message beside it.
inline constexpr float kFailedCardHeight = 112;
inline constexpr paint::Rect kFailedIcon{274, 216, 23, 24};
inline constexpr ColumnBox kFailedMessage{309, 210, 68, 85};

// The desktop shortcut row under the card (lower when Setup failed, then on
// a card of its own): a fill while hovered (ready only), the check box and
// its label, and while focused a ring kDesktopFocusOutset outside the row.
inline constexpr float kDesktopRowTop = 281;
inline constexpr float kFailedDesktopRowTop = 334;
inline constexpr float kDesktopRowHeight = 61;
inline constexpr ColumnBox kDesktopHover{261, 284, 6, 54};
inline constexpr float kDesktopHoverRadius = 8;
inline constexpr float kCheckBoxLeft = 276;
inline constexpr float kCheckBoxOffset = 19;  // from the row's top
inline constexpr float kCheckBoxSize = 22;
inline constexpr float kCheckBoxRadius = 5;
inline constexpr ColumnBox kDesktopLabel{315, 11, 71, 39};
inline constexpr float kDesktopFocusOutset = 2;
inline constexpr float kDesktopFocusRadius = 11;
}  // namespace setup_layout

// What one frame shows beside the state.
struct SetupView {
    std::string install_folder;  // as display_install_folder gives it
    bool installed = false;      // the installed copy exists
    float elapsed = 0;           // seconds since the install started
};

SetupView make_setup_view(const SetupApp& app, platform::Instant now);

// Paints the frame at logical size w × h and refills app.hit_regions.
void paint_setup(paint::Painter& painter, float w, float h, SetupApp& app, const SetupView& view);

// One frame in a new surface of the device size.
core::Result<paint::Surface> render_setup_window(paint::GraphicsResources& resources, int device_width,
                                                 int device_height, float scale, SetupApp& app, const SetupView& view);

// The folder as the window shows it: a short plain-ASCII path whole; a
// longer one with the home folder written "~" (on Windows ours is
// "%LOCALAPPDATA%\Programs\Ostrel Companion").
std::string display_install_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& home);

}  // namespace installer
