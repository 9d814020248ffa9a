#include "review_tools_ui/review_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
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

constexpr paint::Color kBright = paint::theme::kInk;
constexpr paint::Color kMuted = paint::theme::kInkMuted;
constexpr paint::Color kCardFill = paint::theme::kRowFill;
constexpr paint::Color kCardFillSelected = 0xFF2D4854;
constexpr paint::Color kCardOutline = kReviewOutline;
constexpr paint::Color kCardOutlineSelected = paint::theme::kAccent;
constexpr paint::Color kChangeButtonFill = 0xFF2D454F;

// One element of a section body, laid out once: where it starts below the
// panel's top (unscrolled), its height, and what it paints.
struct SectionElement {
    enum class Kind : std::uint8_t { Heading, Text, Card, Button };
    Kind kind = Kind::Text;
    bool selected = false;
    float offset = 0;
    float height = 0;
    float title_height = 0;  // cards
    std::string title;       // heading, text block, card title, button label
    std::string body;        // cards
    std::optional<ReviewAction> action;
};

// The cursor advance after an element.
float advance_of(const SectionElement& e) {
    using namespace review_sections_layout;
    switch (e.kind) {
        case SectionElement::Kind::Heading:
            return kHeadingAdvance;
        case SectionElement::Kind::Button:
            return kChangeButtonAdvance;
        case SectionElement::Kind::Text:
        case SectionElement::Kind::Card:
            return e.height + kGap;
    }
    return e.height + kGap;
}

SectionElement heading_element(std::string_view text) {
    using namespace review_sections_layout;
    SectionElement e;
    e.kind = SectionElement::Kind::Heading;
    e.height = kHeadingHeight;
    e.title = std::string(text);
    return e;
}

SectionElement text_element(std::string_view text, float width) {
    SectionElement e;
    e.kind = SectionElement::Kind::Text;
    e.height = measure_text_lines(text, width);
    e.title = std::string(text);
    return e;
}

SectionElement card_element(std::string_view title, std::string_view body, std::optional<ReviewAction> action,
                            bool selected, float width) {
    using namespace review_sections_layout;
    SectionElement e;
    e.kind = SectionElement::Kind::Card;
    e.title_height = measure_text_lines(title, width - kCardMeasureInset);
    e.height = e.title_height + measure_text_lines(body, width - kCardMeasureInset) + kCardPadding;
    e.title = std::string(title);
    e.body = std::string(body);
    e.action = std::move(action);
    e.selected = selected;
    return e;
}

SectionElement button_element(std::string_view label, ReviewChangeType type, std::uint64_t target_id) {
    using namespace review_sections_layout;
    SectionElement e;
    e.kind = SectionElement::Kind::Button;
    e.height = kChangeButtonHeight;
    e.title = std::string(label);
    e.action = ReviewAction::prepare_change(type, target_id);
    return e;
}

Rect panel_rect(const ReviewPanelLayout& layout) { return {layout.x, layout.top, layout.width, layout.height}; }

