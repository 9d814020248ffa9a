#include "review_tools_ui/review_sections.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/overloaded.h"
#include "core/text.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "platform/thread.h"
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
namespace ra = review_tools::review_action;
using review_tools::ReviewChangeType;

constexpr paint::Color kBright = paint::theme::kInk;
constexpr paint::Color kMuted = paint::theme::kInkMuted;
constexpr paint::Color kCardFill = paint::theme::kRowFill;
constexpr paint::Color kCardFillSelected = 0xFF2D4854;
constexpr paint::Color kCardOutline = kReviewOutline;
constexpr paint::Color kCardOutlineSelected = paint::theme::kAccent;
constexpr paint::Color kChangeButtonFill = 0xFF2D454F;
constexpr paint::Color kProgress = paint::theme::kAccent;

// The body of every linked moment's card.
constexpr std::string_view kLinkBody = "Go to linked evidence";
// The characters of kJoin.
constexpr std::size_t kJoinChars = 7;

// The characters of review_time_text(ms), without making it: the minutes
// (two digits at least), a colon, two digits, a point and one.
std::size_t time_text_chars(std::uint64_t ms) {
    std::size_t digits = 1;
    for (std::uint64_t minutes = ms / 60000; minutes >= 10; minutes /= 10) ++digits;
    return std::max<std::size_t>(digits, 2) + 5;
}

// One element of a section body, laid out once: where it starts below the
// panel's top (unscrolled), its height, and what it paints.
struct SectionElement {
    enum class Kind : std::uint8_t { Heading, Text, Card, Button };
    // A change button that shows only while something is selected or a
    // frame is open. Its place is kept in the laid-out section, so that a
    // selection moves what lies below it rather than laying the section out
    // again.
    enum class Slot : std::uint8_t { None, LinkCriterion, CommentOnFrame, AssignTask, Handoff };
    Kind kind = Kind::Text;
    Slot slot = Slot::None;
    bool selected = false;
    float offset = 0;
    float height = 0;
    float title_height = 0;  // cards
    std::string title;       // heading, text block, card title, button label
    std::string body;        // cards
    // A linked moment's card keeps only what its texts are made of, and they
    // are made when it is painted: the moment (in the installed snapshot,
    // which outlives the layout) and its clip's name in the layout's names.
    const review_tools::Moment* moment = nullptr;
    std::uint32_t clip_name = 0;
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
    e.action = ra::PrepareChange(type, target_id);
    return e;
}

Rect panel_rect(const ReviewPanelLayout& layout) { return {layout.x, layout.top, layout.width, layout.height}; }

// Whether an element whose top is at `y` is painted: when it lies wholly
// inside the panel, or, taller than the panel, overlaps it (it could never
// be seen otherwise).
bool element_shown(const ReviewPanelLayout& layout, float y, float height) {
    const float bottom = layout.top + layout.height;
    if (height > layout.height) return layout.top < y + height && y < bottom;
    return y >= layout.top - kReviewPanelSlack && y + height <= bottom + kReviewPanelSlack;
}

// Whether an element is taller than the panel: read a panel at a time, by
// whole lines.
bool element_tall(const ReviewPanelLayout& layout, float height) { return height > layout.height + kReviewPanelSlack; }

// One line of an element taller than the panel: where it lies below the
// content's top, and whether this paint drew it.
struct LineUnit {
    float top = 0;
    float bottom = 0;
    bool drawn = false;
};

// The texts of a tall element whose top is at `y`, laid from their tops:
// drawn by the lines wholly inside the panel when `draw` is set, else only
// laid out. Their lines, in order, go into `units`.
void tall_element_lines(ReviewPanelLayout& layout, const SectionElement& e, float y, bool draw,
                        std::vector<LineUnit>& units) {
    using namespace review_sections_layout;
    const float to_content = layout.scroll - layout.top;
    auto lines = [&](Rect rect, std::string_view text, float size, paint::Color color, FontRole role) {
        const paint::TextLines laid =
            draw ? paint::draw_text_lines_within(layout.painter, rect, text, size, color, FontStyle::Regular, role,
                                                 layout.top, layout.top + layout.height)
                 : paint::text_lines_at(layout.painter, rect, text, size, FontStyle::Regular, role);
        for (int i = 0; i < laid.count; ++i) {
            units.push_back({laid.line_top(i) + to_content, laid.line_top(i + 1) + to_content,
                             i >= laid.first_drawn && i < laid.first_drawn + laid.drawn});
        }
    };
    switch (e.kind) {
        case SectionElement::Kind::Text:
            lines({layout.x, y, layout.width, e.height}, e.title, 13, kMuted, FontRole::Text);
            return;
        case SectionElement::Kind::Card: {
            const float th = e.title_height;
            lines({layout.x + kCardTextLeft, y + kCardTitleTop, layout.width - kCardTextInset, th}, e.title, 14,
                  kBright, FontRole::Semibold);
            lines({layout.x + kCardTextLeft, y + th + kCardBodyGap, layout.width - kCardTextInset,
                   e.height - th - kCardPadding},
                  e.moment ? kLinkBody : std::string_view(e.body), 13, kMuted, FontRole::Text);
            return;
        }
        case SectionElement::Kind::Heading:
        case SectionElement::Kind::Button:
            return;
    }
}

