// The recording_tools_ui module: the Recording Studio page, with its
// layout table beside its painter in the theme's names.

#pragma once
// The Recording Studio page: the replay strip, the local clips and the
// selected clip's moments on the left, the preview, timeline, cuts, privacy
// blur, comparison and exports on the right. It reads the studio state and
// records hit regions carrying studio commands; it changes no state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/clip_library.h"
#include "media/edit_export.h"
#include "paint/painter.h"
#include "paint/theme.h"
#include "recording_tools/studio_state.h"
#include "ui/ui_state.h"

namespace recording_tools_ui {

// What the page shows besides the studio state.
struct StudioPageInputs {
    std::span<const media::LocalClip> clips;  // newest first
    bool replay_running = false;              // a session exists and its stop flag is down
    std::uint64_t replay_seconds = 60;        // 30, 60 or 90
    std::uint64_t buffered_frames = 0;
    // The frame's notice banner shows: the message line moves above it.
    bool notice_banner_shown = false;
};

namespace studio_layout {

inline constexpr std::uint64_t kRowsPerPage = 3;
inline constexpr std::uint64_t kSeekRegions = 21;
// More buffered frames than this before a replay can be saved (3 s).
inline constexpr std::uint64_t kMinReplayFramesToSave = 89;

// The five privacy presets, left to right, with their labels.
struct BlurPreset {
    std::string_view label;
    media::PrivacyArea area;
};
inline constexpr std::array<BlurPreset, 5> kBlurPresets{{
    {"\u2196", {0, 0, 430, 340}},
    {"\u2197", {570, 0, 1000, 340}},
    {"\u2199", {0, 660, 430, 1000}},
    {"\u2198", {570, 660, 1000, 1000}},
    {"\u2299", {275, 285, 725, 715}},
}};

// A control placed from the page's right edge: its left edge stands
// `right` from it.
struct FromRight {
    float right;
    float top;
    float width;
    float height;
    constexpr paint::Rect at(float w) const { return {w - right, top, width, height}; }
};

// The page's title and, under it, the replay strip's card as wide as the
// title: the buffer's status (given what the buttons leave, at least
// kStripStatusMinWidth) and, from the right, the three save lengths side by
// side, "Turn on"/"Turn off" and "Save replay".
inline constexpr float kHeaderInset = 264;  // the title's and the strip's width: the page's less this
inline constexpr float kTitleLeft = 230;
inline constexpr float kTitleTop = 58;
inline constexpr float kTitleHeight = 45;
inline constexpr float kStripLeft = 232;
inline constexpr float kStripTop = 110;
inline constexpr float kStripHeight = 43;
inline constexpr float kStripStatusLeft = 243;
inline constexpr float kStripStatusTop = 114;
inline constexpr float kStripStatusHeight = 35;
inline constexpr float kStripStatusRoom = 596;  // the page's width less the status's
inline constexpr float kStripStatusMinWidth = 150;
inline constexpr FromRight kReplayLength{357, 117, 42, 28};
inline constexpr float kReplayLengthPitch = 44;
inline constexpr FromRight kReplayToggle{218, 117, 88, 28};
inline constexpr FromRight kSaveReplay{125, 117, 85, 28};

// The page's two cards, both ending the same distance above its foot: the
// lists on the left, the preview and its tools on the right (to the same
// margin from the page's right edge).
inline constexpr float kCardTop = 164;
inline constexpr float kCardBottomMargin = 221;
inline constexpr float kCardRadius = 12;
inline constexpr float kListCardLeft = 232;
inline constexpr float kListCardWidth = 173;
inline constexpr float kToolsCardLeft = 415;
inline constexpr float kToolsCardRightMargin = 32;

// The columns inside the cards: the list's buttons, its texts (a pixel in,
// so they line up with the buttons' labels), and the tools' left edge.
inline constexpr float kListLeft = 240;
inline constexpr float kListTextLeft = 241;
inline constexpr float kToolsLeft = 424;
inline constexpr float kToolsRightMargin = 41;

// The preview's width and the right column's right edge for a page width.
constexpr float preview_width(float w) { return w - (kToolsLeft + kToolsRightMargin); }
inline constexpr float kPreviewTop = 172;
inline constexpr float kPreviewHeight = 113;
// The two previews of a comparison stand this far apart.
inline constexpr float kComparisonGap = 6;

// The timeline under the preview: the track, the kept ranges a pixel
// thicker each side, the in point's tick, the playhead's dot, and the band
// that takes clicks.
struct Band {
    float top;
    float height;
};
inline constexpr Band kTrackBand{299, 3};
inline constexpr Band kKeptRangeBand{298, 5};
inline constexpr Band kInPointTick{295, 11};
inline constexpr Band kPlayheadDot{297, 8};
inline constexpr Band kSeekBand{293, 15};

// A list's rows under its heading, and the "‹" "›" pager beside it.
struct ListRows {
    float pager_top;
    float pager_height;
    float first_row_top;
    float row_pitch;
};
inline constexpr ListRows kClipRows{171, 22, 203, 31};
inline constexpr ListRows kMomentRows{317, 20, 346, 32};
inline constexpr float kRowHeight = 26;
inline constexpr float kPagerWidth = 22;
inline constexpr float kPagerPreviousLeft = 345;
inline constexpr float kPagerNextLeft = 372;

// The list rows' buttons: a clip's date and "Compare"/"Remove"; a moment's
// time and name, and "Name".
inline constexpr float kClipButtonWidth = 90;
inline constexpr float kCompareLeft = 334;
inline constexpr float kCompareWidth = 62;
inline constexpr float kMomentButtonWidth = 101;
// A moment whose name does not fit beside its time takes a row of two
// label lines: a button label wraps from three of its sizes tall, and below
// 38 it stays at 12 px.
inline constexpr float kTwoLineRowHeight = 37;
inline constexpr float kMomentRowGap = 6;
inline constexpr float kNameLeft = 345;
inline constexpr float kNameWidth = 51;
// The text standing in for an empty list, under its heading.
inline constexpr paint::Rect kNoClips{240, 205, 157, 30};
inline constexpr paint::Rect kNoMoments{241, 343, 155, 30};
// The line between the two lists.
inline constexpr paint::Rect kListDivider{241, 309, 155, 1};
// The moment-name editor in place of the moments: its prompt, the field and
// "Cancel" beside "Save name".
inline constexpr paint::Rect kNamePrompt{241, 342, 155, 23};
inline constexpr paint::Rect kNameField{240, 367, 157, 28};
inline constexpr paint::Rect kNameCancel{240, 400, 69, 26};
inline constexpr paint::Rect kNameSave{313, 400, 83, 26};

// The headings of the two lists in the left column, each beside its pager.
struct Heading {
    paint::Rect rect;
    std::string_view text;
    float size;
};
inline constexpr Heading kClipsHeading{{241, 167, 77, 30}, "Local clips", 15};
inline constexpr Heading kMomentsHeading{{241, 311, 103, 30}, "Marked moments", 14};
inline constexpr Heading kBlurHeading{{424, 378, 98, 26}, "Privacy blur", 13};
inline constexpr std::array<Heading, 3> kHeadings{kClipsHeading, kMomentsHeading, kBlurHeading};
// Our text face is wider than the one these places were sized for: a
// heading that would be cut is set smaller, down to this.
inline constexpr float kSmallestHeadingSize = 11;

// The tools under the timeline, row by row: the playhead times with the
// one-second steps (from the right); the cuts with the count of kept ranges
// beside them; the blur presets after their heading, then "Clear blur"; while
// comparing, the right clip's steps and "Export comparison" (from the right);
// and the comparison's play button (or why it cannot play) under them.
// "Export edited clip" stands at the right of the comparison row, or of the
// row under it while comparing.
inline constexpr float kTimesTop = 312;
inline constexpr float kTimesHeight = 25;
inline constexpr float kTimesRoom = 89;  // the preview's width less the times'
inline constexpr FromRight kStepBack{123, 312, 38, 24};
inline constexpr FromRight kStepForward{79, 312, 38, 24};
inline constexpr float kCutsTop = 342;
inline constexpr float kToolRowHeight = 26;
inline constexpr paint::Rect kSetIn{424, kCutsTop, 58, kToolRowHeight};
inline constexpr paint::Rect kKeepRange{487, kCutsTop, 92, kToolRowHeight};
inline constexpr paint::Rect kClearCuts{584, kCutsTop, 75, kToolRowHeight};
inline constexpr float kKeptCountLeft = 665;
inline constexpr float kKeptCountRoom = 241;  // the preview's width less the count's
inline constexpr float kBlurTop = 378;
inline constexpr float kBlurPresetLeft = 510;
inline constexpr float kBlurPresetPitch = 32;
inline constexpr float kBlurPresetWidth = 29;
inline constexpr paint::Rect kClearBlur{671, kBlurTop, 63, kToolRowHeight};
inline constexpr float kCompareRowTop = 416;
inline constexpr paint::Rect kRightBack{424, kCompareRowTop, 76, kToolRowHeight};
inline constexpr paint::Rect kRightForward{504, kCompareRowTop, 76, kToolRowHeight};
inline constexpr FromRight kExportComparison{182, kCompareRowTop, 141, kToolRowHeight};
inline constexpr float kPlayRowTop = 450;
inline constexpr float kPlayRowHeight = 29;
inline constexpr float kPlayWidth = 126;
inline constexpr float kBlurredNoteRoom = 126;  // the preview's width less the note's
inline constexpr float kExportEditRight = 161;
inline constexpr float kExportEditWidth = 120;

// The message line at the page's foot, or just above the notice banner
// while that shows (the banner keeps its place and the cards end above the
// line).
inline constexpr float kMessageBottomOffset = 54;
inline constexpr float kMessageHeight = 37;
inline constexpr float kMessageAboveBannerOffset = paint::theme::kNoticeBottomOffset + kMessageHeight;
inline constexpr float kMessageLeft = 234;
inline constexpr float kMessageInset = 267;  // the page's width less the line's

}  // namespace studio_layout

// A moment or playhead time: "mm:ss.t" (75,340 ms reads 01:15.3).
std::string studio_time_text(std::uint64_t ms);

// The last page of a list of `count` rows, three a page.
std::uint64_t last_list_page(std::size_t count);

// "−1s" and "+1s": the per mille of the left clip they seek to.
std::uint16_t step_seek_fraction(std::uint64_t playhead_ms, std::uint64_t duration_ms, bool forward);

// The size a heading is set in: its own, or smaller where that would cut it.
float heading_size(paint::Painter& painter, const studio_layout::Heading& heading);

void paint_recording_studio(ui::UiState& ui, paint::Painter& painter, float w, float h,
                            const recording_tools::StudioState& studio, const StudioPageInputs& inputs);

// The rectangle filled, the picture fitted and centred with the privacy
// areas over it, or the caption when there is no picture (or it is refused).
void draw_studio_preview(paint::Painter& painter, paint::Rect rect, std::span<const std::uint8_t> png,
                         std::span<const media::PrivacyArea> areas, std::string_view caption);

}  // namespace recording_tools_ui
