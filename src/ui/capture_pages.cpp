/*
 * Paints the recorder and recordings pages from the FrameView it is given and hands each control
 * the target or action it stands for; presses are not carried out here. Both pages share one
 * layout: content starts at x = 232 and is w - 264 wide, which leaves 32 at the right, and lower
 * blocks are placed from the heights of those above. The page state written here directly is
 * ui.list_page, which is clamped to the current list before a row is read.
 */
#include "ui/capture_pages.h"

#include <algorithm>
#include <cmath>

#include "fmt/format.h"
#include "paint/artwork.h"
#include "paint/primitives.h"
#include "ui/widgets.h"

namespace ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

constexpr paint::Color kInk = 0xfff0f5fc;
constexpr paint::Color kMuted = 0xffbdcbd9;

// A value outside the named kinds falls out of the switch and gives an empty name.
const char* kind_name(workflow::ActionType type) {
    switch (type) {
        case workflow::ActionType::Promotion:
            return "Promotion";
        case workflow::ActionType::Demotion:
            return "Demotion";
        case workflow::ActionType::Reprimand:
            return "Reprimand";
        case workflow::ActionType::CadetTraining:
            return "Cadet training";
        case workflow::ActionType::NcoTraining:
            return "NCO training";
        case workflow::ActionType::CoTraining:
            return "CO training";
    }
    return "";
}

// `o` is the content width. The title box starts 3 further left than the subtitle's and is 3
// wider, so both end at the same right edge, 232 + o.
void draw_title(paint::Painter& painter, float o, const char* title, const std::string& subtitle) {
    paint::draw_text(painter, {229, 62, o + 3, 55}, title, 39, kInk, FontStyle::Bold, Align::Left, FontRole::Display);
    paint::draw_text(painter, {232, 116, o, 29}, subtitle, 15, kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
}

void draw_gradient_card(paint::Painter& painter, Rect r) {
    paint::fill_rounded_gradient(painter, r, 12, 0xff1e2b39, 0xff172330);
    paint::stroke_rounded_rect(painter, r, 12, 0xff41556a);
    // The highlight is inset by the corner radius of 12 on both sides, so it needs a width above
    // 24 to have any length.
    if (r.width > 24 && r.height >= 62) painter.draw_line(r.x + 12, r.y + 1, r.x + r.width - 12, r.y + 1, 0x1eafcde7);
}

// Pulls ui.list_page back into range when the list has shrunk or changed, and returns the last
// page, counted from 0. `rows` must not be 0. With 11 entries and 5 rows the last page is 10 / 5 =
// 2, so a stored page 7 becomes 2; 10 entries give 9 / 5 = 1, with no empty page after them.
std::uint64_t clamp_list_page(UiState& ui, std::uint64_t n, std::uint64_t rows) {
    const std::uint64_t last = n == 0 ? 0 : (n - 1) / rows;
    ui.list_page = std::min(ui.list_page, last);
    return last;
}

}  // namespace

void draw_recorder_preview(paint::Painter& painter, Rect card, float radius) {
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(card, radius)) return;
    // The emblem is larger than the card and relies on the clip to trim it. For a card 200 high
    // the side is 264: it starts about 34 above the card, ends about 30 below it, and its right
    // 21% lies past the right edge.
    const float side = 1.32f * card.height;
    paint::draw_artwork(painter, paint::Artwork::Emblem,
                        {card.x + card.width - 0.79f * side, card.y + 0.53f * (card.height - side), side, side}, 0.2f);
}

