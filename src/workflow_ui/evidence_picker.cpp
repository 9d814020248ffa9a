/*
 * Paints the evidence dialog afresh from the picker's state on each call and changes none of that
 * state; clicks leave as Evidence actions or slider values attached to the hit regions.
 * draw_evidence_picker places the card, splits it into a list column and a preview column, hands
 * each to its own function, and draws the footer last. Both columns find the open clip by its id
 * in the library, while duration, playhead and trim come from the picker. Times are unsigned
 * milliseconds, so they are clamped or compared before they are subtracted.
 */
#include "workflow_ui/evidence_picker.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/time.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/animation.h"
#include "ui/app_action.h"
#include "ui/ui_target.h"
#include "ui/widgets.h"

namespace workflow_ui {
namespace {

namespace L = evidence_picker_layout;
using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
namespace ea = ui::evidence_action;

constexpr paint::Color kBackdrop = paint::theme::kDialogShade;
constexpr paint::Color kEyebrow = paint::theme::kAccent;
constexpr paint::Color kTitle = paint::theme::kInk;
constexpr paint::Color kMuted = paint::theme::kInkMuted;
constexpr paint::Color kRule = paint::theme::kCardBorder;
constexpr paint::Color kRowFill = paint::theme::kPickerRowFill;
constexpr paint::Color kCurrentRowFill = paint::theme::kPickerCurrentRowFill;
constexpr paint::Color kCurrentRowOutline = paint::theme::kPickerCurrentRowOutline;
constexpr paint::Color kPreviewFill = paint::theme::kPickerPreviewFill;
constexpr paint::Color kBar = paint::theme::kTrimBar;
constexpr paint::Color kRange = paint::theme::kAccent;
constexpr paint::Color kMarker = paint::theme::kTrimMarker;
constexpr paint::Color kKnob = paint::theme::kInk;

// The frame shown for the open clip: the last probed picture, dimmed while
// a newer one loads, or a line saying what the picker waits for.
struct ClipPreviewState {
    const std::vector<std::uint8_t>* png = nullptr;  // none: no frame yet
    bool loading = false;
};

// A frame that draws and is current ends the function early; otherwise a message goes over the
// panel. An old frame that draws while a newer one loads is shaded first so the message stays
// readable. A missing clip outranks loading in the choice of text, and a picture that fails to
// draw falls through to the unavailable line.
void draw_clip_preview_panel(paint::Painter& painter, Rect rect, float radius, const ClipPreviewState& preview,
                             bool clip_selected) {
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(rect, radius)) return;
    bool drawn = false;
    if (preview.png) {
        drawn = paint::draw_png_fitted(painter, rect, *preview.png, paint::PngCaching::Keep);
        if (drawn && !preview.loading) return;
    }
    if (drawn && preview.loading) painter.fill_rect(rect, paint::theme::kPreviewLoadingShade);
    const char* text = !clip_selected    ? "Choose a recording to preview"
                       : preview.loading ? "Loading frame\u2026"
                                         : "Frame preview unavailable";
    paint::draw_text(painter, rect, text, 14, kMuted, paint::FontStyle::Regular, paint::Align::Centre,
                     paint::FontRole::Text);
}

ui::UiTarget evidence_target(ui::EvidenceAction action) {
    return ui::action_target(ui::app_action::Evidence{std::move(action)});
}

void text(paint::Painter& painter, Rect rect, std::string_view line, float size, paint::Color color,
          Align align = Align::Left) {
    paint::draw_text(painter, rect, line, size, color, FontStyle::Regular, align, FontRole::Text);
}

std::string format_size(std::uint64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / 1'048'576.0);
}

bool is_selected(const evidence::EvidencePicker& picker, const core::Uuid& id) {
    return std::any_of(picker.selections.begin(), picker.selections.end(),
                       [&](const evidence::Selection& s) { return s.id == id; });
}

