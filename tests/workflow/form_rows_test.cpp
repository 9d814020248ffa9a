/*
 * Pins the complete row list that build_step_form produces for each kind of record. Small maker
 * functions return filled WorkflowState values, view_lines turns the built rows into text, and the
 * result must equal a golden string exactly, including order and blank cells. Each line holds
 * step, section, title, detail and action, with a dash where the row has no action. A maker and
 * its golden list form a pair, so a change to one needs the matching change in the other. The last
 * tests cover untouched forms, the member search and the lifetime of the rows.
 */
#include "workflow/form_rows.h"

#include <gtest/gtest.h>

#include "form_state.h"
#include "view_fixtures.h"
#include "workflow/view_model.h"

namespace workflow {
namespace {

using fixtures::json;
using fixtures::view_lines;

// The fullest state: member, regiments, rank and texts are filled in, so its list shows values
// where other lists show blanks. Stamp, signature and evidence notes are left out on purpose of
// the maps, and their rows still appear with an empty detail.
WorkflowState promotion_with_route() {
    WorkflowState s = form(ActionType::Promotion);
    s.options = json(fixtures::personnel_options);
    s.subject = json(fixtures::member_hit);
    s.fields = {{"targetUserId", "17"},   {"sourceRegimentId", "5"},    {"targetRegimentId", "3"},
                {"requestedRankId", "9"}, {"title", "Field promotion"}, {"reason", "Held the line"},
                {"summary", "Short"}};
    // Rows show these labels rather than the ids in fields. Without a label the review falls back
    // to the id, as the CO training list shows with regiments 5 and 3.
    s.labels = {{"targetUserId", "Jon Tarr"},
                {"sourceRegimentId", "Echo"},
                {"targetRegimentId", "Bravo"},
                {"requestedRankId", "Sergeant"}};
    // Opening this section turns its toggle from Expand to Collapse and adds the rows for summary,
    // supporting notes and effective date.
    s.expanded_sections = {"optional"};
    // The lists mix usable and unusable entries. Warnings may be plain text or objects with a
    // message, so two of the three become notices. Of the readiness items, the one without a value
    // and the one whose label is the number 5 are dropped, while an empty label is kept and gives
    // a review row with a blank title. The empty blockers list adds no row, and DIRECT_PROMOTION
    // is shown with a space for its underscore.
    s.route_context = json(R"({
      "currentRank": {"name": "Private"}, "suggestedRank": {"rankName": "Corporal"},
      "promotionMode": "DIRECT_PROMOTION",
      "warnings": ["Check the roster", {"message": "Second notice"}, {"other": 1}],
      "blockers": [],
      "readiness": {"items": [{"label": "Time in rank", "value": 30}, {"label": "No value"},
                              {"label": 5, "value": "x"}, {"label": "", "value": "empty label"}]}})");
    return s;
}

WorkflowState demotion_pending() {
    WorkflowState s = form(ActionType::Demotion);
    // There is no label for this id, so the selected member row has an empty name before #21 and
    // the review subject reads 21.
    s.fields = {{"targetUserId", "21"}};
    // While the lookup is pending, the list has no "No eligible source regiment" row. The NCO
    // state, which also has a member but no pending lookup, does get one.
    s.subject_lookup_pending = true;
    // An empty object still counts as a loaded context: the list says "Context loaded" and reports
    // that no lower rank is permitted.
    s.route_context = json("{}");
    return s;
}

WorkflowState reprimand_searching() {
    WorkflowState s = form(ActionType::Reprimand);
    // The query is compared with searched_query after trimming, so " Jo " matches "Jo" and the
    // hits are shown. The search row itself keeps the spaces as typed.
    s.fields = {{"query", " Jo "}};
    s.searched_query = "Jo";
    // The first hit carries extra data, giving "Panel #17 · 123 · First" with the numeric steamid
    // as text. The second has null data, and its row stops after "Panel #18". The action holds the
    // hit's position in this vector, not its id, so the order matters.
    s.search_results = {
        {"17", "Alpha", json(R"({"steamid": 123, "regiments": [{"name": "First"}]})")},
        {"18", "Beta", nullptr},
    };
    // A context that is a bare array serves as both warnings and blockers, so each of its two
    // entries appears once as a panel notice and once as a blocked action.
    s.route_context = json(R"([{"message": "Suspended"}, "On leave"])");
    return s;
}

WorkflowState cadet_linked() {
    WorkflowState s = form(ActionType::CadetTraining);
    s.options = json(fixtures::cadet_options);
    // The boolean becomes the text "Command review" in the review route row.
    s.options["reviewerMode"] = true;
    // Checklist answers live among the ordinary fields under a "check." prefix, and "1" means
    // completed. Uniform is therefore done, while basics, which is required and has no entry, is
    // reported as missing.
    s.fields = {{"swrpExperience", "YES"},
                {"cadetUserId", "31"},
                {"cadetName", "Rook"},
                {"check.uniform", "1"},
                {"trainerRegimentId", "2"}};
    s.labels = {{"cadetUserId", "Rook Arden"}, {"trainerRegimentId", "Cadet Bureau"}, {"swrpExperience", "YES"}};
    // Library clips and local recordings are counted together: one of each gives "2 selected" in
    // the evidence row.
    s.clip_ids = {"clip_1"};
    s.local_evidence = {{*core::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), std::nullopt}};
    return s;
}

