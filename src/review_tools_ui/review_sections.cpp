#include "review_tools_ui/review_sections.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "review_tools/change_body.h"
#include "review_tools/display_text.h"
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
using review_tools::ReviewChangeType;

constexpr paint::Color kBright = 0xFFF0F5FC;
constexpr paint::Color kMuted = 0xFFBDCBD9;
constexpr paint::Color kCardFill = 0xFF19262F;
constexpr paint::Color kCardFillSelected = 0xFF2D4854;
constexpr paint::Color kCardOutline = 0xFF405360;
constexpr paint::Color kCardOutlineSelected = 0xFFABE3F5;
constexpr paint::Color kChangeButtonFill = 0xFF2D454F;

constexpr float kHeadingHeight = 26;
constexpr float kHeadingAdvance = 32;
constexpr float kGap = 6;
constexpr float kChangeButtonHeight = 31;
constexpr float kChangeButtonAdvance = 37;

// Whether an element at the cursor with this height overlaps the panel; the
// top it gets either way.
struct Placement {
    float y = 0;
    bool visible = false;
};

Placement place(const ReviewPanelLayout& layout, float height) {
    const float y = layout.top + layout.cursor - layout.scroll;
    return {y, layout.top < y + height && y < layout.top + layout.height};
}

Rect panel_rect(const ReviewPanelLayout& layout) { return {layout.x, layout.top, layout.width, layout.height}; }

const review_tools::Clip* find_clip(const review_tools::Snapshot& snapshot, std::string_view id) {
    for (const auto& clip : snapshot.clips) {
        if (clip.id == id) return &clip;
    }
    return nullptr;
}

const review_tools::Criterion* find_criterion(const review_tools::Snapshot& snapshot,
                                              const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& criterion : snapshot.criteria) {
        if (criterion.id == *id) return &criterion;
    }
    return nullptr;
}

std::string criterion_body(const review_tools::Criterion& criterion) {
    std::string body = review_display_paragraph(criterion.assessment);
    if (criterion.score) {
        if (!body.empty()) body += '\n';
        body += "Score   " + review_tools::plain_number_text(*criterion.score);
    }
    if (body.empty()) body = "Select criterion";
    return body;
}

void draw_evidence(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
                   const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    const bool has_frame = workspace.frame.has_value();
    draw_review_heading(layout, "Rubric criteria");
    if (snapshot.criteria.empty()) draw_review_text_block(layout, "No criteria supplied for this record.");
    for (const auto& criterion : snapshot.criteria) {
        draw_review_card(layout, review_display_line(criterion.title), criterion_body(criterion),
                         ReviewAction::select_criterion(criterion.id), workspace.selected_criterion == criterion.id);
        for (const auto& moment : criterion.moments) {
            const review_tools::Clip* clip = find_clip(snapshot, moment.clip_id);
            if (!clip) continue;
            draw_review_card(
                layout, fmt::format("{}{}{}", review_time_text(moment.at_ms), kJoin, review_display_line(clip->name)),
                "Go to linked evidence", ReviewAction::seek_moment(moment.clip_id, moment.at_ms), false);
        }
    }
    if (workspace.selected_criterion && can.link_criterion && has_frame) {
        const review_tools::Criterion* selected = find_criterion(snapshot, workspace.selected_criterion);
        const bool scorable = selected && review_tools::scoring_possible(snapshot, *selected);
        draw_change_button(layout, scorable ? "Score or link current frame" : "Link current frame",
                           ReviewChangeType::LinkCriterion, 0);
    }

    draw_review_heading(layout, "Reviewer comments");
    if (has_frame && can.comment) draw_change_button(layout, "Comment on this frame", ReviewChangeType::Comment, 0);
    if (snapshot.comments.empty()) draw_review_text_block(layout, "No timestamped comments yet.");
    for (const auto& comment : snapshot.comments) {
        const std::string title =
            fmt::format("{}{}{}{}{}", review_time_text(comment.moment.at_ms), kJoin,
                        review_display_line(comment.author), kJoin, comment.resolved ? "Resolved" : "Open");
        std::string body = review_display_paragraph(comment.body);
        if (const review_tools::Criterion* criterion = find_criterion(snapshot, comment.criterion_id)) {
            body = review_display_line(criterion->title) + "\n" + body;
        }
        std::optional<ReviewAction> action;
        if (find_clip(snapshot, comment.moment.clip_id)) {
            action = ReviewAction::seek_moment(comment.moment.clip_id, comment.moment.at_ms);
        }
        draw_review_card(layout, title, body, action, false);
        if (!comment.resolved && can.resolve) {
            draw_change_button(layout, "Resolve comment", ReviewChangeType::ResolveComment, comment.id);
        }
    }
}

