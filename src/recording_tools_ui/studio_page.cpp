/*
 * Draws the recording studio page from the state's view and the page inputs, and registers what
 * can be clicked. Each button carries a StudioCommand wrapped as a UI target, and nothing here
 * changes the studio itself. paint_recording_studio works out the preview width and the card
 * height, then draws each card before its contents so that they lie on top. Positions on the
 * timeline and seek fractions are measured against the left clip's duration. That duration is 0
 * until a preview has probed the clip, so each division by it is guarded.
 */
#include "recording_tools_ui/studio_page.h"

#include <algorithm>
#include <cmath>

#include "core/time.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/ui_target.h"
#include "ui/widgets.h"

namespace recording_tools_ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using ui::ButtonStyle;
namespace cmd = recording_tools::studio_command;

namespace {

// The page's own names for theme colours. Several share one colour (kPlayhead, kFieldOutline and
// kAreaOutline are all kAccent), so a part is recoloured here without touching the theme.
constexpr paint::Color kInk = paint::theme::kInk;
constexpr paint::Color kMuted = paint::theme::kInkMuted;
constexpr paint::Color kDivider = paint::theme::kCardBorder;
constexpr paint::Color kTrack = paint::theme::kCardBorder;
constexpr paint::Color kKeptRange = paint::theme::kStudioKeptRange;
constexpr paint::Color kInPoint = paint::theme::kStudioInPoint;
constexpr paint::Color kPlayhead = paint::theme::kAccent;
constexpr paint::Color kFieldFill = paint::theme::kStudioFieldFill;
constexpr paint::Color kFieldOutline = paint::theme::kAccent;
constexpr paint::Color kPreviewFill = paint::theme::kStudioPreviewFill;
constexpr paint::Color kAreaFill = paint::theme::kStudioAreaFill;
constexpr paint::Color kAreaOutline = paint::theme::kAccent;

// The command is taken by value and moved into the target, which then owns it. Callers pass a
// plain cmd:: struct, which converts to the variant on the way in.
ui::UiTarget studio_target(recording_tools::StudioCommand command) {
    return ui::target::RecordingTool{std::move(command)};
}

// Used for buttons that show a choice: the one in force is drawn as Primary.
ButtonStyle primary_if(bool primary) { return primary ? ButtonStyle::Primary : ButtonStyle::Secondary; }

void text(paint::Painter& painter, Rect rect, std::string_view s, float size, paint::Color color, FontRole role) {
    paint::draw_text(painter, rect, s, size, color, FontStyle::Regular, Align::Left, role);
}

void heading(paint::Painter& painter, const studio_layout::Heading& h) {
    text(painter, h.rect, h.text, heading_size(painter, h), kInk, FontRole::Semibold);
}

// "‹" and "›" of a list of `count` rows, with the page shown. A media job
// refuses every command, so they are drawn disabled while it runs.
template <class PageCommand>
std::uint64_t draw_pager(ui::UiState& ui, paint::Painter& painter, const studio_layout::ListRows& rows,
                         std::uint64_t stored, std::size_t count, bool idle) {
    using namespace studio_layout;
    // The stored page may lie past the end of a list that has become shorter, so it is clamped for
    // this drawing only; the state keeps its own number.
    const std::uint64_t page = std::min(stored, last_list_page(count));
    const float y = rows.pager_top;
    const float height = rows.pager_height;
    // The page is unsigned, so page 0 must not be reduced by one: it would wrap, even though the
    // button is disabled there.
    draw_button(ui, painter, {kPagerPreviousLeft, y, kPagerWidth, height}, "\u2039",
                studio_target(PageCommand{static_cast<std::int64_t>(page > 0 ? page - 1 : 0)}), ButtonStyle::Secondary,
                idle && page > 0);
    // Enabled when the first row of the next page exists. On page 0 a list of exactly kRowsPerPage
    // rows has no next page, and one row more gives it one.
    draw_button(ui, painter, {kPagerNextLeft, y, kPagerWidth, height}, "\u203a",
                studio_target(PageCommand{static_cast<std::int64_t>(page + 1)}), ButtonStyle::Secondary,
                idle && page * studio_layout::kRowsPerPage + studio_layout::kRowsPerPage < count);
    // The caller picks its rows by this clamped page, so that they agree with the two buttons.
    return page;
}

// Null when no id is set or the clip is not in the list. The pointer points into the caller's
// span.
const media::LocalClip* find_clip(std::span<const media::LocalClip> clips, const std::optional<core::Uuid>& id) {
    if (!id) return nullptr;
    for (const media::LocalClip& clip : clips)
        if (clip.id == *id) return &clip;
    return nullptr;
}

// The x of a time on the timeline: one pixel per D / R milliseconds.
float timeline_x(std::uint64_t ms, std::uint64_t duration_ms, float r) {
    // The duration must not be 0. With r at 600, a time of 15000 in a clip of 60000 ms lies 150
    // pixels right of kToolsLeft.
    return studio_layout::kToolsLeft +
           static_cast<float>(static_cast<double>(ms) * r / static_cast<double>(duration_ms));
}

void draw_header_and_replay(ui::UiState& ui, paint::Painter& painter, float w, const recording_tools::StudioView& s,
                            const StudioPageInputs& in) {
    using namespace studio_layout;
    const bool idle = !s.media_job_running;
    text(painter, {kTitleLeft, kTitleTop, w - kHeaderInset, kTitleHeight}, "Recording Studio", 32, kInk,
         FontRole::Display);
    paint::draw_card(painter, {kStripLeft, kStripTop, w - kHeaderInset, kStripHeight}, kCardRadius);
    // Thirty frames count as one second, rounded down: 100 frames show 3s. From 2700 frames on,
    // the text stays at 90s.
    const std::string status = in.replay_running ? fmt::format("Replay buffering \u00b7 {}s",
                                                               std::min<std::uint64_t>(in.buffered_frames / 30, 90))
                                                 : std::string("Instant replay is off");
    // The maximum keeps the text box from shrinking to nothing or turning negative in a narrow
    // window.
    text(painter,
         {kStripStatusLeft, kStripStatusTop, std::max(w - kStripStatusRoom, kStripStatusMinWidth), kStripStatusHeight},
         status, 13, kInk, FontRole::Semibold);
    // Offers 30, 60 and 90 seconds. When the replay's length is none of these, no button is
    // highlighted.
    for (std::uint64_t k = 0; k < 3; ++k) {
        const std::uint64_t seconds = 30 * (k + 1);
        Rect rect = kReplayLength.at(w);
        rect.x += kReplayLengthPitch * static_cast<float>(k);
        draw_button(ui, painter, rect, fmt::format("{}s", seconds),
                    studio_target(cmd::ReplayLength{static_cast<std::int64_t>(seconds)}),
                    primary_if(in.replay_seconds == seconds), idle);
    }
    draw_button(ui, painter, kReplayToggle.at(w), in.replay_running ? "Turn off" : "Turn on",
                studio_target(cmd::ToggleReplay{}), ButtonStyle::Secondary, idle);
    // Needs a running replay holding more than kMinReplayFramesToSave frames; exactly that many is
    // not enough.
    draw_button(ui, painter, kSaveReplay.at(w), "Save replay", studio_target(cmd::SaveReplay{}), ButtonStyle::Primary,
                in.replay_running && in.buffered_frames > kMinReplayFramesToSave && idle);
}

void draw_clip_list(ui::UiState& ui, paint::Painter& painter, const recording_tools::StudioView& s,
                    const StudioPageInputs& in) {
    const bool idle = !s.media_job_running;
    heading(painter, studio_layout::kClipsHeading);
    // Drawn before the test for an empty list, so the pager is there in both cases; with no clips
    // the page is 0 and both buttons are disabled.
    const std::uint64_t page =
        draw_pager<cmd::ClipsPage>(ui, painter, studio_layout::kClipRows, s.clips_page, in.clips.size(), idle);
    if (in.clips.empty()) {
        text(painter, studio_layout::kNoClips, "No local recordings", 13, kMuted, FontRole::Text);
        return;
    }
    for (std::uint64_t k = 0; k < studio_layout::kRowsPerPage; ++k) {
        const std::uint64_t index = page * studio_layout::kRowsPerPage + k;
        // The last page may be only partly filled. As the page is clamped, a list with clips shows
        // at least one row.
        if (index >= in.clips.size()) break;
        const media::LocalClip& clip = in.clips[index];
        const float y =
            studio_layout::kClipRows.first_row_top + studio_layout::kClipRows.row_pitch * static_cast<float>(k);
        const bool selected = s.selected_clip && *s.selected_clip == clip.id;
        const bool compared = s.comparison_clip && *s.comparison_clip == clip.id;
        draw_button(ui, painter,
                    {studio_layout::kListLeft, y, studio_layout::kClipButtonWidth, studio_layout::kRowHeight},
                    core::format_local(clip.created, "%d/%m %H:%M"), studio_target(cmd::SelectClip{clip.id}),
                    primary_if(selected), idle);
        // Comparing needs a selected clip to compare with, and a clip cannot be compared with
        // itself, so the selected row's own button is disabled.
        draw_button(ui, painter,
                    {studio_layout::kCompareLeft, y, studio_layout::kCompareWidth, studio_layout::kRowHeight},
                    compared ? "Remove" : "Compare", studio_target(cmd::ToggleCompareClip{clip.id}),
                    primary_if(compared), s.selected_clip.has_value() && !selected && idle);
    }
}

// A moment's button label: its time and name on one line where the button
// holds them, else the name on a second line under the time, in a button
// tall enough for two lines of its label.
struct MomentLabel {
    // May hold a line break, which puts the name under the time.
    std::string text;
    float height = studio_layout::kRowHeight;
};
MomentLabel moment_label(paint::Painter& painter, float y, const media::Moment& moment) {
    using namespace studio_layout;
    // Only the text is set here, so the height keeps its default of one row; a moment without a
    // name is returned like that.
    MomentLabel label{studio_time_text(moment.at_ms)};
    if (moment.name.empty()) return label;
    const std::string one_line = label.text + " " + moment.name;
    // Measured at the width the button is later drawn with. The height returned here also decides
    // where the next row begins.
    if (paint::text_fits(painter, {kListLeft, y, kMomentButtonWidth, kRowHeight}, one_line, paint::theme::kTextSmall,
                         FontStyle::Regular, FontRole::Semibold))
        return {one_line, kRowHeight};
    return {label.text + "\n" + moment.name, kTwoLineRowHeight};
}

void draw_moments(ui::UiState& ui, paint::Painter& painter, const recording_tools::StudioView& s,
                  const StudioPageInputs& in) {
    using namespace studio_layout;
    painter.fill_rect(kListDivider, kDivider);
    heading(painter, kMomentsHeading);
    // While the name editor is open it takes the place of the list: neither the moments nor their
    // pager are drawn.
    if (s.name_editor_open) {
        text(painter, kNamePrompt, "Type a moment name", 12, kMuted, FontRole::Text);
        paint::fill_rounded_rect(painter, kNameField, 5, kFieldFill);
        paint::stroke_rounded_rect(painter, kNameField, 5, kFieldOutline);
        // The space sets the text in from the field's edge, and the bar stands for a caret, which
        // is therefore at the end of the name.
        text(painter, kNameField, " " + s.moment_name + "|", 13, kInk, FontRole::Text);
        draw_button(ui, painter, kNameCancel, "Cancel", studio_target(cmd::CancelMomentName{}), ButtonStyle::Secondary,
                    true);
        draw_button(ui, painter, kNameSave, "Save name", studio_target(cmd::SaveMomentName{}), ButtonStyle::Primary,
                    true);
        return;
    }
    // Gives the reference below something lasting to refer to when no clip is found, and lets the
    // moments be read without copying them.
    static const std::vector<media::Moment> kNone;
    const media::LocalClip* clip = find_clip(in.clips, s.selected_clip);
    const std::vector<media::Moment>& moments = clip ? clip->moments : kNone;
    const bool idle = !s.media_job_running;
    const std::uint64_t page =
        draw_pager<cmd::MomentsPage>(ui, painter, studio_layout::kMomentRows, s.moments_page, moments.size(), idle);
    if (moments.empty()) {
        text(painter, kNoMoments, "No saved moments", 12, kMuted, FontRole::Text);
        return;
    }
    const std::uint64_t d = s.left_duration_ms;
    float y = studio_layout::kMomentRows.first_row_top;
    for (std::uint64_t k = 0; k < studio_layout::kRowsPerPage; ++k) {
        const std::uint64_t index = page * studio_layout::kRowsPerPage + k;
        if (index >= moments.size()) break;
        const media::Moment& moment = moments[index];
        const MomentLabel label = moment_label(painter, y, moment);
        // The moment's place in thousandths of the clip, rounded down: 12345 of 60000 ms gives
        // 205. A moment past the end is held at 1000. While the duration is 0 it is divided by 1
        // instead, and the button is disabled.
        const std::uint64_t fraction =
            std::min<std::uint64_t>(moment.at_ms * 1000 / std::max<std::uint64_t>(d, 1), 1000);
        draw_button(ui, painter, {kListLeft, y, kMomentButtonWidth, label.height}, label.text,
                    studio_target(cmd::SeekFraction{static_cast<std::int64_t>(fraction)}), ButtonStyle::Secondary,
                    idle && d > 0);
        // The moment is named by its time, not by its row. This needs no duration, so the button
        // works before the clip has been probed.
        draw_button(ui, painter, {kNameLeft, y, kNameWidth, label.height}, "Name",
                    studio_target(cmd::RenameMoment{static_cast<std::int64_t>(moment.at_ms)}), ButtonStyle::Secondary,
                    idle);
        // Each row starts below the one before it, because a label of two lines makes its row
        // taller; a fixed pitch would let them overlap.
        y += label.height + kMomentRowGap;
    }
}

void draw_preview_area(paint::Painter& painter, float r, const recording_tools::StudioView& s) {
    using namespace studio_layout;
    const Rect area{kToolsLeft, kPreviewTop, r, kPreviewHeight};
    if (s.comparison_clip) {
        const auto& frame = s.comparison_frame;
        // The playback's frame is shown only while it matches the present pair of clips and both
        // playheads. After a seek, a shift or a change of clip it no longer does, and the two
        // stills are drawn instead. A privacy area has the same result, since the frame is not
        // blurred.
        if (frame && s.privacy_areas.empty() && frame->selected_clip == s.selected_clip &&
            frame->comparison_clip == s.comparison_clip && frame->left_playhead_ms == s.left_playhead_ms &&
            frame->right_playhead_ms == s.right_playhead_ms) {
            draw_studio_preview(painter, area, frame->png, {}, "Loading comparison\u2026");
            return;
        }
        // The two halves and the gap between them add up to r, the width of a single preview.
        const float half = (r - kComparisonGap) / 2;
        draw_studio_preview(painter, {kToolsLeft, kPreviewTop, half, kPreviewHeight}, s.left_preview_png,
                            s.privacy_areas, "Left clip");
        // No areas are passed for the right clip: the privacy areas belong to the selected clip on
        // the left.
        draw_studio_preview(painter, {kToolsLeft + half + kComparisonGap, kPreviewTop, half, kPreviewHeight},
                            s.right_preview_png, {}, "Right clip");
        return;
    }
    // The caption appears only when there is no image that can be drawn.
    draw_studio_preview(painter, area, s.left_preview_png, s.privacy_areas,
                        s.selected_clip ? "Loading preview\u2026" : "Select a local clip");
}

void draw_timeline(ui::UiState& ui, paint::Painter& painter, float w, float r, const recording_tools::StudioView& s) {
    using namespace studio_layout;
    // The bare track is drawn even without a clip, so the page keeps its shape.
    paint::fill_rounded_rect(painter, {kToolsLeft, kTrackBand.top, r, kTrackBand.height}, 2, kTrack);
    const std::uint64_t d = s.left_duration_ms;
    // Everything below is placed by timeline_x, which divides by this duration.
    if (d == 0) return;
    for (const media::EditRange& range : s.kept_ranges) {
        const float x0 = timeline_x(range.start_ms, d, r);
        const float x1 = timeline_x(range.end_ms, d, r);
        paint::fill_rounded_rect(painter, {x0, kKeptRangeBand.top, x1 - x0, kKeptRangeBand.height}, 2, kKeptRange);
    }
    if (s.in_point_ms)
        painter.fill_rect({timeline_x(*s.in_point_ms, d, r), kInPointTick.top, 2, kInPointTick.height}, kInPoint);
    // The dot is centred on its time and kept on the track's span.
    const float size = kPlayheadDot.height;
    // The upper bound is raised to kToolsLeft because std::clamp is undefined when its bounds are
    // crossed, which a very narrow window would cause.
    const float dot = std::clamp(timeline_x(s.left_playhead_ms, d, r) - size / 2, kToolsLeft,
                                 std::max(w - (kToolsRightMargin + size), kToolsLeft));
    paint::fill_rounded_rect(painter, {dot, kPlayheadDot.top, size, size}, size / 2, kPlayhead);
    const Rect band{kToolsLeft, kSeekBand.top, r, kSeekBand.height};
    const float step = r / static_cast<float>(kSeekRegions);
    // The band is cut into equal regions, each seeking to a fixed place and not to the exact
    // pixel. Region 3 sends 150 thousandths, the 9 second mark of a clip of 60 seconds.
    for (std::uint64_t k = 0; k < kSeekRegions; ++k) {
        add_clickable_area(ui, painter,
                           {kToolsLeft + static_cast<float>(k) * step, kSeekBand.top, step, kSeekBand.height}, band,
                           studio_target(cmd::SeekFraction{static_cast<std::int64_t>(50 * k)}), !s.media_job_running);
    }
}

void draw_tools(ui::UiState& ui, paint::Painter& painter, float w, float r, const recording_tools::StudioView& s) {
    using namespace studio_layout;
    const bool idle = !s.media_job_running;
    // The common condition of the editing buttons: a clip is selected, its duration is known and
    // no media job is running.
    const bool editable = s.selected_clip.has_value() && s.left_duration_ms > 0 && idle;
    const bool comparing = s.comparison_clip.has_value();
    const bool playing = s.playback.has_value();
    const std::uint64_t d = s.left_duration_ms;

    const std::string times = comparing
                                  ? fmt::format("Left {}   \u00b7   Right {}", studio_time_text(s.left_playhead_ms),
                                                studio_time_text(s.right_playhead_ms))
                                  : fmt::format("{} / {}", studio_time_text(s.left_playhead_ms), studio_time_text(d));
    text(painter, {kToolsLeft, kTimesTop, r - kTimesRoom, kTimesHeight}, times, 12, kMuted, FontRole::Text);
    // The command holds the place to go to, worked out while drawing from the current playhead,
    // and not the size of the step.
    draw_button(ui, painter, kStepBack.at(w), "\u22121s",
                studio_target(cmd::SeekFraction{step_seek_fraction(s.left_playhead_ms, d, false)}),
                ButtonStyle::Secondary, editable);
    draw_button(ui, painter, kStepForward.at(w), "+1s",
                studio_target(cmd::SeekFraction{step_seek_fraction(s.left_playhead_ms, d, true)}),
                ButtonStyle::Secondary, editable);

    draw_button(ui, painter, kSetIn, "Set in", studio_target(cmd::SetIn{}), primary_if(s.in_point_ms.has_value()),
                editable);
    // A range needs an in point to start from, and the list must still have room under
    // media::kMaxKeptRanges.
    draw_button(ui, painter, kKeepRange, "Keep range", studio_target(cmd::KeepRange{}), ButtonStyle::Secondary,
                editable && s.in_point_ms && s.kept_ranges.size() < media::kMaxKeptRanges);
    // Asks only for cuts and no running job, so cuts can be cleared even while the duration is
    // unknown.
    draw_button(ui, painter, kClearCuts, "Clear cuts", studio_target(cmd::ClearCuts{}), ButtonStyle::Secondary,
                !s.kept_ranges.empty() && idle);
    // At least a pixel wide, however narrow the preview.
    text(painter, {kKeptCountLeft, kCutsTop, std::max(r - kKeptCountRoom, 1.0f), kToolRowHeight},
         fmt::format("{} kept", s.kept_ranges.size()), 12, kMuted, FontRole::Text);

    heading(painter, kBlurHeading);
    for (std::size_t k = 0; k < kBlurPresets.size(); ++k) {
        const auto& preset = kBlurPresets[k];
        // A preset counts as set when an equal area is in the list; the state does not record
        // which preset an area came from.
        const bool listed =
            std::find(s.privacy_areas.begin(), s.privacy_areas.end(), preset.area) != s.privacy_areas.end();
        // A preset already listed stays enabled when the list is full, since pressing it is how it
        // is taken off again. Only further ones are held back.
        draw_button(
            ui, painter,
            {kBlurPresetLeft + kBlurPresetPitch * static_cast<float>(k), kBlurTop, kBlurPresetWidth, kToolRowHeight},
            preset.label, studio_target(cmd::TogglePrivacyArea{preset.area}), primary_if(listed),
            editable && (listed || s.privacy_areas.size() < media::kMaxPrivacyAreas));
    }
    // Like clearing the cuts, this does not need a known duration.
    draw_button(ui, painter, kClearBlur, "Clear blur", studio_target(cmd::ClearBlur{}), ButtonStyle::Secondary,
                !s.privacy_areas.empty() && idle);

    const bool has_areas = !s.privacy_areas.empty();
    if (comparing) {
        // Shifting, playing or exporting needs the right clip's duration as well, and editable
        // speaks only for the left one.
        const bool right_known = s.right_duration_ms > 0;
        draw_button(ui, painter, kRightBack, "Right \u22121s", studio_target(cmd::ShiftRightClip{-1000}),
                    ButtonStyle::Secondary, editable && right_known);
        draw_button(ui, painter, kRightForward, "Right +1s", studio_target(cmd::ShiftRightClip{1000}),
                    ButtonStyle::Secondary, editable && right_known);
        // Held back while areas are set, because a comparison shows both clips unblurred, and
        // while a playback is moving the playheads the export would start from.
        draw_button(ui, painter, kExportComparison.at(w), "Export comparison", studio_target(cmd::ExportComparison{}),
                    ButtonStyle::Primary, !has_areas && editable && right_known && !playing);
        // The note takes the place of the play button, as start_studio_playback refuses to run
        // while areas are set.
        if (has_areas) {
            text(painter, {kToolsLeft, kPlayRowTop, r - kBlurredNoteRoom, kPlayRowHeight},
                 "Export the blurred clip first.", 12, kMuted, FontRole::Text);
        } else {
            // While playing, the button is enabled whatever the other conditions say, so that a
            // playback can be stopped from here.
            draw_button(ui, painter, {kToolsLeft, kPlayRowTop, kPlayWidth, kPlayRowHeight},
                        playing ? "Pause comparison" : "Play comparison",
                        studio_target(cmd::ToggleComparisonPlayback{}), ButtonStyle::Primary,
                        playing || (editable && right_known));
        }
    }
    // Moves down to the play row when a comparison fills the row above. It needs something to
    // apply, either a kept range or a privacy area, so an unedited clip cannot be exported.
    draw_button(ui, painter,
                {w - kExportEditRight, comparing ? kPlayRowTop : kCompareRowTop, kExportEditWidth, kPlayRowHeight},
                "Export edited clip", studio_target(cmd::ExportEdit{}), ButtonStyle::Primary,
                !playing && editable && (!s.kept_ranges.empty() || has_areas));
}

}  // namespace