WorkflowState nco_with_rubric() {
    WorkflowState s = form(ActionType::NcoTraining);
    // Rubric answers use keys made of the prefix, the section id and the part, such as
    // rubric.drill.score. These ids must match the sections in the route context below, or the
    // answers would not show up in their rows.
    s.fields = {{"targetUserId", "40"},
                {"rubric.drill.score", "8"},
                {"rubric.drill.verified", "1"},
                {"evidenceSkippedConfirmation", "1"},
                {"evidenceSkippedReason", "No recorder"}};
    s.labels = {{"targetUserId", "Nia"}};
    // Only the drill section is open, so Comms contributes just its own toggle row.
    s.expanded_sections = {"rubric.drill"};
    // Sections may name themselves in different ways: sectionId with title, or id with name. A
    // prompt may be text or an object with text, and the entry with neither is skipped, as is the
    // question whose prompt is a number. A minScore of 7 is shown as 7/10. One of the two sections
    // is verified, hence "1/2 sections verified".
    s.route_context = json(R"({
      "canSkipEvidence": true,
      "ncoTrainingRubric": [
        {"sectionId": "drill", "title": "Drill", "minScore": 7,
         "prompts": ["Form up", {"text": "March"}, {"none": 1}],
         "questions": [{"prompt": "Q1?", "expectedAnswer": "A1"}, {"prompt": 5}]},
        {"id": "comms", "name": "Comms", "prompt": "Radio check"}]})");
    return s;
}

WorkflowState co_opened_for_update() {
    WorkflowState s = form(ActionType::CoTraining);
    s.record_number = 12;
    s.record_operation = ReportOperation::Update;
    // With no route context in this state, the rubric comes from the record's templateSnapshot,
    // whose entry uses key and label. The nested canSkipEvidence is false, yet the skip row is
    // still listed, with the detail Off.
    s.record = json(R"({"templateSnapshot": [{"key": "lead", "label": "Leadership"}],
                        "action": {"status": "DRAFT", "permissions": {"canSkipEvidence": false}}})");
    // A stored "0" is not a confirmation, so the review counts 0/1 sections verified although the
    // key exists.
    s.fields = {
        {"targetUserId", "40"}, {"sourceRegimentId", "5"}, {"targetRegimentId", "3"}, {"rubric.lead.verified", "0"}};
    s.labels = {{"targetUserId", "Nia"}};
    return s;
}

// The golden lists below were checked row by row against the form's
// rules; each state exercises one kind's blocks.
const char* const golden_promotion_with_route =
    "0 | Change member | Selected member | Jon Tarr · #17 | ChangeMember\n"
    "1 | Regiment | Source regiment | Echo | OpenChoices(sourceRegimentId)\n"
    "1 | Regiment | Destination regiment | Bravo | OpenChoices(targetRegimentId)\n"
    "1 | Member context | Refresh context | Current rank · Private · Suggested Corporal | RecheckRoute\n"
    "1 | Member context | Current rank | Private | -\n"
    "1 | Member context | Panel notice | Check the roster | -\n"
    "1 | Member context | Panel notice | Second notice | -\n"
    "2 | Rank change | Suggested rank | Corporal | -\n"
    "2 | Rank change | Proposed rank | Sergeant | OpenChoices(requestedRankId)\n"
    "2 | Record details | Title | Field promotion | FocusField(title)\n"
    "2 | Record details | Reason | Held the line | FocusField(reason)\n"
    "2 | Record details | Optional fields | Collapse | ToggleSection(optional)\n"
    "2 | Optional fields | Summary | Short | FocusField(summary)\n"
    "2 | Optional fields | Supporting notes |  | FocusField(supportNotes)\n"
    "2 | Optional fields | Effective date (YYYY-MM-DD) |  | FocusField(effectiveDate)\n"
    "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
    "4 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "4 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n"
    "4 | Record review | Subject | Jon Tarr | -\n"
    "4 | Record review | Current regiment | Echo | -\n"
    "4 | Record review | Record regiment | Bravo | -\n"
    "4 | Record review | Current rank | Private | -\n"
    "4 | Record review | Panel route | DIRECT PROMOTION | -\n"
    "4 | Record review | Proposed rank | Sergeant | -\n"
    "4 | Record review | Time in rank | 30 | -\n"
    "4 | Record review |  | empty label | -\n";

