/*
 * Feeds panel replies through apply_panel_response and checks both the outcome and what the reply
 * left in the WorkflowState. A test prepares a state, names the request being answered and applies
 * JSON to it; the request matters as much as the reply, because its kind, query, member and
 * generation decide whether the answer still fits the state. Some tests continue into
 * next_request_after_response or the view builders to see what the new state leads to. Calls
 * within a test build on the same state, so their order is significant.
 */
#include "workflow/panel_responses.h"

#include <gtest/gtest.h>

#include "form_state.h"
#include "panel_fixtures.h"
#include "workflow/message_handling.h"
#include "workflow/panel_json.h"
#include "workflow/readiness.h"
#include "workflow/view_model.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

using fixtures::json;
using R = WorkflowRequest;
using Map = std::map<std::string, std::string>;

// Parses the reply and changes the given state in place, so later calls in a test see the effects
// of earlier ones.
ResponseOutcome apply(WorkflowState& state, const WorkflowRequest& request, std::string_view reply) {
    return apply_panel_response(state, request, json(reply));
}

// An "options" object is unwrapped and its "data" members are lifted beside its own. On a clash
// the outer member wins: "b" is 2 inside "data" and 3 outside, and 3 remains. If "options" is an
// array, or the payload itself is one, the payload comes back unchanged.
TEST(ReadOptionsPayload, OptionsObjectAndDataMerge) {
    EXPECT_EQ(read_options_payload(json(R"({"options": {"data": {"a": 1, "b": 2}, "b": 3}})")),
              json(R"({"a": 1, "b": 3})"));
    EXPECT_EQ(read_options_payload(json(R"({"options": [1]})")), json(R"({"options": [1]})"));
    EXPECT_EQ(read_options_payload(json(R"([1])")), json("[1]"));
}

// A camelCase member that is already there keeps its value even when its snake_case partner
// disagrees, so PROMOTION survives beside DEMOTION. Filling adds members and leaves the snake_case
// ones in place. The pairs are not a mere change of spelling: "reviewer_notes" fills
// "reviewerFeedback".
TEST(ReadSavedRecord, SnakeCasePartnersFillMissingCamelCase) {
    EXPECT_EQ(read_saved_record(json(R"({"action": {"action_type": "DEMOTION", "actionType": "PROMOTION"}})")),
              json(R"({"action": {"action_type": "DEMOTION", "actionType": "PROMOTION"}})"));
    EXPECT_EQ(
        read_saved_record(json(R"({"action": {"action_type": "DEMOTION"}, "training": {"reviewer_notes": "n"}})")),
        json(R"({"action": {"action_type": "DEMOTION", "actionType": "DEMOTION"},
                       "training": {"reviewer_notes": "n", "reviewerFeedback": "n"}})"));
}

// The same empty object is good enough for the family cache but not for a form, which needs its
// own option lists. Both refused form replies have to leave state.options null, so the form never
// starts from half-read options.
TEST(ApplyPanelResponse, OptionsFillTheFamilyCacheAndTheForm) {
    WorkflowState state = form(ActionType::CadetTraining);
    EXPECT_EQ(apply(state, R::FormOptions{false}, "{}"), ResponseOutcome::applied());
    EXPECT_EQ(state.options_cache[0], json("{}"));
    EXPECT_EQ(apply(state, R::FormOptions{false}, "[]"),
              ResponseOutcome::failed("The panel returned unreadable options."));

    EXPECT_EQ(apply(state, R::TypeOptions{ActionType::CadetTraining}, "{}"),
              ResponseOutcome::failed("The panel returned unreadable form options."));
    // Here the list is present and readable but empty, which is reported as a lack of rights
    // rather than as unreadable data.
    EXPECT_EQ(apply(state, R::TypeOptions{ActionType::CadetTraining}, R"({"trainerRegiments": []})"),
              ResponseOutcome::failed("Your account cannot create this action type."));
    EXPECT_TRUE(state.options.is_null());

    // Starting from another sheet makes the move to the form visible in the checks below.
    state.sheet = WorkflowSheet::StartRecord{};
    EXPECT_EQ(apply(state, R::TypeOptions{ActionType::CadetTraining}, fixtures::cadet_options),
              ResponseOutcome::applied());
    // Accepting the options also seeds the defaults: the experience begins as UNKNOWN, and trainer
    // regiment 2 is chosen together with its label.
    EXPECT_EQ(state.fields, (Map{{"swrpExperience", "UNKNOWN"}, {"trainerRegimentId", "2"}}));
    EXPECT_EQ(state.labels.at("trainerRegimentId"), "Cadet Bureau");
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    EXPECT_EQ(state.focus, "query");

    // Options of another kind only refresh that family's cache.
    EXPECT_EQ(apply(state, R::TypeOptions{ActionType::Promotion}, R"({"actionTypes": ["PROMOTION"]})"),
              ResponseOutcome::applied());
    EXPECT_TRUE(state.options_cache[0]->contains("actionTypes"));
    EXPECT_TRUE(state.options.contains("trainerRegiments"));
}