// Returns null both when no clip is open and when the open id is not among the clips, so callers
// test the pointer before reading markers or moments. It points into the view's vector and holds
// only while that vector is unchanged.
const media::LocalClip* open_clip(const EvidencePickerView& view) {
    if (!view.picker->current_clip) return nullptr;
    for (const media::LocalClip& clip : *view.clips)
        if (clip.id == *view.picker->current_clip) return &clip;
    return nullptr;
}

void draw_clip_rows(ui::UiState& ui, paint::Painter& painter, Rect column, const EvidencePickerView& view) {
    const evidence::EvidencePicker& picker = *view.picker;
    const std::vector<media::LocalClip>& clips = *view.clips;
    const std::size_t count = clips.size();
    // Four clips make a page. With 9 clips and page 2, first is 8 and one row is drawn; an empty
    // library, or a page past the end, gives the placeholder text instead.
    const std::size_t first = picker.page * 4;
    const bool room = picker.selections.size() < view.limit;
    if (first >= count) {
        text(painter, {column.x, column.y + L::kFirstRowTop, column.width, L::kRowHeight},
             "New recordings will appear here.", 14, kMuted);
    }
    for (std::size_t i = first; i < std::min(count, first + 4); ++i) {
        const media::LocalClip& clip = clips[i];
        const Rect row{column.x, column.y + L::kFirstRowTop + L::kRowPitch * static_cast<float>(i - first),
                       column.width, L::kRowHeight};
        const bool current = picker.current_clip == clip.id;
        paint::fill_rounded_rect(painter, row, 8, current ? kCurrentRowFill : kRowFill);
        paint::stroke_rounded_rect(painter, row, 8, current ? kCurrentRowOutline : kRule);
        // Keeps text clear of the toggle button: 10 pixels of left margin plus the 48 set aside
        // for the button.
        const float text_width = column.width - 58;
        text(painter, {row.x + 10, row.y + 2, text_width, 27}, core::format_local(clip.created, "%b %e · %H:%M:%S"), 13,
             kTitle);
        const std::string details =
            clip.duration_ms ? fmt::format("{} · {}", format_clip_position(*clip.duration_ms), format_size(clip.size))
                             : format_size(clip.size);
        text(painter, {row.x + 10, row.y + 19, text_width, 25}, details, 12, kMuted);
        // Stops 48 pixels short of the row's right edge, while the toggle starts 46 from it, so
        // that opening a clip and selecting it never share a hit region.
        const Rect open_area{row.x, row.y, row.width - 48, row.height};
        ui::add_clickable_area(ui, painter, open_area, open_area, evidence_target(ea::OpenLibraryClip{clip.id}), true);
        const bool selected = is_selected(picker, clip.id);
        // A selected clip's button stays enabled at the limit, so that a choice can still be
        // undone; only adding another needs room.
        ui::draw_button(ui, painter, {row.x + row.width - 46, row.y + 8, 42, 32}, selected ? "\u2713" : "+",
                        evidence_target(ea::ToggleClip{clip.id}),
                        selected ? ui::ButtonStyle::Primary : ui::ButtonStyle::Secondary, selected || room);
    }
    if (count > 4) {
        // Rounds up, so 9 clips give 3 pages. The pager starts at 255, 8 pixels under the fourth
        // row, which ends at 37 + 3 * 54 + 48 = 247.
        const std::size_t pages = (count + 3) / 4;
        const float y = column.y + L::kPagerTop;
        ui::draw_button(ui, painter, {column.x, y, 48, 30}, "Prev", evidence_target(ea::ChangePage{-1}),
                        ui::ButtonStyle::Secondary, picker.page > 0);
        text(painter, {column.x + 48, y, column.width - 96, 30}, fmt::format("{} / {}", picker.page + 1, pages), 12,
             kTitle, Align::Centre);
        ui::draw_button(ui, painter, {column.x + column.width - 48, y, 48, 30}, "Next",
                        evidence_target(ea::ChangePage{1}), ui::ButtonStyle::Secondary, picker.page + 1 < pages);
    }
}

