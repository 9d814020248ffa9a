/*
 * Pins down how build_operation_body turns a filled-in form into a request body, and when it
 * refuses. Small builders fill a WorkflowState for the cadet, personnel and NCO training forms,
 * and a case then alters its own state and passes it on with one ReportOperation. Accepted bodies
 * are compared as compact JSON text, so member order and the difference between a number and a
 * string both count. Refusals are compared by message, and some rows break two rules at once to
 * fix which check comes first. The last test covers the calendar check on its own.
 */
#include "workflow/operation_body.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// Turns either outcome into text, so a refusal inside a golden comparison shows up as "refused:
// ..." with its message next to the expected bytes, and the error result is never dereferenced.
std::string bytes_of(const core::Result<core::Json>& body) {
    if (!body) return "refused: " + body.error().message;
    return core::dump_json(*body, core::JsonForm::Compact).value();
}

// A cadet form that passes as a draft without changes. Its values are untidy on purpose: padded
// text, an id with a plus sign, empty fields and one field no body carries, so the golden cases
// show the cleaning as well as the copying.
WorkflowState cadet_form() {
    WorkflowState state(ActionType::CadetTraining);
    // Cadet options sit in slot 1 of the cache and personnel options in slot 0.
    state.options_cache[1] = json(R"({"trainerRegiments": [{"id": 2}]})");
    // The keys here become body members of the same name, and the labels are what a refusal lists.
    // Although all three are mandatory, swrpExperience decides whether full_rundown and
    // refresher_quiz apply.
    state.options = json(R"({"checklist": [
        {"key": "uniform", "label": "Uniform", "mandatory": true},
        {"key": "full_rundown", "label": "Full rundown", "mandatory": true},
        {"key": "refresher_quiz", "label": "Refresher quiz", "mandatory": true}]})");
    // A tick is stored under "check." plus the checklist key, with "1" for ticked. "+2" is sent as
    // the number 2, the name is trimmed, the empty cadetRegimentId is left out, and "query"
    // reaches no body.
    state.fields = {{"cadetName", "  Rook Almer "}, {"trainerRegimentId", "+2"}, {"cadetUserId", "2001"},
                    {"cadetRegimentId", ""},        {"swrpExperience", "YES"},   {"summary", "Went well"},
                    {"check.uniform", "1"},         {"check.full_rundown", "1"}, {"check.refresher_quiz", "1"},
                    {"cadetSteamid", ""},           {"query", "ignored"}};
    // Not in sorted order, so the expected bodies also prove that clip order is kept.
    state.clip_ids = {"c2", "c1"};
    return state;
}

// Shared base for promotion, demotion and reprimand, and the starting point of nco_form. It
// carries both requestedRankId and severity, so the golden bodies show that promotion and demotion
// send only the rank and a reprimand only the severity.
WorkflowState personnel_form(ActionType type) {
    WorkflowState state(type);
    // A draft depends on this list: the "not creatable" row empties the cache and is told to
    // refresh permissions.
    state.options_cache[0] =
        json(R"({"actionTypes": ["PROMOTION", "DEMOTION", "REPRIMAND", "NCO_TRAINING", "CO_TRAINING"]})");
    // An empty blockers list lets the action through, while a null context is refused as not
    // loaded.
    state.route_context = json(R"({"blockers": []})");
    // The blank supportNotes is dropped from drafts, "+12" becomes 12, and " Promotion " loses its
    // padding.
    state.fields = {{"targetUserId", "3001"},        {"sourceRegimentId", "12"}, {"targetRegimentId", "+12"},
                    {"title", " Promotion "},        {"reason", "Led ops"},      {"requestedRankId", "33"},
                    {"effectiveDate", "2024-02-29"}, {"severity", "MINOR"},      {"supportNotes", " "}};
    return state;
}