// Paints an element whose top is at `y`, when it overlaps the panel.
void paint_element(ReviewPanelLayout& layout, const SectionElement& e, float y) {
    using namespace review_sections_layout;
    if (!(layout.top < y + e.height && y < layout.top + layout.height)) return;
    switch (e.kind) {
        case SectionElement::Kind::Heading:
            paint::draw_text(layout.painter, {layout.x, y, layout.width, kHeadingHeight}, e.title, 17, kBright,
                             FontStyle::Regular, Align::Left, FontRole::Semibold);
            return;
        case SectionElement::Kind::Text:
            paint::draw_text(layout.painter, {layout.x, y, layout.width, e.height}, e.title, 13, kMuted,
                             FontStyle::Regular, Align::Left, FontRole::Text);
            return;
        case SectionElement::Kind::Card: {
            const Rect card{layout.x, y, layout.width, e.height};
            const float th = e.title_height;
            paint::fill_rounded_rect(layout.painter, card, kCardRadius, e.selected ? kCardFillSelected : kCardFill);
            paint::stroke_rounded_rect(layout.painter, card, kCardRadius,
                                       e.selected ? kCardOutlineSelected : kCardOutline);
            paint::draw_text(layout.painter,
                             {layout.x + kCardTextLeft, y + kCardTitleTop, layout.width - kCardTextInset, th}, e.title,
                             14, kBright, FontStyle::Regular, Align::Left, FontRole::Semibold);
            paint::draw_text(layout.painter,
                             {layout.x + kCardTextLeft, y + th + kCardBodyGap, layout.width - kCardTextInset,
                              e.height - th - kCardPadding},
                             e.body, 13, kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
            if (e.action) {
                ui::add_clickable_area(layout.ui, layout.painter, card, panel_rect(layout), review_target(*e.action),
                                       layout.enabled);
            }
            return;
        }
        case SectionElement::Kind::Button: {
            const Rect button{layout.x, y, layout.width, kChangeButtonHeight};
            paint::fill_rounded_rect(layout.painter, button, kChangeButtonRadius, kChangeButtonFill);
            paint::draw_text(layout.painter, button, e.title, 13, kBright, FontStyle::Regular, Align::Centre,
                             FontRole::Semibold);
            ui::add_clickable_area(layout.ui, layout.painter, button, panel_rect(layout), review_target(*e.action),
                                   layout.enabled);
            return;
        }
    }
}

// Places an element at the layout's cursor, paints it when it overlaps the
// panel, and advances the cursor.
void place_and_paint(ReviewPanelLayout& layout, const SectionElement& e) {
    paint_element(layout, e, layout.top + layout.cursor - layout.scroll);
    layout.cursor += advance_of(e);
}

// The elements of one section body, laid out from offset 0.
class SectionBuilder {
  public:
    explicit SectionBuilder(float width) : m_width(width) {}

    void heading(std::string_view text) { add(heading_element(text)); }
    void text_block(std::string_view text) { add(text_element(text, m_width)); }
    void card(std::string_view title, std::string_view body, std::optional<ReviewAction> action, bool selected) {
        add(card_element(title, body, std::move(action), selected, m_width));
    }
    void button(std::string_view label, ReviewChangeType type, std::uint64_t target_id) {
        add(button_element(label, type, target_id));
    }

    std::vector<SectionElement> take() { return std::move(m_elements); }
    float cursor() const { return m_cursor; }

  private:
    void add(SectionElement e) {
        e.offset = m_cursor;
        m_cursor += advance_of(e);
        m_elements.push_back(std::move(e));
    }

    float m_width;
    float m_cursor = 0;
    std::vector<SectionElement> m_elements;
};

// Clips and criteria by id, for a document that may list thousands.
class SnapshotIndex {
  public:
    explicit SnapshotIndex(const review_tools::Snapshot& snapshot) {
        m_clips.reserve(snapshot.clips.size());
        for (const auto& clip : snapshot.clips) m_clips.try_emplace(clip.id, &clip);
        m_criteria.reserve(snapshot.criteria.size());
        for (const auto& criterion : snapshot.criteria) m_criteria.try_emplace(criterion.id, &criterion);
    }
    const review_tools::Clip* clip(std::string_view id) const {
        const auto found = m_clips.find(id);
        return found == m_clips.end() ? nullptr : found->second;
    }
    const review_tools::Criterion* criterion(const std::optional<std::string>& id) const {
        if (!id) return nullptr;
        const auto found = m_criteria.find(*id);
        return found == m_criteria.end() ? nullptr : found->second;
    }

  private:
    // The first of equal ids wins, as a search from the front finds it.
    std::unordered_map<std::string_view, const review_tools::Clip*> m_clips;
    std::unordered_map<std::string_view, const review_tools::Criterion*> m_criteria;
};

std::string criterion_body(const review_tools::Criterion& criterion) {
    std::string body = review_display_paragraph(criterion.assessment);
    if (criterion.score) {
        if (!body.empty()) body += '\n';
        body += "Score   " + review_tools::plain_number_text(*criterion.score);
    }
    if (body.empty()) body = "Select criterion";
    return body;
}

// A body and its last line. An empty last line is left out rather than
// kept as a trailing line feed: the height estimate drops an empty last
// piece, and the painter would centre two lines in the height of one,
// pushing the body over the card's title.
std::string with_last_line(std::string body, const std::string& last) {
    if (last.empty()) return body;
    return body + "\n" + last;
}

void build_evidence(SectionBuilder& out, const review_tools::ReviewWorkspace& workspace,
                    const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    const SnapshotIndex index(snapshot);
    const bool has_frame = workspace.view().frame.has_value();
    out.heading("Rubric criteria");
    if (snapshot.criteria.empty()) out.text_block("No criteria supplied for this record.");
    for (const auto& criterion : snapshot.criteria) {
        out.card(review_display_line(criterion.title), criterion_body(criterion),
                 ReviewAction::select_criterion(criterion.id), workspace.view().selected_criterion == criterion.id);
        for (const auto& moment : criterion.moments) {
            const review_tools::Clip* clip = index.clip(moment.clip_id);
            if (!clip) continue;
            out.card(fmt::format("{}{}{}", review_time_text(moment.at_ms), kJoin, review_display_line(clip->name)),
                     "Go to linked evidence", ReviewAction::seek_moment(moment.clip_id, moment.at_ms), false);
        }
    }
    if (workspace.view().selected_criterion && can.link_criterion && has_frame) {
        const review_tools::Criterion* selected = index.criterion(workspace.view().selected_criterion);
        const bool scorable = selected && review_tools::scoring_possible(snapshot, *selected);
        out.button(scorable ? "Score or link current frame" : "Link current frame", ReviewChangeType::LinkCriterion, 0);
    }

    out.heading("Reviewer comments");
    if (has_frame && can.comment) out.button("Comment on this frame", ReviewChangeType::Comment, 0);
    if (snapshot.comments.empty()) out.text_block("No timestamped comments yet.");
    for (const auto& comment : snapshot.comments) {
        const std::string title =
            fmt::format("{}{}{}{}{}", review_time_text(comment.moment.at_ms), kJoin,
                        review_display_line(comment.author), kJoin, comment.resolved ? "Resolved" : "Open");
        std::string body = review_display_paragraph(comment.body);
        if (const review_tools::Criterion* criterion = index.criterion(comment.criterion_id)) {
            body = review_display_line(criterion->title) + "\n" + body;
        }
        std::optional<ReviewAction> action;
        if (index.clip(comment.moment.clip_id)) {
            action = ReviewAction::seek_moment(comment.moment.clip_id, comment.moment.at_ms);
        }
        out.card(title, body, std::move(action), false);
        if (!comment.resolved && can.resolve) {
            out.button("Resolve comment", ReviewChangeType::ResolveComment, comment.id);
        }
    }
}

void build_team(SectionBuilder& out, const review_tools::ReviewWorkspace& workspace,
                const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    out.heading("Co-trainers");
    if (!snapshot.lead_trainer.empty()) {
        out.text_block(fmt::format("Lead trainer{}{}", kJoin, review_display_line(snapshot.lead_trainer)));
    }
    for (const auto& trainer : snapshot.trainers) {
        out.card(review_display_line(trainer.name), "Select trainer", ReviewAction::select_trainer(trainer.id),
                 workspace.view().selected_trainer == trainer.id);
    }
    if (snapshot.trainers.empty()) out.text_block("No authorized co-trainers available.");
    if (workspace.view().selected_trainer) {
        if (can.assign) out.button("Assign task", ReviewChangeType::AssignTask, 0);
        if (can.handoff) out.button("Hand off report", ReviewChangeType::Handoff, 0);
    }

    out.heading("Assigned tasks");
    for (const auto& task : snapshot.tasks) {
        out.card(review_display_line(task.title),
                 fmt::format("{}{}{}", review_display_line(task.assignee), kJoin, task.complete ? "Complete" : "Open"),
                 std::nullopt, false);
        if (!task.complete && can.complete_task) out.button("Mark complete", ReviewChangeType::CompleteTask, task.id);
    }
    if (snapshot.tasks.empty()) out.text_block("No tasks on this report.");
}

void build_changes(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    out.heading("Amendments");
    if (can.request_amendment) out.button("Request changes", ReviewChangeType::RequestAmendment, 0);
    for (const auto& amendment : snapshot.amendments) {
        out.card(fmt::format("{}{}{}", review_display_line(amendment.requested_by), kJoin,
                             amendment.resolved ? "Resolved" : "Open"),
                 review_display_paragraph(amendment.request), std::nullopt, false);
        if (amendment.response) {
            out.card("Trainer response", review_display_paragraph(*amendment.response), std::nullopt, false);
        }
        if (can.respond && !amendment.resolved) {
            out.button("Respond to request", ReviewChangeType::RespondAmendment, amendment.id);
        }
    }
    if (snapshot.amendments.empty()) out.text_block("No amendments requested.");

    if (snapshot.comparison_label.empty() && snapshot.differences.empty()) return;
    out.heading("Submission changes");
    if (!snapshot.comparison_label.empty()) out.text_block(review_display_paragraph(snapshot.comparison_label));
    auto shown = [](const std::string& value) {
        return value.empty() ? std::string("(empty)") : review_display_line(value);
    };
    for (const auto& difference : snapshot.differences) {
        out.card(review_display_line(difference.field),
                 fmt::format("Before   {}\nAfter       {}", shown(difference.before), shown(difference.after)),
                 std::nullopt, false);
    }
}

void build_history(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    out.heading("Trainee history");
    out.text_block(review_display_line(snapshot.subject));
    for (const auto& item : snapshot.history) {
        out.card(fmt::format("{}{}{}", review_display_line(item.reference), kJoin, review_display_line(item.title)),
                 with_last_line(fmt::format("{}{}{}{}{}", review_display_line(item.recorded_at), kJoin,
                                            review_display_line(item.status), kJoin, review_display_line(item.trainer)),
                                review_display_paragraph(item.summary)),
                 std::nullopt, false);
    }
    if (snapshot.history.empty()) out.text_block("No earlier training records in your current scope.");
}

void build_evidence_log(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    out.heading("Evidence revision history");
    for (const auto& item : snapshot.audit) {
        out.card(
            fmt::format("Revision {}{}{}", item.revision, kJoin, review_display_line(item.event)),
            with_last_line(fmt::format("{}{}{}", review_display_line(item.at), kJoin, review_display_line(item.actor)),
                           review_display_line(item.clip_name)),
            std::nullopt, false);
    }
    if (snapshot.audit.empty()) out.text_block("No evidence events visible for this record.");
}

std::vector<SectionElement> build_section(const review_tools::ReviewWorkspace& workspace,
                                          const review_tools::Snapshot& snapshot, float width) {
    SectionBuilder out(width);
    switch (workspace.view().section) {
        case review_tools::ReviewSection::Evidence:
            build_evidence(out, workspace, snapshot);
            break;
        case review_tools::ReviewSection::Team:
            build_team(out, workspace, snapshot);
            break;
        case review_tools::ReviewSection::Changes:
            build_changes(out, snapshot);
            break;
        case review_tools::ReviewSection::TraineeHistory:
            build_history(out, snapshot);
            break;
        case review_tools::ReviewSection::EvidenceLog:
            build_evidence_log(out, snapshot);
            break;
    }
    return out.take();
}

// What a section's laid-out elements depend on besides the snapshot's
// contents: a snapshot the workspace installed keeps its serial for as long
// as it is held, so its texts and heights are made once, not every frame.
struct SectionKey {
    std::uint64_t serial = 0;
    const review_tools::Snapshot* snapshot = nullptr;
    review_tools::ReviewSection section = review_tools::ReviewSection::Evidence;
    float width = 0;
    std::optional<std::string> selected_criterion;
    std::optional<std::uint64_t> selected_trainer;
    bool has_frame = false;
    bool operator==(const SectionKey&) const = default;
};

struct SectionLayoutCache {
    SectionKey key;
    std::vector<SectionElement> elements;
};

// Painting happens on the UI thread only.
SectionLayoutCache& section_cache() {
    static SectionLayoutCache cache;
    return cache;
}

const std::vector<SectionElement>& section_elements(const review_tools::ReviewWorkspace& workspace,
                                                    const review_tools::Snapshot& snapshot, float width,
                                                    std::vector<SectionElement>& uncached) {
    SectionKey key{workspace.view().snapshot_serial,
                   &snapshot,
                   workspace.view().section,
                   width,
                   workspace.view().selected_criterion,
                   workspace.view().selected_trainer,
                   workspace.view().frame.has_value()};
    // A snapshot not installed by the workspace (serial 0) may change in
    // place: it is laid out afresh.
    if (key.serial == 0 || workspace.view().snapshot.get() != &snapshot) {
        uncached = build_section(workspace, snapshot, width);
        return uncached;
    }
    SectionLayoutCache& cache = section_cache();
    if (!(cache.key == key)) {
        cache.elements = build_section(workspace, snapshot, width);
        cache.key = std::move(key);
    }
    return cache.elements;
}

}  // namespace