// Lays out up to three equal cards in one row, as many as the width allows. A pending recovery
// takes the first place, so it can push the last draft out, and in a row with room for one card no
// draft is shown.
void draw_resume_cards(UiState& ui, paint::Painter& painter, Rect rect, const std::vector<workflow::DraftEntry>& drafts,
                       bool recovery_pending) {
    const std::size_t available = drafts.size() + (recovery_pending ? 1 : 0);
    // One card is allowed per 201 of width, and at least one. A width of 660 gives floor(3.28) = 3
    // cards, each (660 - 16) / 3 = 214.7 wide after two gaps of 8.
    const std::size_t fit = std::max<std::size_t>(static_cast<std::size_t>(std::floor(rect.width / 201)), 1);
    const std::size_t n = std::min({available, fit, std::size_t{3}});
    if (n == 0) return;
    const float c = (rect.width - 8 * static_cast<float>(n - 1)) / static_cast<float>(n);
    // Counted apart from `i`, because the recovery card uses a place but no draft; indexing by `i`
    // would skip the first draft.
    std::size_t draft = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = rect.x + static_cast<float>(i) * (c + 8);
        const Rect card{x, rect.y, c, std::min(rect.height, 74.0f)};
        paint::draw_card(painter, card, 8);
        std::string title, second, third;
        PaletteCommand command;
        if (recovery_pending && i == 0) {
            title = "Resume report upload";
            second = "Confirmed report";
            command = PaletteCommand::plain(PaletteCommandKind::ResumeReportUpload);
        } else {
            const workflow::DraftEntry& d = drafts[draft++];
            title = fmt::format("Resume {}", kind_name(d.action_type));
            second = fmt::format("Step {} \u00b7 {}", d.step_number, d.subject_text);
            // The count of checks is shown only once readiness is known; until then the text says
            // that opening the draft refreshes it.
            const std::string checks = !d.readiness_known   ? "Checks refresh on open"
                                       : d.checks_left == 1 ? "1 check left"
                                                            : fmt::format("{} checks left", d.checks_left);
            third = fmt::format("{} {} \u00b7 {}", d.evidence_count, d.evidence_count == 1 ? "clip" : "clips", checks);
            command = PaletteCommand::resume_draft(d.action_type);
        }
        paint::draw_text(painter, {x + 10, rect.y + 3, c - 20, 20}, title, 14, kInk, FontStyle::Regular, Align::Left,
                         FontRole::Semibold);
        paint::draw_text(painter, {x + 10, rect.y + 24, c - 20, 16}, second, 12, kMuted, FontStyle::Regular,
                         Align::Left, FontRole::Text);
        // The recovery card has no third line.
        if (!third.empty())
            paint::draw_text(painter, {x + 10, rect.y + 41, c - 20, 16}, third, 12, 0xffabe3f5, FontStyle::Regular,
                             Align::Left, FontRole::Semibold);
        add_clickable_area(ui, painter, card, rect, palette_target(command), true);
    }
}