// Tenths are cut off, not rounded: 83456 ms gives 01:23.4. There is no hour part, so an hour reads
// 60:00.0.
std::string studio_time_text(std::uint64_t ms) {
    return fmt::format("{:02}:{:02}.{}", ms / 60'000, ms / 1000 % 60, ms / 100 % 10);
}

// Must measure with the same style and role that heading() draws with, or the size found would not
// fit the drawn text.
float heading_size(paint::Painter& painter, const studio_layout::Heading& h) {
    return paint::fitting_text_size(painter, h.rect, h.text, h.size, studio_layout::kSmallestHeadingSize,
                                    FontStyle::Regular, FontRole::Semibold);
}

// Taking one off the count keeps a full last page from being followed by an empty one. Zero is
// handled first, because the unsigned subtraction would wrap.
std::uint64_t last_list_page(std::size_t count) { return count == 0 ? 0 : (count - 1) / studio_layout::kRowsPerPage; }

// Gives the place one second away in thousandths of the clip, rounded up. From 1000 in a clip of
// 7000 ms a step forward aims at 2000 and gives 286, which is 2002 ms; rounding down would give
// 285 and land short at 1995.
std::uint16_t step_seek_fraction(std::uint64_t playhead_ms, std::uint64_t duration_ms, bool forward) {
    // At 1000 ms or less a step back goes to the start, which also keeps the unsigned subtraction
    // from wrapping.
    const std::uint64_t target = forward ? playhead_ms + 1000 : (playhead_ms > 1000 ? playhead_ms - 1000 : 0);
    const std::uint64_t d = std::max<std::uint64_t>(duration_ms, 1);
    // The target is held to the clip's end before scaling, so the result cannot pass 1000. With a
    // duration of 0 it is 0.
    const std::uint64_t scaled = std::min(target, duration_ms) * 1000;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>((scaled + d - 1) / d, 1000));
}