// When a member is already chosen, fresh options invalidate what was worked out for that member.
// The old context goes, the generation rises from 0 to 1 so that earlier answers can be told
// apart, and a new lookup of the member is marked as pending.
TEST(ApplyPanelResponse, TypeOptionsWithAChosenMemberStartTheRouteAgain) {
    WorkflowState state = form(ActionType::Promotion);
    // Regiment 99 is not among the offered target regiments, which hold only 12, and has to be
    // gone after the reply.
    state.fields = {{"targetUserId", "3001"}, {"targetRegimentId", "99"}};
    state.explicit_route = true;
    state.route_context = json(R"({"x": 1})");
    EXPECT_EQ(apply(state, R::TypeOptions{ActionType::Promotion},
                    R"({"options": {"actionTypes": ["PROMOTION"], "targetRegiments": [{"id": 12}]}})"),
              ResponseOutcome::applied());
    EXPECT_TRUE(state.route_context.is_null());
    EXPECT_EQ(state.request_generation, 1u);
    EXPECT_TRUE(state.subject_lookup_pending);
    EXPECT_FALSE(state.fields.contains("targetRegimentId"));
    EXPECT_FALSE(state.explicit_route);
    EXPECT_FALSE(state.focus);
    // The label supplies the query text of the next search. Together with member 3001 and the new
    // generation 1 it makes up the request expected below.
    state.labels["targetUserId"] = "Ada";
    EXPECT_EQ(next_request_after_response(state, R::TypeOptions{ActionType::Promotion}),
              WorkflowRequest(R::ScopedSearch{"Ada", 3001, 0, 1, ActionType::Promotion}));
}

TEST(ApplyPanelResponse, SearchAnswersOnlyForTheTypedQuery) {
    WorkflowState state = form(ActionType::Reprimand);
    // The typed text has surrounding spaces while the request holds "jo"; the two still have to
    // match, so the comparison ignores those spaces.
    state.fields["query"] = " jo ";
    const R::Search search{"jo", ActionType::Reprimand};
    // "users" is null and is passed over for "results". Of the four entries one survives: 0 is not
    // a valid id, "x" is not a number, and the bare "7" is no object.
    apply(state, search, R"({"users": null, "results": [{"id": "12", "name": "A"}, {"id": 0}, {"id": "x"}, "7"]})");
    ASSERT_EQ(state.search_results.size(), 1u);
    EXPECT_EQ(state.search_results[0].value, "12");
    EXPECT_EQ(state.search_results[0].label, "A");
    EXPECT_EQ(state.searched_query, "jo");

    // Here "users" is present but not a list, so it hides "results". The answer still belongs to
    // the query, which means the earlier hit is replaced by an empty result.
    apply(state, search, R"({"users": {"id": 1}, "results": [{"id": 2}]})");
    EXPECT_TRUE(state.search_results.empty());

    // Stale: another query, a picked member, another sheet or kind.
    const std::function<void(WorkflowState&)> moves[] = {
        [](WorkflowState& s) { s.fields["query"] = "jon"; },
        [](WorkflowState& s) { s.fields["targetUserId"] = "3"; },
        [](WorkflowState& s) { s.sheet = WorkflowSheet::Choices{"severity"}; },
        [](WorkflowState& s) { s.action_type = ActionType::Demotion; },
    };
    // A new state per turn keeps the cases apart, so a single changed condition has to be enough
    // to drop the reply.
    for (const auto& move : moves) {
        WorkflowState moved = form(ActionType::Reprimand);
        moved.fields["query"] = "jo";
        move(moved);
        apply(moved, search, R"([{"id": 5, "name": "B"}])");
        EXPECT_TRUE(moved.search_results.empty());
        // The query must not be marked as searched either, or a dropped reply would look like an
        // answer without hits.
        EXPECT_FALSE(moved.searched_query);
    }
}

