/*
 * Checks how a stored record's JSON becomes the flat text fields, labels, signature and clip
 * selection of a form. The tests go through one helper, which fills a WorkflowState with leftovers
 * of an earlier form, runs load_record_into_form once and hands the state back. Where whole maps
 * are compared, an extra key fails a case just as a missing one does, so leftovers cannot slip
 * through.
 */
#include "workflow/record_loading.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"
#include "workflow/record_permissions.h"

namespace workflow {
namespace {

using fixtures::json;
using Map = std::map<std::string, std::string>;

// The record and options must be in the state before the load, since the state is all that
// load_record_into_form receives.
WorkflowState loaded(ActionType type, std::string_view record, std::string_view options = "{}") {
    WorkflowState state(type);
    state.record_number = 7;
    state.record = json(record);
    state.options = json(options);
    // These leftovers, with the signature and its label below, must be gone after the load; the
    // exact map comparisons and the signature checks in the first test depend on them.
    state.fields = {{"stale", "x"}};
    state.labels = {{"stale", "x"}};
    state.signature_data = "data:image/png;base64,AAAA";
    state.signature_label = "old";
    load_record_into_form(state);
    return state;
}

TEST(LoadRecordIntoForm, PlainFieldsIdsAndLabels) {
    auto demotion =
        loaded(ActionType::Demotion, R"({"action": {"title": "Late", "targetUser": {"id": 8, "displayName": "Ada"}}})");
    // The nested targetUser is split in two: its id 8 becomes the text "8" under targetUserId, and
    // its displayName becomes the label under the same key.
    EXPECT_EQ(demotion.fields, (Map{{"title", "Late"}, {"targetUserId", "8"}}));
    EXPECT_EQ(demotion.labels, (Map{{"targetUserId", "Ada"}}));
    EXPECT_FALSE(demotion.signature_data);
    EXPECT_EQ(demotion.signature_label, "");

    // With an id but no name, a numeric id serves as its own label, while "abc" is kept as a field
    // and gets no label.
    EXPECT_EQ(loaded(ActionType::Demotion, R"({"action": {"targetUserId": "12"}})").labels,
              (Map{{"targetUserId", "12"}}));
    auto text_id = loaded(ActionType::Demotion, R"({"action": {"targetUserId": "abc"}})");
    EXPECT_EQ(text_id.fields, (Map{{"targetUserId", "abc"}}));
    EXPECT_TRUE(text_id.labels.empty());

    auto promotion =
        loaded(ActionType::Promotion,
               R"({"training": {"summary": "from training"}, "action": {"summary": "from action", "notes": 5}})");
    // Both places feed the form, but training wins where the two hold the same key; the number 5
    // comes from action as text.
    EXPECT_EQ(promotion.fields, (Map{{"summary", "from training"}, {"notes", "5"}}));
}

TEST(LoadRecordIntoForm, EvidenceSkipLinksAndDates) {
    struct Case {
        std::string_view training;
        Map fields;
    };
    // True and "true" both give "1" and the number 0 gives "0", yet a plain false leaves no field
    // at all. Links take url or href and join with newlines, the empty object adding nothing,
    // while an empty array still yields an empty field. A timestamp is cut to its date only if the
    // day exists: 2024-02-29 is a leap day, 2024-02-30 stays whole.
    const Case cases[] = {
        {R"({"evidenceSkippedConfirmation": true})", {{"evidenceSkippedConfirmation", "1"}}},
        {R"({"evidenceSkippedConfirmation": "true"})", {{"evidenceSkippedConfirmation", "1"}}},
        {R"({"evidenceSkippedConfirmation": 0})", {{"evidenceSkippedConfirmation", "0"}}},
        {R"({"evidenceSkippedConfirmation": false})", {}},
        {R"({"evidenceLinks": [{"url": "https://a"}, {"href": "https://b"}, {}]})",
         {{"evidenceLinks", "https://a\nhttps://b"}}},
        {R"({"evidenceLinks": []})", {{"evidenceLinks", ""}}},
        {R"({"evidenceLinks": "https://a"})", {{"evidenceLinks", "https://a"}}},
        {R"({"trainingDate": "2024-02-30T10:00:00Z"})", {{"trainingDate", "2024-02-30T10:00:00Z"}}},
        {R"({"trainingDate": "2024-02-29T10:00:00Z"})", {{"trainingDate", "2024-02-29"}}},
        {R"({"trainingDate": "2024-02-29"})", {{"trainingDate", "2024-02-29"}}},
    };
    for (const auto& c : cases) {
        std::string record = R"({"training": )" + std::string(c.training) + "}";
        EXPECT_EQ(loaded(ActionType::NcoTraining, record).fields, c.fields) << c.training;
    }
}

TEST(LoadRecordIntoForm, ChecklistMarksFromEverySource) {
    // The options name the items to mark. Salute also has a dbKey, so a record's saluteOk member
    // sets check.salute.
    const std::string_view options = R"({"checklist": [{"key": "uniform"}, {"key": "drill"},
                                                       {"key": "salute", "dbKey": "saluteOk"}]})";
    struct Case {
        std::string_view record;
        std::string marks;
    };
    // Marks read uniform, drill, salute. A later list entry can raise an earlier one: drill is
    // false, then named by a bare string, so it ends as 1. The progress checklist beats the
    // training one. A checklist of an odd type still blocks the flat members, so "uniform": true
    // gives 000 there but counts in the next case.
    const Case cases[] = {
        {R"({"training": {"checklist": {"uniform": true, "drill": "1"}}})", "110"},
        {R"({"training": {"checklist": [{"key": "drill", "checked": false}, "drill", {"name": "uniform", "value": 1}]}})",
         "110"},
        {R"({"progress": {"checklist": ["salute"]}, "training": {"checklist": ["uniform"]}})", "001"},
        {R"({"training": {"progress": {"checklist": "odd"}, "uniform": true}})", "000"},
        {R"({"training": {"uniform": 1, "saluteOk": "true"}})", "101"},
        {R"([1])", "000"},
    };
    for (const auto& c : cases) {
        auto state = loaded(ActionType::CadetTraining, c.record, options);
        // A mark that was never written reads as an empty string here, so the joined text comes
        // out shorter than three characters and the comparison fails.
        const std::string marks =
            state.fields["check.uniform"] + state.fields["check.drill"] + state.fields["check.salute"];
        EXPECT_EQ(marks, c.marks) << c.record;
    }
}