// Paints an element whose top is at `y`, when it is shown. One taller than
// the panel shows the lines of its texts that lie wholly inside the panel,
// which go into `tall_lines`.
void paint_element(ReviewPanelLayout& layout, const SectionElement& e, float y,
                   std::vector<LineUnit>* tall_lines = nullptr) {
    using namespace review_sections_layout;
    if (!element_shown(layout, y, e.height)) return;
    const bool tall = element_tall(layout, e.height);
    std::vector<LineUnit> ignored;
    switch (e.kind) {
        case SectionElement::Kind::Heading:
            paint::draw_text(layout.painter, {layout.x, y, layout.width, kHeadingHeight}, e.title, 17, kBright,
                             FontStyle::Regular, Align::Left, FontRole::Semibold);
            return;
        case SectionElement::Kind::Text:
            if (tall) {
                tall_element_lines(layout, e, y, true, tall_lines ? *tall_lines : ignored);
                return;
            }
            paint::draw_text(layout.painter, {layout.x, y, layout.width, e.height}, e.title, 13, kMuted,
                             FontStyle::Regular, Align::Left, FontRole::Text);
            return;
        case SectionElement::Kind::Card: {
            const Rect card{layout.x, y, layout.width, e.height};
            const float th = e.title_height;
            paint::fill_rounded_rect(layout.painter, card, kCardRadius, e.selected ? kCardFillSelected : kCardFill);
            paint::stroke_rounded_rect(layout.painter, card, kCardRadius,
                                       e.selected ? kCardOutlineSelected : kCardOutline);
            if (tall) {
                tall_element_lines(layout, e, y, true, tall_lines ? *tall_lines : ignored);
            } else {
                paint::draw_text(layout.painter,
                                 {layout.x + kCardTextLeft, y + kCardTitleTop, layout.width - kCardTextInset, th},
                                 e.title, 14, kBright, FontStyle::Regular, Align::Left, FontRole::Semibold);
                paint::draw_text(layout.painter,
                                 {layout.x + kCardTextLeft, y + th + kCardBodyGap, layout.width - kCardTextInset,
                                  e.height - th - kCardPadding},
                                 e.moment ? kLinkBody : std::string_view(e.body), 13, kMuted, FontStyle::Regular,
                                 Align::Left, FontRole::Text);
            }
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

std::atomic<std::size_t> layouts_alive{0};

// Counts itself in `layouts_alive` while it lives.
struct LayoutCount {
    LayoutCount() { layouts_alive.fetch_add(1, std::memory_order_relaxed); }
    LayoutCount(const LayoutCount&) : LayoutCount() {}
    LayoutCount& operator=(const LayoutCount&) = default;
    ~LayoutCount() { layouts_alive.fetch_sub(1, std::memory_order_release); }
};

// One section body laid out at one width: its elements in order, the
// indices of its slots, and its height with no slot shown.
struct SectionLayout {
    LayoutCount count;  // first, so that it ends after what it counts
    std::vector<SectionElement> elements;
    std::vector<std::size_t> slots;
    std::vector<std::string> clip_names;  // as shown, for the linked moments' cards
    float height = 0;
};

// Shared between the UI thread and a layout made on a thread of its own.
struct LayoutProgress {
    std::atomic<std::size_t> done{0};
    std::size_t total = 1;
    std::atomic<bool> finished{false};
    SectionLayout result;  // written before `finished` is set
};

// The elements of one section body, laid out from offset 0. A slot takes
// no room here: the paint adds the room of the slots it shows.
class SectionBuilder {
  public:
    // Room for `expected` elements is made at once: a long section grown
    // element by element spends most of its time moving what it already
    // holds.
    SectionBuilder(float width, LayoutProgress* progress, std::stop_token stop, std::size_t expected)
        : m_width(width), m_progress(progress), m_stop(std::move(stop)) {
        m_layout.elements.reserve(expected);
    }
    // Only the elements that start above `bottom` (a section's first
    // screen, while the rest is laid out aside).
    SectionBuilder(float width, float bottom) : m_width(width), m_progress(nullptr), m_bottom(bottom) {}

    void heading(std::string_view text) { add(heading_element(text)); }
    void text_block(std::string_view text) { add(text_element(text, m_width)); }
    void card(std::string_view title, std::string_view body, std::optional<ReviewAction> action, bool selected) {
        add(card_element(title, body, std::move(action), selected, m_width));
    }
    void button(std::string_view label, ReviewChangeType type, std::uint64_t target_id) {
        add(button_element(label, type, target_id));
    }
    // A clip's name as shown on the cards of the moments linked to it.
    std::uint32_t clip_name(std::string name) {
        m_layout.clip_names.push_back(std::move(name));
        return static_cast<std::uint32_t>(m_layout.clip_names.size() - 1);
    }
    // A linked moment's card. There may be a hundred thousand: its height
    // comes from character counts, and its texts are made when it shows.
    void moment_card(const review_tools::Moment& moment, std::uint32_t clip_name, std::size_t clip_name_chars) {
        using namespace review_sections_layout;
        SectionElement e;
        e.kind = SectionElement::Kind::Card;
        e.moment = &moment;
        e.clip_name = clip_name;
        e.title_height = measure_line_chars(time_text_chars(moment.at_ms) + kJoinChars + clip_name_chars,
                                            m_width - kCardMeasureInset);
        if (!m_link_body_height) m_link_body_height = measure_text_lines(kLinkBody, m_width - kCardMeasureInset);
        e.height = e.title_height + *m_link_body_height + kCardPadding;
        add(std::move(e));
    }
    void slot(SectionElement::Slot slot, ReviewChangeType type) {
        SectionElement e = button_element("", type, 0);
        e.slot = slot;
        e.offset = m_cursor;
        m_layout.slots.push_back(m_layout.elements.size());
        m_layout.elements.push_back(std::move(e));
    }

    // A layout whose snapshot or width is no longer wanted stops early.
    bool stopped() const { return m_cursor >= m_bottom || m_stop.stop_requested(); }

    SectionLayout take() {
        m_layout.height = m_cursor;
        return std::move(m_layout);
    }

  private:
    void add(SectionElement e) {
        e.offset = m_cursor;
        m_cursor += advance_of(e);
        m_layout.elements.push_back(std::move(e));
        if (m_progress && (m_layout.elements.size() & 255) == 0) {
            m_progress->done.store(m_layout.elements.size(), std::memory_order_relaxed);
        }
    }

    float m_width;
    LayoutProgress* m_progress;
    std::stop_token m_stop;
    std::optional<float> m_link_body_height;
    float m_bottom = std::numeric_limits<float>::infinity();
    float m_cursor = 0;
    SectionLayout m_layout;
};

// Clips and criteria by id, for a document that may list thousands.
class SnapshotIndex {
  public:
    // A clip with its name as shown, made once however many moments link it.
    struct ShownClip {
        const review_tools::Clip* clip = nullptr;
        std::uint32_t name = 0;  // in the layout's names
        std::size_t name_chars = 0;
    };

    SnapshotIndex(const review_tools::Snapshot& snapshot, SectionBuilder& out) {
        m_clips.reserve(snapshot.clips.size());
        for (const auto& clip : snapshot.clips) {
            if (m_clips.contains(clip.id)) continue;
            std::string name = review_display_line(clip.name);
            const std::size_t chars = core::count_chars(name);
            m_clips.try_emplace(clip.id, ShownClip{&clip, out.clip_name(std::move(name)), chars});
        }
        m_criteria.reserve(snapshot.criteria.size());
        for (const auto& criterion : snapshot.criteria) m_criteria.try_emplace(criterion.id, &criterion);
    }
    const ShownClip* clip(std::string_view id) const {
        const auto found = m_clips.find(id);
        return found == m_clips.end() ? nullptr : &found->second;
    }
    const review_tools::Criterion* criterion(const std::optional<std::string>& id) const {
        if (!id) return nullptr;
        const auto found = m_criteria.find(*id);
        return found == m_criteria.end() ? nullptr : found->second;
    }

  private:
    // The first of equal ids wins, as a search from the front finds it.
    std::unordered_map<std::string_view, ShownClip> m_clips;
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

void build_evidence(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    const SnapshotIndex index(snapshot, out);
    out.heading("Rubric criteria");
    if (snapshot.criteria.empty()) out.text_block("No criteria supplied for this record.");
    for (const auto& criterion : snapshot.criteria) {
        if (out.stopped()) return;
        out.card(review_display_line(criterion.title), criterion_body(criterion), ra::SelectCriterion{criterion.id},
                 false);
        for (const auto& moment : criterion.moments) {
            if (out.stopped()) return;
            if (const SnapshotIndex::ShownClip* clip = index.clip(moment.clip_id)) {
                out.moment_card(moment, clip->name, clip->name_chars);
            }
        }
    }
    if (can.link_criterion) out.slot(SectionElement::Slot::LinkCriterion, ReviewChangeType::LinkCriterion);

    out.heading("Reviewer comments");
    if (can.comment) out.slot(SectionElement::Slot::CommentOnFrame, ReviewChangeType::Comment);
    if (snapshot.comments.empty()) out.text_block("No timestamped comments yet.");
    for (const auto& comment : snapshot.comments) {
        if (out.stopped()) return;
        const std::string title =
            fmt::format("{}{}{}{}{}", review_time_text(comment.moment.at_ms), kJoin,
                        review_display_line(comment.author), kJoin, comment.resolved ? "Resolved" : "Open");
        std::string body = review_display_paragraph(comment.body);
        if (const review_tools::Criterion* criterion = index.criterion(comment.criterion_id)) {
            body = review_display_line(criterion->title) + "\n" + body;
        }
        std::optional<ReviewAction> action;
        if (index.clip(comment.moment.clip_id)) {
            action = ra::SeekMoment{comment.moment.clip_id, comment.moment.at_ms};
        }
        out.card(title, body, std::move(action), false);
        if (!comment.resolved && can.resolve) {
            out.button("Resolve comment", ReviewChangeType::ResolveComment, comment.id);
        }
    }
}

void build_team(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    const review_tools::Permissions& can = snapshot.permissions;
    out.heading("Co-trainers");
    if (!snapshot.lead_trainer.empty()) {
        out.text_block(fmt::format("Lead trainer{}{}", kJoin, review_display_line(snapshot.lead_trainer)));
    }
    for (const auto& trainer : snapshot.trainers) {
        if (out.stopped()) return;
        out.card(review_display_line(trainer.name), "Select trainer", ra::SelectTrainer{trainer.id}, false);
    }
    if (snapshot.trainers.empty()) out.text_block("No authorized co-trainers available.");
    if (can.assign) out.slot(SectionElement::Slot::AssignTask, ReviewChangeType::AssignTask);
    if (can.handoff) out.slot(SectionElement::Slot::Handoff, ReviewChangeType::Handoff);

    out.heading("Assigned tasks");
    for (const auto& task : snapshot.tasks) {
        if (out.stopped()) return;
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
        if (out.stopped()) return;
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
        if (out.stopped()) return;
        out.card(review_display_line(difference.field),
                 fmt::format("Before   {}\nAfter       {}", shown(difference.before), shown(difference.after)),
                 std::nullopt, false);
    }
}

void build_history(SectionBuilder& out, const review_tools::Snapshot& snapshot) {
    out.heading("Trainee history");
    out.text_block(review_display_line(snapshot.subject));
    for (const auto& item : snapshot.history) {
        if (out.stopped()) return;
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
        if (out.stopped()) return;
        out.card(
            fmt::format("Revision {}{}{}", item.revision, kJoin, review_display_line(item.event)),
            with_last_line(fmt::format("{}{}{}", review_display_line(item.at), kJoin, review_display_line(item.actor)),
                           review_display_line(item.clip_name)),
            std::nullopt, false);
    }
    if (snapshot.audit.empty()) out.text_block("No evidence events visible for this record.");
}

// About how many elements a section body holds, before it is laid out.
std::size_t estimated_elements(const review_tools::Snapshot& snapshot, review_tools::ReviewSection section) {
    switch (section) {
        case review_tools::ReviewSection::Evidence: {
            std::size_t moments = 0;
            for (const auto& criterion : snapshot.criteria) moments += criterion.moments.size();
            return 5 + snapshot.criteria.size() + moments + 2 * snapshot.comments.size();
        }
        case review_tools::ReviewSection::Team:
            return 6 + snapshot.trainers.size() + 2 * snapshot.tasks.size();
        case review_tools::ReviewSection::Changes:
            return 4 + 3 * snapshot.amendments.size() + snapshot.differences.size();
        case review_tools::ReviewSection::TraineeHistory:
            return 3 + snapshot.history.size();
        case review_tools::ReviewSection::EvidenceLog:
            return 2 + snapshot.audit.size();
    }
    return 0;
}

void build_section(SectionBuilder& out, const review_tools::Snapshot& snapshot, review_tools::ReviewSection section) {
    switch (section) {
        case review_tools::ReviewSection::Evidence:
            build_evidence(out, snapshot);
            break;
        case review_tools::ReviewSection::Team:
            build_team(out, snapshot);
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
}

SectionLayout build_section(const review_tools::Snapshot& snapshot, review_tools::ReviewSection section, float width,
                            LayoutProgress* progress = nullptr, std::stop_token stop = {}) {
    SectionBuilder out(width, progress, std::move(stop), estimated_elements(snapshot, section));
    build_section(out, snapshot, section);
    return out.take();
}

// The bytes of the long texts a section body measures: a thousand long
// comments take as long as many thousand short cards.
std::size_t text_bytes(const review_tools::Snapshot& snapshot, review_tools::ReviewSection section) {
    std::size_t bytes = 0;
    switch (section) {
        case review_tools::ReviewSection::Evidence:
            for (const auto& criterion : snapshot.criteria) bytes += criterion.assessment.size();
            for (const auto& comment : snapshot.comments) bytes += comment.body.size();
            break;
        case review_tools::ReviewSection::Changes:
            for (const auto& amendment : snapshot.amendments) {
                bytes += amendment.request.size() + (amendment.response ? amendment.response->size() : 0);
            }
            break;
        case review_tools::ReviewSection::TraineeHistory:
            for (const auto& item : snapshot.history) bytes += item.summary.size();
            break;
        case review_tools::ReviewSection::Team:
        case review_tools::ReviewSection::EvidenceLog:
            break;
    }
    return bytes;
}

// A section longer than this is laid out on a thread of its own; the UI
// thread keeps painting (the progress, or the section at the width it had)
// meanwhile. Shorter ones take under a few milliseconds where they are.
constexpr std::size_t kElementsLaidOutAside = 4000;
constexpr std::size_t kTextBytesLaidOutAside = 256 * 1024;
// Widths kept for each section: the two forms of the Evidence panel, or a
// window moved between two sizes, need not lay out again.
constexpr std::size_t kWidthsKept = 2;

// A section body laid out on a thread of its own. The thread holds the
// snapshot it reads and the progress it writes, so a snapshot replaced
// meanwhile stays alive until the thread has seen its stop and ended; it
// touches nothing else the UI thread uses.
struct LayoutAside {
    review_tools::ReviewSection section = review_tools::ReviewSection::Evidence;
    float width = 0;
    std::shared_ptr<LayoutProgress> progress;
    std::jthread thread;
};

// Where the UI thread leaves what may take a while to end: a layout thread
// told to stop, joined here once it sees the stop, and the layouts of a
// snapshot no longer shown, freed here (a long document's take as long as a
// few frames), in the order handed over. Its one worker starts with the
// first thing handed over; it is ended and joined with the layouts' owner,
// the graphics resources, after everything handed over is freed.
class Reaper {
  public:
    template <class Garbage>
    void take(std::unique_ptr<Garbage> garbage) {
        if (!garbage) return;
        // Without a worker the job, and what it holds, goes here and now.
        (void)m_worker.start([held = std::shared_ptr<Garbage>(std::move(garbage))]() mutable { held.reset(); });
    }

  private:
    platform::Workers m_worker{"review-reaper", 1};
};

// What the painter laid out of the installed snapshot: each section at the
// widths it was painted at, made once and kept until another snapshot is
// installed or the review lets go of its snapshot. A selection, a frame or
// the scroll changes none of it. Kept by the graphics resources it is
// painted with (`GraphicsResources::review_layouts`), on the painting
// thread; its end ends its threads: a layout aside is told to stop and
// joined, what the reaper holds is freed and the reaper joined. It starts
// no thread on its way out.
struct SectionLayouts {
    struct Entry {
        review_tools::ReviewSection section = review_tools::ReviewSection::Evidence;
        float width = 0;
        std::shared_ptr<const SectionLayout> layout;
        std::uint64_t used = 0;
    };
    // Declared first, so that it ends last, after the members below.
    Reaper reaper;
    std::uint64_t serial = 0;
    std::vector<Entry> entries;
    std::unique_ptr<LayoutAside> aside;
    // While a long section is laid out aside, its first screen laid out here
    // so that it shows at once; `covers` is the panel height it was made for.
    struct FirstScreen {
        review_tools::ReviewSection section = review_tools::ReviewSection::Evidence;
        float width = 0;
        float covers = 0;
        std::shared_ptr<const SectionLayout> layout;
    };
    std::optional<FirstScreen> first_screen;
    std::uint64_t uses = 0;
    std::uint64_t made = 0;
    // The last paint of the side panel had no whole layout of its section.
    bool waited = false;

    void keep(review_tools::ReviewSection section, float width, std::shared_ptr<const SectionLayout> layout) {
        ++made;
        std::size_t same_section = 0;
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->section != section) continue;
            ++same_section;
            if (oldest == entries.end() || it->used < oldest->used) oldest = it;
        }
        if (same_section >= kWidthsKept) {
            reaper.take(std::make_unique<Entry>(std::move(*oldest)));
            entries.erase(oldest);
        }
        entries.push_back({section, width, std::move(layout), ++uses});
    }

    // The layout aside is not wanted any more: it is told to stop, and it
    // ends and is joined away from the UI thread.
    void stop_aside() {
        if (!aside) return;
        aside->thread.request_stop();
        reaper.take(std::move(aside));
    }

    void start_over(std::uint64_t new_serial) {
        stop_aside();
        if (first_screen) reaper.take(std::make_unique<FirstScreen>(std::move(*first_screen)));
        first_screen.reset();
        if (!entries.empty()) reaper.take(std::make_unique<std::vector<Entry>>(std::move(entries)));
        entries.clear();
        serial = new_serial;
    }

    // Takes over a layout the thread has finished.
    void collect() {
        if (!aside || !aside->progress->finished.load(std::memory_order_acquire)) return;
        auto done = std::make_shared<const SectionLayout>(std::move(aside->progress->result));
        const review_tools::ReviewSection section = aside->section;
        const float width = aside->width;
        // The thread may still be letting go of what it held.
        reaper.take(std::move(aside));
        first_screen.reset();
        keep(section, width, std::move(done));
    }

    Entry* find(review_tools::ReviewSection section, float width) {
        for (Entry& entry : entries) {
            if (entry.section == section && entry.width == width) return &entry;
        }
        return nullptr;
    }
};

std::function<void(std::stop_token)>& layout_hold() {
    static std::function<void(std::stop_token)> hold;
    return hold;
}

// Painting happens on the UI thread only.
SectionLayouts& section_layouts(paint::GraphicsResources& resources) {
    if (!resources.review_layouts) resources.review_layouts = std::make_shared<SectionLayouts>();
    return *static_cast<SectionLayouts*>(resources.review_layouts.get());
}

// None before the first review was painted with them.
const SectionLayouts* painted_layouts(const paint::GraphicsResources& resources) {
    return static_cast<const SectionLayouts*>(resources.review_layouts.get());
}

struct LaidOut {
    std::shared_ptr<const SectionLayout> layout;
    // Only the section's first screen (the rest is still laid out aside).
    bool partial = false;
};

// The layout to paint: the section at this width, or while that is being
// made aside, the same section at another width it was laid out at, or
// when the panel shows the section's top, its first screen; none when there
// is neither yet.
LaidOut section_layout(SectionLayouts& layouts, const review_tools::ReviewWorkspace& workspace,
                       const review_tools::Snapshot& snapshot, float width, float panel_height) {
    const review_tools::ReviewSection section = workspace.view().section;
    // A snapshot not installed by the workspace (serial 0) may change in
    // place: it is laid out afresh.
    if (workspace.view().snapshot_serial == 0 || workspace.view().snapshot.get() != &snapshot) {
        return {std::make_shared<const SectionLayout>(build_section(snapshot, section, width))};
    }
    if (layouts.serial != workspace.view().snapshot_serial) layouts.start_over(workspace.view().snapshot_serial);
    layouts.collect();
    if (SectionLayouts::Entry* entry = layouts.find(section, width)) {
        entry->used = ++layouts.uses;
        return {entry->layout};
    }
    const std::size_t elements = estimated_elements(snapshot, section);
    if (elements <= kElementsLaidOutAside && text_bytes(snapshot, section) <= kTextBytesLaidOutAside) {
        auto layout = std::make_shared<const SectionLayout>(build_section(snapshot, section, width));
        layouts.keep(section, width, layout);
        return {layout};
    }
    if (!layouts.aside || layouts.aside->section != section || layouts.aside->width != width) {
        layouts.stop_aside();
        layouts.first_screen.reset();
        auto aside = std::make_unique<LayoutAside>();
        aside->section = section;
        aside->width = width;
        aside->progress = std::make_shared<LayoutProgress>();
        aside->progress->total = elements;
        aside->thread =
            std::jthread([snapshot = std::shared_ptr<const review_tools::Snapshot>(workspace.view().snapshot),
                          progress = aside->progress, section, width, hold = layout_hold()](std::stop_token stop) {
                if (hold) hold(stop);
                progress->result = build_section(*snapshot, section, width, progress.get(), stop);
                progress->finished.store(true, std::memory_order_release);
            });
        layouts.aside = std::move(aside);
    }
    const SectionLayouts::Entry* other = nullptr;
    for (const auto& entry : layouts.entries) {
        if (entry.section == section && (!other || entry.used > other->used)) other = &entry;
    }
    if (other) return {other->layout};
    // A section opened at its top shows its first screen at once: laid out
    // here, it takes as long as a short section.
    if (workspace.view().scroll_offset > 0) return {};
    auto& first = layouts.first_screen;
    if (!first || first->section != section || first->width != width || first->covers < panel_height) {
        SectionBuilder out(width, panel_height);
        build_section(out, snapshot, section);
        first = SectionLayouts::FirstScreen{section, width, panel_height,
                                            std::make_shared<const SectionLayout>(out.take())};
    }
    return {first->layout, true};
}

// Whether a slot's change button shows on this paint, and its label.
std::optional<std::string_view> slot_label(SectionElement::Slot slot, const review_tools::ReviewWorkspace& workspace,
                                           const review_tools::Snapshot& snapshot) {
    const review_tools::ReviewView& view = workspace.view();
    switch (slot) {
        case SectionElement::Slot::None:
            return std::nullopt;
        case SectionElement::Slot::LinkCriterion: {
            if (!view.selected_criterion || !view.frame) return std::nullopt;
            const auto found = std::find_if(snapshot.criteria.begin(), snapshot.criteria.end(),
                                            [&](const auto& c) { return c.id == *view.selected_criterion; });
            const bool scorable = found != snapshot.criteria.end() && review_tools::scoring_possible(snapshot, *found);
            return scorable ? "Score or link current frame" : "Link current frame";
        }
        case SectionElement::Slot::CommentOnFrame:
            if (!view.frame) return std::nullopt;
            return "Comment on this frame";
        case SectionElement::Slot::AssignTask:
            if (!view.selected_trainer) return std::nullopt;
            return "Assign task";
        case SectionElement::Slot::Handoff:
            if (!view.selected_trainer) return std::nullopt;
            return "Hand off report";
    }
    return std::nullopt;
}

bool is_selected(const SectionElement& e, const review_tools::ReviewWorkspace& workspace) {
    if (e.kind != SectionElement::Kind::Card || !e.action) return false;
    const review_tools::ReviewView& view = workspace.view();
    return std::visit(core::Overloaded{
                          [&](const ra::SelectCriterion& select) { return view.selected_criterion == select.id; },
                          [&](const ra::SelectTrainer& select) { return view.selected_trainer == select.trainer_id; },
                          [](const ra::Open&) { return false; },
                          [](const ra::Close&) { return false; },
                          [](const ra::Refresh&) { return false; },
                          [](const ra::SelectSection&) { return false; },
                          [](const ra::OpenClip&) { return false; },
                          [](const ra::SeekMoment&) { return false; },
                          [](const ra::Step&) { return false; },
                          [](const ra::TogglePlayback&) { return false; },
                          [](const ra::PrepareChange&) { return false; },
                          [](const ra::EditDraftText&) { return false; },
                          [](const ra::CancelChange&) { return false; },
                          [](const ra::ConfirmChange&) { return false; },
                          [](const ra::RetryPending&) { return false; },
                          [](const ra::Scroll&) { return false; },
                      },
                      *e.action);
}

// While a long section is laid out aside: a bar of the share done, across
// the panel's top.
void paint_progress(ReviewPanelLayout& layout, float done) {
    const float inset = 12;
    const Rect track{layout.x + inset, layout.top + inset, std::max(layout.width - 2 * inset, 0.0f), 6};
    paint::fill_rounded_rect(layout.painter, track, 3, kReviewOutline);
    if (done > 0) {
        paint::fill_rounded_rect(layout.painter, {track.x, track.y, track.width * std::min(done, 1.0f), track.height},
                                 3, kProgress);
    }
}

// The first of `count` indices for which `before` is false, `before`
// holding for a leading run of them.
template <class Before>
std::size_t first_not(std::size_t count, const Before& before) {
    std::size_t lo = 0;
    std::size_t hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Where the panel pages to and how far it scrolls, for a view of height
// `h` from `view_top`, from the places of the `n` elements (below the
// content's top, a hidden slot as high as nothing) and the content's height.
// Pages start at an element's top; within an element taller than the panel
// (`lines_of` gives its lines) at a line's, a little above it so that the
// line shows whole.
template <class TopOf, class BottomOf, class Hidden, class LinesOf>
ReviewPanelPages panel_pages(float h, float view_top, float content, std::size_t n, const TopOf& top_of,
                             const BottomOf& bottom_of, const Hidden& hidden_at, const LinesOf& lines_of) {
    constexpr float slack = kReviewPanelSlack;
    const float margin = review_sections_layout::kLinePageMargin;
    // Tops and bottoms both grow along the list.
    auto first_top_from = [&](float at) { return first_not(n, [&](std::size_t i) { return top_of(i) < at - slack; }); };
    auto tall = [&](std::size_t i) { return bottom_of(i) - top_of(i) > h + slack; };
    // The first place from `at` on where a page may start.
    auto first_stop_from = [&](float at) -> std::optional<float> {
        const std::size_t next = first_top_from(at);
        if (next > 0 && tall(next - 1) && bottom_of(next - 1) > at + slack) {
            for (const LineUnit& line : lines_of(next - 1)) {
                if (line.top - margin >= at - slack) return line.top - margin;
            }
        }
        if (next < n) return top_of(next);
        return std::nullopt;
    };
    // Where no element's top nor line will do (a line taller than the
    // panel), a page moves by the panel less this.
    const float overlap = review_sections_layout::kTallElementPageOverlap;
    ReviewPanelPages pages;

    if (content > h) pages.end = first_stop_from(content - h).value_or(content - h);

    const std::size_t below = first_not(n, [&](std::size_t i) { return bottom_of(i) <= view_top + h + slack; });
    if (below < n) {
        std::optional<float> to;
        if (top_of(below) > view_top + slack) {
            to = top_of(below);
        } else if (tall(below)) {
            // Read from its middle: on from its first line not shown below
            // those shown, or past its foot when only that is left.
            for (const LineUnit& line : lines_of(below)) {
                if (!line.drawn && line.top - margin > view_top + slack) {
                    to = line.top - margin;
                    break;
                }
            }
            if (!to) to = below + 1 < n ? top_of(below + 1) : pages.end;
        }
        if (!to || !(*to > view_top + slack)) to = view_top + h - overlap;
        pages.down = std::min(*to, pages.end);
    }

    std::size_t above = first_top_from(view_top);
    while (above > 0 && hidden_at(above - 1)) --above;
    if (above > 0 && view_top > 0) {
        // The page that ends with what is cut at the view's top: the element,
        // or the last line not shown of one taller than the panel.
        const std::size_t cut = above - 1;
        std::optional<float> to;
        if (!tall(cut)) {
            to = first_stop_from(bottom_of(cut) - h);
        } else {
            const std::vector<LineUnit> lines = lines_of(cut);
            const LineUnit* last = nullptr;
            for (const LineUnit& line : lines) {
                if (line.drawn) break;
                if (line.top < view_top) last = &line;
            }
            to = first_stop_from(last ? last->bottom + 2 * margin - h : top_of(cut) - h);
        }
        if (!to || !(*to < view_top - slack)) to = view_top - (h - overlap);
        pages.up = std::max(*to, 0.0f);
    }
    return pages;
}

}  // namespace

namespace {

float height_of_lines(double lines) {
    using namespace review_sections_layout;
    if (lines <= 1) return kOneLineHeight;
    return static_cast<float>(std::max(kLineHeight * lines + kLinesExtra, kLinesMinHeight));
}

double lines_of_piece(std::size_t chars, double per_line) {
    return std::max(std::ceil(static_cast<double>(chars) * review_sections_layout::kCharWidth / per_line), 1.0);
}

}  // namespace

float measure_line_chars(std::size_t chars, float width) {
    if (chars == 0) return height_of_lines(0);
    return height_of_lines(lines_of_piece(chars, std::max(static_cast<double>(width), 1.0)));
}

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
        lines += lines_of_piece(chars, per_line);
    }
    return height_of_lines(lines);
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
                          const review_tools::Snapshot& snapshot, ReviewPanelPages* pages) {
    SectionLayouts& layouts = section_layouts(layout.painter.resources());
    const LaidOut made = section_layout(layouts, workspace, snapshot, layout.width, layout.height);
    const std::shared_ptr<const SectionLayout>& laid = made.layout;
    layouts.waited = !laid || made.partial;
    if (!laid) {
        const LayoutProgress& progress = *layouts.aside->progress;
        paint_progress(layout, static_cast<float>(progress.done.load(std::memory_order_relaxed)) /
                                   static_cast<float>(std::max<std::size_t>(progress.total, 1)));
        return;
    }
    const std::vector<SectionElement>& elements = laid->elements;
    // The room of the slots shown before each element.
    std::vector<std::pair<std::size_t, std::string_view>> shown;
    for (std::size_t index : laid->slots) {
        if (auto label = slot_label(elements[index].slot, workspace, snapshot)) shown.emplace_back(index, *label);
    }
    auto shift_before = [&](std::size_t index) {
        float shift = 0;
        for (const auto& slot : shown) {
            if (slot.first < index) shift += review_sections_layout::kChangeButtonAdvance;
        }
        return shift;
    };
    const float base = layout.cursor;
    auto hidden = [&](const SectionElement& e, std::size_t index) {
        return e.slot != SectionElement::Slot::None &&
               std::none_of(shown.begin(), shown.end(), [&](const auto& s) { return s.first == index; });
    };
    auto top_of = [&](std::size_t i) { return base + elements[i].offset + shift_before(i); };
    auto bottom_of = [&](std::size_t i) { return top_of(i) + (hidden(elements[i], i) ? 0 : elements[i].height); };
    auto hidden_at = [&](std::size_t i) { return hidden(elements[i], i); };
    const float content = base + laid->height + shift_before(elements.size());
    // The element as this paint shows it: a slot with its label, a linked
    // moment's card with its texts, a selected card as selected; none for a
    // slot that does not show.
    auto as_shown = [&](std::size_t index) -> std::optional<SectionElement> {
        const SectionElement& e = elements[index];
        SectionElement shown_element = e;
        if (e.slot != SectionElement::Slot::None) {
            const auto found =
                std::find_if(shown.begin(), shown.end(), [&](const auto& slot) { return slot.first == index; });
            if (found == shown.end()) return std::nullopt;
            shown_element.title = std::string(found->second);
        } else if (e.moment) {
            shown_element.title =
                fmt::format("{}{}{}", review_time_text(e.moment->at_ms), kJoin, laid->clip_names[e.clip_name]);
            shown_element.action = ra::SeekMoment{e.moment->clip_id, e.moment->at_ms};
        } else if (is_selected(e, workspace)) {
            shown_element.selected = true;
        }
        return shown_element;
    };
    // The lines of the elements taller than the panel that this paint drew,
    // and of others as they would be laid out where they are.
    std::vector<std::pair<std::size_t, std::vector<LineUnit>>> tall_painted;
    auto lines_of = [&](std::size_t index) {
        for (const auto& [painted, lines] : tall_painted) {
            if (painted == index) return lines;
        }
        std::vector<LineUnit> lines;
        if (const auto e = as_shown(index)) {
            tall_element_lines(layout, *e, layout.top + top_of(index) - layout.scroll, false, lines);
        }
        return lines;
    };
    // Painted at the scroll held within its range: one left past the end (by
    // a taller window, a shorter section) shows the last page, not nothing.
    if (!made.partial) {
        const float end =
            panel_pages(layout.height, layout.scroll, content, elements.size(), top_of, bottom_of, hidden_at, lines_of)
                .end;
        layout.scroll = std::min(layout.scroll, end);
    }
    // Only the elements in the panel's band are painted: the first whose
    // bottom lies below the band's top, on to the first below its bottom.
    // Offsets and bottoms both grow along the list; the exact test is the
    // painter's, this only skips what lies clearly above.
    const float band_top = layout.scroll - base;
    // A hidden slot ends where it starts, which keeps the bottoms in order.
    auto it = std::partition_point(elements.begin(), elements.end(), [&](const SectionElement& e) {
        const auto index = static_cast<std::size_t>(&e - elements.data());
        return e.offset + shift_before(index) + (hidden(e, index) ? 0 : e.height) < band_top - 1;
    });
    for (; it != elements.end(); ++it) {
        const auto index = static_cast<std::size_t>(it - elements.begin());
        const float y = layout.top + base + it->offset + shift_before(index) - layout.scroll;
        if (!(y < layout.top + layout.height)) break;
        const bool plain = it->slot == SectionElement::Slot::None && !it->moment && !is_selected(*it, workspace);
        if (plain && !element_tall(layout, it->height)) {
            paint_element(layout, *it, y);
            continue;
        }
        const std::optional<SectionElement> e = as_shown(index);
        if (!e) continue;
        std::vector<LineUnit> lines;
        paint_element(layout, *e, y, &lines);
        if (!lines.empty()) tall_painted.emplace_back(index, std::move(lines));
    }
    layout.cursor = content;
    if (pages) {
        *pages =
            panel_pages(layout.height, layout.scroll, content, elements.size(), top_of, bottom_of, hidden_at, lines_of);
    }
}

std::uint64_t review_section_layouts_made(const paint::GraphicsResources& resources) {
    const SectionLayouts* layouts = painted_layouts(resources);
    return layouts ? layouts->made : 0;
}

bool review_sections_waited(const paint::GraphicsResources& resources) {
    const SectionLayouts* layouts = painted_layouts(resources);
    return layouts && layouts->waited;
}

bool review_layout_aside(const paint::GraphicsResources& resources) {
    const SectionLayouts* layouts = painted_layouts(resources);
    return layouts && layouts->aside && !layouts->aside->progress->finished.load(std::memory_order_acquire);
}

bool review_layout_ready(const paint::GraphicsResources& resources) {
    const SectionLayouts* layouts = painted_layouts(resources);
    return layouts && layouts->aside && layouts->aside->progress->finished.load(std::memory_order_acquire);
}

bool let_go_of_unheld_review_layouts(paint::GraphicsResources& resources,
                                     const review_tools::ReviewWorkspace& workspace) {
    if (!resources.review_layouts) return false;
    SectionLayouts& layouts = section_layouts(resources);
    // A snapshot dropped (access lost, a failed reload) leaves its serial.
    const bool held = workspace.view().snapshot && workspace.view().snapshot_serial == layouts.serial;
    if (layouts.serial == 0 || held) return false;
    layouts.start_over(0);
    return true;
}

std::size_t review_section_layouts_alive() { return layouts_alive.load(std::memory_order_acquire); }

void hold_review_layouts_aside(std::function<void(std::stop_token)> hold) { layout_hold() = std::move(hold); }

void draw_review_side_panel(ui::UiState& ui, paint::Painter& painter, Rect panel, float radius,
                            const review_tools::ReviewWorkspace& workspace, bool interactive,
                            const review_tools::Snapshot& snapshot, float& content_height, ReviewPanelPages* pages) {
    section_layouts(painter.resources()).waited = false;
    if (!(std::min({2 * radius, panel.width, panel.height}) > 0)) return;
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(panel, radius)) return;
    ReviewPanelLayout layout{
        ui, painter, panel.x, panel.y, panel.width, panel.height, 0, workspace.view().scroll_offset, interactive};
    draw_review_sections(layout, workspace, snapshot, pages);
    content_height = layout.cursor;
}

}  // namespace review_tools_ui