// Panel texts reach the screen in the one display form: no bidirectional
// control reorders a name, and NEL, VT, FF and a lone CR part words as the
// line breaks they are. What goes back to the panel stays as it came.
TEST(PanelTextOnScreen, NamesRegimentsOptionsAndLoadedFieldsInTheDisplayForm) {
    // Finds a row by its exact title, or gives null. The pointer leads into the view passed in, so
    // that view has to be kept in a variable for as long as the row is used.
    auto row_of = [](const WorkflowView& rows, std::string_view title) -> const WorkflowRow* {
        for (const auto& row : rows)
            if (row.title == title) return &row;
        return nullptr;
    };
    WorkflowState state = form(ActionType::Reprimand);
    state.fields["query"] = "ma";
    apply(state, R::Search{"ma", ActionType::Reprimand},
          R"({"results": [{"id": "12", "name": "Mara \u202eexe.live\u202c Quell", "steamId": "STEAM\u000b1",
                            "regiments": [{"name": "3rd\u0085Recon", "rankName": "Sergeant\rFirst"}]}]})");
    ASSERT_EQ(state.search_results.size(), 1u);
    EXPECT_EQ(state.search_results[0].label, "Mara exe.live Quell");
    const WorkflowView found = build_workflow_view(state);
    const WorkflowRow* result = row_of(found, "Mara exe.live Quell");
    ASSERT_TRUE(result) << testing::PrintToString(found.size());
    // In this one-line row a break turns into a space: "STEAM", VT, "1" reads "STEAM 1", and NEL
    // and CR do the same for the regiment and rank. The bidirectional controls in the name vanish
    // without leaving a space.
    EXPECT_EQ(result->text, "Panel #12 \u00b7 STEAM 1 \u00b7 3rd Recon \u00b7 Sergeant First");

    (void)handle_workflow_message(state, wm::PickSearchResult{0}, nullptr);
    // The pick is made by position in the results, and the id is stored as text, which is the form
    // the fields map holds.
    EXPECT_EQ(state.fields.at("targetUserId"), "12");
    const auto identity = subject_identity_line(state);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->title, "Mara exe.live Quell");

    // An option's label; its value is sent as the panel gave it.
    const core::Json option = json(R"({"value": "MIN\u202eOR", "label": "Mi\u2067nor\fgrade"})");
    constexpr std::string_view value_keys[] = {"value"};
    constexpr std::string_view label_keys[] = {"label"};
    const auto choice = option_entry_choice(option, value_keys, label_keys);
    ASSERT_TRUE(choice);
    // U+2067 is removed inside the word and the form feed becomes a space, so the label reads as
    // two words. The value below keeps its control character.
    EXPECT_EQ(choice->label, "Minor grade");
    EXPECT_EQ(choice->value, "MIN\u202eOR");

    // A loaded record's fields: kept as loaded, shown in the display form.
    WorkflowState loaded(ActionType::CadetTraining);
    loaded.record_number = 501;
    loaded.sheet = WorkflowSheet::RefreshRecord{};
    // The final brace closes the whole reply, so the record text placed in front of it leaves its
    // outer object open.
    const std::string options = std::string(R"(, "options": )") + std::string(fixtures::cadet_options) + "}";
    // An assertion rather than an expectation, because the field lookups below would throw if the
    // record had not been loaded.
    ASSERT_EQ(apply(loaded, R::RecordWithOptions{501, ActionType::CadetTraining, ReportOperation::Authorize},
                    R"({"record": {"training": {"id": 501, "cadetName": "Rook\u202e Arden",
                                                "summary": "one\u000btwo\rthree\u0085four",
                                                "permissions": {"canAuthorize": true}}})" +
                        options),
              ResponseOutcome::applied());
    // U+0085 is the bytes C2 85 in UTF-8. The literal is split after it because a hex escape takes
    // in all the hex digits that follow, and the "f" of "four" is one.
    EXPECT_EQ(loaded.fields.at("summary"),
              "one\x0btwo\rthree\xc2\x85"
              "four");
    // Unlike the one-line result row, a multi-line field shows its breaks as line feeds.
    EXPECT_EQ(field_display_value(loaded, "summary"), "one\ntwo\nthree\nfour");
    // Looks through the whole view, not just the cadet row, so a raw name leaking into another
    // title or text is caught too.
    for (const auto& row : build_workflow_view(loaded)) {
        EXPECT_EQ(row.title.find("\u202e"), std::string::npos) << row.title;
        EXPECT_EQ(row.text.find("\u202e"), std::string::npos) << row.text;
    }
    const auto summary = build_route_summary(loaded);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary[0], (SummaryRow{"Cadet", "Rook Arden"}));
}

