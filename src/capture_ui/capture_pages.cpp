/*
 * Draws the Recorder and Recordings pages. A call lays its page out afresh from the content size
 * and the view, so nothing about positions is kept between frames. Buttons and action cards are
 * handed the action or target they stand for, together with an enabled flag worked out from the
 * view; the actions themselves are not carried out here. The only UI state assigned directly is
 * the list page, which must be clamped to the current list before the rows are drawn.
 */
#include "capture_ui/capture_pages.h"

#include <algorithm>
#include <cmath>

#include "fmt/format.h"
#include "paint/artwork.h"
#include "paint/primitives.h"
#include "ui/resume_cards.h"
#include "ui/widgets.h"

namespace capture_ui {

using ui::action_target;
using ui::ButtonStyle;
using ui::draw_page_heading;
using ui::RecordingStatusKind;
using ui::UiState;
namespace app_action = ui::app_action;
using ui::glyph;
namespace target = ui::target;
namespace theme = paint::theme;

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

const char* overlay_label(OverlayState state) {
    switch (state) {
        case OverlayState::Off:
            return "Off";
        case OverlayState::On:
            return "On";
        case OverlayState::Unavailable:
            return "Unavailable";
    }
    // Covers a value outside the three enumerators, so the caller gets a printable string in any
    // case.
    return "Unavailable";
}

// Names what a press would do in the current state. While stopping or saving, the page disables
// the button, so the text there tells progress instead.
const char* record_button_label(RecordingStatusKind status) {
    switch (status) {
        case RecordingStatusKind::Idle:
            return "Start recording";
        case RecordingStatusKind::Starting:
            return "Cancel recording";
        case RecordingStatusKind::Recording:
            return "Stop recording";
        case RecordingStatusKind::Stopping:
            return "Stopping\u2026";
        case RecordingStatusKind::Saving:
            return "Finalizing\u2026";
    }
    return "Start recording";
}

using theme::kInk;
constexpr paint::Color kMuted = theme::kInkMuted;

// The Recorder's status dot by state, and what surrounds the clock.
constexpr paint::Color kDotBusy = theme::kRecorderDotBusy;
constexpr paint::Color kDotWaiting = theme::kRecorderDotWaiting;
constexpr paint::Color kDotBlocked = theme::kRecorderDotBlocked;
constexpr paint::Color kDotReady = theme::kRecorderDotReady;
constexpr paint::Color kRecordingGlow = theme::kRecordingGlow;
constexpr paint::Color kStatusText = theme::kRecorderStatusText;
constexpr paint::Color kProgressTrack = theme::kRecorderProgressTrack;
constexpr paint::Color kProgressFill = theme::kRecorderProgressFill;

// The Recordings page's storage figure, the empty list's tile and a row's
// play tile.
constexpr paint::Color kStorageAccent = theme::kStorageAccent;
constexpr paint::Color kEmptyGlow = theme::kEmptyListGlow;
constexpr paint::Color kEmptyTileTop = theme::kEmptyListTileTop;
constexpr paint::Color kEmptyTileBottom = theme::kEmptyListTileBottom;
constexpr paint::Color kPlayTile = theme::kPlayTile;

// Pulls the current page back into the list and returns the last page's zero-based index. With 8
// rows, 17 clips give 16 / 8 = 2 and 16 clips give 15 / 8 = 1, so losing the 17th clip while on
// page 2 moves the view to page 1. An empty list is handled apart because n - 1 would wrap round;
// rows must not be zero.
std::uint64_t clamp_list_page(UiState& ui, std::uint64_t n, std::uint64_t rows) {
    const std::uint64_t last = n == 0 ? 0 : (n - 1) / rows;
    ui.list_page = std::min(ui.list_page, last);
    return last;
}

}  // namespace