float measure_text_lines(std::string_view text, float width) {
    using namespace review_sections_layout;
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
        lines += std::max(std::ceil(static_cast<double>(chars) * kCharWidth / per_line), 1.0);
    }
    if (lines <= 1) return kOneLineHeight;
    return static_cast<float>(std::max(kLineHeight * lines + kLinesExtra, kLinesMinHeight));
}

void draw_review_heading(ReviewPanelLayout& layout, std::string_view text) {
    place_and_paint(layout, heading_element(text));
}

void draw_review_text_block(ReviewPanelLayout& layout, std::string_view text) {
    place_and_paint(layout, text_element(text, layout.width));
}

void draw_review_card(ReviewPanelLayout& layout, std::string_view title, std::string_view body,
                      const std::optional<ReviewAction>& action, bool selected) {
    place_and_paint(layout, card_element(title, body, action, selected, layout.width));
}

void draw_change_button(ReviewPanelLayout& layout, std::string_view label, ReviewChangeType type,
                        std::uint64_t target_id) {
    place_and_paint(layout, button_element(label, type, target_id));
}

void draw_review_sections(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
                          const review_tools::Snapshot& snapshot) {
    std::vector<SectionElement> uncached;
    const std::vector<SectionElement>& elements = section_elements(workspace, snapshot, layout.width, uncached);
    const float base = layout.cursor;
    // Only the elements in the panel's band are painted: the first whose
    // bottom lies below the band's top, on to the first below its bottom.
    // Offsets and bottoms both grow along the list; the exact test is the
    // painter's, this only skips what lies clearly above.
    const float band_top = layout.scroll - base;
    auto it = std::partition_point(elements.begin(), elements.end(),
                                   [&](const SectionElement& e) { return e.offset + e.height < band_top - 1; });
    for (; it != elements.end(); ++it) {
        const float y = layout.top + base + it->offset - layout.scroll;
        if (!(y < layout.top + layout.height)) break;
        paint_element(layout, *it, y);
    }
    if (!elements.empty()) layout.cursor = base + elements.back().offset + advance_of(elements.back());
}

void draw_review_side_panel(ui::UiState& ui, paint::Painter& painter, Rect panel, float radius,
                            const review_tools::ReviewWorkspace& workspace, bool interactive,
                            const review_tools::Snapshot& snapshot, float& content_height) {
    if (!(std::min({2 * radius, panel.width, panel.height}) > 0)) return;
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(panel, radius)) return;
    ReviewPanelLayout layout{
        ui, painter, panel.x, panel.y, panel.width, panel.height, 0, workspace.view().scroll_offset, interactive};
    draw_review_sections(layout, workspace, snapshot);
    content_height = layout.cursor;
}

}  // namespace review_tools_ui
