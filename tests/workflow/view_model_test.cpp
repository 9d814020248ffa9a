/*
 * Fixes the rows that the view model builds for each sheet of the workflow, with their order,
 * wording and the message each row sends. A test fills a WorkflowState, passes it to
 * build_workflow_view and compares the text from view_lines with a golden list, so an added,
 * missing or moved row fails it. The last test calls the row helpers directly and compares
 * WorkflowRow values, which also covers fields and notices that the golden lists leave out.
 */
#include "workflow/view_model.h"

#include <gtest/gtest.h>

#include "view_fixtures.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

using fixtures::json;
using fixtures::view_lines;

WorkflowState on_sheet(ActionType type, WorkflowSheet sheet) {
    WorkflowState state(type);
    state.sheet = std::move(sheet);
    return state;
}

// An open cadet training with values chosen for their edge cases: empty notes and a false severity
// must give no row, clips come as objects and as a bare number, and one permission is true while
// the other is the text "1".
WorkflowState cadet_record(WorkflowSheet sheet) {
    WorkflowState s = on_sheet(ActionType::CadetTraining, std::move(sheet));
    s.record_number = 88;
    s.options = json(fixtures::cadet_options);
    s.record = json(R"({
      "training": {"status": "AMENDMENT_REQUIRED", "trainingDate": "2026-03-01", "cadetName": "Rook",
                   "trainerRegimentId": 2, "notes": "", "severity": false,
                   "companionClipIds": [{"id": "c1"}, {"name": "Night drill", "id": "c2"}, 77],
                   "permissions": {"canEdit": true, "canAuthorize": "1"}},
      "amendmentReason": "Add the radio check", "reviewerMode": false})");
    return s;
}

TEST(WorkflowView, StartRecord) {
    // With no options cached no action type is offered, but opening an existing record is possible
    // from the start.
    WorkflowState start;
    EXPECT_EQ(view_lines(build_workflow_view(start)),
              "0 |  | Open personnel action | Find by panel record number | ShowOpenRecord(action)\n"
              "0 |  | Open cadet training | Find by training number | ShowOpenRecord(training)\n");
    // Slot 0 holds the personnel options and slot 1 the cadet options; once filled, they put the
    // "Start a new record" rows ahead of the two open rows.
    start.options_cache[0] = json(fixtures::personnel_options);
    start.options_cache[1] = json(fixtures::cadet_options);
    EXPECT_EQ(view_lines(build_workflow_view(start)),
              "0 |  | Promotion | Start a new record | ChooseActionType(PROMOTION)\n"
              "0 |  | Demotion | Start a new record | ChooseActionType(DEMOTION)\n"
              "0 |  | Reprimand | Start a new record | ChooseActionType(REPRIMAND)\n"
              "0 |  | Cadet training | Start a new record | ChooseActionType(CADET_TRAINING)\n"
              "0 |  | Open personnel action | Find by panel record number | ShowOpenRecord(action)\n"
              "0 |  | Open cadet training | Find by training number | ShowOpenRecord(training)\n");
}

TEST(WorkflowView, ChoiceLists) {
    WorkflowState clips = cadet_record(WorkflowSheet::Choices{"companionClipIds"});
    // Clips c1 and c2 are already on the record, matched by id and not by name. They get no
    // message, so they cannot be deselected here.
    clips.choices = {{"c1", "Clip one", nullptr},
                     {"c2", "Clip two", nullptr},
                     {"c3", "Clip three", nullptr},
                     {"c4", "Clip four", nullptr}};
    // Picked in this session and not yet on the record, so c3 shows as selected and can still be
    // toggled. PickChoice carries the position in choices, counting the retained clips: c3 is
    // index 2.
    clips.clip_ids = {"c3"};
    EXPECT_EQ(view_lines(build_workflow_view(clips)),
              "0 |  | Clip one | Already attached · retained | -\n"
              "0 |  | Clip two | Already attached · retained | -\n"
              "0 |  | Clip three | Selected | PickChoice(2)\n"
              "0 |  | Clip four |  | PickChoice(3)\n");

    // The signature sheet offers its file row even though choices is empty, so it does not fall
    // into the "No available choices" case below.
    WorkflowState signature = on_sheet(ActionType::Promotion, WorkflowSheet::Choices{"signatureData"});
    EXPECT_EQ(view_lines(build_workflow_view(signature)),
              "0 |  | Choose a PNG file | Select a signature from this PC | ChoosePngSignature\n");

    // Regiment choices show the panel ID beside the name, which tells apart regiments with the
    // same name.
    WorkflowState regiments = on_sheet(ActionType::CadetTraining, WorkflowSheet::Choices{"trainerRegimentId"});
    regiments.choices = {{"2", "Cadet Bureau", nullptr}};
    EXPECT_EQ(view_lines(build_workflow_view(regiments)), "0 |  | Cadet Bureau | Panel ID 2 | PickChoice(0)\n");

    // A severity value is no panel ID, so the text column stays blank.
    WorkflowState severity = on_sheet(ActionType::Reprimand, WorkflowSheet::Choices{"severity"});
    severity.choices = {{"MINOR", "Minor", nullptr}};
    EXPECT_EQ(view_lines(build_workflow_view(severity)), "0 |  | Minor |  | PickChoice(0)\n");
    // An empty list still gives one row, so the sheet is not blank; it has no message because
    // there is nothing to pick.
    severity.choices.clear();
    EXPECT_EQ(view_lines(build_workflow_view(severity)),
              "0 |  | No available choices | Check the search, account permissions or uploaded clips. | -\n");
}