TEST(LoadRecordIntoForm, RubricFromParallelArraysThenSectionObjects) {
    // Scores pair with section ids by position, so 7.5 belongs to section 3 and section 4 gets
    // none. The verified array lists ids instead: its first entry, "4", marks section 4.
    auto state = loaded(ActionType::NcoTraining,
                        R"({"training": {"trainingSectionId": [3, "4"], "trainingSectionScore": ["7.5"],
                                         "trainingSectionVerified": ["4"]}})");
    EXPECT_EQ(state.fields, (Map{{"rubric.3.score", "7.5"}, {"rubric.4.verified", "1"}}));

    // Section objects add to what the arrays gave, so section 3 keeps its 7.5 and gains a verified
    // mark. The drill object has no verified member and is written as "0"; the last object has no
    // id and is dropped.
    state = loaded(ActionType::NcoTraining,
                   R"({"training": {"trainingSectionId": [3, "4"], "trainingSectionScore": ["7.5"],
                                    "trainingSectionVerified": ["4"], "sections": [{"id": 3, "verified": true},
                                    {"sectionId": "drill", "sectionScore": 2, "sectionNotes": "ok"}, {"score": 1}]}})");
    EXPECT_EQ(state.fields, (Map{{"rubric.3.score", "7.5"},
                                 {"rubric.3.verified", "1"},
                                 {"rubric.4.verified", "1"},
                                 {"rubric.drill.score", "2"},
                                 {"rubric.drill.notes", "ok"},
                                 {"rubric.drill.verified", "0"}}));
}

TEST(LoadRecordIntoForm, AttachedClipsBecomeTheSelection) {
    auto state = loaded(ActionType::CadetTraining, R"({"training": {"companionClipIds": [{"clipId": "a"}, "b", ""]}})");
    EXPECT_EQ(state.clip_ids, (std::vector<std::string>{"a", "b"}));
    // Both selected clips already belong to the record, so they use none of the five slots.
    EXPECT_EQ(remaining_clip_slots(state), 5u);
}

}  // namespace
}  // namespace workflow