void draw_team(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
               const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    draw_review_heading(layout, "Co-trainers");
    if (!snapshot.lead_trainer.empty()) {
        draw_review_text_block(layout,
                               fmt::format("Lead trainer{}{}", kJoin, review_display_line(snapshot.lead_trainer)));
    }
    for (const auto& trainer : snapshot.trainers) {
        draw_review_card(layout, review_display_line(trainer.name), "Select trainer",
                         ReviewAction::select_trainer(trainer.id), workspace.selected_trainer == trainer.id);
    }
    if (snapshot.trainers.empty()) draw_review_text_block(layout, "No authorized co-trainers available.");
    if (workspace.selected_trainer) {
        if (can.assign) draw_change_button(layout, "Assign task", ReviewChangeType::AssignTask, 0);
        if (can.handoff) draw_change_button(layout, "Hand off report", ReviewChangeType::Handoff, 0);
    }

    draw_review_heading(layout, "Assigned tasks");
    for (const auto& task : snapshot.tasks) {
        draw_review_card(
            layout, review_display_line(task.title),
            fmt::format("{}{}{}", review_display_line(task.assignee), kJoin, task.complete ? "Complete" : "Open"),
            std::nullopt, false);
        if (!task.complete && can.complete_task) {
            draw_change_button(layout, "Mark complete", ReviewChangeType::CompleteTask, task.id);
        }
    }
    if (snapshot.tasks.empty()) draw_review_text_block(layout, "No tasks on this report.");
}

void draw_changes(ReviewPanelLayout& layout, const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    draw_review_heading(layout, "Amendments");
    if (can.request_amendment) {
        draw_change_button(layout, "Request changes", ReviewChangeType::RequestAmendment, 0);
    }
    for (const auto& amendment : snapshot.amendments) {
        draw_review_card(layout,
                         fmt::format("{}{}{}", review_display_line(amendment.requested_by), kJoin,
                                     amendment.resolved ? "Resolved" : "Open"),
                         review_display_paragraph(amendment.request), std::nullopt, false);
        if (amendment.response) {
            draw_review_card(layout, "Trainer response", review_display_paragraph(*amendment.response), std::nullopt,
                             false);
        }
        if (can.respond && !amendment.resolved) {
            draw_change_button(layout, "Respond to request", ReviewChangeType::RespondAmendment, amendment.id);
        }
    }
    if (snapshot.amendments.empty()) draw_review_text_block(layout, "No amendments requested.");

    if (snapshot.comparison_label.empty() && snapshot.differences.empty()) return;
    draw_review_heading(layout, "Submission changes");
    if (!snapshot.comparison_label.empty()) {
        draw_review_text_block(layout, review_display_paragraph(snapshot.comparison_label));
    }
    auto shown = [](const std::string& value) {
        return value.empty() ? std::string("(empty)") : review_display_line(value);
    };
    for (const auto& difference : snapshot.differences) {
        draw_review_card(layout, review_display_line(difference.field),
                         fmt::format("Before   {}\nAfter       {}", shown(difference.before), shown(difference.after)),
                         std::nullopt, false);
    }
}

void draw_history(ReviewPanelLayout& layout, const review_tools::Snapshot& snapshot) {
    draw_review_heading(layout, "Trainee history");
    draw_review_text_block(layout, review_display_line(snapshot.subject));
    for (const auto& item : snapshot.history) {
        draw_review_card(
            layout, fmt::format("{}{}{}", review_display_line(item.reference), kJoin, review_display_line(item.title)),
            fmt::format("{}{}{}{}{}\n{}", review_display_line(item.recorded_at), kJoin,
                        review_display_line(item.status), kJoin, review_display_line(item.trainer),
                        review_display_paragraph(item.summary)),
            std::nullopt, false);
    }
    if (snapshot.history.empty()) draw_review_text_block(layout, "No earlier training records in your current scope.");
}

void draw_evidence_log(ReviewPanelLayout& layout, const review_tools::Snapshot& snapshot) {
    draw_review_heading(layout, "Evidence revision history");
    for (const auto& item : snapshot.audit) {
        draw_review_card(layout, fmt::format("Revision {}{}{}", item.revision, kJoin, review_display_line(item.event)),
                         fmt::format("{}{}{}\n{}", review_display_line(item.at), kJoin, review_display_line(item.actor),
                                     review_display_line(item.clip_name)),
                         std::nullopt, false);
    }
    if (snapshot.audit.empty()) draw_review_text_block(layout, "No evidence events visible for this record.");
}

}  // namespace