// Covers three outcomes of looking up the chosen member: the reply lacks the member, contains the
// member, or belongs to an older generation.
TEST(ApplyPanelResponse, ScopedSearchWithoutTheMemberRequiresAChoice) {
    WorkflowState state = form(ActionType::Promotion);
    state.fields = {{"targetUserId", "3001"}, {"sourceRegimentId", "12"}, {"requestedRankId", "33"}};
    state.options = json(R"({"sourceRegiments": [{"id": 12}], "targetRegiments": [{"id": 12}]})");
    state.subject = json(R"({"regiments": [{"regimentId": 12}]})");
    state.subject_lookup_pending = true;
    const R::ScopedSearch scoped{"x", 3001, 0, 0, ActionType::Promotion};
    // The reply lists 3002 but not 3001. The lookup counts as finished, yet nothing confirms the
    // old regiment and rank, so they are cleared and the subject is marked as needing a choice.
    // The member itself stays selected.
    EXPECT_EQ(apply(state, scoped, R"({"users": [{"id": 3002}]})"), ResponseOutcome::applied());
    EXPECT_FALSE(state.subject_lookup_pending);
    EXPECT_EQ(state.subject["selection"], json(R"({"eligibleRegimentIds": [], "requiresChoice": true})"));
    EXPECT_FALSE(state.fields.contains("sourceRegimentId"));
    EXPECT_FALSE(state.fields.contains("requestedRankId"));
    EXPECT_EQ(state.fields.at("targetUserId"), "3001");

    WorkflowState found = form(ActionType::Promotion);
    found.fields = {{"targetUserId", "3001"}};
    found.options = state.options;
    // "+3001" reads as 3001, so this entry is the member sought. Regiment 12 is the single one on
    // offer, both for the member and in the options, and is filled in as source and as target.
    // With both known, the context request can follow directly.
    apply(found, scoped, R"({"results": [{"id": "+3001", "displayName": "Ada",
                                          "regiments": [{"regimentId": 12, "name": "Rangers"}]}]})");
    EXPECT_EQ(found.labels.at("targetUserId"), "Ada");
    EXPECT_EQ(found.fields.at("sourceRegimentId"), "12");
    EXPECT_EQ(found.fields.at("targetRegimentId"), "12");
    EXPECT_EQ(next_request_after_response(found, scoped),
              WorkflowRequest(R::Context{3001, 12, 12, 0, ActionType::Promotion}));

    WorkflowState later = form(ActionType::Promotion);
    later.fields = {{"targetUserId", "3001"}};
    // The state has moved on to generation 1 while the request still carries 0.
    later.request_generation = 1;
    later.subject_lookup_pending = true;
    apply(later, scoped, R"({"users": []})");
    EXPECT_TRUE(later.subject_lookup_pending);  // dropped: an older generation
}