void paint_recording_studio(ui::UiState& ui, paint::Painter& painter, float w, float h,
                            const recording_tools::StudioState& state, const StudioPageInputs& inputs) {
    const recording_tools::StudioView& studio = state.view();
    // The preview, the timeline and the tools all get this one width, which keeps their edges in
    // line.
    const float r = studio_layout::preview_width(w);
    draw_header_and_replay(ui, painter, w, studio, inputs);

    using namespace studio_layout;
    // While the banner shows, the message line has its own band between the
    // cards and the banner: the cards give up its height.
    const bool message_above_banner = inputs.notice_banner_shown && !studio.message.empty();
    const float card_height = h - kCardBottomMargin - (message_above_banner ? kMessageHeight : 0.0f);
    // Both cards use the same height, so they end level whether or not the message has a band of
    // its own.
    paint::draw_card(painter, {kListCardLeft, kCardTop, kListCardWidth, card_height}, kCardRadius);
    draw_clip_list(ui, painter, studio, inputs);
    draw_moments(ui, painter, studio, inputs);

    paint::draw_card(painter, {kToolsCardLeft, kCardTop, w - (kToolsCardLeft + kToolsCardRightMargin), card_height},
                     kCardRadius);
    draw_preview_area(painter, r, studio);
    draw_timeline(ui, painter, w, r, studio);
    draw_tools(ui, painter, w, r, studio);

    if (!studio.message.empty()) {
        // The offset is measured up from the bottom of the page, so the larger the number, the
        // higher the message stands.
        const float bottom = message_above_banner ? kMessageAboveBannerOffset : kMessageBottomOffset;
        text(painter, {kMessageLeft, h - bottom, w - kMessageInset, kMessageHeight}, studio.message, 13, kMuted,
             FontRole::Text);
    }
}