// Holds the blank details of a form whose member is known only by id. The rank notice stands
// before the proposed rank row, which can still be opened.
const char* const golden_demotion_pending =
    "0 | Change member | Selected member |  · #21 | ChangeMember\n"
    "1 | Regiment | Source regiment |  | OpenChoices(sourceRegimentId)\n"
    "1 | Regiment | Destination regiment |  | OpenChoices(targetRegimentId)\n"
    "1 | Member context | Recheck route | Context loaded | RecheckRoute\n"
    "2 | Rank change | No resulting rank | The panel returned no permitted lower rank for this scope. | -\n"
    "2 | Rank change | Proposed rank |  | OpenChoices(requestedRankId)\n"
    "2 | Record details | Title |  | FocusField(title)\n"
    "2 | Record details | Reason |  | FocusField(reason)\n"
    "2 | Record details | Optional fields | Expand | ToggleSection(optional)\n"
    "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
    "4 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "4 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n"
    "4 | Record review | Subject | 21 | -\n"
    "4 | Record review | Current regiment |  | -\n"
    "4 | Record review | Record regiment |  | -\n"
    "4 | Record review | Proposed rank |  | -\n";

// Reprimands have a severity row in place of the rank change, and no proposed rank in the review.
// The reason field is titled "What happened?" here but keeps the key reason.
const char* const golden_reprimand_searching =
    "0 | Choose member | Personnel search |  Jo  | FocusField(query)\n"
    "0 | Search results | Alpha | Panel #17 · 123 · First | PickSearchResult(0)\n"
    "0 | Search results | Beta | Panel #18 | PickSearchResult(1)\n"
    "1 | Regiment | Source regiment |  | OpenChoices(sourceRegimentId)\n"
    "1 | Regiment | Destination regiment |  | OpenChoices(targetRegimentId)\n"
    "1 | Member context | Panel notice | Suspended | -\n"
    "1 | Member context | Panel notice | On leave | -\n"
    "1 | Member context | Action blocked | Suspended | -\n"
    "1 | Member context | Action blocked | On leave | -\n"
    "2 | Incident | Severity |  | OpenChoices(severity)\n"
    "2 | Record details | Title |  | FocusField(title)\n"
    "2 | Record details | What happened? |  | FocusField(reason)\n"
    "2 | Record details | Optional fields | Expand | ToggleSection(optional)\n"
    "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
    "4 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "4 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n"
    "4 | Record review | Subject |  | -\n"
    "4 | Record review | Current regiment |  | -\n"
    "4 | Record review | Record regiment |  | -\n";

// A cadet form runs through steps 0 to 2 and has no record review. The radio check isn't marked as
// required, so leaving it unchecked does not add it to the missing checks. With a linked cadet,
// the name row offers no action.
const char* const golden_cadet_linked =
    "0 | Change member | Selected member | Rook Arden · #31 | ChangeMember\n"
    "0 | Cadet details | Cadet name | Rook | -\n"
    "0 | Cadet details | Trainer regiment | Cadet Bureau | OpenChoices(trainerRegimentId)\n"
    "0 | Cadet details | Cadet regiment |  | OpenChoices(cadetRegimentId)\n"
    "0 | Cadet details | Steam ID |  | -\n"
    "0 | Cadet details | Discord ID |  | -\n"
    "1 | Experience | SWRP experience | YES | OpenChoices(swrpExperience)\n"
    "1 | Training checklist | Uniform (required) | Completed | ToggleCheck(check.uniform)\n"
    "1 | Basics briefing confirmed | basics (required) | Unchecked | ToggleCheck(check.basics)\n"
    "1 | Training checklist | radio | Unchecked | ToggleCheck(check.radio)\n"
    "1 | Notes and recordings | Summary |  | FocusField(summary)\n"
    "1 | Notes and recordings | Trainer notes |  | FocusField(notes)\n"
    "1 | Notes and recordings | Evidence clips | 2 selected | OpenChoices(companionClipIds)\n"
    "2 | Training readiness | Missing required checks | basics | -\n"
    "2 | Training readiness | Review route | Command review | -\n"
    "2 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "2 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n";