// Runs one state through a refused, a mismatched, an accepted and an outdated context. The
// generation changes on the way, so the requests below have to match the step they belong to.
TEST(ApplyPanelResponse, ContextChecksItsIdentityAndSuggestsARank) {
    WorkflowState state = form(ActionType::Promotion);
    state.fields = {
        {"targetUserId", "9"}, {"sourceRegimentId", "1"}, {"targetRegimentId", "2"}, {"requestedRankId", "5"}};
    const R::Context context{9, 1, 2, 0, ActionType::Promotion};
    EXPECT_EQ(apply(state, context, R"({"context": {}})"),
              ResponseOutcome::failed("The panel returned unreadable subject context."));
    // The request asked for member 9 and the reply describes 8. Besides failing, this raises the
    // generation to 1 and drops the chosen rank, so nothing picked for the doubtful route is
    // carried into a save.
    EXPECT_EQ(apply(state, context, R"({"targetUser": {"id": 8}})"),
              ResponseOutcome::failed(
                  "The panel returned context for a different member or regiment. Refresh the route before saving."));
    EXPECT_EQ(state.request_generation, 1u);
    EXPECT_FALSE(state.fields.contains("requestedRankId"));

    // Carries generation 1, without which the reply would be dropped after the mismatch above. A
    // target user without an id is accepted: a differing id is an error, a missing one is not.
    const R::Context fresh{9, 1, 2, 1, ActionType::Promotion};
    EXPECT_EQ(apply(state, fresh, R"({"context": {"targetUser": {"name": "no id"}, "suggestedRoleId": "31",
                                                  "targetRoleOptions": [{"id": 31, "name": "Corporal"}]}})"),
              ResponseOutcome::applied());
    // The suggestion "31" is text and the option's id is a number; they are matched as ids, and
    // the label comes from the option.
    EXPECT_EQ(state.fields.at("requestedRankId"), "31");
    EXPECT_EQ(state.labels.at("requestedRankId"), "Corporal");

    // A reprimand takes no suggested rank, even when the context offers one. The 31 left from the
    // promotion has to disappear as well.
    state.action_type = ActionType::Reprimand;
    const R::Context reprimand{9, 1, 2, 1, ActionType::Reprimand};
    apply(state, reprimand, R"({"suggestedRoleId": 31, "ranks": [{"id": 31}]})");
    EXPECT_FALSE(state.fields.contains("requestedRankId"));

    apply(state, context, R"({"suggestedRoleId": 77})");  // an older generation: dropped
    EXPECT_FALSE(state.route_context.contains("suggestedRoleId") && state.route_context["suggestedRoleId"] == 77);
}

// Both refusals come before anything is replaced, so the unsaved title is still there when the
// third reply succeeds and can be set aside as a draft.
TEST(ApplyPanelResponse, RecordAnswersReplaceTheState) {
    WorkflowState state = form(ActionType::Promotion);
    state.fields["title"] = "unsaved";
    EXPECT_EQ(apply(state, R::Record{7, false}, R"({"action": {"id": 8}})"),
              ResponseOutcome::failed("The panel returned a different or unreadable record number."));
    // The id matches, so the reply passes the number check and fails on its type: a record under
    // "action" may not be cadet training.
    EXPECT_EQ(apply(state, R::Record{7, false}, R"({"action": {"id": 7, "actionType": "CADET_TRAINING"}})"),
              ResponseOutcome::failed("The panel returned an unsupported action type."));
    // The id may arrive as text, and the type is found through its snake_case name, which is then
    // also stored as "actionType".
    EXPECT_EQ(apply(state, R::Record{7, false}, R"({"action": {"id": "7", "action_type": "DEMOTION"}})"),
              ResponseOutcome::applied());
    EXPECT_EQ(state.action_type, ActionType::Demotion);
    EXPECT_EQ(state.record_number, 7u);
    // The record alone does not open the form; the state waits on the refresh sheet, from which
    // the next test starts.
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::RefreshRecord>());
    EXPECT_EQ(state.record["action"]["actionType"], "DEMOTION");
    // Loading a record of another type files the unsaved promotion under its own type instead of
    // discarding it.
    EXPECT_EQ(state.drafts.at(ActionType::Promotion)->fields.at("title"), "unsaved");
}

