/*
 * Checks the questions asked of a WorkflowState before something is offered to the user: what the
 * record grants, which action types the cached options allow, whether the form stands at the
 * signature, and which panel path and clips the record yields. The tests set the state directly
 * and compare the answers. Several answers come from a search through places in a fixed order,
 * where the first usable value decides; what counts as usable differs between them, so a null can
 * settle one question and be passed over in another.
 */
#include "workflow/record_permissions.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// Sheet, step and options keep their defaults here; a test that depends on them sets them on the
// returned state.
WorkflowState with_record(ActionType type, std::string_view record) {
    WorkflowState state(type);
    state.record_number = 42;
    state.record = json(record);
    return state;
}

// True, "true", "1" and the integer 1 grant, while "True", 1.0 and 2 do not. An empty permissions
// object does not mention the key, so the search moves on to the one nested in action or training.
TEST(OperationPermitted, FirstPlaceThatMentionsAKeyDecidesByTheGrantRule) {
    struct Case {
        ActionType type;
        ReportOperation op;
        std::string_view record;
        bool permitted;
    };
    // A null at the top still counts as a mention and refuses, although training says true; an
    // array in place of permissions is passed over. The same canUpdate grants an update for cadet
    // training but not for NCO training. For SendTraining, canSubmitTraining is asked before
    // canEditTraining, so its false wins, and the status UNDER_REVIEW refuses despite the grant,
    // while DRAFT, a number or no status does not.
    const Case cases[] = {
        {ActionType::Reprimand, ReportOperation::Authorize,
         R"({"permissions": {}, "action": {"permissions": {"canRequesterAuthorize": "true"}}})", true},
        {ActionType::Reprimand, ReportOperation::Authorize,
         R"({"permissions": {}, "action": {"permissions": {"canRequesterAuthorize": "True"}}})", false},
        {ActionType::Reprimand, ReportOperation::Authorize,
         R"({"permissions": {}, "action": {"permissions": {"canRequesterAuthorize": 1.0}}})", false},
        {ActionType::Reprimand, ReportOperation::Authorize,
         R"({"permissions": {}, "action": {"permissions": {"canRequesterAuthorize": 1}}})", true},
        {ActionType::Reprimand, ReportOperation::Authorize, R"({"permissions": {"canRequesterAuthorize": 2}})", false},
        {ActionType::CadetTraining, ReportOperation::Authorize,
         R"({"permissions": {"canAuthorize": null}, "training": {"permissions": {"canAuthorize": true}}})", false},
        {ActionType::CadetTraining, ReportOperation::Authorize,
         R"({"permissions": [], "training": {"permissions": {"canAuthorize": "1"}}})", true},
        {ActionType::CadetTraining, ReportOperation::Update, R"({"permissions": {"canUpdate": 1}})", true},
        {ActionType::NcoTraining, ReportOperation::Update, R"({"permissions": {"canUpdate": 1}})", false},
        {ActionType::NcoTraining, ReportOperation::SendTraining,
         R"({"permissions": {"canEditTraining": true}, "training": {"status": "UNDER_REVIEW"}})", false},
        {ActionType::NcoTraining, ReportOperation::SendTraining,
         R"({"permissions": {"canEditTraining": true}, "training": {"status": "DRAFT"}})", true},
        {ActionType::NcoTraining, ReportOperation::SendTraining,
         R"({"permissions": {"canEditTraining": true}, "training": {"status": 3}})", true},
        {ActionType::CoTraining, ReportOperation::SendTraining, R"({"permissions": {"canEditTraining": true}})", true},
        {ActionType::CoTraining, ReportOperation::SendTraining,
         R"({"permissions": {"canSubmitTraining": false, "canEditTraining": true}})", false},
        {ActionType::Promotion, ReportOperation::Authorize, R"([{"permissions": {"canRequesterAuthorize": true}}])",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operation_permitted(with_record(c.type, c.record), c.op), c.permitted) << c.record;
    }
}