// Builds on the personnel form but replaces its context with one holding a rubric. That context
// has no blockers member at all, which does not block either.
WorkflowState nco_form() {
    WorkflowState state = personnel_form(ActionType::NcoTraining);
    // The two sections name their id differently, "sectionId" and "id", and both are read. Only
    // drill has a maximum score.
    state.route_context = json(R"({"ncoTrainingRubric": {"template": {"sections": [
        {"sectionId": "drill", "title": "Drill", "maxScore": 5}, {"id": "radio", "title": "Radio"}]}}})");
    // NCO training saves without a rank, unlike demotion, which is refused when this field is
    // gone.
    state.fields.erase("requestedRankId");
    // Scores are trimmed but stay text, so this is sent as "4.5". Notes keep their spaces.
    state.fields["rubric.drill.score"] = " 4.5 ";
    state.fields["rubric.drill.notes"] = " keep spaces ";
    state.fields["rubric.drill.verified"] = "1";
    // Not a tick: only "1" counts, so radio is missing from trainingSectionVerified in the
    // expected bodies.
    state.fields["rubric.radio.verified"] = "true";
    state.fields["trainingDate"] = "2024-05-01";
    state.fields["evidenceLinks"] = "https://clips.example/1\nhttps://clips.example/2";
    state.clip_ids = {"c9"};
    return state;
}

// Adds the stamp and PNG signature that submit and authorize require. It overwrites any earlier
// stamp, so a case that wants one missing or broken must change it after this call.
void sign(WorkflowState& state, std::string stamp = "71") {
    state.fields["selectedStampId"] = std::move(stamp);
    state.signature_data = std::string(fixtures::png_data_url);
}

// Held as a std::string so the expected bodies can be joined with + between raw literals.
const std::string png(fixtures::png_data_url);