// The three replies go to the same state. The two failures have to leave it on the refresh sheet
// with its request still valid, so that the last reply can load the form.
TEST(ApplyPanelResponse, RecordWithOptionsLoadsTheFormOrShowsChangedPermissions) {
    WorkflowState state(ActionType::CadetTraining);
    state.record_number = 501;
    state.sheet = WorkflowSheet::RefreshRecord{};
    const R::RecordWithOptions request{501, ActionType::CadetTraining, ReportOperation::Authorize};
    const std::string options = std::string(R"(, "options": )") + std::string(fixtures::cadet_options) + "}";
    EXPECT_EQ(apply(state, request, R"({"record": {"training": {"id": 502}})" + options),
              ResponseOutcome::failed("The panel returned a different or unreadable record."));
    // The record number is right, but the requested operation is Authorize and the record no
    // longer allows it, so the form stays closed.
    EXPECT_EQ(apply(state, request,
                    R"({"record": {"training": {"id": 501, "permissions": {"canAuthorize": false}}})" + options),
              ResponseOutcome::failed("This record's permissions have changed. Review the panel's current status."));
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::RefreshRecord>());
    EXPECT_EQ(
        apply(state, request,
              R"({"record": {"training": {"id": 501, "cadetName": "Rook", "permissions": {"canAuthorize": true}}})" +
                  options),
        ResponseOutcome::applied());
    // The operation comes from the request, while the field values come from the record.
    EXPECT_EQ(state.record_operation, ReportOperation::Authorize);
    EXPECT_EQ(state.fields.at("cadetName"), "Rook");
    EXPECT_EQ(state.step, 0u);
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    EXPECT_FALSE(state.focus);
}

// What an answer must contain depends on the type and the operation: a missing status is fatal for
// cadet training but not for a reprimand.
TEST(ApplyPanelResponse, MutationAnswersSaveOrAskForAnUnchangedRetry) {
    auto mutation = [](ActionType type, ReportOperation op) {
        // Takes a new random id per call, so a retry has to reuse the stored request and not build
        // another one.
        return R::Mutation{"/x", "{}", core::Uuid::random_v4(), op, type};
    };
    WorkflowState cadet = form(ActionType::CadetTraining);
    cadet.last_request = mutation(ActionType::CadetTraining, ReportOperation::Draft);
    // The id is there but the status is not, so it is unclear what the panel saved. The request is
    // kept and the retry sheet shown, which allows the identical request to be sent again under
    // the same id.
    EXPECT_EQ(apply(cadet, *cadet.last_request, R"({"ok": true, "training": {"id": 9}})"),
              ResponseOutcome::failed("The panel response did not identify the saved record and its status. "
                                      "Inspect the panel before retrying."));
    EXPECT_TRUE(cadet.sheet.is<WorkflowSheet::RetryRequest>());
    EXPECT_TRUE(cadet.last_request);

    WorkflowState reprimand = form(ActionType::Reprimand);
    reprimand.fields["title"] = "gone";
    // This answer has no status either, but here it counts as saved and the outcome shows the
    // plain text "Saved" in its place.
    const auto saved = apply(reprimand, mutation(ActionType::Reprimand, ReportOperation::Draft),
                             R"({"ok": true, "action": {"id": 9}})");
    EXPECT_EQ(saved, ResponseOutcome(ResponseOutcome::Saved{{"Reprimand \u00b7 Create draft", "Saved", 9, false}}));
    EXPECT_EQ(reprimand.record_number, 9u);
    EXPECT_TRUE(reprimand.sheet.is<WorkflowSheet::RefreshRecord>());
    // What was typed has been saved, so it must not come back later as a draft.
    EXPECT_TRUE(reprimand.drafts.empty());

    WorkflowState nco = form(ActionType::NcoTraining);
    nco.record_number = 9;
    // The reply holds two statuses. After sending a training for review the training's own status
    // is reported, not the DRAFT of the surrounding action.
    EXPECT_EQ(apply(nco, mutation(ActionType::NcoTraining, ReportOperation::SendTraining),
                    R"({"ok": true, "action": {"id": 9, "status": "DRAFT"}, "training": {"status": "UNDER_REVIEW"}})"),
              ResponseOutcome(ResponseOutcome::Saved{
                  {"NCO training \u00b7 Submit training for review", "UNDER_REVIEW", 9, false}}));
    // Record 8 is open but the answer names 9, so it cannot confirm this update.
    WorkflowState other = form(ActionType::NcoTraining);
    other.record_number = 8;
    EXPECT_TRUE(apply(other, mutation(ActionType::NcoTraining, ReportOperation::Update),
                      R"({"ok": true, "action": {"id": 9, "status": "DRAFT"}})")
                    .is<ResponseOutcome::Failed>());
}