float measure_text_lines(std::string_view text, float width) {
    const double per_line = std::max(static_cast<double>(width), 1.0);
    double lines = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A piece runs up to and including its line feed.
        std::size_t chars = 0;
        while (pos < text.size()) {
            const char32_t c = core::next_char(text, pos);
            ++chars;
            if (c == U'\n') break;
        }
        lines += std::max(std::ceil(static_cast<double>(chars) * 7.8 / per_line), 1.0);
    }
    if (lines <= 1) return 23;
    return static_cast<float>(std::max(18 * lines + 5, 43.0));
}

void draw_review_heading(ReviewPanelLayout& layout, std::string_view text) {
    const Placement at = place(layout, kHeadingHeight);
    if (at.visible) {
        paint::draw_text(layout.painter, {layout.x, at.y, layout.width, kHeadingHeight}, text, 17, kBright,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
    }
    layout.cursor += kHeadingAdvance;
}

void draw_review_text_block(ReviewPanelLayout& layout, std::string_view text) {
    const float h = measure_text_lines(text, layout.width);
    const Placement at = place(layout, h);
    if (at.visible) {
        paint::draw_text(layout.painter, {layout.x, at.y, layout.width, h}, text, 13, kMuted, FontStyle::Regular,
                         Align::Left, FontRole::Text);
    }
    layout.cursor += h + kGap;
}

void draw_review_card(ReviewPanelLayout& layout, std::string_view title, std::string_view body,
                      const std::optional<ReviewAction>& action, bool selected) {
    const float th = measure_text_lines(title, layout.width - 20);
    const float bh = measure_text_lines(body, layout.width - 20);
    const float h = th + bh + 13;
    const Placement at = place(layout, h);
    if (at.visible) {
        const Rect card{layout.x, at.y, layout.width, h};
        paint::fill_rounded_rect(layout.painter, card, 6, selected ? kCardFillSelected : kCardFill);
        paint::stroke_rounded_rect(layout.painter, card, 6, selected ? kCardOutlineSelected : kCardOutline);
        paint::draw_text(layout.painter, {layout.x + 9, at.y + 4, layout.width - 18, th}, title, 14, kBright,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(layout.painter, {layout.x + 9, at.y + th + 6, layout.width - 18, bh}, body, 13, kMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        if (action) {
            ui::add_clickable_area(layout.ui, layout.painter, card, panel_rect(layout), review_target(*action),
                                   layout.enabled);
        }
    }
    layout.cursor += h + kGap;
}

void draw_change_button(ReviewPanelLayout& layout, std::string_view label, ReviewChangeType type,
                        std::uint64_t target_id) {
    const Placement at = place(layout, kChangeButtonHeight);
    if (at.visible) {
        const Rect button{layout.x, at.y, layout.width, kChangeButtonHeight};
        paint::fill_rounded_rect(layout.painter, button, 5, kChangeButtonFill);
        paint::draw_text(layout.painter, button, label, 13, kBright, FontStyle::Regular, Align::Centre,
                         FontRole::Semibold);
        ui::add_clickable_area(layout.ui, layout.painter, button, panel_rect(layout),
                               review_target(ReviewAction::prepare_change(type, target_id)), layout.enabled);
    }
    layout.cursor += kChangeButtonAdvance;
}

void draw_review_sections(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
                          const review_tools::Snapshot& snapshot) {
    switch (workspace.section) {
        case review_tools::ReviewSection::Evidence:
            draw_evidence(layout, workspace, snapshot);
            return;
        case review_tools::ReviewSection::Team:
            draw_team(layout, workspace, snapshot);
            return;
        case review_tools::ReviewSection::Changes:
            draw_changes(layout, snapshot);
            return;
        case review_tools::ReviewSection::TraineeHistory:
            draw_history(layout, snapshot);
            return;
        case review_tools::ReviewSection::EvidenceLog:
            draw_evidence_log(layout, snapshot);
            return;
    }
}

void draw_review_side_panel(ui::UiState& ui, paint::Painter& painter, Rect panel, float radius,
                            const review_tools::ReviewWorkspace& workspace, bool interactive,
                            const review_tools::Snapshot& snapshot, float& content_height) {
    if (!(std::min({2 * radius, panel.width, panel.height}) > 0)) return;
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(panel, radius)) return;
    ReviewPanelLayout layout{
        ui, painter, panel.x, panel.y, panel.width, panel.height, 0, workspace.scroll_offset, interactive};
    draw_review_sections(layout, workspace, snapshot);
    content_height = layout.cursor;
}

}  // namespace review_tools_ui
