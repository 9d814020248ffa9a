/*
 * Pins down how a record's JSON becomes the label and text rows shown for review, and how those
 * labels are ordered. Record text goes through rows_of, which builds a state and returns
 * build_record_review_rows for it, so a case compares JSON with the full list of rows. The
 * expected lists fix row order as well as content, so reordering the builder's sources breaks
 * them. The last test checks review_label_order by itself as a sort predicate.
 */
#include "workflow/review_rows.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// An empty string stands for a state with no record loaded: it becomes a default Json value and is
// not parsed, since empty text is not valid JSON.
std::vector<SummaryRow> rows_of(ActionType type, std::string_view record) {
    WorkflowState state(type);
    state.record_number = 1;
    state.record = record.empty() ? core::Json() : json(record);
    return build_record_review_rows(state);
}

TEST(BuildRecordReviewRows, SourcesAndDuplicates) {
    EXPECT_TRUE(rows_of(ActionType::Promotion, "").empty());
    // A record that is an array and not an object gives no rows, the same as no record.
    EXPECT_TRUE(rows_of(ActionType::Promotion, "[1]").empty());

    // Status comes first although the JSON names trainingDate first: the builder's own order
    // decides.
    EXPECT_EQ(rows_of(ActionType::CadetTraining, R"({"training": {"trainingDate": "2026-03-01", "status": "DRAFT"}})"),
              (std::vector<SummaryRow>{{"Status", "DRAFT"}, {"Training date", "2026-03-01"}}));

    // A label may repeat when the texts differ, with the action's value ahead of the training's.
    EXPECT_EQ(rows_of(ActionType::NcoTraining,
                      R"({"action": {"title": "Action title"}, "training": {"title": "Training title"}})"),
              (std::vector<SummaryRow>{{"Title", "Action title"}, {"Title", "Training title"}}));
    // Label and text both match here, so the second row is dropped.
    EXPECT_EQ(rows_of(ActionType::NcoTraining, R"({"action": {"title": "Same"}, "training": {"title": "Same"}})"),
              (std::vector<SummaryRow>{{"Title", "Same"}}));

    // Empty strings, false, arrays and objects give no row. Numbers keep their JSON spelling, so
    // 1.0 shows as "1.0" and not "1".
    EXPECT_EQ(rows_of(ActionType::Demotion, R"({"action": {"severity": "", "reason": false, "requestedRankId": 12,
                                                           "sourceRegimentId": -3, "targetRegimentId": 2.5,
                                                           "linkedPromotionId": 1.0, "notes": [1], "summary": {}}})"),
              (std::vector<SummaryRow>{{"Source regiment", "-3"},
                                       {"Destination regiment", "2.5"},
                                       {"Resulting rank", "12"},
                                       {"Linked promotion", "1.0"}}));

    EXPECT_EQ(rows_of(ActionType::Reprimand, R"({"action": {"feedback": "Same", "reviewerFeedback": "Same"}})"),
              (std::vector<SummaryRow>{{"Reviewer feedback", "Same"}}));
    // Both keys share one label, and reviewerFeedback is read before feedback whatever their order
    // in the JSON.
    EXPECT_EQ(rows_of(ActionType::Reprimand, R"({"action": {"feedback": "Later", "reviewerFeedback": "First"}})"),
              (std::vector<SummaryRow>{{"Reviewer feedback", "First"}, {"Reviewer feedback", "Later"}}));
}

TEST(BuildRecordReviewRows, FeedbackRouteAndRecordings) {
    // The same text under two labels keeps both rows, because duplicates are judged on label and
    // text together.
    EXPECT_EQ(rows_of(ActionType::Reprimand, R"({"action": {"amendmentReason": "Fix"}, "amendmentReason": "Fix",
                                                 "reviewerFeedback": null})"),
              (std::vector<SummaryRow>{{"Amendment requested", "Fix"}, {"Reviewer feedback", "Fix"}}));
    // A clip shows its name if it has one, else its id; a bare number is printed. Null and an
    // object with neither member are skipped.
    EXPECT_EQ(rows_of(ActionType::CadetTraining, R"({"reviewerMode": true, "training": {
                  "companionClipIds": [{"id": "c1"}, {"id": "c2"}, {"name": "Night", "id": "c3"}, 42, {"x": 1}, null]}})"),
              (std::vector<SummaryRow>{{"Review route", "Command review"},
                                       {"Recording", "c1"},
                                       {"Recording", "c2"},
                                       {"Recording", "Night"},
                                       {"Recording", "42"}}));
}

TEST(ReviewLabelOrder, StableSortPutsTheSubjectFirst) {
    std::vector<std::string> labels = {"Notes", "Proposed rank", "Subject", "Current regiment", "Current rank"};
    // Unranked labels compare as equal, so the stable sort keeps their input order: Notes stays
    // ahead of Current regiment, while Current rank moves ahead of Proposed rank.
    std::stable_sort(labels.begin(), labels.end(), review_label_order);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Subject", "Current rank", "Proposed rank", "Notes", "Current regiment"}));
    // std::stable_sort needs a strict ordering, so a label must not come before itself.
    EXPECT_FALSE(review_label_order("Subject", "Subject"));
    EXPECT_FALSE(review_label_order("Notes", "Title"));
}

}  // namespace
}  // namespace workflow