// Neither training list with a rubric has rows for stamp or signature. The reason for skipping
// evidence is listed here because the skip is confirmed; the CO list, where it is off, lacks that
// row. The text about the missing source regiment is split over two literals that join into one
// line, since the first has no line break at its end.
const char* const golden_nco_with_rubric =
    "0 | Change member | Selected member | Nia · #40 | ChangeMember\n"
    "1 | Regiment | Source regiment |  | OpenChoices(sourceRegimentId)\n"
    "1 | Regiment | Destination regiment |  | OpenChoices(targetRegimentId)\n"
    "1 | Regiment | No eligible source regiment | Change the selected member or choose another permitted record "
    "regiment. | -\n"
    "2 | Record details | Title |  | FocusField(title)\n"
    "2 | Record details | Reason |  | FocusField(reason)\n"
    "2 | Record details | Optional fields | Expand | ToggleSection(optional)\n"
    "3 | Training rubric | Training date (YYYY-MM-DD) |  | FocusField(trainingDate)\n"
    "3 | Training rubric | Drill | Collapse section | ToggleSection(rubric.drill)\n"
    "3 | Drill | Section pass mark | 7/10 | -\n"
    "3 | Drill | Prompt | Form up | -\n"
    "3 | Drill | Prompt | March | -\n"
    "3 | Drill | Question | Q1? | -\n"
    "3 | Drill | Expected answer | A1 | -\n"
    "3 | Drill | Score | 8 | FocusField(rubric.drill.score)\n"
    "3 | Drill | Notes |  | FocusField(rubric.drill.notes)\n"
    "3 | Drill | Verified | Yes | ToggleCheck(rubric.drill.verified)\n"
    "3 | Training rubric | Comms | Expand section | ToggleSection(rubric.comms)\n"
    "3 | Evidence | Evidence clips | 0 selected | OpenChoices(companionClipIds)\n"
    "3 | Evidence | Evidence links |  | FocusField(evidenceLinks)\n"
    "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
    "3 | Evidence | Skip evidence | Confirmed · May be flagged for review | ToggleCheck(evidenceSkippedConfirmation)\n"
    "3 | Evidence | Reason for skipping evidence | No recorder | FocusField(evidenceSkippedReason)\n"
    "4 | Record review | Subject | Nia | -\n"
    "4 | Record review | Current regiment |  | -\n"
    "4 | Record review | Record regiment |  | -\n"
    "4 | Record review | Training rubric | 1/2 sections verified | -\n";

// An existing record opened for update offers no member search, regiment choice or title and
// reason rows. The step numbers keep their gaps, so the list starts at 1 and goes on at 3.
const char* const golden_co_opened_for_update =
    "1 | Member context | Refresh context | Resolve ranks, permissions and training requirements | RecheckRoute\n"
    "3 | Training rubric | Training date (YYYY-MM-DD) |  | FocusField(trainingDate)\n"
    "3 | Training rubric | Leadership | Expand section | ToggleSection(rubric.lead)\n"
    "3 | Evidence | Evidence clips | 0 selected | OpenChoices(companionClipIds)\n"
    "3 | Evidence | Evidence links |  | FocusField(evidenceLinks)\n"
    "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
    "3 | Evidence | Skip evidence | Off | ToggleCheck(evidenceSkippedConfirmation)\n"
    "4 | Record review | Subject | Nia | -\n"
    "4 | Record review | Current regiment | 5 | -\n"
    "4 | Record review | Record regiment | 3 | -\n"
    "4 | Record review | Training rubric | 0/1 sections verified | -\n";

// For a cadet, authorizing keeps the readiness rows and the seal, and both move to step 0 instead
// of staying at step 2.
const char* const golden_cadet_authorize =
    "0 | Training readiness | Missing required checks | basics | -\n"
    "0 | Training readiness | Review route | Command review | -\n"
    "0 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "0 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n";

// The same promotion that fills a long list above shrinks to stamp and signature, as no checklist
// applies to it.
const char* const golden_promotion_authorize =
    "0 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
    "0 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n";

// Takes the state by value, so the maker's result is reused with all its fields filled. The short
// authorize lists thus come from the operation, not from absent data.
WorkflowState opened_for_authorize(WorkflowState state) {
    state.record_operation = ReportOperation::Authorize;
    state.record_number = 5;
    return state;
}