// One accepted example per combination of form and operation that matters, compared byte for byte.
// A new or renamed body member has to be added here in its sorted place.
TEST(BuildOperationBody, GoldenBytesOfEveryOperation) {
    struct Case {
        std::string name;
        WorkflowState state;
        ReportOperation op;
        std::string bytes;
    };
    std::vector<Case> cases;

    // With experience "YES" the full_rundown tick is sent as "0" although the form has "1", while
    // refresher_quiz keeps its "1". Values read as ids are numbers, but ticks stay strings.
    cases.push_back({"cadet draft", cadet_form(), ReportOperation::Draft,
                     R"({"cadetName":"Rook Almer","cadetUserId":2001,"companionClipIds":["c2","c1"],)"
                     R"("full_rundown":"0","intent":"draft","refresher_quiz":"1","summary":"Went well",)"
                     R"("swrpExperience":"YES","trainerRegimentId":2,"uniform":"1"})"});
    {
        WorkflowState s = cadet_form();
        // A stamp id is sent as a number when its text reads as one, so "+71" becomes 71.
        sign(s, "+71");
        // The opposite path: with "NO", full_rundown keeps its "1", and the unticked
        // refresher_quiz does not stop the submit even though it is marked mandatory.
        s.fields["swrpExperience"] = "NO";
        s.fields["check.refresher_quiz"] = "0";
        // The record already holds c1, so only c2 is sent.
        s.record = json(R"({"training": {"companionClipIds": ["c1"]}})");
        cases.push_back({"cadet submit", std::move(s), ReportOperation::Submit,
                         R"({"cadetName":"Rook Almer","cadetUserId":2001,"companionClipIds":["c2"],)"
                         R"("full_rundown":"1","intent":"submit","refresher_quiz":"0","selectedStampId":71,)"
                         R"("signatureData":")" +
                             png +
                             R"(","summary":"Went well","swrpExperience":"NO",)"
                             R"("trainerRegimentId":2,"uniform":"1"})"});
    }
    {
        WorkflowState s = cadet_form();
        // Operations on an existing record need its number; without one, authorize is refused
        // before anything else is read.
        s.record_number = 501;
        s.record = json(R"({"training": {"permissions": {"canAuthorize": true}}})");
        // Text that is no number is passed on as it stands, and the body holds nothing but stamp
        // and signature.
        sign(s, "stamp 1");
        cases.push_back({"cadet authorize", std::move(s), ReportOperation::Authorize,
                         R"({"selectedStampId":"stamp 1","signatureData":")" + png + R"("})"});
    }
    {
        WorkflowState s = cadet_form();
        s.record_number = 501;
        s.record = json(R"({"training": {"permissions": {"canUpdate": true}}})");
        s.fields["notes"] = "";
        s.fields["summary"] = "  ";
        // An emptied field that exists is sent as ""; a missing one is left out.
        cases.push_back({"cadet update", std::move(s), ReportOperation::Update,
                         R"({"cadetName":"Rook Almer","cadetSteamid":"","cadetUserId":2001,)"
                         R"("companionClipIds":["c2","c1"],"full_rundown":"0","notes":"","refresher_quiz":"1",)"
                         R"("summary":"","swrpExperience":"YES","trainerRegimentId":2,"uniform":"1"})"});
    }

    cases.push_back({"promotion draft", personnel_form(ActionType::Promotion), ReportOperation::Draft,
                     R"({"actionType":"PROMOTION","effectiveDate":"2024-02-29","intent":"draft","reason":"Led ops",)"
                     R"("requestedRankId":33,"sourceRegimentId":12,"targetRegimentId":12,"targetUserId":3001,)"
                     R"("title":"Promotion"})"});
    {
        WorkflowState s = personnel_form(ActionType::Demotion);
        // This is 2 to the power 64, one more than an unsigned 64-bit integer can hold. It is
        // therefore sent as the original text and not as a wrapped or rounded number.
        sign(s, "18446744073709551616");
        s.fields["evidenceNotes"] = "see clip";
        cases.push_back(
            {"demotion submit", std::move(s), ReportOperation::Submit,
             R"({"actionType":"DEMOTION","effectiveDate":"2024-02-29","evidenceNotes":"see clip",)"
             R"("intent":"submit","reason":"Led ops","requestedRankId":33,)"
             R"("selectedStampId":"18446744073709551616","signatureData":")" +
                 png + R"(","sourceRegimentId":12,"targetRegimentId":12,"targetUserId":3001,"title":"Promotion"})"});
    }
    cases.push_back({"reprimand draft", personnel_form(ActionType::Reprimand), ReportOperation::Draft,
                     R"({"actionType":"REPRIMAND","effectiveDate":"2024-02-29","intent":"draft","reason":"Led ops",)"
                     R"("severity":"MINOR","sourceRegimentId":12,"targetRegimentId":12,"targetUserId":3001,)"
                     R"("title":"Promotion"})"});
    {
        WorkflowState s = personnel_form(ActionType::Promotion);
        s.record_number = 601;
        // The grant is the number 1, not true, and still counts.
        s.record = json(R"({"action": {"permissions": {"canRequesterAuthorize": 1}}})");
        // Leading zeros vanish once the text is read as a number: "007" is sent as 7.
        sign(s, "007");
        cases.push_back({"promotion requester authorize", std::move(s), ReportOperation::Authorize,
                         R"({"selectedStampId":7,"signatureData":")" + png + R"("})"});
    }
    // Id, notes and score are parallel arrays, one entry per rubric section, so radio gets "" in
    // the last two to keep positions aligned. The verified array is different: it lists the ids of
    // ticked sections only.
    cases.push_back({"nco draft", nco_form(), ReportOperation::Draft,
                     R"({"actionType":"NCO_TRAINING","companionClipIds":["c9"],"effectiveDate":"2024-02-29",)"
                     R"("evidenceLinks":"https://clips.example/1\nhttps://clips.example/2","intent":"draft",)"
                     R"("reason":"Led ops","sourceRegimentId":12,"targetRegimentId":12,"targetUserId":3001,)"
                     R"("title":"Promotion","trainingDate":"2024-05-01","trainingSectionId":["drill","radio"],)"
                     R"("trainingSectionNotes":[" keep spaces ",""],"trainingSectionScore":["4.5",""],)"
                     R"("trainingSectionVerified":["drill"]})"});
    {
        WorkflowState s = nco_form();
        s.record_number = 602;
        s.route_context = nullptr;  // the record's own rubric stands in for the context
        // Links to promotions come from two places, linkedPromotionIds under action and
        // linkedPromotionActionId under training, and the null is passed on. The form's link text
        // matches the stored links, so the stored array goes back whole, with its object entry and
        // the empty one.
        s.record = json(R"({"action": {"permissions": {"canEditTraining": true}, "linkedPromotionIds": [5]},
            "training": {"templateSnapshot": [{"sectionId": "drill", "title": "Drill"}, {"id": "radio"}],
                         "linkedPromotionActionId": null,
                         "evidenceLinks": [{"url": "https://clips.example/1"}, "https://clips.example/2", {}]}})");
        s.fields["evidenceSkippedConfirmation"] = "1";
        s.fields["evidenceSkippedReason"] = " Recorder broke ";
        s.fields["evidenceNotes"] = "";
        cases.push_back(
            {"nco update", std::move(s), ReportOperation::Update,
             // No create-only members (title, reason, ids) on an update.
             R"({"companionClipIds":["c9"],)"
             R"("evidenceLinks":[{"url":"https://clips.example/1"},"https://clips.example/2",{}],)"
             R"("evidenceNotes":"","evidenceSkippedConfirmation":"1","evidenceSkippedReason":"Recorder broke",)"
             R"("linkedPromotionActionId":null,"linkedPromotionIds":[5],"trainingDate":"2024-05-01",)"
             R"("trainingSectionId":["drill","radio"],"trainingSectionNotes":[" keep spaces ",""],)"
             R"("trainingSectionScore":["4.5",""],"trainingSectionVerified":["drill"]})"});
    }
    {
        WorkflowState s = nco_form();
        s.record_number = 602;
        // Here the permissions sit at the top level of the record, where they are found as well as
        // under training or action.
        s.record = json(R"({"permissions": {"canEditTraining": true}})");
        // Sending the training reads no form fields: with all of them cleared the body is an empty
        // object, not a refusal.
        s.fields.clear();
        cases.push_back({"nco send training", std::move(s), ReportOperation::SendTraining, "{}"});
    }

    // EXPECT keeps the loop going after a mismatch, so one run reports all differing cases by
    // name.
    for (const auto& c : cases) EXPECT_EQ(bytes_of(build_operation_body(c.state, c.op)), c.bytes) << c.name;
}