// Slot 1 of options_cache serves cadet training and slot 0 the other action types, so filling one
// slot must not change answers for the other family.
TEST(CreatableActionTypes, ReadsTheFamilysCachedOptions) {
    WorkflowState state;
    EXPECT_FALSE(creatable_action_types(state, ActionType::CadetTraining));  // slot empty
    // One entry in trainerRegiments is enough, even an empty object; an empty array means there is
    // nobody to create a training for.
    state.options_cache[1] = json(R"({"trainerRegiments": [{}]})");
    EXPECT_TRUE(creatable_action_types(state, ActionType::CadetTraining));
    state.options_cache[1] = json(R"({"trainerRegiments": []})");
    EXPECT_FALSE(creatable_action_types(state, ActionType::CadetTraining));
    state.options_cache[1] = core::Json(nullptr);  // refused after a 403
    EXPECT_FALSE(creatable_action_types(state, ActionType::CadetTraining));

    // The cached reply may itself be the list of choices. Only the type it names becomes
    // creatable, so Demotion stays refused.
    state.options_cache[0] = json(R"([{"value": "PROMOTION"}])");
    EXPECT_TRUE(creatable_action_types(state, ActionType::Promotion));
    EXPECT_FALSE(creatable_action_types(state, ActionType::Demotion));
    state.options_cache[0] = json(fixtures::personnel_options);
    EXPECT_TRUE(creatable_action_types(state, ActionType::Demotion));
    EXPECT_TRUE(creatable_action_types(state, ActionType::Promotion));
    EXPECT_TRUE(creatable_action_types(state, ActionType::Reprimand));
    EXPECT_FALSE(creatable_action_types(state, ActionType::NcoTraining));
    // The lowercase code is no match for Promotion, even though the list sits under actionTypes.
    state.options_cache[0] = json(R"({"actionTypes": [{"code": "promotion"}]})");
    EXPECT_FALSE(creatable_action_types(state, ActionType::Promotion));
}

// The cached options list CO_TRAINING, yet none of the steps 0 to 4 lets it be authorized, so
// being creatable is not enough.
TEST(CanAuthorize, RecordConditionThenSignatureStep) {
    WorkflowState co(ActionType::CoTraining);
    co.options_cache[0] = json(R"({"actionTypes": ["CO_TRAINING"]})");
    co.sheet = WorkflowSheet::Form{};
    for (unsigned step = 0; step < 5; ++step) {
        co.step = step;
        EXPECT_FALSE(can_authorize(co));
    }

    WorkflowState reprimand(ActionType::Reprimand);
    reprimand.options_cache[0] = json(R"({"actionTypes": ["REPRIMAND"]})");
    reprimand.sheet = WorkflowSheet::Form{};
    // For a new reprimand step 4 of the form is the one that counts; step 3 is refused.
    reprimand.step = 4;
    EXPECT_TRUE(can_authorize(reprimand));
    reprimand.step = 3;
    EXPECT_FALSE(can_authorize(reprimand));
    // The step is still 3 here. The choices sheet for signatureData counts as the signature step
    // by itself, while the one for severity does not.
    reprimand.sheet = WorkflowSheet::Choices{"signatureData"};
    EXPECT_TRUE(can_authorize(reprimand));
    reprimand.sheet = WorkflowSheet::Choices{"severity"};
    EXPECT_FALSE(can_authorize(reprimand));

    WorkflowState opened =
        with_record(ActionType::CadetTraining, R"({"training": {"permissions": {"canAuthorize": true}}})");
    // With an existing record opened for authorizing, the grant comes from the record instead of
    // the cached options, which are left empty here.
    opened.record_operation = ReportOperation::Authorize;
    opened.sheet = WorkflowSheet::Form{};
    EXPECT_TRUE(can_authorize(opened));  // a one-step form
    // Step 2 lies beyond the single step of this form, so the grant alone does not help; changing
    // the operation to Update is refused as well.
    opened.step = 2;
    EXPECT_FALSE(can_authorize(opened));
    opened.record_operation = ReportOperation::Update;
    opened.step = 2;
    EXPECT_FALSE(can_authorize(opened));
}