TEST(BuildStepForm, GoldenRowsPerRecordKind) {
    struct Case {
        const char* name;
        // A plain function pointer is enough for both the named makers and the lambdas, because a
        // lambda without captures converts to it. A lambda that captured something would not
        // compile here.
        WorkflowState (*make)();
        const char* golden;
    };
    const Case cases[] = {
        {"promotion with route", promotion_with_route, golden_promotion_with_route},
        {"demotion waiting for the subject", demotion_pending, golden_demotion_pending},
        {"reprimand searching", reprimand_searching, golden_reprimand_searching},
        {"linked cadet", cadet_linked, golden_cadet_linked},
        {"NCO training with rubric", nco_with_rubric, golden_nco_with_rubric},
        {"CO training opened for update", co_opened_for_update, golden_co_opened_for_update},
        {"cadet opened for authorize", [] { return opened_for_authorize(cadet_linked()); }, golden_cadet_authorize},
        {"promotion opened for authorize", [] { return opened_for_authorize(promotion_with_route()); },
         golden_promotion_authorize},
    };
    for (const auto& c : cases) {
        const WorkflowState state = c.make();
        // Comparing the whole text in one go also catches rows that are added, missing or out of
        // order; the case name tells which state failed.
        EXPECT_EQ(view_lines(build_step_form(state)), c.golden) << c.name;
        // The Form sheet's view is the step form unchanged.
        EXPECT_EQ(build_workflow_view(state), build_step_form(state)) << c.name;
    }
}

TEST(BuildStepForm, NewRecordsBeforeAnyInput) {
    EXPECT_EQ(view_lines(build_step_form(form(ActionType::Promotion))),
              "0 | Choose member | Personnel search |  | FocusField(query)\n"
              "1 | Regiment | Source regiment |  | OpenChoices(sourceRegimentId)\n"
              "1 | Regiment | Destination regiment |  | OpenChoices(targetRegimentId)\n"
              "2 | Rank change | Proposed rank |  | OpenChoices(requestedRankId)\n"
              "2 | Record details | Title |  | FocusField(title)\n"
              "2 | Record details | Reason |  | FocusField(reason)\n"
              "2 | Record details | Optional fields | Expand | ToggleSection(optional)\n"
              "3 | Evidence | Evidence notes |  | FocusField(evidenceNotes)\n"
              "4 | Seal and submit | Your stamp |  | OpenChoices(selectedStampId)\n"
              "4 | Seal and submit | Your signature |  | OpenChoices(signatureData)\n"
              "4 | Record review | Subject |  | -\n"
              "4 | Record review | Current regiment |  | -\n"
              "4 | Record review | Record regiment |  | -\n"
              "4 | Record review | Proposed rank |  | -\n");

    // Results show only for the query that was searched; no hits for a
    // cadet invite an unlinked name.
    WorkflowState cadet = form(ActionType::CadetTraining);
    cadet.fields["query"] = "Rook ";
    // The trimmed query is "Rook" but the last search was for "Roo", so no result row is built and
    // the cadet name follows the search row directly.
    cadet.searched_query = "Roo";
    auto rows = build_step_form(cadet);
    EXPECT_EQ(rows[1].title, "Cadet name");
    // Now the two agree and search_results is empty, which puts the "No matching members" row at
    // index 1.
    cadet.searched_query = "Rook";
    rows = build_step_form(cadet);
    EXPECT_EQ(
        view_lines({rows[0], rows[1]}),
        "0 | Choose member | Personnel search | Rook  | FocusField(query)\n"
        "0 | Search results | No matching members | Enter the cadet\u2019s name below to continue unlinked. | -\n");
}

// The rows own their texts and messages: they outlive the state and do
// not follow its later changes.
TEST(BuildStepForm, RowsHoldCopies) {
    // The state lives on the heap so that reset() can destroy it in mid-test while the rows remain
    // in use.
    auto state = std::make_unique<WorkflowState>(reprimand_searching());
    const WorkflowView rows = build_workflow_view(*state);
    // Empties the sources of the hits, the typed query and the notices before the state goes away.
    // A row that only pointed into them would no longer match the golden list, or would read freed
    // memory.
    state->search_results.clear();
    state->fields.clear();
    state->route_context = nullptr;
    state.reset();
    EXPECT_EQ(view_lines(rows), golden_reprimand_searching);
}

}  // namespace
}  // namespace workflow