// Starts from a form that is valid and signed, breaks it, and expects one exact message. Where a
// row breaks two things, the message shows which check runs earlier, so reordering checks in the
// builder can fail rows here.
TEST(BuildOperationBody, FirstFailingCheckWins) {
    struct Case {
        std::string name;
        // Runs last, after the form is filled and signed, so it can undo either.
        std::function<void(WorkflowState&)> change;
        ActionType type;
        ReportOperation op;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no record", [](WorkflowState&) {}, ActionType::CadetTraining, ReportOperation::Authorize,
         "Open a panel record first."},
        {"not on this kind", [](WorkflowState& s) { s.record_number = 7; }, ActionType::Promotion,
         ReportOperation::Update, "This operation is unavailable for this record."},
        {"not creatable", [](WorkflowState& s) { s.options_cache = {}; }, ActionType::Promotion, ReportOperation::Draft,
         "Refresh permissions before making this change."},
        {"missing checks",
         [](WorkflowState& s) {
             // "true" is not a tick, so Uniform is reported beside the unticked quiz. Labels are
             // joined in checklist order.
             s.fields["check.uniform"] = "true";
             s.fields["check.refresher_quiz"] = "0";
         },
         ActionType::CadetTraining, ReportOperation::Submit,
         "Complete the required checks before signing: Uniform, Refresher quiz."},
        {"checklist not an array", [](WorkflowState& s) { s.options = json(R"({"checklist": {}})"); },
         ActionType::CadetTraining, ReportOperation::Submit, "Refresh the cadet checklist before signing."},
        {"no stamp", [](WorkflowState& s) { s.fields.erase("selectedStampId"); }, ActionType::CadetTraining,
         ReportOperation::Submit, "Select your stamp before authorizing."},
        {"jpeg signature", [](WorkflowState& s) { s.signature_data = "data:image/jpeg;base64,AAAA"; },
         ActionType::CadetTraining, ReportOperation::Submit, "Select your signature before authorizing."},
        {"no cadet name",
         [](WorkflowState& s) {
             // A no-break space counts as blank. The trainer regiment is missing too, and the name
             // is reported first.
             s.fields["cadetName"] = " \u00a0";
             s.fields.erase("trainerRegimentId");
         },
         ActionType::CadetTraining, ReportOperation::Draft, "Enter the cadet's name."},
        {"no trainer regiment", [](WorkflowState& s) { s.fields.erase("trainerRegimentId"); },
         ActionType::CadetTraining, ReportOperation::Draft, "Select Trainer regiment first."},
        {"bad cadet id", [](WorkflowState& s) { s.fields["cadetUserId"] = "x"; }, ActionType::CadetTraining,
         ReportOperation::Draft, "Select cadetUserId first."},
        {"experience", [](WorkflowState& s) { s.fields["swrpExperience"] = "yes"; }, ActionType::CadetTraining,
         ReportOperation::Draft, "Choose one of the panel\u2019s SWRP experience options."},
        {"entry without key", [](WorkflowState& s) { s.options["checklist"].push_back(json(R"({"label": "x"})")); },
         ActionType::CadetTraining, ReportOperation::Draft,
         "The panel did not return a readable cadet checklist. Reload the options before saving."},
        {"reserved key", [](WorkflowState& s) { s.options["checklist"].push_back(json(R"({"key": "notes"})")); },
         ActionType::CadetTraining, ReportOperation::Draft, "The panel returned an unsupported checklist field."},
        {"no context", [](WorkflowState& s) { s.route_context = nullptr; }, ActionType::Promotion,
         ReportOperation::Draft, "Load panel context for this subject and both regiments first."},
        {"blocked",
         [](WorkflowState& s) { s.route_context = json(R"({"blockingReasons": [{"reason": "Too soon"}]})"); },
         ActionType::Promotion, ReportOperation::Draft, "Too soon"},
        {"blockers win when present",
         [](WorkflowState& s) {
             // Once blockers exists, even empty, blockingReasons is not consulted, so the check
             // moves on to the blank title.
             s.route_context = json(R"({"blockers": [], "blockingReasons": ["x"]})");
             s.fields["title"] = "";
         },
         ActionType::Promotion, ReportOperation::Draft, "Enter a title and reason for this action."},
        {"array context blocks", [](WorkflowState& s) { s.route_context = json("[{}]"); }, ActionType::Promotion,
         ReportOperation::Draft, "The panel has blocked this action."},
        {"no subject",
         [](WorkflowState& s) {
             // Subject and title are both unusable here, and the subject is reported.
             s.fields.erase("targetUserId");
             s.fields["title"] = "";
         },
         ActionType::Promotion, ReportOperation::Draft, "Select Subject first."},
        {"nco submit", [](WorkflowState&) {}, ActionType::NcoTraining, ReportOperation::Submit,
         "Save a training draft before submitting it for review."},
        {"no rubric", [](WorkflowState& s) { s.route_context = json(R"({"ncoTrainingRubric": {"template": {}}})"); },
         ActionType::NcoTraining, ReportOperation::Draft,
         "The panel did not return the configured training rubric. Reload the context before saving."},
        {"score text", [](WorkflowState& s) { s.fields["rubric.drill.score"] = "four"; }, ActionType::NcoTraining,
         ReportOperation::Draft, "Enter a numeric score for Drill."},
        {"score decimals", [](WorkflowState& s) { s.fields["rubric.drill.score"] = "4.25"; }, ActionType::NcoTraining,
         ReportOperation::Draft, "The score for Drill is outside its configured range."},
        {"score above max", [](WorkflowState& s) { s.fields["rubric.drill.score"] = "8"; }, ActionType::NcoTraining,
         ReportOperation::Draft, "The score for Drill is outside its configured range."},
        {"score infinite", [](WorkflowState& s) { s.fields["rubric.radio.score"] = "inf"; }, ActionType::NcoTraining,
         ReportOperation::Draft, "Enter a numeric score for Radio."},
        {"skip refused",
         [](WorkflowState& s) {
             // No reason is given either, but the refusal to skip comes first. When
             // canSkipEvidence is absent, as in the next row, skipping is allowed and the missing
             // reason is reported.
             s.fields["evidenceSkippedConfirmation"] = "1";
             s.route_context["canSkipEvidence"] = false;
         },
         ActionType::NcoTraining, ReportOperation::Draft, "The panel requires evidence for this training."},
        {"skip without reason", [](WorkflowState& s) { s.fields["evidenceSkippedConfirmation"] = "1"; },
         ActionType::NcoTraining, ReportOperation::Draft, "Give a reason for skipping evidence."},
        {"no severity", [](WorkflowState& s) { s.fields["severity"] = ""; }, ActionType::Reprimand,
         ReportOperation::Draft, "Select a reprimand severity."},
        {"no rank", [](WorkflowState& s) { s.fields.erase("requestedRankId"); }, ActionType::Demotion,
         ReportOperation::Draft, "Select Resulting rank first."},
        {"impossible date", [](WorkflowState& s) { s.fields["trainingDate"] = "2024-02-30"; }, ActionType::NcoTraining,
         ReportOperation::Draft, "Enter Training date (YYYY-MM-DD) as YYYY-MM-DD."},
        {"bad link", [](WorkflowState& s) { s.fields["evidenceLinks"] = "https://ok.example\nftp://x"; },
         ActionType::NcoTraining, ReportOperation::Draft, "Use one complete HTTP or HTTPS evidence link per line."},
        {"bad effective date", [](WorkflowState& s) { s.fields["effectiveDate"] = "2023-02-29"; },
         ActionType::Promotion, ReportOperation::Draft, "Enter Effective date (YYYY-MM-DD) as YYYY-MM-DD."},
    };
    for (const auto& c : cases) {
        // Picks the builder by type; types other than cadet and NCO training share the personnel
        // form.
        WorkflowState state = c.type == ActionType::CadetTraining ? cadet_form()
                              : c.type == ActionType::NcoTraining ? nco_form()
                                                                  : personnel_form(c.type);
        sign(state);
        c.change(state);
        auto body = build_operation_body(state, c.op);
        // ASSERT, because reading error() from an accepted body makes no sense. It ends the whole
        // test, so later rows do not run, and prints the body that was wrongly accepted.
        ASSERT_FALSE(body.ok()) << c.name << ": " << bytes_of(body);
        EXPECT_EQ(body.error().message, c.message) << c.name;
    }
}