// Paints a faint emblem larger than the card and lets the rounded clip cut it to shape. If the
// clip cannot be set, nothing is drawn, since the emblem would spill over the page.
void draw_recorder_preview(paint::Painter& painter, Rect card, float radius) {
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(card, radius)) return;
    // For a card 200 high the emblem is 264 square: about 55 of it runs past the right edge, 34
    // above the top and 30 below the bottom.
    const float side = 1.32f * card.height;
    paint::draw_artwork(painter, paint::Artwork::Emblem,
                        {card.x + card.width - 0.79f * side, card.y + 0.53f * (card.height - side), side, side}, 0.2f);
}

// Stacks the page around b, the bottom edge of the main card: the record controls and progress bar
// are measured up from it, the stat cards and action cards down from it. A change to the card's
// height therefore moves them all together, while the status line and clock stay at fixed heights
// near the top.
void draw_recorder_page(UiState& ui, paint::Painter& painter, float w, float h, const CaptureView& view) {
    using namespace recorder_layout;
    const CaptureView& v = view;
    const float o = theme::content_width(w);
    draw_page_heading(painter, o, "Recorder", "Capture a silent clip of your Garry\u2019s Mod window.");
    // Follows the window height between two limits; once the lower one is reached, the content
    // below the card stops moving up as the window shrinks.
    const float ch = std::clamp(h - kCardHeightInset, kCardMinHeight, kCardMaxHeight);
    const Rect card{theme::kContentLeft, kCardTop, o, ch};
    paint::draw_card(painter, card, kCardRadius);
    const float b = kCardTop + ch;
    draw_recorder_preview(painter, card, kCardRadius);

    const bool recording = v.recording_status == RecordingStatusKind::Recording;
    const char* status_text = "";
    // Together with the empty text, this is what a status outside the cases below would show.
    paint::Color dot = kDotBlocked;
    switch (v.recording_status) {
        case RecordingStatusKind::Starting:
            status_text = "Starting capture";
            dot = kDotBusy;
            break;
        case RecordingStatusKind::Recording:
            status_text = "Recording";
            dot = kDotBusy;
            break;
        case RecordingStatusKind::Stopping:
            status_text = "Stopping capture";
            dot = kDotBusy;
            break;
        case RecordingStatusKind::Saving:
            status_text = "Finalizing MP4";
            dot = kDotWaiting;
            break;
        case RecordingStatusKind::Idle:
            // Only the first missing requirement is named, in the order FFmpeg, clips folder,
            // game. The same three conditions enable the record button further down, so a new
            // requirement has to be added in both places.
            if (!v.ffmpeg_available) {
                status_text = "FFmpeg required";
                dot = kDotBlocked;
            } else if (!v.clips_folder_available) {
                status_text = "Clips folder unavailable";
                dot = kDotBlocked;
            } else if (!v.game_found) {
                status_text = "Waiting for Garry\u2019s Mod";
                dot = kDotWaiting;
            } else {
                status_text = "Garry\u2019s Mod ready";
                dot = kDotReady;
            }
            break;
    }
    if (recording && !ui.reduce_motion) {
        // The steady glow size, used when recording without a pulse clock.
        float g = 3;
        if (ui.pulse_clock) {
            const float t = std::chrono::duration<float>(ui.paint_now() - *ui.pulse_clock).count();
            // The sine runs from -1 to 1, so g swings between 0 and 6, with a full pulse about
            // every 2.1 seconds (2π / 3).
            g = (std::sin(3 * t) + 1) * 3;
        }
        // Growing the side by 2g while moving the corner back by g keeps the centre at kInnerLeft
        // + 4, 190, which is also the centre of the dot drawn next. The glow goes first so that
        // the dot lies on top.
        paint::fill_glow(painter, {kInnerLeft - 5 - g, 181 - g, 2 * g + 18, 2 * g + 18}, kRecordingGlow);
    }
    painter.fill_ellipse({kInnerLeft, 186, 8, 8}, dot);
    paint::draw_text(painter, {kInnerLeft + 14, 176, o - 73, 28}, status_text, theme::kTextLabel, kStatusText,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    // Minutes are not carried into hours: 3725 seconds reads 62:05.
    const std::uint64_t secs = v.elapsed_seconds;
    paint::draw_text(painter, {kInnerLeft - 4, 196, o - 55, 64}, fmt::format("{:02}:{:02}", secs / 60, secs % 60), 47,
                     theme::kInkBright, FontStyle::Bold, Align::Left, FontRole::Display);
    if (recording) {
        // A limit of zero gives an empty bar instead of a division by zero; 150 seconds of 600
        // fill a quarter of the track.
        const float progress =
            v.clip_limit_seconds == 0 ? 0.0f : static_cast<float>(secs) / static_cast<float>(v.clip_limit_seconds);
        paint::fill_rounded_rect(painter, {kInnerLeft, b - 14, o - 58, 3}, 1.5f, kProgressTrack);
        paint::fill_rounded_rect(painter, {kInnerLeft, b - 14, (o - 58) * progress, 3}, 1.5f, kProgressFill);
    }
    // Starting and Recording stay enabled whatever the tools or the game do meanwhile, because the
    // same toggle is then the way to cancel or stop. Stopping and Saving match neither branch, so
    // the button is off until the status returns to Idle.
    const bool record_enabled = v.recording_status == RecordingStatusKind::Starting || recording ||
                                (v.recording_status == RecordingStatusKind::Idle && v.ffmpeg_available &&
                                 v.clips_folder_available && v.game_found);
    draw_button(ui, painter, {kInnerLeft, b - 55, 151, 35}, record_button_label(v.recording_status),
                action_target(app_action::ToggleRecording{}), ButtonStyle::Record, record_enabled);
    if (recording) {
        draw_button(ui, painter, {kMarkButtonLeft, b - 55, 126, 35}, "Mark moment",
                    action_target(app_action::MarkMoment{}), ButtonStyle::Secondary, true);
    } else if (v.record_shortcut) {
        // Takes the place of the mark button outside recording. An empty shortcut shows the
        // built-in key text, while an absent one draws nothing at all.
        paint::draw_text(painter, {kMarkButtonLeft + 3, b - 52, o - 225, 26},
                         v.record_shortcut->empty() ? "Ctrl + Shift + F9" : *v.record_shortcut, theme::kTextSmall,
                         kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    }

    // Four cards and the three gaps between them fill the content width exactly; below 151 a card
    // gets the smaller value text.
    const float c = (o - 3 * kCardGap) / 4;
    const float value_size = c < 151 ? 18 : 20;
    struct Stat {
        const char* caption;
        std::string value;
        // A code point, turned into drawable text by glyph() when the card is drawn.
        char32_t note;
        paint::Color accent;
    };
    const Stat stats[4] = {
        {"CLIP LIMIT", fmt::format("{} minutes", 10), 0xE823, kInk},
        {"VIDEO OUTPUT", "Up to 720p", 0xE7F4, theme::kAccent},
        {"CAPTURE TOOLS", v.ffmpeg_available ? "Ready" : "Missing", 0xE90F,
         v.ffmpeg_available ? theme::kGood : theme::kWarning},
        {"CLIP STORAGE", v.clips_folder_available ? "Available" : "Unavailable", 0xE8B7,
         v.clips_folder_available ? theme::kGood : theme::kWarning},
    };
    for (int i = 0; i < 4; ++i)
        paint::draw_stat_card(
            painter, {theme::kContentLeft + static_cast<float>(i) * (c + kCardGap), b + kStatTopGap, c, kStatHeight},
            stats[i].caption, stats[i].value, glyph(stats[i].note), stats[i].accent, value_size);

    float y = b + kBelowStats;
    float card_h = 107;
    // Any one kind of unfinished or returned work is enough to bring in the resume strip.
    if (!v.drafts.empty() || v.recovery_pending || !v.given_back.empty() || !v.unreadable_given_back.empty()) {
        draw_resume_cards(ui, painter, {theme::kContentLeft, y, o, 61}, v.drafts, v.recovery_pending, v.given_back,
                          v.unreadable_given_back);
        // The strip is 61 high plus a gap of 7. The action cards give up 50 in return, so their
        // bottom edge ends only 18 lower than without the strip (68 + 57 against 107).
        y += 68;
        card_h = 57;
    }
    const float aw = (o - kActionGap) / 2;
    // An absent shortcut shows a hint about window modes instead of keys; an empty one shows the
    // default keys.
    const std::string overlay_detail = v.overlay_shortcut
                                           ? (v.overlay_shortcut->empty() ? "Ctrl + Shift + F10" : *v.overlay_shortcut)
                                           : "Windowed or borderless";
    draw_action_card(ui, painter, {theme::kContentLeft, y, aw, card_h}, "In-game overlay", overlay_detail,
                     overlay_label(v.overlay_state), app_action::ToggleOverlay{},
                     v.overlay_state != OverlayState::Unavailable);
    draw_action_card(ui, painter, {theme::kContentLeft + aw + kActionGap, y, aw, card_h}, "Ostrel panel",
                     "Training and actions", "Open  \u2197", app_action::OpenProfile{}, true);
    // Placed from the window's bottom edge, not from the cards, and left out while the frame shows
    // a message of its own.
    if (!v.ffmpeg_available && !view.frame_message_shown)
        paint::draw_text(painter, {theme::kContentLeft, h - 49, o, 27},
                         "Install FFmpeg and FFprobe on PATH to enable recording.", theme::kTextBody, kMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
}

// Both tabs share the same list card, paging and row geometry; the tab decides which list is
// counted and which row layout is used. The three figures at the top describe both lists whichever
// tab is open.
void draw_recordings_page(UiState& ui, paint::Painter& painter, float w, float h, const CaptureView& view) {
    using namespace recordings_layout;
    const CaptureView& v = view;
    const float o = theme::content_width(w);
    const bool panel_tab = ui.tab == 1;
    std::string subtitle = "Clips stay on this PC until you attach them to a record.";
    // The account figures need a loaded library and a limit other than zero; otherwise the general
    // subtitle stays, on the panel tab too.
    if (panel_tab && v.library && v.library->limit_bytes != 0) {
        std::uint64_t shown = 0;
        for (const api::Clip& clip : v.library->clips) shown += clip.size;
        subtitle = fmt::format("{:.1f} MiB shown \u00b7 {:.1f} MiB account limit", shown / 1048576.0,
                               v.library->limit_bytes / 1048576.0);
    }
    draw_page_heading(painter, o, "Recordings", subtitle);

    // Sums the whole local list, not just the page on view, so the storage figure does not change
    // with paging.
    std::uint64_t local_bytes = 0;
    for (const LocalClipRow& clip : v.local_clips) local_bytes += clip.bytes;
    const float c = (o - 2 * kCardGap) / 3;
    paint::draw_stat_card(painter, {theme::kContentLeft, kStatTop, c, kStatHeight}, "ON THIS PC",
                          fmt::format("{}", v.local_clips.size()), glyph(0xE7F4), kInk, 23);
    // A dash marks a library that has not been loaded, which differs from a loaded one holding 0
    // clips.
    paint::draw_stat_card(painter, {theme::kContentLeft + c + kCardGap, kStatTop, c, kStatHeight}, "PANEL ARCHIVE",
                          v.library ? fmt::format("{}", v.library->clips.size()) : std::string("\u2014"), glyph(0xE898),
                          theme::kAccent, 23);
    paint::draw_stat_card(painter, {theme::kContentLeft + 2 * (c + kCardGap), kStatTop, c, kStatHeight},
                          "LOCAL STORAGE", fmt::format("{:.1f} MiB", local_bytes / 1048576.0), glyph(0xE8B7),
                          kStorageAccent, 23);

    paint::fill_rounded_rect(painter, kTabWell, 10, theme::kWellFill);
    paint::stroke_rounded_rect(painter, kTabWell, 10, theme::kCardBorder);
    // The selected tab takes the Secondary style and the other Ghost; both stay enabled, so
    // choosing the open tab again is allowed.
    draw_button(ui, painter, {kTabWell.x + 3, kTabWell.y + 3, 109, 34}, "On this PC", target::SelectTab{0},
                panel_tab ? ButtonStyle::Ghost : ButtonStyle::Secondary, true);
    draw_button(ui, painter, {kTabWell.x + 113, kTabWell.y + 3, 109, 34}, "Panel archive", target::SelectTab{1},
                panel_tab ? ButtonStyle::Secondary : ButtonStyle::Ghost, true);
    draw_button(ui, painter, {w - 220, kToolbarTop, 83, 36}, "Refresh", action_target(app_action::RefreshRecordings{}),
                ButtonStyle::Secondary, !view.request_in_flight);
    draw_button(ui, painter, {w - 128, kToolbarTop, 96, 36}, "Open folder",
                action_target(app_action::OpenClipsFolder{}), ButtonStyle::Secondary, v.clips_folder_available);

    // Whole rows that fit: room for 3.7 rows gives 3. The sign is tested before the conversion
    // because a negative float has no defined unsigned value, and the minimum of 1 keeps the page
    // division below from dividing by zero.
    const std::uint64_t rows = std::max<std::uint64_t>(
        h - kListHeightInset > 0 ? static_cast<std::uint64_t>(std::floor((h - kListHeightInset) / kRowPitch)) : 0, 1);
    // An absent library counts as an empty list, and the row loop relies on this when it
    // dereferences v.library.
    const std::uint64_t n = panel_tab ? (v.library ? v.library->clips.size() : 0) : v.local_clips.size();
    // Must come before list_page is read: the list may have shrunk, or the other tab may have been
    // chosen, since the last draw.
    const std::uint64_t last = clamp_list_page(ui, n, rows);
    const std::uint64_t page = ui.list_page;
    // Sized by the rows that fit, not the rows present, so a half-filled last page keeps the
    // card's height and the pager's place.
    const float card_h = std::max(static_cast<float>(rows) * kRowPitch, kListMinHeight);
    paint::draw_card(painter, {theme::kContentLeft, kListTop, o, card_h}, 12);

    if (n == 0) {
        const float cx = theme::kContentLeft + o / 2;
        // Set 17 above the card's middle to leave room for the message under the tile. The glow
        // and the tile are both centred on this point, each offset by half its size.
        const float cy = kListTop + card_h / 2 - 17;
        paint::fill_kept_glow(painter, {cx - 100, cy - 66, 200, 132}, kEmptyGlow);
        paint::fill_kept_rounded_gradient(painter, {cx - 28, cy - 28, 56, 56}, 16, kEmptyTileTop, kEmptyTileBottom);
        paint::stroke_rounded_rect(painter, {cx - 28, cy - 28, 56, 56}, 16, theme::kCardBorder);
        paint::draw_text(painter, {cx - 28, cy - 28, 56, 56}, glyph(0xE8B2), 24, theme::kAccent, FontStyle::Regular,
                         Align::Centre, FontRole::Icon);
        // Being signed in matters only for the panel tab; the local list has one message either
        // way.
        const char* empty = !panel_tab       ? "Record a clip to add it to your library."
                            : view.signed_in ? "No uploaded clips yet."
                                             : "Sign in to see your uploaded clips.";
        paint::draw_text(painter, {theme::kContentLeft, cy + 36, o, 32}, empty, theme::kTextLarge, kMuted,
                         FontStyle::Regular, Align::Centre, FontRole::Text);
    }
    // With 17 clips, 8 rows and page 2, the range is 16 to min(24, 17), a single row. An empty
    // list gives 0 to 0 and the loop does not run.
    const std::uint64_t begin = rows * page;
    const std::uint64_t end = std::min(begin + rows, n);
    for (std::uint64_t i = begin; i < end; ++i) {
        // Counted from the page's first clip, so every page starts at the top of the card.
        const float y = kListTop + kRowPitch * static_cast<float>(i - begin);
        // The line goes above each row except the first, where the card's own edge already is.
        if (i > begin) painter.fill_rect({250, y, o - 36, 1}, theme::kCardBorder);
        paint::fill_rounded_rect(painter, {249, y + 12, 35, 36}, 8, kPlayTile);
        paint::draw_text(painter, {249, y + 12, 35, 36}, "\u25b6", theme::kTextBody, theme::kAccent, FontStyle::Regular,
                         Align::Centre, FontRole::Semibold);
        if (panel_tab) {
            const api::Clip& clip = v.library->clips[i];
            // Leaves room for the button on the right, but never drops below 70 however narrow the
            // content gets.
            const float tw = std::max(o - 195, 70.0f);
            paint::draw_text(painter, {294, y + 7, tw, 28}, clip.name, theme::kTextLabel, kInk, FontStyle::Regular,
                             Align::Left, FontRole::Semibold);
            paint::draw_text(painter, {294, y + 29, tw, 25},
                             paint::format_clip_details(clip.created_at, clip.size, clip.attached), theme::kTextSmall,
                             kMuted, FontStyle::Regular, Align::Left, FontRole::Semibold);
            // Saving needs both a free request slot and a folder to write into.
            draw_button(ui, painter, {theme::kContentLeft + o - 118, y + 15, 98, 32}, "Save copy",
                        action_target(app_action::SavePanelClip{clip.id}), ButtonStyle::Secondary,
                        !view.request_in_flight && v.clips_folder_available);
        } else {
            const LocalClipRow& clip = v.local_clips[i];
            // Reserves 51 more than a panel row, because two buttons stand here instead of one.
            const float tw = std::max(o - 246, 70.0f);
            paint::draw_text(painter, {294, y + 7, tw, 28}, "Garry\u2019s Mod recording", theme::kTextLabel, kInk,
                             FontStyle::Regular, Align::Left, FontRole::Semibold);
            paint::draw_text(painter, {294, y + 29, tw, 25}, paint::format_clip_details(clip.time, clip.bytes, false),
                             theme::kTextSmall, kMuted, FontStyle::Regular, Align::Left, FontRole::Semibold);
            draw_button(ui, painter, {theme::kContentLeft + o - 170, y + 15, 70, 32}, "Preview",
                        action_target(app_action::OpenLocalClip{clip.id}), ButtonStyle::Secondary, true);
            // The discard action is wrapped in a confirmation target, so a press asks first
            // instead of acting at once. It is disabled while an evidence upload is running.
            draw_button(ui, painter, {theme::kContentLeft + o - 94, y + 15, 75, 32}, "Discard",
                        target::AskConfirmation{app_action::DiscardLocalClip{clip.id}}, ButtonStyle::Danger,
                        !v.evidence_upload_in_flight);
        }
    }
    // Drawn only when the list needs more than one page. Pages are numbered from zero inside and
    // from one in the text, so page 0 with last 2 reads "Page 1 of 3".
    if (n > rows) {
        const float pager = card_h + (kListTop + kPagerGap);
        paint::draw_text(painter, {theme::kContentLeft, pager, o - 194, 27},
                         fmt::format("Page {} of {}", page + 1, last + 1), theme::kTextBody, kMuted, FontStyle::Regular,
                         Align::Left, FontRole::Text);
        draw_button(ui, painter, {theme::kContentLeft + o - 166, pager, 80, 32}, "Previous", target::PreviousListPage{},
                    ButtonStyle::Secondary, page > 0);
        // Disabled on the last page, as Previous is on the first, so neither button leads out of
        // the range set by the clamp above.
        draw_button(ui, painter, {theme::kContentLeft + o - 79, pager, 79, 32}, "Next", target::NextListPage{},
                    ButtonStyle::Secondary, page < last);
    }
}

}  // namespace capture_ui
