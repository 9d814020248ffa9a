/*
 * Paints one frame of the window from UiState and a FrameView, and leaves behind the hit regions
 * that the interaction code reads until the next frame. render_main_window provides the surface,
 * draw_main_frame decides how much of the backdrop has to be copied, and draw_frame_once paints
 * from bottom to top: backdrop, side, page, notice, covering panel or dialog, header. Regions are
 * added while painting, so covers that must block the page empty the list before they draw. Once
 * everything is painted, hover and focus are checked against the new list. The last two functions
 * prepare the backdrop before the first frame and put it into the caches.
 */
#include "ui/main_frame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "evidence_upload/cancellable_upload.h"
#include "fmt/format.h"
#include "paint/graphics_resources.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/animation.h"
#include "ui/interaction.h"
#include "ui/widgets.h"

namespace ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

// What a cancel gives back, said before the member confirms it.
std::string_view comes_back_text(bool comes_back) {
    return comes_back ? "The report comes back to be confirmed again."
                      : "It keeps no copy of the report, so nothing comes back to be confirmed again.";
}

// A subject named in a question, cut so that the question keeps its end.
constexpr std::size_t kQuestionSubjectLimit = 40;

}  // namespace

// Reads as part of a longer sentence, such as "at step 3 with 1 clip"; confirmation_text uses it
// to tell two reports apart.
std::string where_report_stands(const workflow::DraftEntry& entry) {
    const std::size_t clips = entry.evidence_count;
    return fmt::format("at step {} with {}", entry.step_number,
                       clips == 0   ? std::string("no clips")
                       : clips == 1 ? std::string("1 clip")
                                    : fmt::format("{} clips", clips));
}

namespace {

// Two frames with unequal signatures count as different pages: the page transition restarts and
// the press is no longer drawn. Anything added here therefore replays the transition whenever it
// changes, so values that tick, such as the elapsed seconds, must stay out.
FrameSignature signature_of(const UiState& ui, const FrameView& view) {
    FrameSignature s;
    s.signed_in = view.member_name.has_value();
    s.tab = ui.tab;
    s.page = ui.page;
    s.list_page = ui.list_page;
    // Off the Recorder page the status is held at Idle, so a recording that starts or stops does
    // not replay another page's transition.
    s.recording_status = ui.page == Page::Recorder ? view.recording_status : RecordingStatusKind::Idle;
    // On other pages, or signed out, the report fields keep their defaults, so a leftover report
    // state cannot make signatures differ.
    if ((ui.page == Page::CadetTraining || ui.page == Page::Training || ui.page == Page::PersonnelActions) &&
        s.signed_in && view.report) {
        s.record_number = view.report->record_number;
        s.sheet_kind = view.report->sheet_kind;
        s.field_focused = view.report->field_focused;
        s.action_type = view.report->action_type;
        s.operation = view.report->operation;
    }
    return s;
}

void draw_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view) {
    // Each page is listed and there is no default, so a compiler that checks enum switches can
    // point out a page added later.
    switch (ui.page) {
        case Page::Recorder:
        case Page::Recordings:
        case Page::RecordingStudio:
        case Page::TrainerWorkspace:
        case Page::CadetTraining:
        case Page::Training:
        case Page::RecentActions:
        case Page::PersonnelActions:
        case Page::Settings:
        case Page::OverlayLayout:
            if (view.page_painter) view.page_painter(ui.page, ui, painter, w, h);
            break;
    }
}