TEST(WorkflowView, RefreshRecord) {
    // The refresh row comes first, then the granted operations, then the record's rows. Both true
    // and "1" count as a grant. The amendment reason beside "training" appears as reviewer
    // feedback, and reviewerMode false gives the trainer route.
    EXPECT_EQ(
        view_lines(build_workflow_view(cadet_record(WorkflowSheet::RefreshRecord{}))),
        "0 |  | Refresh record | Panel record #88 | OpenRecordNumber(training 88)\n"
        "0 |  | Amend training | Saving edits may invalidate the previous authorization. | ChooseOperation(UPDATE)\n"
        "0 |  | Authorize record | Choose your stamp and signature | ChooseOperation(AUTHORIZE)\n"
        "0 |  | Status | AMENDMENT_REQUIRED | -\n"
        "0 |  | Cadet | Rook | -\n"
        "0 |  | Trainer regiment | 2 | -\n"
        "0 |  | Training date | 2026-03-01 | -\n"
        "0 |  | Reviewer feedback | Add the radio check | -\n"
        "0 |  | Review route | Trainer authorization | -\n"
        "0 |  | Recording | c1 | -\n"
        "0 |  | Recording | Night drill | -\n"
        "0 |  | Recording | 77 | -\n");

    WorkflowState nco = on_sheet(ActionType::NcoTraining, WorkflowSheet::RefreshRecord{});
    nco.record_number = 9;
    // Status and title are equal in "action" and "training", so each is listed once below. Here
    // the submit row sends ReviewOperation directly, while editing goes through ChooseOperation.
    nco.record = json(R"({"action": {"authorized": 1, "status": "SUBMITTED", "title": "Drill night",
                                     "permissions": {"canEditTraining": true}},
                          "training": {"title": "Drill night", "status": "SUBMITTED"}})");
    EXPECT_EQ(
        view_lines(build_workflow_view(nco)),
        "0 |  | Refresh record | Panel record #9 | OpenRecordNumber(action 9)\n"
        "0 |  | Edit training | Saving edits may invalidate the previous authorization. | ChooseOperation(UPDATE)\n"
        "0 |  | Submit for review | Review this training before submitting | ReviewOperation(SEND_TRAINING)\n"
        "0 |  | Status | SUBMITTED | -\n"
        "0 |  | Title | Drill night | -\n");

    // Nothing granted: the refresh row and the record, no more.
    WorkflowState bare = on_sheet(ActionType::Reprimand, WorkflowSheet::RefreshRecord{});
    // The text "yes" is not a grant, unlike "1" above. No record number is set either, which the
    // refresh row prints as 0.
    bare.record = json(R"({"action": {"status": "OPEN", "permissions": {"canRequesterAuthorize": "yes"}}})");
    EXPECT_EQ(view_lines(build_workflow_view(bare)),
              "0 |  | Refresh record | Panel record #0 | OpenRecordNumber(action 0)\n"
              "0 |  | Status | OPEN | -\n");
}