// Draws the bare bar when no clip is open or its duration is zero, and then returns before the
// division in at() and before setting slider_drag. Painting order puts the trim range over the
// bar, markers over the range and the knob on top.
void draw_timeline(ui::UiState& ui, paint::Painter& painter, Rect band, const EvidencePickerView& view,
                   const media::LocalClip* clip, std::uint64_t position, std::uint64_t start, std::uint64_t end) {
    const evidence::EvidencePicker& picker = *view.picker;
    const Rect bar{band.x + 4, band.y + 10, band.width - 8, 5};
    paint::fill_rounded_rect(painter, bar, 2, kBar);
    const std::uint64_t duration = picker.duration_ms;
    if (!picker.current_clip || duration == 0) return;
    // Maps a time to a pixel, with times past the end held at the bar's right edge. On a bar 400
    // wide, 2500 of 10000 ms lands 100 pixels in.
    const auto at = [&](std::uint64_t ms) {
        return bar.x + bar.width * static_cast<float>(static_cast<double>(std::min(ms, duration)) /
                                                      static_cast<double>(duration));
    };
    const float x0 = at(start);
    // An empty range still shows as one pixel.
    paint::fill_rounded_rect(painter, {x0, bar.y, std::max(at(end) - x0, 1.0f), bar.height}, 2, kRange);
    if (clip) {
        for (std::uint64_t marker : clip->markers_ms) painter.fill_rect({at(marker) - 1, bar.y - 0.5f, 2, 6}, kMarker);
    }
    const float knob = at(position);
    painter.fill_ellipse({knob - 5, bar.y + 2.5f - 5, 10, 10}, kKnob);
    // Offers the whole band as the drag region, which is easier to hit than the 5-pixel bar.
    ui.slider_drag = ui::SliderDrag{band.x, band.y, band.width, band.height, duration};
}