// A failed mutation is either kept for an unchanged retry or given up. Status 0, 409, 429 and 503
// leave open whether or when the panel takes the request, so it is kept; 403 and 422 are refusals,
// and it is dropped.
TEST(ClearRecordPermissions, ByStatusAndRequest) {
    auto mutation = [](ReportOperation op) {
        return WorkflowRequest(R::Mutation{"/x", "{}", core::Uuid::random_v4(), op, ActionType::NcoTraining});
    };
    // The last member says whether the request has to survive in the state.
    struct Case {
        std::uint32_t status;
        ReportOperation op;
        WorkflowSheet sheet;
        bool kept;
    };
    const Case cases[] = {
        {0, ReportOperation::Draft, WorkflowSheet::RetryRequest{}, true},
        {429, ReportOperation::Draft, WorkflowSheet::RetryRequest{}, true},
        {503, ReportOperation::Draft, WorkflowSheet::RetryRequest{}, true},
        {409, ReportOperation::Draft, WorkflowSheet::RetryRequest{}, true},
        {422, ReportOperation::Draft, WorkflowSheet::Form{}, false},
        {422, ReportOperation::SendTraining, WorkflowSheet::RefreshRecord{}, false},
        {403, ReportOperation::Update, WorkflowSheet::Form{}, false},
    };
    for (const auto& c : cases) {
        WorkflowState state(ActionType::NcoTraining);
        // Starting from the operation sheet means that the sheet expected in a row is a real
        // change.
        state.sheet = WorkflowSheet::Operation{c.op};
        state.record_number = 9;
        state.focus = "title";
        state.last_request = mutation(c.op);
        clear_record_permissions(state, *state.last_request, api::ApiError{"x", {}, {}, {}, c.status});
        // With 422 the operation decides: a refused draft returns to the form to be corrected,
        // while a refused submission goes to the refresh sheet.
        EXPECT_EQ(state.sheet, c.sheet) << c.status;
        EXPECT_EQ(state.last_request.has_value(), c.kept) << c.status;
        EXPECT_FALSE(state.focus);
        // A 403 also withdraws the edit permission in the local record and blanks the cached
        // options, as both were granted by the panel.
        if (c.status == 403) {
            EXPECT_EQ(state.record["permissions"]["canEditTraining"], false);
            EXPECT_TRUE(state.options_cache[0]->is_null());
        }
    }

    WorkflowState state(ActionType::Promotion);
    state.record_number = 4;
    // A missing record clears the record but leaves both option slots untouched. An empty slot and
    // a slot holding JSON null are different states here, and the checks below rely on that.
    clear_record_permissions(state, R::Record{4, false}, api::ApiError{"x", {}, {}, {}, 404});
    EXPECT_FALSE(state.options_cache[0]);
    EXPECT_FALSE(state.options_cache[1]);
    EXPECT_TRUE(state.record.is_null());
    // Refused option requests write null into the slot of their family: 0 for this one, 1 for
    // FormOptions with true.
    clear_record_permissions(state, R::TypeOptions{ActionType::NcoTraining}, api::ApiError{"x", {}, {}, {}, 403});
    EXPECT_TRUE(state.options_cache[0]->is_null());
    clear_record_permissions(state, R::FormOptions{true}, api::ApiError{"x", {}, {}, {}, 404});
    EXPECT_TRUE(state.options_cache[1]->is_null());
}

}  // namespace
}  // namespace workflow
