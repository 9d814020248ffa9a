/*
 * Paints the training review page anew on every call, from the state held in the workspace, and
 * registers each control with the action it stands for; carrying those actions out is left to
 * others. The page is a header, one body and a status line. The body is the access notice without
 * a snapshot, the tabbed sections without a draft, and otherwise one of two editors for the draft.
 * A Frame built at the start of the paint carries the shared columns and flags to the helpers.
 * Painting also writes back: playback is pumped first, and the scroll positions are fitted once
 * the content has been measured. The status line comes last because the section panel reports
 * through the Frame whether it is still preparing.
 */
#include "review_tools_ui/review_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/text.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "review_tools/change_body.h"
#include "review_tools/display_text.h"
#include "review_tools/preview_playback.h"
#include "review_tools_ui/review_sections.h"
#include "review_tools_ui/review_text.h"
#include "ui/widgets.h"

namespace review_tools_ui {

namespace {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using review_tools::review_display_line;
using review_tools::review_display_paragraph;
using review_tools::ReviewAction;
namespace ra = review_tools::review_action;
using review_tools::ReviewChangeType;
using review_tools::ReviewSection;
using review_tools::ReviewWorkspace;
using review_tools::Snapshot;
using ui::ButtonStyle;

constexpr paint::Color kBright = paint::theme::kInk;
constexpr paint::Color kMuted = paint::theme::kInkMuted;
constexpr paint::Color kStatus = paint::theme::kAccent;  // also the active outline and a lit segment
constexpr paint::Color kIdle = kReviewOutline;
constexpr paint::Color kTabSelected = 0xFF345261;
constexpr paint::Color kTabUnselected = paint::theme::kRowFill;
constexpr paint::Color kWell = 0xFF080E13;
constexpr paint::Color kBox = 0xFF111C24;

// Appended to the text itself while typing, so the caret sits at the end of the text and takes
// part in its layout like any other character.
constexpr std::string_view kCaret = "\u2502";

// The page's columns for one paint.
struct Frame {
    float F = 0;  // content width
    float R = 0;  // content right edge
    float S = 0;  // status line top
    // The page height; the section panels and the draft's text box derive their own heights from
    // it.
    float H = 0;
    // Stacks what would otherwise stand in two columns, and puts the player's controls beside its
    // picture instead of below it.
    bool narrow = false;
    // False while a change is pending or a request is in flight. The controls are then still
    // drawn, but disabled, except for the two that must work in that state: "Back to record" and
    // "Retry exact change".
    bool interactive = false;
    // The section panel had only the progress of its layout to show.
    mutable bool sections_preparing = false;
};

void heading(paint::Painter& painter, Rect rect, std::string_view text, float size) {
    paint::draw_text(painter, rect, text, size, kBright, FontStyle::Bold, Align::Left, FontRole::Display);
}
// The weight comes from the font role, which is why the style stays Regular here, unlike in
// heading().
void semibold(paint::Painter& painter, Rect rect, std::string_view text, float size, paint::Color color,
              Align align = Align::Left) {
    paint::draw_text(painter, rect, text, size, color, FontStyle::Regular, align, FontRole::Semibold);
}
void regular(paint::Painter& painter, Rect rect, std::string_view text, float size, paint::Color color,
             Align align = Align::Left) {
    paint::draw_text(painter, rect, text, size, color, FontStyle::Regular, align, FontRole::Text);
}

// The action doubles as the button's identity: review_target turns it into the target, so two
// buttons with equal actions get equal targets.
void button(ui::UiState& ui, paint::Painter& painter, Rect rect, std::string_view label, const ReviewAction& action,
            ButtonStyle style, bool enabled) {
    ui::draw_button(ui, painter, rect, label, review_target(action), style, enabled);
}

// Null both for no id and for an id that no clip has, so callers need one check for the two cases.
// The result points into the caller's span and lives no longer than it; the "Next recording"
// button also relies on that to work out the clip's index.
const review_tools::Clip* find_clip(std::span<const review_tools::Clip> clips, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& clip : clips) {
        if (clip.id == *id) return &clip;
    }
    return nullptr;
}

// Linear search in which the first match wins. The pointer is into the snapshot's own vector, so
// it is valid only while that snapshot is alive and unchanged.
template <class Item>
const Item* find_by_id(const std::vector<Item>& items, std::uint64_t id) {
    for (const auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// Separate from find_by_id because criteria have text ids and a draft may name none.
const review_tools::Criterion* find_criterion(const Snapshot& snapshot, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& criterion : snapshot.criteria) {
        if (criterion.id == *id) return &criterion;
    }
    return nullptr;
}

// Captions need some text even when the clip is not in the snapshot, hence the general word as a
// fallback.
std::string clip_name_or_recording(std::span<const review_tools::Clip> clips, const std::optional<std::string>& id) {
    const review_tools::Clip* clip = find_clip(clips, id);
    return clip ? review_display_line(clip->name) : std::string("Recording");
}

// The whole box is the click target, not just the text in it. Callers draw the text afterwards,
// since the fill would cover it.
void draw_text_box(ui::UiState& ui, paint::Painter& painter, Rect box, bool active, bool enabled) {
    paint::fill_rounded_rect(painter, box, review_layout::kTextBoxRadius, kBox);
    paint::stroke_rounded_rect(painter, box, review_layout::kTextBoxRadius, active ? kStatus : kIdle);
    ui::add_clickable_area(ui, painter, box, box, review_target(ra::EditDraftText{}), enabled);
}

// Where the text goes on beyond its box: a track along the box's right
// inset and, over it, a thumb as long as the share in view, where it is.
void draw_text_scroll_bar(paint::Painter& painter, Rect box, float view_height, const paint::ScrolledText& laid) {
    using namespace review_layout;
    const Rect track{box.x + box.width - kTextBarRight, box.y + kTextBarInset, kTextBarWidth,
                     box.height - 2 * kTextBarInset};
    // The text's full height: what is in view plus how far it can still be shifted. With a view of
    // 200 and a furthest shift of 300 it is 500, so a track of 190 gets a thumb of 190 * 200 / 500
    // = 76, provided that is above the minimum.
    const float whole = view_height + laid.furthest;
    // Text that fits has nothing to scroll and gets no bar. Written as negated comparisons so that
    // a NaN also ends here, and so that neither division below can be by zero.
    if (!(track.height > 0) || !(laid.furthest > 0) || !(whole > 0)) return;
    // The track's height is applied after the minimum, so in a very short box the thumb fills the
    // track rather than sticking out of it.
    const float thumb = std::min(std::max(track.height * view_height / whole, kTextBarMinThumb), track.height);
    // The share of the way scrolled. It moves the thumb over the track's free part only: at a
    // shift of 150 of 300, a thumb of 76 in a track of 190 starts 57 down, and at 1 its end meets
    // the track's end.
    const float along = std::clamp(laid.shift / laid.furthest, 0.0f, 1.0f);
    paint::fill_rounded_rect(painter, track, kTextBarWidth / 2, kIdle);
    paint::fill_rounded_rect(painter, {track.x, track.y + (track.height - thumb) * along, kTextBarWidth, thumb},
                             kTextBarWidth / 2, kStatus);
}

void draw_header(ui::UiState& ui, paint::Painter& painter, const Frame& f, const ReviewWorkspace& workspace) {
    using namespace review_layout;
    heading(painter, {kLeft, kTitleTop, f.F - kTitleRightRoom, kTitleHeight}, "Training review", 30);
    // Enabled whatever the state, so the reviewer can leave during a request or with a change
    // pending.
    button(ui, painter, {f.R - kBackButtonWidth, kBackButtonTop, kBackButtonWidth, kHeaderButtonHeight},
           "Back to record", ra::Close{}, ButtonStyle::Secondary, true);
    // Until a snapshot is there the record line is left out, and the title and the way back stand
    // alone.
    if (const Snapshot* snapshot = workspace.view().snapshot.get()) {
        regular(painter, {kLeft, kRecordLineTop, f.F, kRecordLineHeight},
                fmt::format("#{}{}{}{}{}", snapshot->record_id, kJoin, review_display_line(snapshot->title), kJoin,
                            review_display_line(snapshot->subject)),
                14, kMuted);
    }
}

// In the band at the page's foot, which the body leaves free.
void draw_status(ui::UiState& ui, paint::Painter& painter, const Frame& f, const ReviewWorkspace& workspace) {
    using namespace review_layout;
    // A change that is pending while no request runs is one waiting to be sent again. During the
    // request itself the button stays hidden, so the same change cannot be started twice from
    // here.
    const bool retry_shown = workspace.view().pending_change.has_value() && !workspace.view().request_in_flight;
    const bool preparing = workspace.view().request_in_flight || f.sections_preparing;
    if (preparing || !workspace.view().message.empty()) {
        // Progress hides the message for as long as it lasts; the message shows again once nothing
        // is being prepared. With neither, the line stays empty.
        const std::string_view text =
            preparing ? std::string_view("Preparing review\u2026") : std::string_view(workspace.view().message);
        // Gives up the button's width and a gap when the retry is shown, so a long message does
        // not run under it.
        regular(painter, {kLeft, f.S, retry_shown ? f.F - (kRetryWidth + kRetryGap) : f.F, kStatusHeight}, text, 13,
                kStatus);
    }
    if (retry_shown) {
        // Passes true instead of the Frame's flag: a pending change makes that flag false, so the
        // button would be disabled exactly when it is needed.
        button(ui, painter,
               {f.R - kRetryWidth, f.S + (kStatusHeight - kHeaderButtonHeight) / 2, kRetryWidth, kHeaderButtonHeight},
               "Retry exact change", ra::RetryPending{}, ButtonStyle::Primary, true);
    }
}

// A missing snapshot can mean that access is still loading or that there is none; the request flag
// tells the two apart. The refresh is disabled during the request through f.interactive.
void draw_no_access(ui::UiState& ui, paint::Painter& painter, const Frame& f, const ReviewWorkspace& workspace) {
    using namespace review_layout;
    semibold(painter, {kLeft, kAccessNoticeTop, f.F, kNoticeHeight},
             workspace.view().request_in_flight ? "Loading access for this report\u2026"
                                                : "Review access is unavailable for this report.",
             16, kBright);
    button(ui, painter, {kLeft, kNoticeButtonTop, kAccessRefreshWidth, kHeaderButtonHeight}, "Refresh access",
           ra::Refresh{}, ButtonStyle::Primary, f.interactive);
}

// The section panel and, when its content is taller, the page buttons.
void draw_section_panel(ui::UiState& ui, paint::Painter& painter, const Frame& f, Rect panel,
                        ReviewWorkspace& workspace, const Snapshot& snapshot) {
    using namespace review_layout;
    // Both are filled in by the call below, which measures the section while drawing it; they hold
    // nothing useful before that.
    float content = 0;
    ReviewPanelPages pages;
    draw_review_side_panel(ui, painter, panel, kSectionPanelRadius, workspace, f.interactive, snapshot, content,
                           &pages);
    // Asked after the panel has been drawn, so that the answer covers the work this paint has just
    // waited for. Kept in the Frame for draw_status.
    f.sections_preparing = review_sections_waited(painter.resources());
    // The scroll stays where it was until the section it scrolls is ready.
    if (f.sections_preparing) return;
    const float h = panel.height;
    // Must come before the offset is read below: the section may have become shorter since the
    // last paint, and the buttons' steps have to start from the fitted position.
    review_tools::fit_review_scroll(workspace, pages.end);
    if (!(content > h)) return;
    const float y = panel.y + h + kPageButtonsGap;
    const float at = workspace.view().scroll_offset;
    // The page targets are absolute offsets but a scroll action takes a step, hence the
    // difference: at 420 with the page above starting at 100, the step is -320. Without a target
    // the step is 0 and the button is disabled, as it is when the target would not move the view
    // up.
    button(ui, painter, {f.R - kPageUpRight, y, kPageUpWidth, kPageButtonHeight}, "Page up",
           ra::Scroll{scroll_step_pixels(std::round(pages.up.value_or(at) - at))}, ButtonStyle::Secondary,
           f.interactive && pages.up && *pages.up < at);
    // Mirrors the button above: the step is positive, for example 280 from 420 to 700, and the
    // target has to lie beyond the current offset.
    button(ui, painter, {f.R - kPageDownRight, y, kPageDownWidth, kPageButtonHeight}, "Page down",
           ra::Scroll{scroll_step_pixels(std::round(pages.down.value_or(at) - at))}, ButtonStyle::Secondary,
           f.interactive && pages.down && *pages.down > at);
}

void draw_sections(ui::UiState& ui, paint::Painter& painter, const Frame& f, ReviewWorkspace& workspace,
                   const Snapshot& snapshot) {
    using namespace review_layout;
    const float left = kLeft;
    // Collected first because the number of visible tabs decides how wide each one is.
    std::vector<ReviewSection> visible;
    for (ReviewSection section : review_tools::review_section_order) {
        if (review_tools::review_section_visible(snapshot, section)) visible.push_back(section);
    }
    // Leaving here also keeps the tab width below from being divided by zero.
    if (visible.empty()) {
        regular(painter, {left, kNoSectionsNoticeTop, f.F, kNoticeHeight},
                "No review tools are available with your current permissions.", 15, kMuted);
        button(ui, painter, {left, kNoticeButtonTop, kNoSectionsRefreshWidth, kHeaderButtonHeight}, "Refresh access",
               ra::Refresh{}, ButtonStyle::Secondary, f.interactive);
        return;
    }
    // The visible tabs share the row equally after the room for the Refresh button is taken off,
    // so hiding a section widens the others.
    const float tab_width = (f.F - kTabsRightRoom) / static_cast<float>(visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const bool selected = visible[i] == workspace.view().section;
        // The gap is cut from the tab's own width while the tabs still start tab_width apart, so
        // they do not drift to the right.
        const Rect tab{left + static_cast<float>(i) * tab_width, kTabsTop, tab_width - kTabGap, kHeaderButtonHeight};
        paint::fill_rounded_rect(painter, tab, kTabRadius, selected ? kTabSelected : kTabUnselected);
        // In the smallest windows the longest labels get a little smaller
        // rather than cut.
        const std::string_view label = review_tools::review_section_label(visible[i]);
        const float size = paint::fitting_text_size(painter, tab, label, kTabLabelSize, kTabLabelSmallest,
                                                    FontStyle::Regular, FontRole::Semibold);
        semibold(painter, tab, label, size, selected ? kBright : kMuted, Align::Centre);
        ui::add_clickable_area(ui, painter, tab, tab, review_target(ra::SelectSection{visible[i]}), f.interactive);
    }
    button(ui, painter, {f.R - kRefreshWidth, kTabsTop, kRefreshWidth, kHeaderButtonHeight}, "Refresh", ra::Refresh{},
           ButtonStyle::Secondary, f.interactive);

    const float top = kSectionsTop;
    const float content_height = sections_height(f.H);
    // The recording belongs to the evidence section alone; the other sections get the full width.
    if (workspace.view().section != ReviewSection::Evidence) {
        draw_section_panel(ui, painter, f, {left, top, f.F, content_height}, workspace, snapshot);
        return;
    }
    if (f.narrow) {
        // Without clips the player shows just a heading and one line, so it takes less height and
        // leaves the rest to the panel below.
        const float p = snapshot.clips.empty() ? kStackedRecordingHeightNoClips : kStackedRecordingHeight;
        draw_review_recording_panel(ui, painter, {left, top, f.F, p}, workspace, snapshot.clips, f.interactive, true);
        // What is left under the player, but never less than the minimum, so in a low window the
        // stack can be taller than content_height instead of squeezing the panel flat.
        draw_section_panel(
            ui, painter, f,
            {left, top + p + kStackGap, f.F, std::max(content_height - p - kStackGap, kStackedPanelMinHeight)},
            workspace, snapshot);
        return;
    }
    // The player's column stops growing at a maximum; in a wide window the extra width goes to the
    // section panel, which takes all that remains after the gap.
    const float wr = std::min(kRecordingColumnShare * f.F, kRecordingColumnMax);
    draw_review_recording_panel(ui, painter, {left, top, wr, content_height}, workspace, snapshot.clips, f.interactive,
                                false);
    draw_section_panel(ui, painter, f, {left + wr + kColumnGap, top, f.F - wr - kColumnGap, content_height}, workspace,
                       snapshot);
}

// There is no default case, so a compiler that checks enum switches can point out a type added
// later. Linking a criterion yields no title because its own editor draws its headings.
std::string_view change_title(ReviewChangeType type) {
    switch (type) {
        case ReviewChangeType::Comment:
            return "Add timestamped comment";
        case ReviewChangeType::ResolveComment:
            return "Resolve comment";
        case ReviewChangeType::AssignTask:
            return "Assign co-trainer task";
        case ReviewChangeType::Handoff:
            return "Hand off report";
        case ReviewChangeType::CompleteTask:
            return "Complete task";
        case ReviewChangeType::RequestAmendment:
            return "Request amendment";
        case ReviewChangeType::RespondAmendment:
            return "Respond to amendment";
        case ReviewChangeType::LinkCriterion:
            break;
    }
    return "";
}

// The label of the draft's text field; empty for the changes without one.
std::string_view text_field_label(ReviewChangeType type) {
    // The change editor takes an empty label to mean that the change has no text. A type that
    // needs text must therefore have a label here, or it gets no box and can be confirmed without
    // any.
    switch (type) {
        case ReviewChangeType::Comment:
            return "Comment";
        case ReviewChangeType::AssignTask:
            return "Task instructions";
        case ReviewChangeType::Handoff:
            return "Handoff notes";
        case ReviewChangeType::RequestAmendment:
            return "Requested changes";
        case ReviewChangeType::RespondAmendment:
            return "Response";
        case ReviewChangeType::ResolveComment:
        case ReviewChangeType::LinkCriterion:
        case ReviewChangeType::CompleteTask:
            break;
    }
    return "";
}

// Tells the reviewer what the draft acts on, by looking its ids up in the snapshot. An id that is
// not found gives an empty line instead of an error, so the editor can still be drawn and
// cancelled.
std::string change_context(const review_tools::ReviewDraft& draft, const Snapshot& snapshot) {
    switch (draft.change_type) {
        case ReviewChangeType::Comment: {
            // The criterion is optional for a comment; without one the line ends after the
            // recording and the time.
            const review_tools::Criterion* criterion = find_criterion(snapshot, draft.criterion_id);
            return fmt::format("{}{}{}   {}", clip_name_or_recording(snapshot.clips, draft.clip_id), kJoin,
                               review_time_text(draft.at_ms),
                               criterion ? review_display_line(criterion->title) : std::string());
        }
        case ReviewChangeType::ResolveComment:
            if (const auto* comment = find_by_id(snapshot.comments, draft.target_id)) {
                return fmt::format("{}{}{}", review_display_line(comment->author), kJoin,
                                   review_display_paragraph(comment->body));
            }
            return {};
        case ReviewChangeType::AssignTask:
        case ReviewChangeType::Handoff:
            // The draft may have no trainer yet, so both the choice and its lookup are checked.
            if (draft.trainer) {
                if (const auto* trainer = find_by_id(snapshot.trainers, *draft.trainer)) {
                    return fmt::format("Trainer{}{}", kJoin, review_display_line(trainer->name));
                }
            }
            return {};
        case ReviewChangeType::CompleteTask:
            if (const auto* task = find_by_id(snapshot.tasks, draft.target_id)) {
                return fmt::format("{}{}{}", review_display_line(task->assignee), kJoin,
                                   review_display_line(task->title));
            }
            return {};
        case ReviewChangeType::RequestAmendment:
            return review_display_line(snapshot.title);
        case ReviewChangeType::RespondAmendment:
            if (const auto* amendment = find_by_id(snapshot.amendments, draft.target_id)) {
                return review_display_paragraph(amendment->request);
            }
            return {};
        case ReviewChangeType::LinkCriterion:
            break;
    }
    return {};
}

// The draft must be set: it is dereferenced without a check, and draw_review_screen comes here
// only when there is one.
void draw_change_editor(ui::UiState& ui, paint::Painter& painter, const Frame& f, ReviewWorkspace& workspace,
                        const Snapshot& snapshot) {
    using namespace review_layout;
    const float left = kLeft;
    // Held as a reference and read again after fit_draft_scroll, so that call must not replace or
    // drop the draft.
    const review_tools::ReviewDraft& draft = *workspace.view().draft;
    heading(painter, {left, kChangeTitleTop, f.F, kChangeTitleHeight}, change_title(draft.change_type), 22);
    regular(painter, {left, kChangeContextTop, f.F, kChangeContextHeight}, change_context(draft, snapshot), 14, kMuted);

    const std::string_view label = text_field_label(draft.change_type);
    const bool takes_text = !label.empty();
    // Without a text field the buttons move up to where the label would have been; with one, y is
    // set again below the box.
    float y = kChangeLabelTop;
    if (takes_text) {
        // As tall as the page leaves: a long comment is read whole before
        // it is confirmed wherever the window gives it the room.
        const float hb = std::max(f.H - kChangeTextRoom, kChangeTextMinHeight);
        semibold(painter, {left, kChangeLabelTop, f.F, kChangeLabelHeight}, label, 13, kBright);
        const Rect box{left, kChangeTextTop, f.F, hb};
        draw_text_box(ui, painter, box, workspace.view().draft_text_active, f.interactive);
        // Laid from the top and scrolled by the wheel; while typing, the
        // lines at the caret stay in view however many lines the text has,
        // until the wheel takes the text elsewhere.
        const Rect text_rect{kChangeTextLeft, kChangeTextTop + kChangeTextInsetTop, f.F - kChangeTextInsetWidth,
                             hb - kChangeTextInsetHeight};
        const bool typing = workspace.view().draft_text_active;
        // An infinite offset asks for the furthest shift there is. The caret is the last
        // character, so the end of the text is where it can be seen, and the text's height need
        // not be known beforehand.
        const float offset = review_tools::review_draft_follows_caret(workspace)
                                 ? std::numeric_limits<float>::infinity()
                                 : workspace.view().draft_scroll;
        const paint::ScrolledText laid =
            paint::draw_scrolled_text_block(painter, text_rect, typing ? draft.text + std::string(kCaret) : draft.text,
                                            14, kBright, FontStyle::Regular, FontRole::Text, offset);
        // How far the text can scroll is known only after it has been laid out at this width, so
        // the limit is handed back to the workspace here, for the stored offset to be fitted to
        // it.
        review_tools::fit_draft_scroll(workspace, laid.furthest);
        draw_text_scroll_bar(painter, box, text_rect.height, laid);
        y = kChangeTextTop + hb + kChangeButtonsGap;
    }
    button(ui, painter, {left, y, kChangeCancelWidth, kChangeButtonHeight}, "Cancel", ra::CancelChange{},
           ButtonStyle::Secondary, f.interactive);
    // Spaces alone do not count as text: a draft of three spaces leaves "Confirm change" disabled.
    // The draft itself is not altered.
    const bool has_text = !core::trim_unicode_space(draft.text).empty();
    button(ui, painter, {f.R - kChangeConfirmWidth, y, kChangeConfirmWidth, kChangeButtonHeight}, "Confirm change",
           ra::ConfirmChange{}, ButtonStyle::Primary, f.interactive && (!takes_text || has_text));
}

// Shows the frame a criterion is to be linked to, and beside or below it the criterion with an
// optional score. As in draw_change_editor, the draft must be set.
void draw_frame_link_editor(ui::UiState& ui, paint::Painter& painter, const Frame& f, const ReviewWorkspace& workspace,
                            const Snapshot& snapshot) {
    using namespace review_layout;
    const float left = kLeft;
    const review_tools::ReviewDraft& draft = *workspace.view().draft;
    const float wf = f.narrow ? f.F : std::min(kFrameWellShare * f.F, kFrameWellMax);
    // In the wide layout the height follows the width up to a limit; in the narrow one it is
    // fixed, because the rubric has to fit underneath.
    const float hf = f.narrow ? kFrameWellNarrowHeight : std::min(kFrameWellAspect * wf, kFrameWellMaxHeight);
    semibold(painter, {left, kFrameHeadingTop, wf, kFrameHeadingHeight}, "Selected frame", 17, kBright);
    const Rect well{left, kFrameWellTop, wf, hf};
    paint::fill_rounded_rect(painter, well, kFrameWellRadius, kWell);
    // The frame may be absent; the dark well then stays empty and the layout does not move.
    if (workspace.view().frame) paint::draw_png_fitted(painter, well, *workspace.view().frame, paint::PngCaching::Keep);
    // The time comes from the draft, not from the player's position, so the caption names the
    // moment that will be linked.
    regular(painter, {left, kFrameWellTop + hf + kFrameCaptionGap, wf, kFrameCaptionHeight},
            fmt::format("{}{}{}", review_time_text(draft.at_ms), kJoin,
                        clip_name_or_recording(snapshot.clips, draft.clip_id)),
            13, kMuted);

    // Placed for two columns first; the narrow case below overrides all three values to put the
    // rubric under the picture at full width.
    float x = left + wf + kRubricGap;
    float wc = f.F - wf - kRubricGap;
    float y0 = kFrameHeadingTop;
    if (f.narrow) {
        x = left;
        wc = f.F;
        y0 = kFrameWellTop + hf + kRubricStackedGap;
    }
    const review_tools::Criterion* criterion = find_criterion(snapshot, draft.criterion_id);
    semibold(painter, {x, y0, wc, kRubricHeadingHeight}, "Rubric assessment", 17, kBright);
    semibold(painter, {x, y0 + kCriterionOffset, wc, f.narrow ? kCriterionNarrowHeight : kCriterionHeight},
             criterion ? review_display_line(criterion->title) : std::string(), 15, kBright);
    float y = y0 + (f.narrow ? kScoreNarrowOffset : kScoreOffset);

    // scoring_possible has to come first: the lines below dereference the lowest score, the
    // highest score and the step, each of which a criterion may lack.
    if (criterion && review_tools::scoring_possible(snapshot, *criterion)) {
        paint::draw_text(
            painter, {x, y, wc, kScoreLineHeight},
            fmt::format("Score   {} to {}{}Step {}", review_tools::plain_number_text(*criterion->score_min),
                        review_tools::plain_number_text(*criterion->score_max), kJoin,
                        review_tools::plain_number_text(*criterion->score_step)),
            13, kBright, FontStyle::Bold, Align::Left, FontRole::Text);
        draw_text_box(ui, painter, {x, y + kScoreBoxOffset, wc, kScoreBoxHeight}, workspace.view().draft_text_active,
                      f.interactive);
        // The order matters: typing wins even over an empty draft, so that the caret shows at
        // once; then comes text already entered, then the saved score, such as "Keep current score
        // (3)", and last the hint. The last two are display only and never enter the draft.
        std::string shown;
        if (workspace.view().draft_text_active) {
            shown = draft.text + std::string(kCaret);
        } else if (!draft.text.empty()) {
            shown = draft.text;
        } else if (criterion->score) {
            shown = fmt::format("Keep current score ({})", review_tools::plain_number_text(*criterion->score));
        } else {
            shown = "Optional score";
        }
        regular(painter, {x + kScoreTextInset, y + kScoreBoxOffset, wc - 2 * kScoreTextInset, kScoreBoxHeight}, shown,
                14, kBright);
        // Moves the buttons below the score block; without scoring they take its place.
        y += kScoreBlockHeight;
    }

    // An empty draft is valid here, unlike in the text editor, since the score is optional: the
    // label tells the reviewer whether a score goes along with the link. The action is the same
    // for both labels.
    const std::string_view confirm = draft.text.empty() ? "Confirm timestamp link" : "Save score and link";
    const ReviewAction confirm_action = ra::ConfirmChange{};
    const ReviewAction cancel_action = ra::CancelChange{};
    if (f.narrow) {
        // Two equal buttons with one gap between them: a width of 410 and a gap of 10 give 200
        // each.
        const float half = (wc - kLinkButtonsGap) / 2;
        button(ui, painter, {x, y, half, kLinkButtonHeight}, confirm, confirm_action, ButtonStyle::Primary,
               f.interactive);
        button(ui, painter, {left + half + kLinkButtonsGap, y, half, kLinkButtonHeight}, "Cancel", cancel_action,
               ButtonStyle::Secondary, f.interactive);
    } else {
        button(ui, painter, {x, y, wc, kLinkButtonHeight}, confirm, confirm_action, ButtonStyle::Primary,
               f.interactive);
        button(ui, painter, {x, y + kLinkCancelOffset, wc, kLinkCancelHeight}, "Cancel", cancel_action,
               ButtonStyle::Secondary, f.interactive);
    }
}

}  // namespace

// Draws the player into the given rectangle: title, picture, timeline and controls, as far as the
// state has them. The caller decides through "enabled" whether the controls respond, and through
// "narrow" whether they stand to the right of the picture or under it.
void draw_review_recording_panel(ui::UiState& ui, paint::Painter& painter, Rect rect, const ReviewWorkspace& workspace,
                                 std::span<const review_tools::Clip> clips, bool enabled, bool narrow) {
    using namespace review_layout;
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float f = std::min(kNarrowWellShare * w, kNarrowWellMax);
    // Left edge of the controls. In the narrow layout it lies past the picture: x 20, a picture of
    // 240 and a gap of 16 give 276, and with w 600 the controls are 344 wide. Otherwise g equals x
    // and c equals w.
    const float g = narrow ? x + f + kNarrowWellGap : x;
    const float c = w - (g - x);

    // Must return before clips.front() is used below, which needs at least one clip.
    if (clips.empty()) {
        semibold(painter, {x, y, c, kPlayerTitleHeight}, "Recording", 17, kBright);
        regular(painter, {x, y + kPlayerLineOffset, w, kPlayerEmptyLineHeight},
                "This report has no recordings available to review.", 14, kMuted);
        return;
    }
    semibold(painter, {g, y, c, kPlayerTitleHeight}, "Recording", 17, kBright);
    // Null when nothing is selected or the selected id is not among these clips. The name and
    // "Open recording" then fall back to the first clip, but the timeline is left out.
    const review_tools::Clip* selected = find_clip(clips, workspace.view().selected_clip);
    const review_tools::Clip& shown_clip = selected ? *selected : clips.front();
    regular(painter, {g, y + kPlayerLineOffset, c, kPlayerClipNameHeight}, review_display_line(shown_clip.name), 13,
            kMuted);

    // In the wide layout the picture's height follows its width, then shrinks to leave room for
    // the controls, though not below a minimum. In the narrow layout the controls are beside it,
    // so it takes the full height.
    const Rect well =
        narrow ? Rect{x, y, f, rect.height}
               : Rect{x, y + kPlayerWellOffset, w,
                      std::min(kPlayerWellAspect * w, std::max(rect.height - kPlayerWellRoom, kPlayerWellMinHeight))};
    paint::fill_rounded_rect(painter, well, kPlayerWellRadius, kWell);
    if (workspace.view().frame) {
        paint::draw_png_fitted(painter, well, *workspace.view().frame, paint::PngCaching::Keep);
    } else {
        regular(painter, well,
                workspace.view().request_in_flight ? "Preparing video\u2026" : "Open recording to review", 13, kMuted,
                Align::Centre);
    }

    // The top of the next control; each block that is drawn moves it down, so a block left out
    // leaves no hole.
    float a = y + kPlayerWellOffset;
    if (!narrow) a += well.height + kPlayerControlsGap;
    if (selected) {
        const std::uint64_t duration = selected->duration_ms;
        semibold(painter, {g, a, c, kPositionHeight},
                 fmt::format("{} / {}", review_time_text(workspace.view().position_ms), review_time_text(duration)), 13,
                 kBright);
        const auto segments = static_cast<float>(kTimelineSegments);
        for (std::uint64_t i = 0; i < kTimelineSegments; ++i) {
            // Multiplied before dividing, so rounding does not add up along the row. With 20
            // segments and 10010 ms, segment 3 starts at 1501, where dividing first would give
            // 1500. A duration of 0 puts every segment at 0 without harm.
            const std::uint64_t at = i * duration / kTimelineSegments;
            const Rect segment{g + static_cast<float>(i) * c / segments, a + kTimelineOffset,
                               c / segments - kTimelineSegmentGap, kTimelineHeight};
            // Lit once the position has reached the segment's start; the first starts at 0 and is
            // therefore lit from the beginning.
            paint::fill_rounded_rect(painter, segment, kTimelineSegmentRadius,
                                     workspace.view().position_ms >= at ? kStatus : kIdle);
            // Carries the clip's id with the time, so the target says which recording the moment
            // belongs to.
            ui::add_clickable_area(ui, painter, segment, segment, review_target(ra::SeekMoment{selected->id, at}),
                                   enabled);
        }
        a += kTimelineAdvance;
    }
    // Stepping and playing need a frame on show, so until there is one the single button offered
    // is the one that opens the recording.
    if (!workspace.view().frame) {
        button(ui, painter, {g, a, c, kClipButtonHeight}, "Open recording", ra::OpenClip{shown_clip.id},
               ButtonStyle::Primary, enabled);
        return;
    }
    if (clips.size() > 1) {
        // With no selection the first clip is the one shown, so the next is index 1, which exists
        // because there are at least two.
        std::size_t next = 1;
        // The index comes from the pointer's distance to the span's start, and the remainder wraps
        // the last clip to the first: of three clips, index 2 leads to 3 % 3 = 0.
        if (selected) next = static_cast<std::size_t>(selected - clips.data() + 1) % clips.size();
        button(ui, painter, {g, a, c, kClipButtonHeight}, "Next recording", ra::OpenClip{clips[next].id},
               ButtonStyle::Primary, enabled);
        a += kClipButtonAdvance;
    }
    // Three equal buttons and the two gaps between them: a width of 320 with gaps of 10 gives 100
    // each.
    const float bw = (c - 2 * kStepButtonGap) / 3;
    // Steps are in milliseconds, so this goes back the one second its label names.
    button(ui, painter, {g, a, bw, kStepButtonHeight}, "\u22121 sec", ra::Step{-1000}, ButtonStyle::Secondary, enabled);
    button(ui, painter, {g + bw + kStepButtonGap, a, bw, kStepButtonHeight},
           workspace.view().playback ? "Pause" : "Play", ra::TogglePlayback{}, ButtonStyle::Primary, enabled);
    button(ui, painter, {g + 2 * (bw + kStepButtonGap), a, bw, kStepButtonHeight}, "+1 sec", ra::Step{1000},
           ButtonStyle::Secondary, enabled);
}

// Playback is pumped before anything is read, so that the position and frame are the same for
// every part of this paint. The workspace is taken by mutable reference for this and for fitting
// the scroll offsets.
void draw_review_screen(ui::UiState& ui, paint::Painter& painter, float width, float height,
                        ReviewWorkspace& workspace) {
    (void)review_tools::pump_review_playback(workspace);
    Frame f;
    f.F = review_layout::content_width(width);
    f.R = review_layout::kLeft + f.F;
    f.S = review_layout::status_top(height);
    f.H = height;
    f.narrow = review_layout::narrow(width);
    // Worked out once, after the pump, so that all controls of one paint agree on whether they
    // respond.
    f.interactive = !workspace.view().pending_change && !workspace.view().request_in_flight;

    draw_header(ui, painter, f, workspace);
    // A plain pointer that does not keep the snapshot alive: nothing called during the paint may
    // replace the workspace's snapshot.
    const Snapshot* snapshot = workspace.view().snapshot.get();
    // The snapshot is tested before the draft because both editors look the draft's ids up in it;
    // without one, even an existing draft gives way to the access notice.
    if (!snapshot) {
        draw_no_access(ui, painter, f, workspace);
    } else if (!workspace.view().draft) {
        draw_sections(ui, painter, f, workspace, *snapshot);
    } else if (workspace.view().draft->change_type == ReviewChangeType::LinkCriterion) {
        draw_frame_link_editor(ui, painter, f, workspace, *snapshot);
    } else {
        draw_change_editor(ui, painter, f, workspace, *snapshot);
    }
    draw_status(ui, painter, f, workspace);
}

}  // namespace review_tools_ui