void draw_recorder_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view) {
    const CaptureView& v = view.capture;
    const float o = w - 264;
    draw_title(painter, o, "Recorder", "Capture a silent clip of your Garry\u2019s Mod window.");
    // Between the limits the card takes up the window's spare height: 640 gives 203, while 610 or
    // less gives 173 and 663 or more gives 226. In that range the blocks below end at h - 80, or
    // at h - 62 with resume cards, above the FFmpeg note at h - 49.
    const float ch = std::clamp(h - 437, 173.0f, 226.0f);
    const Rect card{232, 153, o, ch};
    paint::fill_rounded_gradient(painter, card, 12, 0xff1e2b39, 0xff172330);
    paint::stroke_rounded_rect(painter, card, 12, 0xff41556a);
    if (o > 24 && ch >= 62) painter.draw_line(244, 154, 232 + o - 12, 154, 0x1eafcde7);
    // The card's bottom edge. The buttons and progress bar hang from it, and the blocks below
    // start from it, so they follow when the height changes.
    const float b = 153 + ch;
    // Drawn before the status, timer and buttons so that they lie on top of the emblem.
    draw_recorder_preview(painter, card, 12);

    const std::uint8_t st = v.recording_status;
    const char* status_text;
    paint::Color dot;
    // Statuses 1 to 4 have fixed texts. Otherwise the first unmet requirement is named, in the
    // order FFmpeg, clips folder, game, so a user with several missing sees them one at a time.
    switch (st) {
        case 1:
            status_text = "Starting capture";
            dot = 0xffff8e98;
            break;
        case 2:
            status_text = "Recording";
            dot = 0xffff8e98;
            break;
        case 3:
            status_text = "Stopping capture";
            dot = 0xffff8e98;
            break;
        case 4:
            status_text = "Finalizing MP4";
            dot = 0xffa8bdff;
            break;
        default:
            if (!v.ffmpeg_available) {
                status_text = "FFmpeg required";
                dot = 0xffffcf88;
            } else if (!v.clips_folder_available) {
                status_text = "Clips folder unavailable";
                dot = 0xffffcf88;
            } else if (!v.game_found) {
                status_text = "Waiting for Garry\u2019s Mod";
                dot = 0xffa8bdff;
            } else {
                status_text = "Garry\u2019s Mod ready";
                dot = 0xff89e7bd;
            }
            break;
    }
    if (st == 2 && !ui.reduce_motion) {
        float g = 3;
        if (ui.pulse_clock) {
            const float t = std::chrono::duration<float>(ui.paint_now() - *ui.pulse_clock).count();
            // Swings between 0 and 6 about every 2.1 seconds. The glow is 18 + 2g wide and moves
            // back by g, so it grows from 18 to 30 while staying centred on the dot at (265, 190).
            // Without a pulse clock it stays at 3.
            g = (std::sin(3 * t) + 1) * 3;
        }
        paint::fill_glow(painter, {256 - g, 181 - g, 2 * g + 18, 2 * g + 18}, 0xbaff6c8c);
    }
    painter.fill_ellipse({261, 186, 8, 8}, dot);
    paint::draw_text(painter, {275, 176, o - 73, 28}, status_text, 14, 0xfff5f8ff, FontStyle::Regular, Align::Left,
                     FontRole::Semibold);
    const std::uint64_t secs = v.elapsed_seconds;
    // Minutes are not wrapped into hours: 3725 seconds shows as 62:05.
    paint::draw_text(painter, {257, 196, o - 55, 64}, fmt::format("{:02}:{:02}", secs / 60, secs % 60), 47, 0xfff6f7f8,
                     FontStyle::Bold, Align::Left, FontRole::Display);
    if (st == 2) {
        // A limit of 0 leaves the bar empty instead of dividing by it; 150 seconds of a 600-second
        // limit fills a quarter.
        const float progress =
            v.clip_limit_seconds == 0 ? 0.0f : static_cast<float>(secs) / static_cast<float>(v.clip_limit_seconds);
        paint::fill_rounded_rect(painter, {261, b - 14, o - 58, 3}, 1.5f, 0x576783aa);
        paint::fill_rounded_rect(painter, {261, b - 14, (o - 58) * progress, 3}, 1.5f, 0xfff39dab);
    }
    // Indexed by the recording status, so the order must follow its values: 0 idle, 1 starting, 2
    // recording, 3 stopping, 4 finalizing.
    static const char* kRecordLabels[] = {"Start recording", "Cancel recording", "Stop recording", "Stopping\u2026",
                                          "Finalizing\u2026"};
    // Starting needs FFmpeg, the folder and the game. Cancelling or stopping needs none of them,
    // so a recording can still be ended if the game goes away; while stopping or finalizing the
    // button is disabled.
    const bool record_enabled =
        st == 1 || st == 2 || (st == 0 && v.ffmpeg_available && v.clips_folder_available && v.game_found);
    draw_button(ui, painter, {261, b - 55, 151, 35}, kRecordLabels[std::min<int>(st, 4)],
                action_target(app_action::ToggleRecording{}), ButtonStyle::Record, record_enabled);
    if (st == 2) {
        draw_button(ui, painter, {422, b - 55, 126, 35}, "Mark moment", action_target(app_action::MarkMoment{}),
                    ButtonStyle::Secondary, true);
    } else if (v.record_shortcut) {
        // Takes the place of the Mark moment button when not recording. A shortcut that is set but
        // empty shows the default keys; one that is not set draws nothing.
        paint::draw_text(painter, {425, b - 52, o - 225, 26},
                         v.record_shortcut->empty() ? "Ctrl + Shift + F9" : *v.record_shortcut, 12, kMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
    }

    // Four cards share the width left by three gaps of 8. Below 151 each, the value text drops
    // from 20 to 18.
    const float c = (o - 24) / 4;
    const float value_size = c < 151 ? 18 : 20;
    struct Stat {
        const char* caption;
        std::string value;
        char32_t note;
        paint::Color accent;
    };
    const Stat stats[4] = {
        {"CLIP LIMIT", fmt::format("{} minutes", 10), 0xE823, 0xfff0f5fc},
        {"VIDEO OUTPUT", "Up to 720p", 0xE7F4, 0xffabe3f5},
        {"CAPTURE TOOLS", v.ffmpeg_available ? "Ready" : "Missing", 0xE90F,
         v.ffmpeg_available ? 0xff53dfabu : 0xfff2bd59u},
        {"CLIP STORAGE", v.clips_folder_available ? "Available" : "Unavailable", 0xE8B7,
         v.clips_folder_available ? 0xff53dfabu : 0xfff2bd59u},
    };
    for (int i = 0; i < 4; ++i)
        paint::draw_stat_card(painter, {232 + static_cast<float>(i) * (c + 8), b + 10, c, 77}, stats[i].caption,
                              stats[i].value, glyph(stats[i].note), stats[i].accent, value_size);

    float y = b + 97;
    float card_h = 107;
    // The resume row takes 61 plus a gap of 7, and the two action cards shrink from 107 to 57 to
    // make up for most of it, so the page grows by only 18.
    if (!v.drafts.empty() || v.recovery_pending) {
        draw_resume_cards(ui, painter, {232, y, o, 61}, v.drafts, v.recovery_pending);
        y += 68;
        card_h = 57;
    }
    const float aw = (o - 15) / 2;
    // As with the record shortcut, set but empty means the default keys; not set, the card
    // describes the supported window modes instead.
    const std::string overlay_detail = v.overlay_shortcut
                                           ? (v.overlay_shortcut->empty() ? "Ctrl + Shift + F10" : *v.overlay_shortcut)
                                           : "Windowed or borderless";
    static const char* kOverlayLabels[] = {"Off", "On", "Unavailable"};
    draw_action_card(ui, painter, {232, y, aw, card_h}, "In-game overlay", overlay_detail,
                     kOverlayLabels[std::min<int>(v.overlay_state, 2)], app_action::ToggleOverlay{},
                     v.overlay_state != 2);
    draw_action_card(ui, painter, {232 + aw + 15, y, aw, card_h}, "Ostrel panel", "Training and actions",
                     "Open  \u2197", app_action::OpenProfile{}, true);
    // Gives way to a status message or a sign-in in progress, so the note appears only when
    // neither has something to say.
    if (!v.ffmpeg_available && view.status.empty() && !view.sign_in_waiting)
        paint::draw_text(painter, {232, h - 49, o, 27}, "Install FFmpeg and FFprobe on PATH to enable recording.", 13,
                         kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
}

// Draws the local clips or the panel archive in one paged list. The order matters: the row count
// comes from the height, the page is clamped with it, and only then are the rows to draw chosen.
void draw_recordings_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view) {
    const CaptureView& v = view.capture;
    const float o = w - 264;
    const bool panel_tab = ui.tab == 1;
    std::string subtitle = "Clips stay on this PC until you attach them to a record.";
    // The usage line needs a loaded library with a nonzero limit; otherwise the default subtitle
    // stays. Its first figure adds up just the clips in that library.
    if (panel_tab && v.library && v.library->limit_bytes != 0) {
        std::uint64_t shown = 0;
        for (const api::Clip& clip : v.library->clips) shown += clip.size;
        subtitle = fmt::format("{:.1f} MiB shown \u00b7 {:.1f} MiB account limit", shown / 1048576.0,
                               v.library->limit_bytes / 1048576.0);
    }
    draw_title(painter, o, "Recordings", subtitle);

    std::uint64_t local_bytes = 0;
    for (const LocalClipRow& clip : v.local_clips) local_bytes += clip.bytes;
    const float c = (o - 16) / 3;
    paint::draw_stat_card(painter, {232, 153, c, 79}, "ON THIS PC", fmt::format("{}", v.local_clips.size()),
                          glyph(0xE7F4), 0xfff0f5fc, 23);
    // A dash tells an archive that is not loaded from one that is loaded and holds 0 clips.
    paint::draw_stat_card(painter, {232 + c + 8, 153, c, 79}, "PANEL ARCHIVE",
                          v.library ? fmt::format("{}", v.library->clips.size()) : std::string("\u2014"), glyph(0xE898),
                          0xffabe3f5, 23);
    paint::draw_stat_card(painter, {232 + 2 * (c + 8), 153, c, 79}, "LOCAL STORAGE",
                          fmt::format("{:.1f} MiB", local_bytes / 1048576.0), glyph(0xE8B7), 0xff80d6b1, 23);

    paint::fill_rounded_rect(painter, {232, 245, 225, 40}, 10, 0xff101b27);
    paint::stroke_rounded_rect(painter, {232, 245, 225, 40}, 10, 0xff41556a);
    draw_button(ui, painter, {235, 248, 109, 34}, "On this PC", target::SelectTab{0},
                panel_tab ? ButtonStyle::Ghost : ButtonStyle::Secondary, true);
    draw_button(ui, painter, {345, 248, 109, 34}, "Panel archive", target::SelectTab{1},
                panel_tab ? ButtonStyle::Secondary : ButtonStyle::Ghost, true);
    draw_button(ui, painter, {w - 220, 247, 83, 36}, "Refresh", action_target(app_action::RefreshRecordings{}),
                ButtonStyle::Secondary, !view.request_in_flight);
    draw_button(ui, painter, {w - 128, 247, 96, 36}, "Open folder", action_target(app_action::OpenClipsFolder{}),
                ButtonStyle::Secondary, v.clips_folder_available);

    // Of the height, 427 goes to what lies above and below the rows, and each row takes 61: a
    // height of 740 gives floor(313 / 61) = 5. The test for a positive rest comes before the cast
    // because a negative value cannot become unsigned, and the minimum of 1 keeps the page
    // division valid.
    const std::uint64_t rows =
        std::max<std::uint64_t>(h - 427 > 0 ? static_cast<std::uint64_t>(std::floor((h - 427) / 61)) : 0, 1);
    // A library that is not loaded counts as 0 clips, so the row loop below does not run and never
    // reaches through an empty `v.library`.
    const std::uint64_t n = panel_tab ? (v.library ? v.library->clips.size() : 0) : v.local_clips.size();
    const std::uint64_t last = clamp_list_page(ui, n, rows);
    // Read after the clamp; the earlier value could point past the end of the list.
    const std::uint64_t page = ui.list_page;
    // One or two rows would give 61 or 122; the minimum of 132 keeps room for the empty list's
    // icon and text.
    const float card_h = std::max(static_cast<float>(rows) * 61, 132.0f);
    draw_gradient_card(painter, {232, 294, o, card_h});

    if (n == 0) {
        const float cx = 232 + o / 2;
        // Raised 17 above the card's middle to balance the text below the icon. In a card 132 high
        // the icon spans 315 to 371 and the text 379 to 411.
        const float cy = 294 + card_h / 2 - 17;
        paint::fill_glow(painter, {cx - 100, cy - 66, 200, 132}, 0x193c665f);
        paint::fill_rounded_gradient(painter, {cx - 28, cy - 28, 56, 56}, 16, 0xff222e33, 0xff151e27);
        paint::stroke_rounded_rect(painter, {cx - 28, cy - 28, 56, 56}, 16, 0xff41556a);
        paint::draw_text(painter, {cx - 28, cy - 28, 56, 56}, glyph(0xE8B2), 24, 0xffabe3f5, FontStyle::Regular,
                         Align::Centre, FontRole::Icon);
        const char* empty = !panel_tab                     ? "Record a clip to add it to your library."
                            : view.member_name.has_value() ? "No uploaded clips yet."
                                                           : "Sign in to see your uploaded clips.";
        paint::draw_text(painter, {232, cy + 36, o, 32}, empty, 15, kMuted, FontStyle::Regular, Align::Centre,
                         FontRole::Text);
    }
    const std::uint64_t begin = rows * page;
    // The last page may be partly filled: 11 clips at 5 rows draw only index 10 on page 2.
    const std::uint64_t end = std::min(begin + rows, n);
    for (std::uint64_t i = begin; i < end; ++i) {
        // Placed by the position on the page, not in the list, so each page starts at the top of
        // the card.
        const float y = 294 + 61 * static_cast<float>(i - begin);
        if (i > begin) painter.fill_rect({250, y, o - 36, 1}, 0xff41556a);
        paint::fill_rounded_rect(painter, {249, y + 12, 35, 36}, 8, 0xff253035);
        paint::draw_text(painter, {249, y + 12, 35, 36}, "\u25b6", 13, 0xffabe3f5, FontStyle::Regular, Align::Centre,
                         FontRole::Semibold);
        if (panel_tab) {
            const api::Clip& clip = v.library->clips[i];
            // Keeps the text clear of the single button at the right, but never narrower than 70.
            // The local rows below reserve 246 instead of 195, as they have two buttons.
            const float tw = std::max(o - 195, 70.0f);
            paint::draw_text(painter, {294, y + 7, tw, 28}, clip.name, 14, kInk, FontStyle::Regular, Align::Left,
                             FontRole::Semibold);
            paint::draw_text(painter, {294, y + 29, tw, 25},
                             paint::format_clip_details(clip.created_at, clip.size, clip.attached), 12, kMuted,
                             FontStyle::Regular, Align::Left, FontRole::Semibold);
            // Saving a copy needs both a free request and a folder to write to.
            draw_button(ui, painter, {232 + o - 118, y + 15, 98, 32}, "Save copy",
                        action_target(app_action::SavePanelClip{clip.id}), ButtonStyle::Secondary,
                        !view.request_in_flight && v.clips_folder_available);
        } else {
            const LocalClipRow& clip = v.local_clips[i];
            const float tw = std::max(o - 246, 70.0f);
            paint::draw_text(painter, {294, y + 7, tw, 28}, "Garry\u2019s Mod recording", 14, kInk, FontStyle::Regular,
                             Align::Left, FontRole::Semibold);
            paint::draw_text(painter, {294, y + 29, tw, 25}, paint::format_clip_details(clip.time, clip.bytes, false),
                             12, kMuted, FontStyle::Regular, Align::Left, FontRole::Semibold);
            draw_button(ui, painter, {232 + o - 170, y + 15, 70, 32}, "Preview",
                        action_target(app_action::OpenLocalClip{clip.id}), ButtonStyle::Secondary, true);
            // The target wraps the discard in a question, so pressing the button asks first. It is
            // disabled while evidence is uploading.
            draw_button(ui, painter, {232 + o - 94, y + 15, 75, 32}, "Discard",
                        target::AskConfirmation{app_action::DiscardLocalClip{clip.id}}, ButtonStyle::Danger,
                        !v.evidence_upload_in_flight);
        }
    }
    // The pager appears only when the list exceeds one page. Pages count from 0 inside and from 1
    // on screen: at page 2 with last = 2 the text is "Page 3 of 3", and Next is disabled.
    if (n > rows) {
        paint::draw_text(painter, {232, card_h + 304, o - 194, 27}, fmt::format("Page {} of {}", page + 1, last + 1),
                         13, kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
        draw_button(ui, painter, {232 + o - 166, card_h + 304, 80, 32}, "Previous", target::PreviousListPage{},
                    ButtonStyle::Secondary, page > 0);
        draw_button(ui, painter, {232 + o - 79, card_h + 304, 79, 32}, "Next", target::NextListPage{},
                    ButtonStyle::Secondary, page < last);
    }
}

}  // namespace ui