TEST(WorkflowView, OperationReview) {
    WorkflowState submit = on_sheet(ActionType::CadetTraining, WorkflowSheet::Operation{ReportOperation::Submit});
    submit.options = json(fixtures::cadet_options);
    // Just "1" counts as ticked, so basics with "true" is reviewed as unchecked. The empty notes
    // give no row.
    submit.fields = {{"cadetName", "Rook"},  {"trainerRegimentId", "2"}, {"cadetRegimentId", "4"},
                     {"check.uniform", "1"}, {"check.basics", "true"},   {"notes", ""},
                     {"summary", "Good"},    {"selectedStampId", "11"}};
    // A label that differs from the value is shown with the ID, as in "Cadet Bureau (#2)". The
    // stamp shows its label alone.
    submit.labels = {{"trainerRegimentId", "Cadet Bureau"}, {"cadetRegimentId", "4"}, {"selectedStampId", "Round"}};
    submit.clip_ids = {"c1", "c2"};
    // Local evidence counts as attached: two clip ids and this one make the 3 in the list. The id
    // is a fixed, valid UUID, so dereferencing the parse result is fine.
    submit.local_evidence = {{*core::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), std::nullopt}};
    submit.signature_label = "Confirmed drawn signature";
    // No experience path is chosen, yet all six checklist items are listed: the review does not
    // filter by path, so unticked items stay visible before signing.
    EXPECT_EQ(view_lines(build_workflow_view(submit)),
              "0 |  | Operation | Sign and submit | -\n"
              "0 |  | Record | New Cadet training | -\n"
              "0 |  | Cadet name | Rook | -\n"
              "0 |  | Trainer regiment | Cadet Bureau (#2) | -\n"
              "0 |  | Summary | Good | -\n"
              "0 |  | Uniform | Completed | -\n"
              "0 |  | Drills | Unchecked | -\n"
              "0 |  | basics | Unchecked | -\n"
              "0 |  | radio | Unchecked | -\n"
              "0 |  | 7 | Unchecked | -\n"
              "0 |  | unknown_path | Unchecked | -\n"
              "0 |  | Attached clips | 3 | -\n"
              "0 |  | Stamp | Round | -\n"
              "0 |  | Signature | Confirmed drawn signature | -\n");

    // An open record shows nine review rows at most; SEND_TRAINING counts
    // the clips already on the panel.
    WorkflowState send = on_sheet(ActionType::CoTraining, WorkflowSheet::Operation{ReportOperation::SendTraining});
    send.record_number = 31;
    // Holds eleven values that could be shown, so severity and reason fall past the ninth row and
    // are cut. The clip count comes after the cut and is still shown.
    send.record = json(R"({"action": {"actionType": "CO_TRAINING", "status": "DRAFT", "stage": "TRAINER",
                                      "title": "T", "targetUserName": "Nia", "targetUserId": 40,
                                      "sourceRegimentId": 5, "targetRegimentId": 3, "requestedRankId": 2.5,
                                      "severity": "MINOR", "reason": "R", "clips": ["a", "b"]}})");
    // Must not be counted: the expected 2 is the record's own "a" and "b". The rubric score set
    // next gives no row either.
    send.clip_ids = {"picked"};
    send.fields = {{"rubric.x.score", "5"}};
    EXPECT_EQ(view_lines(build_workflow_view(send)),
              "0 |  | Operation | Submit training for review | -\n"
              "0 |  | Record | CO training #31 | -\n"
              "0 |  | Action | CO_TRAINING | -\n"
              "0 |  | Status | DRAFT | -\n"
              "0 |  | Approval stage | TRAINER | -\n"
              "0 |  | Title | T | -\n"
              "0 |  | Subject | Nia | -\n"
              "0 |  | Subject ID | 40 | -\n"
              "0 |  | Source regiment | 5 | -\n"
              "0 |  | Destination regiment | 3 | -\n"
              "0 |  | Resulting rank | 2.5 | -\n"
              "0 |  | Attached clips | 2 | -\n");

    WorkflowState draft = on_sheet(ActionType::NcoTraining, WorkflowSheet::Operation{ReportOperation::Draft});
    // The second section has no title and no fields, so it is listed under its id with a dash for
    // the score and as unverified.
    draft.route_context = json(R"({"ncoTrainingRubric": [{"id": "drill", "title": "Drill"}, {"id": "comms"}]})");
    draft.fields = {{"rubric.drill.score", "8"},
                    {"rubric.drill.verified", "1"},
                    {"targetUserId", "40"},
                    {"sourceRegimentId", "5"},
                    {"targetRegimentId", "3"}};
    // A label equal to the value adds nothing, so the source regiment reads "5" and not "5 (#5)".
    // The subject has no label and falls back to the raw "40".
    draft.labels = {{"sourceRegimentId", "5"}, {"targetRegimentId", "Bravo"}};
    EXPECT_EQ(view_lines(build_workflow_view(draft)),
              "0 |  | Operation | Create draft | -\n"
              "0 |  | Record | New NCO training | -\n"
              "0 |  | Subject | 40 | -\n"
              "0 |  | Source regiment | 5 | -\n"
              "0 |  | Destination regiment | Bravo (#3) | -\n"
              "0 |  | Drill | Score 8 · Verified | -\n"
              "0 |  | comms | Score — · Unverified | -\n"
              "0 |  | Attached clips | 0 | -\n");
}