// The places are asked in the order route context, record permissions, options. Only a real
// boolean decides, and with none anywhere skipping is allowed.
TEST(EvidenceSkipAllowed, FirstBooleanDecidesAndAbsenceAllows) {
    WorkflowState state(ActionType::NcoTraining);
    EXPECT_TRUE(evidence_skip_allowed(state));
    // The text "yes" is no boolean, so the search goes on to the record, whose false wins before
    // the options' true is reached.
    state.route_context = json(R"({"canSkipEvidence": "yes"})");
    state.record = json(R"({"permissions": {"evidenceSkipAllowed": false}})");
    state.options = json(R"({"allowEvidenceSkip": true})");
    EXPECT_FALSE(evidence_skip_allowed(state));
    // Null is passed over, but the second key in the same place is tried before the record, so
    // this true beats the record's false.
    state.route_context = json(R"({"canSkipEvidence": null, "allowEvidenceSkip": true})");
    EXPECT_TRUE(evidence_skip_allowed(state));
    // The number 1 does not count as a boolean here, unlike in operation_permitted. With the
    // record removed, the options' false decides.
    state.route_context = json(R"({"canSkipEvidence": 1})");
    state.record = nullptr;
    state.options = json(R"({"evidenceSkipAllowed": false})");
    EXPECT_FALSE(evidence_skip_allowed(state));
}

TEST(RecordPanelPath, FirstAcceptedPathAsStored) {
    struct Case {
        ActionType type;
        std::string_view record;
        std::optional<std::string> path;
    };
    // A path must be text starting with a single slash, without a hash sign, a backslash or a
    // control character, U+0085 included; a space is fine and comes back unescaped. An
    // unacceptable value does not end the search: "//evil" and the number 7 are passed over for
    // the nested path. If no candidate passes, the result is empty.
    const Case cases[] = {
        {ActionType::CadetTraining, R"({"panelPath": "//evil", "training": {"panelPath": "/trainings/7"}})",
         "/trainings/7"},
        {ActionType::Promotion,
         R"({"panelPath": "/a#b", "action": {"panelPath": "/a\\b"}, "training": {"panelPath": "/t\u0001"}})",
         {}},
        {ActionType::Promotion, R"({"panelPath": "/a b"})", "/a b"},
        {ActionType::Promotion, R"({"panelPath": 7, "action": {"panelPath": "/actions/7"}})", "/actions/7"},
        {ActionType::Promotion, R"({"panelPath": "relative"})", {}},
        {ActionType::Promotion, R"({"panelPath": "/x\u0085"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(record_panel_path(with_record(c.type, c.record)), c.path) << c.record;
}

TEST(AttachedClips, FirstArrayMemberOfTheFirstPlaceAndSlotsLeft) {
    WorkflowState state =
        with_record(ActionType::CadetTraining,
                    R"({"training": {"companionClipIds": "nope", "recordings": [{"clipId": "c1"}, 17, ""]},
            "clips": ["x"]})");
    // The text under companionClipIds is no array, so recordings is used, and the top-level clips
    // are not added to it. The entries come back as stored, with the empty one still among them.
    EXPECT_EQ(attached_clip_ids(state), json(R"([{"clipId": "c1"}, 17, ""])").get<std::vector<core::Json>>());
    // The set reduces entries to ids: an object gives its clipId, the number 17 becomes text and
    // the empty string is dropped.
    EXPECT_EQ(attached_clip_id_set(state), (std::set<std::string>{"17", "c1"}));

    // None of these is attached to the record, and the repeated "a" takes a slot each time: 5 - 3
    // = 2.
    state.clip_ids = {"a", "b", "a"};
    EXPECT_EQ(remaining_clip_slots(state), 2u);
    // Six new clips exceed the five slots; the result stops at 0 instead of going below it.
    state.clip_ids = {"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(remaining_clip_slots(state), 0u);
    // Clips the record already has are free to select, so all five slots remain.
    state.clip_ids = {"c1", "17"};
    EXPECT_EQ(remaining_clip_slots(state), 5u);
    state.clip_ids = {"c1", "n1"};
    EXPECT_EQ(newly_selected_clip_ids(state), std::vector<std::string>{"n1"});

    WorkflowState fresh;
    fresh.record = json(R"({"clips": ["x"]})");
    EXPECT_EQ(attached_clip_id_set(fresh), std::set<std::string>{"x"});
    // A record that is not an object yields no clips instead of failing.
    fresh.record = json(R"([1])");
    EXPECT_TRUE(attached_clip_ids(fresh).empty());
}

}  // namespace
}  // namespace workflow