void draw_preview_column(ui::UiState& ui, paint::Painter& painter, Rect column, float footer_rule,
                         const EvidencePickerView& view) {
    const evidence::EvidencePicker& picker = *view.picker;
    const media::LocalClip* clip = open_clip(view);
    // Tested by id rather than by the clip pointer, so the controls stay usable for an open clip
    // that the library list lacks; only its markers and moment names are then missing.
    const bool open = picker.current_clip.has_value();
    const std::uint64_t duration = picker.duration_ms;
    const std::uint64_t position = std::min(picker.playhead_ms, duration);

    const float box_top = column.y + 4;
    // The box takes the height left after 185 pixels for the rows beneath it. On a full card of
    // 610 it is 610 - 66 - 82 - 185 = 277 high; on cards under 440 the minimum of 107 takes over.
    const Rect box{column.x, box_top, column.width,
                   std::max(footer_rule - box_top - L::kPreviewRoomBelow, L::kPreviewMinHeight)};
    paint::fill_rounded_rect(painter, box, 9, kPreviewFill);
    ClipPreviewState preview;
    if (picker.preview) preview.png = &*picker.preview;
    preview.loading = picker.pending_probe.has_value();
    draw_clip_preview_panel(painter, box, 9, preview, open);
    paint::stroke_rounded_rect(painter, box, 9, kRule);

    const float line = box.y + box.height + 7;
    const std::string clock = fmt::format("{}  /  {}", format_clip_position(position), format_clip_position(duration));
    text(painter, {column.x, line, 150, 27}, clock, 14, kTitle);
    if (clip) {
        // A name appears only when the playhead sits exactly on a moment, and the first named
        // match wins.
        for (const media::Moment& moment : clip->moments) {
            if (moment.at_ms == position && !moment.name.empty()) {
                text(painter, {column.x + 155, line, column.width - 155 - 90, 27}, moment.name, 12, kEyebrow);
                break;
            }
        }
    }
    ui::draw_button(ui, painter, {column.x + column.width - 81, line, 81, 27}, "Play clip",
                    evidence_target(ea::PlayClip{}), ui::ButtonStyle::Secondary, open);

    std::uint64_t start = 0;
    std::uint64_t end = duration;
    if (picker.current_trim.present) {
        // The end is clamped to the duration first and the start to that end, which keeps start <=
        // end <= duration. A stored trim of 6000 to 9000 on a 5000 ms clip becomes 5000 to 5000.
        end = std::min(picker.current_trim.end_ms, duration);
        start = std::min(picker.current_trim.start_ms, end);
    }
    const Rect band{column.x, line + 32, column.width, L::kBandHeight};
    draw_timeline(ui, painter, band, view, clip, position, start, end);

    // The seek buttons: each carries its own slot so that hover and press
    // stay on the button when its target moves.
    const float seek_top = band.y + 27;
    const float seek_width = (column.width - 15) / 4;
    std::optional<std::uint64_t> previous_marker;
    std::optional<std::uint64_t> next_marker;
    if (clip) {
        // Relies on the markers being in ascending order: the last one before the playhead and the
        // first one after it are kept. For 1000, 4000 and 9000 with the playhead at 4000, these
        // are 1000 and 9000.
        for (std::uint64_t marker : clip->markers_ms) {
            if (marker < position) previous_marker = marker;
            if (marker > position && marker <= duration && !next_marker) next_marker = marker;
        }
    }
    struct Seek {
        const char* label;
        std::uint64_t target;
        bool enabled;
    };
    // The step back stops at 0, since position - 1000 would wrap around below one second. A
    // missing marker gives target 0, but its button is disabled.
    const Seek seeks[] = {
        {"\u22121 sec", position > 1'000 ? position - 1'000 : 0, open && position > 0},
        {"+1 sec", std::min(position + 1'000, duration), open && picker.playhead_ms < duration},
        {"Prev moment", previous_marker.value_or(0), open && previous_marker.has_value()},
        {"Next moment", next_marker.value_or(0), open && next_marker.has_value()},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        ui::draw_button(ui, painter, {column.x + (seek_width + 5) * static_cast<float>(i), seek_top, seek_width, 29},
                        seeks[i].label, ui::target::SliderValue{i, seeks[i].target}, ui::ButtonStyle::Secondary,
                        seeks[i].enabled);
    }

    text(painter, {column.x, seek_top + 33, column.width, 25},
         fmt::format("Trim range    {}  \u2013  {}", format_clip_position(start), format_clip_position(end)), 13,
         kTitle);

    const float trim_top = seek_top + 62;
    const float trim_width = (column.width - 10) / 3;
    const bool known = open && duration > 0;
    // A trim must keep at least 100 ms. The order check comes first because the unsigned
    // difference would wrap: with end at 5000, Set In works at 4900 but not at 4950 or 5200.
    const bool can_in = known && end >= position && end - position >= 100;
    const bool can_out = known && position >= start && position - start >= 100;
    const bool can_reset = known && (start > 0 || end < duration);
    ui::draw_button(ui, painter, {column.x, trim_top, trim_width, 30}, "Set In", evidence_target(ea::SetTrimIn{}),
                    ui::ButtonStyle::Secondary, can_in);
    ui::draw_button(ui, painter, {column.x + trim_width + 5, trim_top, trim_width, 30}, "Set Out",
                    evidence_target(ea::SetTrimOut{}), ui::ButtonStyle::Secondary, can_out);
    ui::draw_button(ui, painter, {column.x + 2 * (trim_width + 5), trim_top, trim_width, 30}, "Reset trim",
                    evidence_target(ea::ResetTrim{}), ui::ButtonStyle::Secondary, can_reset);
}

}  // namespace

// Centres the card in the area under the title bar. At v = 0 it sits 12 pixels low, and it rises
// into place as v reaches 1. A 1280 by 720 window gives the full 930 by 610 at x = 175.
paint::Rect evidence_picker_card_rect(float window_width, float window_height, float v) {
    const float width = std::min(window_width - L::kSideMargin, L::kMaxWidth);
    const float height = std::min(window_height - L::kBottomMargin, L::kMaxHeight);
    const float area_top = paint::theme::kTitleBarHeight;
    const float x = (window_width - width) / 2;
    const float y = area_top + (window_height - area_top - height) / 2 + (1 - v) * L::kSlide;
    return {x, y, width, height};
}

std::string format_clip_position(std::uint64_t ms) {
    return fmt::format("{:02}:{:02}.{:01}", ms / 60'000, ms / 1'000 % 60, ms / 100 % 10);
}

void draw_evidence_picker(ui::UiState& ui, paint::Painter& painter, float window_width, float window_height,
                          const EvidencePickerView& view) {
    if (!view.picker || !view.clips) return;
    const evidence::EvidencePicker& picker = *view.picker;
    const float v = std::clamp(ui::transition_value(ui.overlay_transition, ui.paint_now()), 0.0f, 1.0f);
    painter.fill_rect({0, paint::theme::kTitleBarHeight, window_width, window_height - paint::theme::kTitleBarHeight},
                      kBackdrop);
    const Rect card = evidence_picker_card_rect(window_width, window_height, v);
    paint::draw_card(painter, card, 12);

    const float x = card.x;
    const float y = card.y;
    const float W = card.width;
    paint::draw_text(painter, {x + 20, y + 9, W - 42, 25}, "RECORD EVIDENCE", 12, kEyebrow, FontStyle::Bold,
                     Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {x + 19, y + 29, W - 42, 40}, "Choose recordings", 26, kTitle, FontStyle::Regular,
                     Align::Left, FontRole::Display);
    painter.fill_rect({x + L::kInset, y + 71, W - 2 * L::kInset, 1}, kRule);

    const float footer_rule = y + card.height - L::kFooterFromBottom;
    // The list takes 30% of the card within 211 to 260: a card 800 wide gives 240, while the full
    // 930 would give 279 and gets 260, which leaves 610 for the preview.
    const float left_width = std::clamp(W * L::kLeftShare, L::kLeftMin, L::kLeftMax);
    const Rect left{x + L::kInset, y + L::kColumnsTop, left_width, footer_rule - (y + L::kColumnsTop)};
    paint::draw_text(painter, {left.x, left.y, left.width, 29}, "On this PC", 15, kTitle, FontStyle::Bold, Align::Left,
                     FontRole::Semibold);
    text(painter, {left.x + left.width - 52, left.y, 52, 28},
         fmt::format("{} of {}", picker.selections.size(), std::min<std::size_t>(view.limit, 5)), 12, kEyebrow,
         Align::Centre);
    draw_clip_rows(ui, painter, left, view);
    if (view.plain_form) {
        ui::draw_button(ui, painter, {left.x, footer_rule - 9 - 31, left.width, 31}, "Use selection & browse panel",
                        evidence_target(ea::UseSelectionAndBrowse{}), ui::ButtonStyle::Secondary, true);
    }

    const float right_x = left.x + left.width + 20;
    const Rect right{right_x, left.y, x + W - L::kInset - right_x, left.height};
    draw_preview_column(ui, painter, right, footer_rule, view);

    painter.fill_rect({x + L::kInset, footer_rule, W - 2 * L::kInset, 1}, kRule);
    // An error takes the place of the standing note instead of adding a line.
    const std::string_view note =
        picker.error_text.empty() ? std::string_view("Clips stay local until you save the record.") : picker.error_text;
    text(painter, {x + 20, footer_rule + 4, W - 292, 52}, note, 13, kMuted);
    const float inner_right = x + W - L::kInset;
    ui::draw_button(ui, painter, {inner_right - 216, footer_rule + 13, 78, 38}, "Cancel",
                    evidence_target(ea::CancelPicker{}), ui::ButtonStyle::Ghost, true);
    ui::draw_button(ui, painter, {inner_right - 132, footer_rule + 13, 132, 38}, "Use selection",
                    evidence_target(ea::UseSelection{}), ui::ButtonStyle::Primary, true);
}

}  // namespace workflow_ui
