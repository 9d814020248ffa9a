/*
 * Turns a user's review draft into the JSON body of a change request, checking it against the
 * snapshot of the report that the user is looking at. The permission and scoring predicates at the
 * top depend on the snapshot alone, so they can answer before a draft is complete, and
 * build_review_change applies the same ones again when the body is made. A draft passes through
 * revision, permission, text, clip, criterion and trainer checks before its members are written,
 * and a score is parsed and checked last. The first check that fails ends the build with a message
 * for the user. The finished body then goes to write_review_change to become text.
 */
#include "review_tools/change_body.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "core/text.h"

namespace review_tools {

namespace {

// The result points into the snapshot's own vector, so it is valid only while that snapshot lives
// unchanged. Null means that no criterion has the id.
const Criterion* criterion_by_id(const Snapshot& snapshot, std::string_view id) {
    for (const Criterion& criterion : snapshot.criteria) {
        if (criterion.id == id) return &criterion;
    }
    return nullptr;
}

const Clip* clip_by_id(const Snapshot& snapshot, std::string_view id) {
    for (const Clip& clip : snapshot.clips) {
        if (clip.id == id) return &clip;
    }
    return nullptr;
}

// A decimal floating-point number, the whole text; "inf", "infinity" and
// "nan" in any case and one leading "+" are numbers too.
// The power of ten of the first significant digit of a decimal number
// text ("123" is 2, "0.05" is -2, "5e-400" is -400), saturating; only
// called on a text the parser took whole.
std::int64_t decimal_magnitude(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        // The cap keeps a very long exponent from overflowing: the value before each step is at
        // most 1,000,000,000, so ten times that plus a digit still fits in 64 bits.
        for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
        text = text.substr(0, e);
    }
    // Without a point, find gives npos and the minimum becomes the text's length, as if the point
    // stood after the last digit.
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::size_t first = text.find_first_of("123456789");
    // No nonzero digit means the value is zero whatever its exponent, so the answer is a hugely
    // negative power.
    if (first == std::string_view::npos) return std::numeric_limits<std::int64_t>::min() / 2;
    // Digits before the point count down to it: in "123" the point is at 3 and the first digit at
    // 0, giving 2. After the point the distance is negated: in "0.05" they are at 1 and 3, giving
    // -2.
    const auto place =
        first < point ? static_cast<std::int64_t>(point - first) - 1 : -static_cast<std::int64_t>(first - point);
    return place + exponent;
}

// from_chars takes no leading "+", so one is removed here, and "+-5" is then refused explicitly
// because the rest would parse. Infinity and NaN can come back as values; build_review_change
// turns them down with its finite check.
std::optional<double> parse_score(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12abc" is no score. This also holds for out-of-range
    // numbers, where from_chars still reports the end of the number it matched.
    if (end != text.data() + text.size()) return std::nullopt;
    // "nan(...)" is a number to the C parser only.
    if (text.find('(') != std::string_view::npos) return std::nullopt;
    // from_chars leaves the value untouched here and does not say which way the range was missed.
    // The sign of the power of ten settles it, since such a number is either enormous or very
    // close to zero.
    if (error == std::errc::result_out_of_range) {
        const bool negative = text.front() == '-';
        // Too small for a double reads as zero; too large is out of any
        // score range as well.
        if (decimal_magnitude(text) < 0) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (error != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

// The target id matters only for resolving a comment, completing a task and responding to an
// amendment. Those also need the target to be in the snapshot and still open, so repeating one
// that is already done is refused.
bool review_change_allowed(const Snapshot& snapshot, ReviewChangeType type, std::uint64_t target_id) {
    const Permissions& p = snapshot.permissions;
    switch (type) {
        case ReviewChangeType::Comment:
            return p.view_evidence && p.comment;
        case ReviewChangeType::ResolveComment:
            return p.view_evidence && p.resolve &&
                   std::any_of(snapshot.comments.begin(), snapshot.comments.end(),
                               [&](const Comment& c) { return c.id == target_id && !c.resolved; });
        case ReviewChangeType::LinkCriterion:
            return p.view_evidence && p.link_criterion;
        case ReviewChangeType::AssignTask:
            return p.view_team && p.assign;
        case ReviewChangeType::Handoff:
            return p.view_team && p.handoff;
        case ReviewChangeType::CompleteTask:
            return p.view_team && p.complete_task &&
                   std::any_of(snapshot.tasks.begin(), snapshot.tasks.end(),
                               [&](const Task& t) { return t.id == target_id && !t.complete; });
        case ReviewChangeType::RequestAmendment:
            return p.view_amendments && p.request_amendment;
        case ReviewChangeType::RespondAmendment:
            return p.view_amendments && p.respond &&
                   std::any_of(snapshot.amendments.begin(), snapshot.amendments.end(),
                               [&](const Amendment& a) { return a.id == target_id && !a.resolved; });
    }
    return false;
}

// A finite, positive step and ordered finite bounds are what build_review_change relies on when it
// dereferences the three values and divides by the step. Equal bounds are allowed and leave a
// single possible score.
bool scoring_possible(const Snapshot& snapshot, const Criterion& criterion) {
    if (!snapshot.permissions.score_criterion) return false;
    if (!criterion.score_min || !criterion.score_max || !criterion.score_step) return false;
    const double low = *criterion.score_min;
    const double high = *criterion.score_max;
    const double step = *criterion.score_step;
    return std::isfinite(low) && std::isfinite(high) && low <= high && std::isfinite(step) && step > 0;
}

bool change_takes_plain_text(ReviewChangeType type) {
    switch (type) {
        case ReviewChangeType::Comment:
        case ReviewChangeType::AssignTask:
        case ReviewChangeType::Handoff:
        case ReviewChangeType::RequestAmendment:
        case ReviewChangeType::RespondAmendment:
            return true;
        case ReviewChangeType::ResolveComment:
        case ReviewChangeType::LinkCriterion:
        case ReviewChangeType::CompleteTask:
            return false;
    }
    return false;
}

// For a criterion link the text is a score, so it is taken only once a listed criterion that can
// be scored is chosen.
bool review_draft_takes_text(const Snapshot& snapshot, const ReviewDraft& draft) {
    if (draft.change_type == ReviewChangeType::LinkCriterion) {
        if (!draft.criterion_id) return false;
        const Criterion* criterion = criterion_by_id(snapshot, *draft.criterion_id);
        return criterion && scoring_possible(snapshot, *criterion);
    }
    return change_takes_plain_text(draft.change_type);
}

// An absent id and an id missing from the list both give nullopt, which build_review_change writes
// as a null criterion on a comment.
std::optional<std::string> find_criterion(const std::optional<std::string>& id,
                                          const std::vector<Criterion>& criteria) {
    if (!id) return std::nullopt;
    for (const Criterion& criterion : criteria) {
        if (criterion.id == *id) return criterion.id;
    }
    return std::nullopt;
}

// Fixed notation without a precision gives the shortest digits that read back as the same double,
// so 0.5 stays "0.5" and no exponent appears. The largest doubles have 309 digits before the
// point, which the buffer holds.
std::string plain_number_text(double value) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc{}) return std::to_string(value);
    return std::string(buffer, end);
}

core::Result<core::Json> build_review_change(const ReviewDraft& draft, const Snapshot& snapshot) {
    const ReviewChangeType type = draft.change_type;
    // Ids and permissions are judged against this snapshot, so a draft begun on another revision
    // is refused before anything else is looked up.
    if (draft.revision != snapshot.revision || !review_change_allowed(snapshot, type, draft.target_id)) {
        return core::Error{"Refresh the report and check your permissions before confirming."};
    }

    const std::string text(core::trim_unicode_space(draft.text));
    // The length is counted after trimming, so a text of spaces alone is refused as empty. A score
    // skips this check because it may be left out.
    if (change_takes_plain_text(type)) {
        const std::size_t length = core::count_chars(text);
        if (length < 1 || length > review_draft_text_limit) {
            return core::Error{"Enter between 1 and 2,000 characters."};
        }
    }

    const Clip* clip = nullptr;
    const Criterion* criterion = nullptr;
    if (type == ReviewChangeType::Comment || type == ReviewChangeType::LinkCriterion) {
        clip = draft.clip_id ? clip_by_id(snapshot, *draft.clip_id) : nullptr;
        // The frame time must lie strictly before the clip's end: a clip of 5,000 ms accepts 4,999
        // and refuses 5,000, and a clip of zero length accepts nothing.
        if (!clip || clip->duration_ms <= draft.at_ms) return core::Error{"Choose a frame from an attached recording."};
        if (type == ReviewChangeType::LinkCriterion) {
            criterion = draft.criterion_id ? criterion_by_id(snapshot, *draft.criterion_id) : nullptr;
            if (!criterion) return core::Error{"Select a rubric criterion first."};
        }
    }

    if (type == ReviewChangeType::AssignTask || type == ReviewChangeType::Handoff) {
        const bool listed = draft.trainer && std::any_of(snapshot.trainers.begin(), snapshot.trainers.end(),
                                                         [&](const Trainer& t) { return t.id == *draft.trainer; });
        if (!listed) return core::Error{"Select a trainer from the authorized roster."};
    }

    // A key-ordered object: the members come out in byte order of their keys.
    core::Json body = core::Json::object();
    body["type"] = std::string(review_change_type_name(type));
    // The clip, criterion and trainer dereferenced below were established by the checks above for
    // exactly the types that use them. A new type that needs one must be added to those checks
    // too.
    switch (type) {
        case ReviewChangeType::Comment: {
            body["atMs"] = draft.at_ms;
            body["clipId"] = clip->id;
            const auto listed = find_criterion(draft.criterion_id, snapshot.criteria);
            body["criterionId"] = listed ? core::Json(*listed) : core::Json(nullptr);
            body["text"] = text;
            break;
        }
        case ReviewChangeType::ResolveComment:
            body["commentId"] = draft.target_id;
            break;
        case ReviewChangeType::LinkCriterion:
            body["atMs"] = draft.at_ms;
            body["clipId"] = clip->id;
            body["criterionId"] = criterion->id;
            break;
        case ReviewChangeType::AssignTask:
        case ReviewChangeType::Handoff:
            body["text"] = text;
            body["trainerId"] = *draft.trainer;
            break;
        case ReviewChangeType::CompleteTask:
            body["taskId"] = draft.target_id;
            break;
        case ReviewChangeType::RequestAmendment:
            body["text"] = text;
            break;
        case ReviewChangeType::RespondAmendment:
            body["amendmentId"] = draft.target_id;
            body["text"] = text;
            break;
    }

    // An empty text links the criterion without a score, and the body then has no "score" member.
    if (type == ReviewChangeType::LinkCriterion && !text.empty()) {
        if (!scoring_possible(snapshot, *criterion)) return core::Error{"Scoring is unavailable for this criterion."};
        const auto score = parse_score(text);
        if (!score) return core::Error{"Enter a numeric score."};
        const double low = *criterion->score_min;
        const double high = *criterion->score_max;
        const double step = *criterion->score_step;
        if (!std::isfinite(*score) || *score < low || *score > high) {
            return core::Error{"Enter a score from " + plain_number_text(low) + " to " + plain_number_text(high) + "."};
        }
        // Steps are counted from the lower bound, not from zero. With a low of 1 and a step of
        // 0.5, a score of 2.5 gives 3 and passes, while 2.3 gives 2.6 and is refused. The
        // tolerance is needed because 0.3 / 0.1 comes out slightly under 3 in doubles. The upper
        // bound gets no exception: from 0 to 10 in steps of 3, a score of 10 is refused.
        const double q = (*score - low) / step;
        if (!std::isfinite(q) || std::fabs(q - std::round(q)) > 0.000001) {
            return core::Error{"Use increments of " + plain_number_text(step) + " from " + plain_number_text(low) +
                               "."};
        }
        body["score"] = *score;
    }

    body["expectedRevision"] = draft.revision;
    return body;
}

// Expects a body from build_review_change; nothing is validated again here.
core::Result<std::string> write_review_change(const core::Json& body) {
    return core::dump_json(body, core::JsonForm::Compact);
}

}  // namespace review_tools