TEST(WorkflowView, RetryAndOpenRecord) {
    // The row's message has no payload: what is sent again is the request already kept, not one
    // rebuilt from the current fields.
    EXPECT_EQ(view_lines(build_workflow_view(on_sheet(ActionType::Promotion, WorkflowSheet::RetryRequest{}))),
              "0 |  | Retry unchanged request | The same request bytes and idempotency key will be reused. | "
              "RetryLastRequest\n");

    struct Case {
        std::string_view typed;
        std::string_view open;
    };
    // The whole text must be a positive number that fits in 64 bits; a leading plus is allowed.
    // 18446744073709551615 is the largest such value, and one more overflows and is refused
    // instead of wrapping round to another record.
    const Case cases[] = {
        {"+42", "OpenRecordNumber(training 42)"},
        {"18446744073709551615", "OpenRecordNumber(training 18446744073709551615)"},
        {" 42", "-"},
        {"42a", "-"},
        {"0", "-"},
        {"-", "-"},
        {"+", "-"},
        {"-4", "-"},
        {"18446744073709551616", "-"},
        {"", "-"},
    };
    for (const auto& c : cases) {
        // The sheet's flag decides which kind of record is opened, not the state's action type:
        // this state is a promotion, yet the message says training.
        WorkflowState state = on_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{true});
        state.fields["recordNumber"] = std::string(c.typed);
        // Refused input is still shown as typed and the row to edit it stays active; just the open
        // row loses its message.
        EXPECT_EQ(view_lines(build_workflow_view(state)),
                  "0 |  | Panel record number | " + std::string(c.typed) + " | FocusField(recordNumber)\n" +
                      "0 |  | Open record | Read the current panel record | " + std::string(c.open) + "\n")
            << c.typed;
    }
}

TEST(ViewRows, FieldRowsAndNotices) {
    WorkflowState state(ActionType::CadetTraining);
    state.fields = {{"cadetRegimentId", "12"}, {"title", "raw"}};
    state.labels = {{"cadetRegimentId", "Alpha"}};
    state.clip_ids = {"a", "b"};
    // Together with the two clip ids this makes the "3 selected" expected below.
    state.local_evidence = {{core::Uuid::random_v4(), std::nullopt}};
    state.signature_label = "sig.png";
    struct Case {
        std::string_view key;
        FieldInput input;
        WorkflowRow row;
    };
    // The input kind decides the message: Choice opens a list, FreeText takes the focus. The text
    // is the label where there is one, else the raw field value, else empty. A key without a known
    // title, such as rubric.x.score, is its own title.
    const Case cases[] = {
        {"cadetRegimentId", FieldInput::Choice, {"Cadet regiment", "Alpha", "", wm::OpenChoices{"cadetRegimentId"}, 0}},
        {"title", FieldInput::FreeText, {"Title", "raw", "", wm::FocusField{"title"}, 0}},
        {"rubric.x.score", FieldInput::FreeText, {"rubric.x.score", "", "", wm::FocusField{"rubric.x.score"}, 0}},
        {"companionClipIds",
         FieldInput::Choice,
         {"Evidence clips", "3 selected", "", wm::OpenChoices{"companionClipIds"}, 0}},
        {"signatureData", FieldInput::Choice, {"Your signature", "sig.png", "", wm::OpenChoices{"signatureData"}, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(field_row(state, c.key, c.input), c.row) << c.key;
    // A default state has no clips, and the count is still written out as zero instead of left
    // blank.
    EXPECT_EQ(field_display_value(WorkflowState{}, "companionClipIds"), "0 selected");

    const WorkflowRow notice = make_notice("T", "x");
    // A notice has no action, so it cannot be clicked, and starts with no group and step 0.
    EXPECT_EQ(notice, (WorkflowRow{"T", "x", "", std::nullopt, 0}));
    // Placing a row sets its group and step in the returned row and keeps the rest, so rows can be
    // built first and positioned later.
    EXPECT_EQ(place_row(notice, 3, "Evidence"), (WorkflowRow{"T", "x", "Evidence", std::nullopt, 3}));
}

}  // namespace
}  // namespace workflow