// Needs a pending confirmation, since it dereferences it without a test. An action that
// confirmation_text has no words for returns before anything is cleared or painted.
void draw_confirmation_dialog(UiState& ui, paint::Painter& painter, float w, float h) {
    const std::optional<ConfirmationText> text = confirmation_text(*ui.pending_confirmation);
    if (!text) return;
    // A one-line body sits under the title; a longer one takes the room down
    // to the buttons, where three lines fit, or five in the taller card.
    Rect body_rect{24, 65, 372, 28};
    if (text->tall) {
        body_rect = {24, 62, 372, 98};
    } else if (!text->one_line) {
        body_rect = {24, 62, 372, 60};
    }
    // The card height, the body height and the button row depend on each other. The row starts 62
    // above the card's bottom: at 164 in the tall card, where the body ends at 62 + 98 = 160, and
    // at 126 in the other, where the longer body ends at 62 + 60 = 122. Change one and the text
    // may run into the buttons.
    const float card_h = text->tall ? 226 : 188;
    // From here on just the dialog's buttons can be hit in the area below; the header adds its
    // regions later.
    ui.hit_regions.clear();
    ui.page_regions_begin = 0;
    const float v = transition_value(ui.overlay_transition, ui.paint_now());
    // The shade starts at half strength instead of nothing: its alpha goes from 0.5 * 170 / 255,
    // about 0.33, to about 0.67 as v goes from 0 to 1.
    painter.fill_rect({0, 0, w, h},
                      with_alpha(theme::kDialogShadeRgb, std::clamp(0.5f * v + 0.5f, 0.0f, 1.0f) * 170 / 255));
    const float x = 0.5f * w - 211;
    // The card is centred and rises 9 units into place: with h = 700 and a height of 188, y goes
    // from 265 to 256.
    const float y = 0.5f * h - card_h / 2 + 9 * (1 - v);
    paint::fill_kept_rounded_gradient(painter, {x, y, 422, card_h}, 12, theme::kCardTop, theme::kCardBottom);
    paint::stroke_rounded_rect(painter, {x, y, 422, card_h}, 12, theme::kCardBorder);
    painter.draw_line(x + theme::kCardSheenInset, y + 1, x + 410, y + 1, theme::kCardSheen);
    paint::draw_text(painter, {x + 24, y + 24, 372, 38}, text->title, 24, theme::kInk, FontStyle::Bold, Align::Left,
                     FontRole::Display);
    paint::draw_text(painter, {x + body_rect.x, y + body_rect.y, body_rect.width, body_rect.height}, text->body,
                     theme::kTextLabel, theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    const float buttons_y = y + card_h - 62;
    // Three buttons fill 29 to 125, 133 to 245 and 253 to 398 of the 422 wide card. With two,
    // Cancel moves next to the confirm button, whose place is the same in both layouts.
    if (text->other && text->other_label) {
        // Cancel, then the two answers; each discards something unless the
        // other is a retry.
        draw_button(ui, painter, {x + 29, buttons_y, 96, 39}, "Cancel", target::CancelConfirmation{},
                    ButtonStyle::Secondary, true);
        draw_button(ui, painter, {x + 133, buttons_y, 112, 39}, *text->other_label, target::AnswerPending{*text->other},
                    text->other_is_safe ? ButtonStyle::Primary : ButtonStyle::Danger, true);
    } else {
        draw_button(ui, painter, {x + 144, buttons_y, 102, 39}, "Cancel", target::CancelConfirmation{},
                    ButtonStyle::Secondary, true);
    }
    // This target carries no action: apply_ui_action takes it from ui.pending_confirmation when
    // the button is activated. The other answer differs from the pending action and so travels
    // inside its own target.
    draw_button(ui, painter, {x + 253, buttons_y, 145, 39}, text->confirm, target::ConfirmPending{},
                ButtonStyle::Danger, true);
}

// The card leaves the page usable around it, so it does not clear the regions. It stores its
// rectangle instead, and hit_test uses that to keep presses on the card from reaching the page
// underneath. The stored rectangle includes the slide from y = 62 to 55 and so matches what is
// painted in this frame.
void draw_update_card(UiState& ui, paint::Painter& painter, float w, const update_state::Version& version) {
    const float v = transition_value(ui.overlay_transition, ui.paint_now());
    const Rect r{w - 348, 55 + 7 * (1 - v), 328, 80};
    ui.update_card = RectF{r.x, r.y, r.width, r.height};
    paint::fill_rounded_rect(painter, {r.x, r.y + 4, r.width, r.height}, 9, theme::kUpdateCardShadow);
    paint::fill_kept_rounded_gradient(painter, r, 9, theme::kUpdateCardTop, theme::kUpdateCardBottom);
    paint::stroke_rounded_rect(painter, r, 9, theme::kCardBorder);
    paint::draw_text(painter, {r.x + 11, r.y + 10, 26, 22}, glyph(0xE896), 16, theme::kAccent, FontStyle::Regular,
                     Align::Centre, FontRole::Icon);
    paint::draw_text(painter, {r.x + 43, r.y + 7, 266, 28},
                     fmt::format("Ostrel Companion {}.{}.{} is available", version.major, version.minor, version.patch),
                     theme::kTextLabel, theme::kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
    draw_button(ui, painter, {r.x + 43, r.y + 42, 122, 27}, "Download update",
                action_target(app_action::DownloadUpdate{version}), ButtonStyle::Primary, true);
    draw_button(ui, painter, {r.x + 174, r.y + 42, 74, 27}, "Dismiss", action_target(app_action::DismissUpdate{}),
                ButtonStyle::Ghost, true);
}

void draw_veil(paint::Painter& painter, float w, float h, float a) {
    // At this value the alpha is below a quarter of one 8-bit colour step, so filling would change
    // nothing visible.
    if (a <= 0.004f) return;
    // The lower bound keeps the strip widths positive when the window is narrower than the page's
    // left edge.
    const float page_w = std::max(w - theme::kPageLeft, 1.0f);
    const float strip_total = std::min(page_w, 90.0f);
    const float strip = strip_total / 10;
    for (int i = 0; i < 10; ++i)
        painter.fill_rect({theme::kPageLeft + i * strip, theme::kTitleBarHeight, strip, h - theme::kTitleBarHeight},
                          with_alpha(theme::kVeilRgb, std::min(1.0f, (i + 0.5f) * a / 10) * 56 / 255));
    // A page area of 90 units or less is covered by the ramp alone.
    if (page_w > strip_total)
        painter.fill_rect(
            {theme::kPageLeft + strip_total, theme::kTitleBarHeight, page_w - strip_total, h - theme::kTitleBarHeight},
            with_alpha(theme::kVeilRgb, std::min(1.0f, a) * 56 / 255));
}

// Can run twice for one frame, see draw_main_frame, so a second run must not repeat one-time
// effects. That holds because the signature and the last_ values are stored during the first run:
// the second finds them equal and restarts no transition.
void draw_frame_once(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view,
                     std::span<const paint::PixelBox> backdrop_holes) {
    // What the previous frame left for hit testing is dropped first; parts that are not painted
    // this time must not stay clickable.
    ui.hit_regions.clear();
    ui.page_regions_begin = 0;
    ui.slider_drag.reset();
    ui.update_card.reset();
    ui.notice_card.reset();
    ui.reduce_motion = view.reduce_motion;
    // The clock is read once and kept, so that what is drawn in this frame eases from the same
    // instant.
    ui.frame_now = view.now ? *view.now : ui.clock();
    const Instant now = *ui.frame_now;
    const bool signed_in = view.member_name.has_value();

    const FrameSignature signature = signature_of(ui, view);
    // The first frame has no earlier signature to compare with and so starts no page transition
    // here.
    if (ui.signature && *ui.signature != signature) {
        ui.hit_regions.clear();
        stop_drawing_press(ui);
        restart_transition(ui.page_transition, 0, 1, now, ui.reduce_motion);
    }
    ui.signature = signature;

    if (!signed_in || !view.upload_panel_shown) ui.row_animations.clear();
    // Previews, stills and a recording's frame are drawn every frame from
    // their kept decode; one the last frame did not show is let go.
    paint::let_go_of_undrawn_pictures(painter.resources());

    // The palette counts only when signed in, as it is not painted over the landing view.
    const bool overlay_open = ui.pending_confirmation.has_value() || view.upload_panel_shown ||
                              view.evidence_picker_open || (signed_in && view.palette_open);
    const bool card = view.update_offer.has_value() && !view.workspace_mode && !overlay_open;
    const auto offered = card ? view.update_offer : std::nullopt;
    // Only open or closed is compared, not which overlay it is: a dialog that directly follows the
    // palette appears without a new transition. A card that returns after an overlay closes, or
    // that offers another version, does ease in again.
    if (overlay_open != ui.last_overlay_open || card != ui.last_card_shown || offered != ui.last_offered) {
        if (overlay_open || card)
            restart_transition(ui.overlay_transition, 0, 1, now, ui.reduce_motion);
        else
            ui.overlay_transition.start.reset();
        ui.last_overlay_open = overlay_open;
        ui.last_card_shown = card;
        ui.last_offered = offered;
    }

    // Clearing here as well stops animations that were already running when reduced motion was
    // switched on; the checks at the start of an animation only prevent new ones.
    if (ui.reduce_motion) {
        ui.hover_animations.clear();
        ui.focus_animations.clear();
        ui.press_animations.clear();
        ui.page_transition.start.reset();
        ui.indicator_transition.start.reset();
        ui.overlay_transition.start.reset();
    } else {
        retain_unexpired(ui.hover_animations, now);
        retain_unexpired(ui.focus_animations, now);
        retain_unexpired(ui.press_animations, now);
    }

    // Set when a panel took the page area. The dialog, palette and update card are then left out,
    // and a pending confirmation stays stored until the panel is gone.
    bool covered = false;
    if (signed_in) {
        ui.keep_animating = view.recording_status == RecordingStatusKind::Recording && ui.page == Page::Recorder;
        // Set by the first frame and kept, so the pulse is not thrown back to its start by later
        // frames.
        if (!ui.pulse_clock) ui.pulse_clock = now;
        draw_backdrop(painter, w, h, backdrop_holes);
        if (view.workspace_mode)
            draw_workspace_card(ui, painter, w, h, view);
        else
            draw_sidebar(ui, painter, w, h, view);

        const float v = transition_value(ui.page_transition, now);
        // The page slides up its last 8 units: at v = 0.75 it is still 2 units low. The overlay
        // layout page stays in place.
        const float offset = ui.page == Page::OverlayLayout ? 0.0f : 8 * (1 - v);
        // Regions added so far belong to the side, so the first Tab goes to the page's own first
        // region.
        ui.page_regions_begin = ui.hit_regions.size();
        // For a shift too small to see, the page is painted directly, without a clip or corrected
        // regions.
        if (offset > 0.02f) {
            const std::size_t first = ui.hit_regions.size();
            {
                auto outer = painter.save_state();
                // The clip is set before the shift, so it stays on the page area while the content
                // moves beneath it. If it cannot be set, the page is not painted and adds no
                // regions in this frame.
                if (painter.clip_rounded_rect(
                        {theme::kPageLeft, theme::kTitleBarHeight, std::max(w - theme::kPageLeft, 1.0f),
                         std::max(h - theme::kTitleBarHeight, 1.0f)},
                        0.5f)) {
                    auto inner = painter.save_state();
                    painter.translate(0, offset);
                    draw_page(ui, painter, w, h, view);
                }
            }
            // The page adds its regions as if it were not shifted, so they are moved by the same
            // offset here and cut to the page area. With an offset of 4, a region from y = 100 to
            // 130 becomes 104 to 134. Starting at `first` leaves the side's regions alone, and
            // what lies wholly outside ends with a size of 0 for the prune below.
            for (std::size_t i = first; i < ui.hit_regions.size(); ++i) {
                HitRegion& r = ui.hit_regions[i];
                const float x0 = std::max(r.x, theme::kPageLeft);
                const float x1 = std::min(r.x + r.width, w);
                const float y0 = std::max(r.y + offset, theme::kTitleBarHeight);
                const float y1 = std::min(r.y + offset + r.height, h);
                r.x = x0;
                r.y = y0;
                r.width = std::max(x1 - x0, 0.0f);
                r.height = std::max(y1 - y0, 0.0f);
            }
            prune_frame_targets(ui);
        } else {
            draw_page(ui, painter, w, h, view);
        }
        draw_veil(painter, w, h, 1 - v);
        // Painted after the veil, so the notice is not dimmed with the page, and after the page,
        // so its regions win where they overlap.
        draw_notice_banner(
            ui, painter,
            {theme::kContentLeft, h - theme::kNoticeBottomOffset, theme::content_width(w), theme::kNoticeHeight}, view);
        // The upload panel goes before the evidence picker when both are set. Each clears the
        // regions first, so the page and side behind it stay visible but cannot be hit.
        if (view.upload_panel_shown) {
            ui.hit_regions.clear();
            ui.page_regions_begin = 0;
            if (view.draw_upload_status) view.draw_upload_status(ui, painter, w, h);
            covered = true;
        } else if (view.evidence_picker_open) {
            ui.hit_regions.clear();
            ui.page_regions_begin = 0;
            if (view.draw_evidence_picker) view.draw_evidence_picker(ui, painter, w, h);
            covered = true;
        }
    } else {
        // Signed out, the upload panel is the one panel that can cover the view; the evidence
        // picker is not painted here.
        ui.keep_animating = false;
        if (!ui.pulse_clock) ui.pulse_clock = now;
        draw_backdrop(painter, w, h, backdrop_holes);
        draw_landing_view(ui, painter, w, h, view);
        if (view.upload_panel_shown) {
            ui.hit_regions.clear();
            ui.page_regions_begin = 0;
            if (view.draw_upload_status) view.draw_upload_status(ui, painter, w, h);
            covered = true;
        }
    }

    if (!covered) {
        // A question goes before the palette, and the palette before the update card, so at most
        // one of them is painted.
        if (ui.pending_confirmation) {
            draw_confirmation_dialog(ui, painter, w, h);
        } else if (signed_in && view.palette_open) {
            ui.hit_regions.clear();
            ui.page_regions_begin = 0;
            if (view.draw_palette) view.draw_palette(ui, painter, w, h);
        } else if (view.update_offer && !view.workspace_mode) {
            draw_update_card(ui, painter, w, *view.update_offer);
        }
    }

    // Painted after the covers have cleared the list, so regions the header adds stay reachable
    // while a panel or dialog is up.
    if (view.workspace_mode)
        draw_workspace_header(ui, painter, w, h, view);
    else
        draw_main_header(ui, painter, w, h, view);

    // The regions may have changed under a resting pointer, so its last position is tested again.
    // This has to follow the last painter that adds regions to this frame.
    pointer_moved(ui, ui.pointer.inside, ui.pointer.x, ui.pointer.y);
    // A focus whose region was not painted again is dropped, or a key press could act on something
    // no longer shown.
    if (focused_target(ui).is_none() && !ui.focused.is_none()) set_focused_target(ui, {});
}

}  // namespace

// Supplies the words, the optional second answer and the flags from which draw_confirmation_dialog
// picks its sizes. The flags must fit the length of the body: one_line for a single line, tall for
// up to five, neither for up to three.
std::optional<ConfirmationText> confirmation_text(const AppAction& pending) {
    ConfirmationText text;
    if (std::holds_alternative<app_action::DiscardLocalClip>(pending)) {
        text.title = "Discard this clip?";
        text.body = "The recording will be removed from this PC.";
        text.confirm = "Discard clip";
        text.one_line = true;
    } else if (const auto* keep = std::get_if<app_action::KeepGivenBackReport>(&pending)) {
        const std::string kind = workflow::action_type_in_sentence(keep->kind);
        text.title = fmt::format("Keep which {}?", kind);
        text.body = fmt::format(
            "Only one {} draft is kept: this report for {} from the cancelled upload, {}, or the draft for {}, {}. "
            "The other is discarded.",
            kind, core::excerpt(keep->report.subject_text, kQuestionSubjectLimit), where_report_stands(keep->report),
            core::excerpt(keep->draft.subject_text, kQuestionSubjectLimit), where_report_stands(keep->draft));
        text.confirm = "Keep this report";
        // The second answer is a copy of the whole action with one field changed, so whoever
        // receives it still has both reports and can discard the right one.
        app_action::KeepGivenBackReport keep_draft = *keep;
        keep_draft.keep = app_action::Keep::Draft;
        text.other_label = "Keep draft";
        text.other = keep_draft;
        text.tall = true;
    } else if (std::holds_alternative<app_action::DiscardGivenBackReport>(pending)) {
        text.title = "Discard this unreadable report?";
        text.body =
            "A report given back by a cancelled upload can no longer be read. Remove it from this PC; the "
            "panel\u2019s unused staged clips expire on their own. Your original recordings stay on this PC.";
        text.confirm = "Discard report";
        text.tall = true;
    } else if (const auto* leave = std::get_if<app_action::LeaveUnsaved>(&pending)) {
        const bool quit = leave->leaving == app_action::Leaving::Quit;
        text.title = quit ? "Quit without saving?" : "Sign out without saving?";
        text.body = fmt::format("{} could not be saved on this PC. Retry, or {} and lose the unsaved changes.",
                                leave->unsaved, quit ? "quit" : "sign out");
        text.confirm = quit ? "Quit anyway" : "Sign out anyway";
        // Retry repeats the same leave request with another answer. As it loses nothing,
        // other_is_safe gives it the primary button instead of the danger one.
        app_action::LeaveUnsaved retry = *leave;
        retry.answer = app_action::UnsavedAnswer::Retry;
        text.other_label = "Retry";
        text.other = retry;
        text.other_is_safe = true;
        text.tall = true;
    } else if (const auto* cancel = std::get_if<app_action::CancelUnsubmittedUpload>(&pending);
               cancel && cancel->upload.kind == evidence_upload::CancelKind::Unusable) {
        text.title = "Discard this saved upload?";
        text.body =
            "It can no longer be resumed. Remove it from this PC; the panel\u2019s unused staged clips expire on "
            "their own. Your original recordings stay on this PC.";
        text.confirm = "Discard upload";
    } else if (cancel) {
        text.title = "Cancel this evidence upload?";
        // `cancel` still comes from the condition above, which failed only because of the kind. A
        // refused report has just its local recovery removed, while the other case also cancels
        // the batch on the panel; both end by saying whether the report comes back.
        text.body = cancel->upload.kind == evidence_upload::CancelKind::RefusedReport
                        ? fmt::format(
                              "The panel refused this saved report. Remove its local recovery; your original "
                              "recordings stay on this PC. {}",
                              comes_back_text(cancel->upload.comes_back))
                        : fmt::format(
                              "Cancel the unsubmitted batch on the panel and remove its local recovery. Your "
                              "original recordings stay on this PC. {}",
                              comes_back_text(cancel->upload.comes_back));
        text.confirm = "Cancel upload";
        text.tall = true;
    } else {
        // Other actions have no question, and the dialog is then not drawn.
        return std::nullopt;
    }
    return text;
}

void draw_main_frame(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view) {
    // The backdrop is a copy of a whole frame's bytes. Where the last two
    // frames laid the same cards' opaque insides straight over it, this one
    // most likely does too, and the copy leaves those places out. A frame
    // that leaves one of them uncovered (the page changed under it) is
    // drawn again over the whole backdrop, as it would have been. A frame
    // that changes the page, whose cards lie elsewhere, copies it whole.
    std::vector<paint::PixelBox> holes = backdrop_holes(painter);
    // Must come before draw_frame_once, which overwrites the stored signature with this frame's.
    if (ui.signature && *ui.signature != signature_of(ui, view)) holes.clear();
    // The list has to start empty, or places laid by the previous frame would pass as covered in
    // this one.
    painter.forget_opaque_laid();
    draw_frame_once(ui, painter, w, h, view, holes);
    // A hole counts as covered only when a single laid box contains all of it. Two boxes that
    // cover it together do not count, which costs a second drawing but never leaves a gap.
    const auto covered = [&](const paint::PixelBox& hole) {
        return std::ranges::any_of(painter.opaque_laid(),
                                   [&](const paint::PixelBox& laid) { return laid.contains(hole); });
    };
    // Without holes this test is true at once, so a frame that copied the whole backdrop is not
    // drawn twice.
    if (!std::ranges::all_of(holes, covered)) {
        painter.forget_opaque_laid();
        draw_frame_once(ui, painter, w, h, view, {});
    }
    // Records the cover of the run that was kept, from which a later frame takes its holes.
    note_backdrop_cover(painter);
}

// A surface is reused only if its pixel size matches exactly; otherwise a new one is created. A
// reused surface is moved in, so if painting cannot begin the caller gets the error and not the
// old surface back.
core::Result<paint::Surface> render_main_window(paint::GraphicsResources& resources, int width, int height, float scale,
                                                UiState& ui, const FrameView& view,
                                                std::optional<paint::Surface> reuse) {
    core::Result<paint::Surface> surface = reuse && reuse->width() == width && reuse->height() == height
                                               ? core::Result<paint::Surface>(std::move(*reuse))
                                               : paint::create_surface(width, height, paint::SurfaceUse::Kept);
    if (!surface.ok()) return surface.take_error();
    {
        // Both the signed-in frame and the landing view start with the
        // backdrop, which covers every pixel with opaque colour: clearing
        // the surface first would only write its bytes twice.
        auto painter = paint::begin_painting(*surface, resources, scale, paint::SurfaceStart::Covered);
        if (!painter.ok()) return painter.take_error();
        // Layout works in units independent of the scale: 1600 pixels at a scale of 1.25 are 1280
        // units wide.
        const float w = static_cast<float>(width) / scale;
        const float h = static_cast<float>(height) / scale;
        draw_main_frame(ui, *painter, w, h, view);
        // Comes after the header, so the modal lies over the whole frame.
        if (view.draw_modal) view.draw_modal(ui, *painter, w, h);
        painter->end();
    }
    return surface;
}

// Starts on the backdrop's gradient and glows before there is a frame to show; keep_drawn_ahead
// later collects the result. The painting function holds w and h by value, since it may run after
// this call has returned.
std::unique_ptr<paint::DrawingAhead> start_drawing_first_frame(std::int32_t width, std::int32_t height, float scale) {
    // The same sizes as the frame's: the pictures are the bytes that frame
    // would draw.
    const float w = static_cast<float>(width) / scale;
    const float h = static_cast<float>(height) / scale;
    const auto glows = backdrop_glows(w, h);
    return paint::start_drawing_ahead(
        width, height, scale, [w, h](paint::Painter& painter) { draw_backdrop_gradient(painter, w, h); },
        {glows.begin(), glows.end()}, landing_glows(w, h));
}

// Hands the prepared pictures to the caches in `resources`. Without pixels the backdrop cache is
// left as it was, and the glow layers are still taken over.
void keep_drawn_ahead(paint::GraphicsResources& resources, paint::DrawingAhead& drawing) {
    paint::DrawnAhead drawn = drawing.take();
    if (drawn.pixels) {
        paint::BackdropCache kept;
        // The size is read before the pixels are moved away below. The scale is kept with it,
        // because the same pixel size at another scale is a different picture.
        kept.width = drawn.pixels->width();
        kept.height = drawn.pixels->height();
        kept.scale = drawn.scale;
        kept.pixels = std::move(drawn.pixels);
        resources.backdrop_cache = std::move(kept);
    }
    for (auto& layer : drawn.glow_layers) {
        // Layers already cached count towards the limit too; prepared ones beyond it are dropped.
        if (resources.glow_layers.size() >= paint::kGlowLayerLimit) break;
        resources.glow_layers.push_back(std::move(layer));
    }
}

}  // namespace ui
