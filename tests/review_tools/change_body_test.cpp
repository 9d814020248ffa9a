// Review change bodies: who may prepare what, the member order, the text
// and moment checks and the score grid.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

#include "review_fixtures.h"
#include "review_tools/change_body.h"

namespace {

using review_fixtures::draft;
using review_fixtures::full_snapshot;
using review_tools::build_review_change;
using review_tools::ReviewChangeType;
using review_tools::ReviewDraft;
using review_tools::Snapshot;

// The body's bytes, or "! " and the message.
std::string body_text(const ReviewDraft& d, const Snapshot& s = full_snapshot()) {
    // Building and writing are separate steps: the first checks the draft against the snapshot and
    // may refuse, the second turns an accepted body into text.
    const auto body = build_review_change(d, s);
    // A body starts with "{", so the "! " prefix keeps a refusal from being taken for one, and
    // both kinds can be compared as plain strings.
    if (!body.ok()) return "! " + body.error().message;
    auto text = review_tools::write_review_change(*body);
    EXPECT_TRUE(text.ok());
    return text.ok() ? *text : std::string();
}

// This helper and the next two take the draft by value and return the changed copy, so calls can
// be nested inside a table row.
ReviewDraft with_trainer(ReviewDraft d, std::uint64_t trainer) {
    d.trainer = trainer;
    return d;
}

ReviewDraft at(ReviewDraft d, std::string clip, std::uint64_t at_ms) {
    d.clip_id = std::move(clip);
    d.at_ms = at_ms;
    return d;
}

ReviewDraft on_criterion(ReviewDraft d, std::string criterion) {
    d.criterion_id = std::move(criterion);
    return d;
}

// For this type the draft's text is the score as typed, and an empty one links the criterion
// without a score.
ReviewDraft link(std::string score, std::string criterion = "drill") {
    return on_criterion(draft(ReviewChangeType::LinkCriterion, std::move(score)), std::move(criterion));
}

// The comparison is byte for byte, so it also fixes the member order, which is alphabetical: atMs,
// clipId, criterionId, expectedRevision, score, text, type. Members that a type does not use are
// left out, except that a comment without a criterion sends criterionId as null.
TEST(ReviewChangeBody, BodiesOfEveryType) {
    struct Case {
        ReviewDraft draft;
        std::string expected;
    };
    // Outer spaces are trimmed but an inner line break stays. A score is written with a fraction
    // even when whole, so "7" becomes 7.0, and a blank score leaves the member out altogether.
    const Case cases[] = {
        {draft(ReviewChangeType::Comment, "  Keep the line straight.  "),
         R"({"atMs":1500,"clipId":"drill-1","criterionId":null,"expectedRevision":4,)"
         R"("text":"Keep the line straight.","type":"COMMENT"})"},
        {on_criterion(draft(ReviewChangeType::Comment, "On drill"), "drill"),
         R"({"atMs":1500,"clipId":"drill-1","criterionId":"drill","expectedRevision":4,"text":"On drill",)"
         R"("type":"COMMENT"})"},
        // A criterion that is no longer listed is sent as null on a comment.
        {on_criterion(draft(ReviewChangeType::Comment, "x"), "gone"),
         R"({"atMs":1500,"clipId":"drill-1","criterionId":null,"expectedRevision":4,"text":"x","type":"COMMENT"})"},
        {draft(ReviewChangeType::ResolveComment, "", 7),
         R"({"commentId":7,"expectedRevision":4,"type":"RESOLVE_COMMENT"})"},
        {link(""),
         R"({"atMs":1500,"clipId":"drill-1","criterionId":"drill","expectedRevision":4,"type":"LINK_CRITERION"})"},
        {link("7.5"), R"({"atMs":1500,"clipId":"drill-1","criterionId":"drill","expectedRevision":4,"score":7.5,)"
                      R"("type":"LINK_CRITERION"})"},
        {link("7"), R"({"atMs":1500,"clipId":"drill-1","criterionId":"drill","expectedRevision":4,"score":7.0,)"
                    R"("type":"LINK_CRITERION"})"},
        {with_trainer(draft(ReviewChangeType::AssignTask, "Rerun it"), 3002),
         R"({"expectedRevision":4,"text":"Rerun it","trainerId":3002,"type":"ASSIGN_TASK"})"},
        {with_trainer(draft(ReviewChangeType::Handoff, "Yours"), 3001),
         R"({"expectedRevision":4,"text":"Yours","trainerId":3001,"type":"HANDOFF"})"},
        {draft(ReviewChangeType::CompleteTask, "", 11), R"({"expectedRevision":4,"taskId":11,"type":"COMPLETE_TASK"})"},
        {draft(ReviewChangeType::RequestAmendment, "Fix\nthe date"),
         R"({"expectedRevision":4,"text":"Fix\nthe date","type":"REQUEST_AMENDMENT"})"},
        {draft(ReviewChangeType::RespondAmendment, "Fixed, ünïcode", 21),
         R"({"amendmentId":21,"expectedRevision":4,"text":"Fixed, ünïcode","type":"RESPOND_AMENDMENT"})"},
        // Display cleaning never touches what is sent: a direction override
        // the reviewer typed goes to the panel as typed.
        {draft(ReviewChangeType::RequestAmendment, "Left\u202Eright"),
         "{\"expectedRevision\":4,\"text\":\"Left\u202Eright\",\"type\":\"REQUEST_AMENDMENT\"}"},
        {draft(ReviewChangeType::Comment, "Say \"halt\""),
         R"({"atMs":1500,"clipId":"drill-1","criterionId":null,"expectedRevision":4,"text":"Say \"halt\"",)"
         R"("type":"COMMENT"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_text(c.draft), c.expected);
}

TEST(ReviewChangeBody, Refusals) {
    // Each of the three snapshots has a single permission switched off, so a refusal can be traced
    // to that permission.
    Snapshot no_comment = full_snapshot();
    no_comment.permissions.comment = false;
    Snapshot no_scoring = full_snapshot();
    no_scoring.permissions.score_criterion = false;
    Snapshot hidden_team = full_snapshot();
    hidden_team.permissions.view_team = false;
    ReviewDraft old_revision = draft(ReviewChangeType::Comment, "x");
    // One behind the revision 4 that the accepted bodies carry, so the draft belongs to an older
    // state of the report.
    old_revision.revision = 3;

    struct Case {
        ReviewDraft draft;
        Snapshot snapshot;
        std::string expected;
    };
    // One message covers a stale revision, a missing permission and a target that is not listed or
    // is already dealt with.
    const std::string refresh = "! Refresh the report and check your permissions before confirming.";
    // The text is trimmed before it is counted, so spaces or line breaks alone count as empty.
    const std::string length = "! Enter between 1 and 2,000 characters.";
    // The end of a recording is exclusive: 600,000 ms is refused for drill-1, while 599,999 passes
    // in the edge cases below.
    const std::string frame = "! Choose a frame from an attached recording.";
    // An unlisted criterion stops a link, although a comment with one is sent. For scores, text
    // that reads as a number but is infinite, not a number or too large gets the range message;
    // text that cannot be read gets the numeric one. So "1e999" and the long row of nines are out
    // of range, while "7,5" and "+-7" are not numeric. 7.25 lies in the range but is 14.5 steps of
    // 0.5 from 0.
    const Case cases[] = {
        {old_revision, full_snapshot(), refresh},
        {draft(ReviewChangeType::Comment, "x"), no_comment, refresh},
        {with_trainer(draft(ReviewChangeType::AssignTask, "x"), 3001), hidden_team, refresh},
        {draft(ReviewChangeType::ResolveComment, "", 8), full_snapshot(), refresh},   // already resolved
        {draft(ReviewChangeType::ResolveComment, "", 99), full_snapshot(), refresh},  // not listed
        {draft(ReviewChangeType::CompleteTask, "", 12), full_snapshot(), refresh},    // already complete
        {draft(ReviewChangeType::RespondAmendment, "x", 22), full_snapshot(), refresh},
        {draft(ReviewChangeType::Comment, "   "), full_snapshot(), length},
        {draft(ReviewChangeType::Comment, ""), full_snapshot(), length},
        {draft(ReviewChangeType::Comment, std::string(2001, 'a')), full_snapshot(), length},
        {draft(ReviewChangeType::RespondAmendment, " \n ", 21), full_snapshot(), length},
        // The moment must lie inside the recording.
        {at(draft(ReviewChangeType::Comment, "x"), "drill-1", 600'000), full_snapshot(), frame},
        {at(draft(ReviewChangeType::Comment, "x"), "gone", 0), full_snapshot(), frame},
        {at(link(""), "radio-2", 1'500), full_snapshot(), frame},
        {link("", "gone"), full_snapshot(), "! Select a rubric criterion first."},
        {draft(ReviewChangeType::AssignTask, "x"), full_snapshot(), "! Select a trainer from the authorized roster."},
        {with_trainer(draft(ReviewChangeType::Handoff, "x"), 9999), full_snapshot(),
         "! Select a trainer from the authorized roster."},
        // The score grid: 0 to 10 in steps of 0.5.
        {link("7.25"), full_snapshot(), "! Use increments of 0.5 from 0."},
        {link("11"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("-0.5"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("inf"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("nan"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("1e999"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("seven"), full_snapshot(), "! Enter a numeric score."},
        {link("nan(x)"), full_snapshot(), "! Enter a numeric score."},
        {link("-1e999"), full_snapshot(), "! Enter a score from 0 to 10."},
        {link("99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
              "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
              "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
              "99999999999999"),
         full_snapshot(), "! Enter a score from 0 to 10."},
        {link("7,5"), full_snapshot(), "! Enter a numeric score."},
        {link("+-7"), full_snapshot(), "! Enter a numeric score."},
        {link("7", "radio"), full_snapshot(), "! Scoring is unavailable for this criterion."},
        {link("7"), no_scoring, "! Scoring is unavailable for this criterion."},
    };
    // The draft's text is printed on failure because many rows expect the same message.
    for (const Case& c : cases) EXPECT_EQ(body_text(c.draft, c.snapshot), c.expected) << c.draft.text;
}

TEST(ReviewChangeBody, EdgesThatPass) {
    // The last millisecond of a recording, exactly 2,000 characters, a step
    // whose quotient is off by rounding only, a score typed with a plus sign.
    EXPECT_EQ(body_text(at(draft(ReviewChangeType::Comment, "x"), "drill-1", 599'999)).substr(0, 12),
              R"({"atMs":5999)");
    // The first character is enough to tell an accepted body from a refusal.
    EXPECT_EQ(body_text(draft(ReviewChangeType::Comment, std::string(2000, 'a'))).substr(0, 1), "{");
    // 2,002 characters as typed, but 2,000 once trimmed, so the limit must be applied after
    // trimming.
    EXPECT_NE(body_text(draft(ReviewChangeType::Comment, std::string(2000, 'a') + "  ")).find("text"),
              std::string::npos);
    // A tenth has no exact binary form, so the step check has to allow for rounding; the body
    // still shows the short 1.3.
    EXPECT_NE(body_text(link("1.3", "tenths")).find(R"("score":1.3,)"), std::string::npos);
    // Both ends of the range are allowed: 10 here and 0 in the next check. The plus sign and the
    // outer spaces do not reach the body.
    EXPECT_NE(body_text(link("+10")).find(R"("score":10.0,)"), std::string::npos);
    EXPECT_NE(body_text(link(" 0 ")).find(R"("score":0.0,)"), std::string::npos);
    // Too small for a double reads as zero, as the standard parser reads it.
    EXPECT_NE(body_text(link("1e-400")).find(R"("score":0.0,)"), std::string::npos);
    // The exponent itself is too large for a 64-bit integer, and the score must still read as zero
    // instead of being refused.
    EXPECT_NE(body_text(link("0.5e-99999999999999999999")).find(R"("score":0.0,)"), std::string::npos);
    // 2,000 characters of two bytes each are 2,000 characters.
    std::string wide;
    // The text takes 4,000 bytes in UTF-8, so a limit counted in bytes would refuse it.
    for (int i = 0; i < 2000; ++i) wide += "é";
    EXPECT_EQ(body_text(draft(ReviewChangeType::Comment, wide)).substr(0, 1), "{");
}

// For a link, the answer depends on the criterion, because its text is the score: a criterion that
// can be scored takes text, while one without a range, or none chosen at all, does not.
TEST(ReviewChangeBody, DraftTakesText) {
    const Snapshot s = full_snapshot();
    EXPECT_TRUE(review_tools::review_draft_takes_text(s, draft(ReviewChangeType::Comment)));
    EXPECT_TRUE(review_tools::review_draft_takes_text(s, draft(ReviewChangeType::RespondAmendment)));
    EXPECT_FALSE(review_tools::review_draft_takes_text(s, draft(ReviewChangeType::ResolveComment)));
    EXPECT_FALSE(review_tools::review_draft_takes_text(s, draft(ReviewChangeType::CompleteTask)));
    EXPECT_TRUE(review_tools::review_draft_takes_text(s, link("")));
    EXPECT_FALSE(review_tools::review_draft_takes_text(s, link("", "radio")));  // no range
    EXPECT_FALSE(review_tools::review_draft_takes_text(s, draft(ReviewChangeType::LinkCriterion)));
}

TEST(ReviewChangeBody, ScoringNeedsAFiniteOrderedRange) {
    Snapshot s = full_snapshot();
    review_tools::Criterion c = s.criteria[0];
    // The unchanged criterion must pass first; otherwise the refusals below would prove nothing
    // about the single changes.
    EXPECT_TRUE(review_tools::scoring_possible(s, c));
    using Change = void (*)(review_tools::Criterion&);
    // Each lambda breaks one rule: a step of zero or less, a minimum of 11 above the maximum of
    // 10, an infinite maximum, or no minimum. They capture nothing, so they convert to the plain
    // function pointer type.
    for (Change broken : std::initializer_list<Change>{
             [](review_tools::Criterion& x) { x.score_step = 0.0; },
             [](review_tools::Criterion& x) { x.score_step = -0.5; },
             [](review_tools::Criterion& x) { x.score_min = 11.0; },
             [](review_tools::Criterion& x) { x.score_max = std::numeric_limits<double>::infinity(); },
             [](review_tools::Criterion& x) { x.score_min.reset(); },
         }) {
        // Each change is made to a fresh copy, so the faults do not add up. The snapshot keeps the
        // intact criterion, so the answer has to come from the one passed in.
        review_tools::Criterion changed = c;
        broken(changed);
        EXPECT_FALSE(review_tools::scoring_possible(s, changed));
    }
}

// Unlike the scores in a body, whole numbers here get no ".0". No exponent is used either: 1e20 is
// written out in full, though it is too large for a 64-bit integer.
TEST(ReviewChangeBody, PlainNumbers) {
    EXPECT_EQ(review_tools::plain_number_text(0), "0");
    EXPECT_EQ(review_tools::plain_number_text(10), "10");
    EXPECT_EQ(review_tools::plain_number_text(0.5), "0.5");
    EXPECT_EQ(review_tools::plain_number_text(1e20), "100000000000000000000");
    EXPECT_EQ(review_tools::plain_number_text(-2.25), "-2.25");
}

}  // namespace