// Draws one still in its frame. The caption is the fallback, used when the image is empty or
// cannot be drawn, and the areas are then left out too.
void draw_studio_preview(paint::Painter& painter, Rect rect, std::span<const std::uint8_t> png,
                         std::span<const media::PrivacyArea> areas, std::string_view caption) {
    paint::fill_rounded_rect(painter, rect, 5, kPreviewFill);
    if (!png.empty() && paint::draw_png_fitted(painter, rect, png, paint::PngCaching::Keep)) {
        // A fitted image may not fill the whole frame, so the areas are placed by the rectangle it
        // really covers. Placed by the frame, they would sit beside what they mark.
        if (const auto drawn = paint::png_fitted_rect(rect, png)) {
            for (const media::PrivacyArea& a : areas) {
                // Areas are given in thousandths of the image. From 250 to 750 across an image
                // drawn 400 wide at x 100, the box starts at 200 and is 200 wide.
                const Rect box{drawn->x + a.left * drawn->width / 1000, drawn->y + a.top * drawn->height / 1000,
                               (a.right - a.left) * drawn->width / 1000, (a.bottom - a.top) * drawn->height / 1000};
                paint::fill_rounded_rect(painter, box, 3, kAreaFill);
                paint::stroke_rounded_rect(painter, box, 3, kAreaOutline);
            }
        }
        return;
    }
    paint::draw_text(painter, rect, caption, 13, kMuted, FontStyle::Regular, Align::Centre, FontRole::Text);
}

}  // namespace recording_tools_ui