// Links that still match the record after trimming are sent back without the HTTP check, so old
// records with odd link text can still be updated. The "bad link" row shows that newly typed text
// is checked.
TEST(BuildOperationBody, StoredLinkTextIsNotCheckedAgain) {
    WorkflowState state = nco_form();
    state.record_number = 602;
    state.record = json(R"({"permissions": {"canEditTraining": true}, "training": {"evidenceLinks": "not a link"}})");
    // Differs from the stored text only by its outer spaces, and is still taken as unchanged.
    state.fields["evidenceLinks"] = " not a link ";
    auto body = build_operation_body(state, ReportOperation::Update);
    ASSERT_TRUE(body.ok()) << body.error().message;
    EXPECT_EQ((*body)["evidenceLinks"], "not a link");
}

TEST(IsCalendarDate, DaysOfTheMonth) {
    // 2024 is a leap year by the rule of four, and 2000 is one because it divides by 400.
    for (const char* good : {"2024-02-29", "2000-02-29", "1999-12-31", "2023-04-30"})
        EXPECT_TRUE(is_calendar_date(good)) << good;
    // 1900 divides by 100 but not by 400, so it has no 29 February. After the bad days and months
    // come bad shapes: a one-digit month, slashes, no separators, and a valid date with one
    // character too many.
    for (const char* bad : {"2023-02-29", "1900-02-29", "2023-04-31", "2023-13-01", "2023-00-10", "2023-1-01",
                            "2023/01/01", "20230101", "2023-01-01T"}) {
        EXPECT_FALSE(is_calendar_date(bad)) << bad;
    }
}

}  // namespace
}  // namespace workflow
