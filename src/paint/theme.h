#pragma once
// The program's look in one place: the colours the frame and the pages
// share, and the geometry of the frame around the pages (title bar,
// sidebar, the page's content column, its heading and notice banner).
// Each page keeps its own layout table beside its painter, written in
// these names; tests read the same names. Pages read their colours from
// here by name, their own widgets' ones too (under "Page colours").

#include <cstdint>

#include "paint/painter.h"

namespace paint::theme {

using paint::Color;

// ---------------------------------------------------------------- Text

inline constexpr Color kInk = 0xfff0f5fc;         // titles, values and labels on dark surfaces
inline constexpr Color kInkBright = 0xfff6f7f8;   // selected and hovered labels, large figures
inline constexpr Color kInkMuted = 0xffbdcbd9;    // subtitles, secondary lines, placeholders
inline constexpr Color kInkQuiet = 0xffb8c6ce;    // the report pages' secondary lines
inline constexpr Color kInkOnLight = 0xff0d141a;  // text and ticks on light fills
inline constexpr Color kInkVersion = 0xffa7b9c9;  // the version beside the title bar's name
inline constexpr Color kInkEyebrow = 0xffb1c7cc;  // small capitals over sidebar groups

// ------------------------------------------------------------- Accents

inline constexpr Color kAccent = 0xffabe3f5;                // icons, highlights, selection marks, hints
inline constexpr Color kReportAccent = 0xff9bdeeb;          // report pages: group headings, focus outlines
inline constexpr std::uint32_t kFocusRgb = 0x91e9f7;        // focus rings; the alpha comes from the animation
inline constexpr std::uint32_t kPressRgb = 0xa1e8fa;        // the press wash of a clickable area
inline constexpr std::uint32_t kButtonPressRgb = 0x091626;  // the press shade of a button

// -------------------------------------------------------------- Status

inline constexpr Color kGood = 0xff53dfab;     // ready, available, completed
inline constexpr Color kWarning = 0xfff2bd59;  // missing, unavailable, reprimand
inline constexpr Color kDanger = 0xffff9287;   // errors, destructive labels, the recording dot

// ------------------------------------------------------------ Surfaces

// The raised card of the capture pages, dialogs and session panels: a
// vertical gradient, an outline and a faint sheen along the top edge.
inline constexpr Color kCardTop = 0xff1e2b39;
inline constexpr Color kCardBottom = 0xff172330;
inline constexpr Color kCardBorder = 0xff41556a;  // also the rule between a card's rows
inline constexpr Color kCardSheen = 0x1eafcde7;
// The card's sheen stops this far short of each side.
inline constexpr float kCardSheenInset = 12;

inline constexpr Color kWellFill = 0xff101b27;      // sunken wells: tab switch, palette search
inline constexpr Color kPanelFill = 0xff18232c;     // report strips and panels
inline constexpr Color kRowFill = 0xff19262f;       // list rows that open something else
inline constexpr Color kFormCardFill = 0xff1b2730;  // the report form card and its side panel
inline constexpr Color kInputFill = 0xff0d141a;     // text inputs, segmented switches, empty check boxes
inline constexpr Color kInputBorder = 0xff435761;   // an input's outline at rest
inline constexpr Color kRule = 0xff34444e;          // report pages: outlines and rules
inline constexpr Color kSeparator = 0x47683a38;     // rules between the rows of a settings card

// --------------------------------------------------------------- Frame

// Backdrop: a flat base, a diagonal gradient and two broad glows.
inline constexpr Color kBackdropTop = 0xff131f2b;
inline constexpr Color kBackdropBottom = 0xff0b111a;
inline constexpr Color kBackdropGlowLeft = 0x79466879;
inline constexpr Color kBackdropGlowRight = 0x76465486;

// The main window's title bar.
inline constexpr Color kTitleBarFill = 0xff131e2a;
inline constexpr Color kTitleBarRule = 0xff364653;
inline constexpr Color kWindowButtonHover = 0x554e6168;
inline constexpr Color kCloseButtonHover = 0xff853d3b;

// The in-game workspace's header.
inline constexpr Color kWorkspaceHeaderTop = 0xff22394a;
inline constexpr Color kWorkspaceHeaderBottom = 0xff12202d;
inline constexpr Color kWorkspaceHeaderRule = 0xff45637a;

// The sidebar.
inline constexpr Color kSidebarEmblemGlow = 0x443c8792;
inline constexpr Color kSidebarWordmark = 0xffafd0d4;
inline constexpr Color kSidebarRule = 0x285e9aa2;
inline constexpr Color kSidebarIndicatorTop = 0xff30475d;
inline constexpr Color kSidebarIndicatorBottom = 0xff24384c;
inline constexpr Color kSidebarIndicatorBorder = 0xff546e84;
inline constexpr std::uint32_t kSidebarHoverRgb = 0x55747f;
inline constexpr std::uint32_t kSidebarPressRgb = 0x07171c;
inline constexpr Color kSidebarIcon = 0xffb7cbd9;
inline constexpr Color kSidebarLabel = 0xffdde6ee;
inline constexpr Color kAccountRule = 0x53708b90;
inline constexpr Color kAccountBadgeTop = 0xff36555e;
inline constexpr Color kAccountBadgeBottom = 0xff242e43;
inline constexpr Color kAccountBadgeBorder = 0xac68818a;
inline constexpr Color kAccountEyebrow = 0xffaec4cb;

// The in-game workspace's quick-access card.
inline constexpr Color kQuickAccessTop = 0xff202f42;
inline constexpr Color kQuickAccessBottom = 0xff141e2a;
inline constexpr Color kQuickAccessBorder = 0xff415568;
inline constexpr Color kQuickAccessRowTop = 0xff2a4a61;
inline constexpr Color kQuickAccessRowBottom = 0xff213548;
inline constexpr Color kQuickAccessRowBorder = 0xff4e7087;
inline constexpr Color kQuickAccessRowSelectedBorder = 0xff7ca9bc;

// The landing view's emblem: a halo and a shadow under it.
inline constexpr Color kLandingHalo = 0x81637d98;
inline constexpr Color kLandingShadow = 0x91040911;

// What covers the page: the fading strips while a page slides in, and the
// shade under a confirmation dialog (alpha from the transition).
inline constexpr std::uint32_t kVeilRgb = 0x090e14;
inline constexpr std::uint32_t kDialogShadeRgb = 0x060809;
inline constexpr Color kUpdateCardShadow = 0x80000000;
inline constexpr Color kUpdateCardTop = 0xff252a31;
inline constexpr Color kUpdateCardBottom = 0xff182434;

// ------------------------------------------------------------- Widgets

// A button's colours: a vertical gradient, its outline and the label.
struct ButtonColors {
    Color start, end, border, label;
};
inline constexpr ButtonColors kDisabledButton{0xff202b36, 0xff1d2631, 0xff344351, 0xff95a4b3};
inline constexpr ButtonColors kPrimaryButton{kAccent, 0xff9bc3f3, 0xffc9ecff, 0xff0c1822};
inline constexpr ButtonColors kPrimaryButtonHovered{0xffd2f5ff, 0xffb5d9fb, 0xffeafaff, 0xff0c1822};
inline constexpr ButtonColors kDangerButton{0xff332022, 0xff231b20, 0xff82453f, kDanger};
inline constexpr ButtonColors kDangerButtonHovered{0xff543035, 0xff36232c, 0xffd68580, kDanger};
inline constexpr ButtonColors kSecondaryButton{0xff2b3b4b, 0xff233140, 0xff526779, kInk};
inline constexpr ButtonColors kSecondaryButtonHovered{0xff394e62, 0xff2e4256, 0xff94b5cd, kInkBright};
// A ghost button is bare at rest; hovered, it takes these colours (alpha
// from the hover) and its label goes from muted to bright.
inline constexpr std::uint32_t kGhostButtonStartRgb = 0x2b383c;
inline constexpr std::uint32_t kGhostButtonEndRgb = 0x223143;
inline constexpr std::uint32_t kGhostButtonBorderRgb = 0x90c5d1;

// The notice banner at the foot of the page.
inline constexpr Color kNoticeFill = 0xff1d2d3c;
inline constexpr Color kNoticeErrorFill = 0xff39262d;

// The action cards of the Recorder page: overlay and panel.
inline constexpr Color kOverlayCardIcon = 0xff67d8b4;
inline constexpr Color kOverlayCardTile = 0xff20312f;
inline constexpr Color kPanelCardIcon = 0xffaeb5ed;
inline constexpr Color kPanelCardTile = 0xff252b3b;

// ---------------------------------------------------------- Page colours

// The evidence picker and the upload status, over a report page.
inline constexpr Color kDialogShade = 0xc108101b;  // the page under them
inline constexpr Color kPickerRowFill = 0xff17232f;
inline constexpr Color kPickerCurrentRowFill = 0xff2c4256;
inline constexpr Color kPickerCurrentRowOutline = 0xff7494ad;
inline constexpr Color kPickerPreviewFill = 0xff0a1119;
inline constexpr Color kTrimBar = 0xff3c4e60;     // the clip's whole length
inline constexpr Color kTrimMarker = 0xffffcd85;  // the marked moment

// The studio: its timeline, name field, preview and the area being chosen.
inline constexpr Color kStudioKeptRange = 0xff65bac3;
inline constexpr Color kStudioInPoint = 0xffe6aa7d;
inline constexpr Color kStudioFieldFill = 0xff1a2936;
inline constexpr Color kStudioPreviewFill = 0xff09121a;
inline constexpr Color kStudioAreaFill = 0x5577ccda;

// The Recorder's status dot by state, and what surrounds the clock.
inline constexpr Color kRecorderDotBusy = 0xffff8e98;     // starting, recording, stopping
inline constexpr Color kRecorderDotWaiting = 0xffa8bdff;  // finalizing, waiting for the game
inline constexpr Color kRecorderDotBlocked = 0xffffcf88;  // FFmpeg or the clips folder missing
inline constexpr Color kRecorderDotReady = 0xff89e7bd;
inline constexpr Color kRecordingGlow = 0xbaff6c8c;
inline constexpr Color kRecorderStatusText = 0xfff5f8ff;
inline constexpr Color kRecorderProgressTrack = 0x576783aa;
inline constexpr Color kRecorderProgressFill = 0xfff39dab;
// The Recordings page's storage figure, the empty list's tile, a row's play
// tile, and the shade over a frame preview while the next one loads.
inline constexpr Color kStorageAccent = 0xff80d6b1;
inline constexpr Color kEmptyListGlow = 0x193c665f;
inline constexpr Color kEmptyListTileTop = 0xff222e33;
inline constexpr Color kEmptyListTileBottom = 0xff151e27;
inline constexpr Color kPlayTile = 0xff253035;
inline constexpr Color kPreviewLoadingShade = 0xbd0a1119;

// The setup window: its backdrop, side panel, cards, buttons, step markers
// and title glyphs.
inline constexpr Color kSetupBase = 0xff0c141d;
inline constexpr Color kSetupBackdropTop = 0xff172432;
inline constexpr Color kSetupGlow = 0x23336879;
inline constexpr Color kSetupSideTop = 0xff172c36;
inline constexpr Color kSetupSideBottom = 0xff111c26;
inline constexpr Color kSetupRule = 0xff2a3949;
inline constexpr Color kSetupCardTop = 0xff1c2b39;
inline constexpr Color kSetupCardBottom = 0xff182430;
inline constexpr Color kSetupErrorText = 0xffffd4d0;
inline constexpr Color kSetupPrimaryTop = 0xffbfedfa;
inline constexpr Color kSetupPrimaryBottom = 0xff83bed3;
inline constexpr Color kSetupPrimaryHoveredTop = 0xffd4f5ff;
inline constexpr Color kSetupPrimaryHoveredBottom = 0xffa3dbe9;
inline constexpr Color kSetupPrimaryBorder = 0xffc9f2ff;
inline constexpr Color kSetupPrimaryLabel = 0xff10232e;
inline constexpr Color kSetupSecondaryFill = 0xff1b2a39;
inline constexpr Color kSetupSecondaryHoveredFill = 0xff2d4053;
inline constexpr Color kSetupSecondaryHoveredBorder = 0xff7899ad;
inline constexpr Color kSetupStepDone = 0xff75bdc6;  // a finished step's bar
inline constexpr Color kSetupStepToCome = 0xff304253;
inline constexpr Color kSetupDoneBadge = 0xff233f42;
inline constexpr Color kSetupDoneTick = 0xff8ae7bd;
inline constexpr Color kSetupCurrentRing = 0xff598897;
inline constexpr Color kSetupToComeRing = 0xff527085;
inline constexpr Color kSetupCompleteTop = 0xff233b3e;
inline constexpr Color kSetupCompleteBottom = 0xff1a2b34;
inline constexpr Color kSetupCompleteBorder = 0xff5a867a;
inline constexpr Color kSetupCompleteBadge = 0xff355a53;
inline constexpr Color kSetupFailedFill = 0xff281e27;
inline constexpr Color kSetupFailedBorder = 0xff87565d;
inline constexpr Color kSetupFailedIcon = 0xffffb9b5;
inline constexpr Color kSetupRowHover = 0xff243647;
inline constexpr Color kSetupCheckedBorder = 0xffc8f2fb;
inline constexpr Color kSetupCheckedTick = 0xff173142;
inline constexpr Color kSetupUncheckedFill = 0xff141e29;
inline constexpr Color kSetupUncheckedBorder = 0xff8095ac;
inline constexpr Color kSetupGlyphHover = 0xff30445a;
inline constexpr Color kSetupGlyphDisabled = 0xff657182;
inline constexpr Color kSetupCloseHover = 0xff783b45;
inline constexpr Color kSetupFooter = 0xff141f2b;

// ----------------------------------------------------------- Type scale

// The text sizes the pages share, in logical pixels. Larger sizes (headings,
// figures) and icon glyphs are set where they are drawn.
inline constexpr float kTextSmall = 12;  // captions, secondary lines, small buttons
inline constexpr float kTextBody = 13;   // body text and values
inline constexpr float kTextLabel = 14;  // row titles, labels of tall buttons
inline constexpr float kTextLarge = 15;  // card titles, empty-list sentences

// ------------------------------------------------------------ Geometry

// The title bar across the top of the main window and the workspace.
inline constexpr float kTitleBarHeight = 48;
// The sidebar (or the workspace's quick-access card) left of the page.
inline constexpr float kSidebarWidth = 209;
// Where the page area starts.
inline constexpr float kPageLeft = kSidebarWidth;
// A page's content column: from x 232 to 32 pixels short of the right
// edge, so its width is the page width less 264.
inline constexpr float kContentLeft = 232;
inline constexpr float kContentRightMargin = 32;
inline constexpr float kContentInset = kContentLeft + kContentRightMargin;
constexpr float content_width(float page_width) { return page_width - kContentInset; }
constexpr float content_right(float page_width) { return page_width - kContentRightMargin; }

// The window buttons at the title bar's right end (minimize, maximize,
// close), and the strip left of them that drags the window.
inline constexpr float kWindowButtonsInset = 139;  // the first button's left edge from the right edge
inline constexpr float kWindowButtonPitch = 44;
inline constexpr float kWindowButtonTop = 5;
inline constexpr float kWindowButtonWidth = 42;
inline constexpr float kWindowButtonHeight = 38;
inline constexpr float kTitleDragMargin = 5;   // from the left and top edges
inline constexpr float kTitleDragInset = 140;  // where the drag strip ends, from the right edge

// The sidebar: rows 190 wide from x 15, 4 pixels apart, their pitch
// following the window height between these bounds. The operations group
// starts at y 151; the capture group follows four rows and a heading
// later, and Settings sits apart below a rule.
inline constexpr float kSidebarRowLeft = 15;
inline constexpr float kSidebarRowWidth = 190;
inline constexpr float kSidebarRowGap = 4;
inline constexpr float kSidebarMinPitch = 34;
inline constexpr float kSidebarMaxPitch = 42;
inline constexpr float kSidebarFirstRowTop = 151;
inline constexpr float kSidebarCaptureOffset = 183;  // the capture group's top, less four pitches
inline constexpr float kSidebarSettingsGap = 12;

// The signed-out landing view's text column.
inline constexpr float kLandingLeft = 48;

// A page's heading: the title (its box starts 3 pixels left of the column,
// so the large face's side bearing lines up) and the subtitle under it.
struct PageHeading {
    float title_x, title_top, title_height, title_extra_width, title_size;
    float subtitle_top, subtitle_height, subtitle_size;
};
inline constexpr PageHeading kPageHeading{kContentLeft - 3, 62, 55, 3, 39, 116, 29, 15};
// The Settings and Recent actions pages set a smaller heading.
inline constexpr PageHeading kCompactPageHeading{kContentLeft - 4, 61, 47, 0, 34, 107, 25, 13};

// The notice banner sits this far above the page's bottom edge.
inline constexpr float kNoticeBottomOffset = 56;
inline constexpr float kNoticeHeight = 36;

}  // namespace paint::theme
