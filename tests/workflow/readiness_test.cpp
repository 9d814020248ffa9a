/*
 * Checks what is derived from a WorkflowState for display: the blocker line, item counts, progress
 * lines, the readiness panel, the route summary, the identity line and the first open check. The
 * tests write fields, options and context JSON straight into a state and compute the result again
 * after a change, so later expectations often depend on earlier edits. Texts are compared whole,
 * which makes separators and row order part of the contract.
 */
#include "workflow/readiness.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

using fixtures::json;

// An empty string leaves the context null, meaning not loaded yet, while "{}" is a loaded context
// with nothing in it. The tests below depend on that difference.
WorkflowState with_context(ActionType type, std::string_view context) {
    WorkflowState state(type);
    state.sheet = WorkflowSheet::Form{};
    state.route_context = context.empty() ? core::Json() : json(context);
    return state;
}

// Blockers come first, then the current rank, then a plain "Context loaded"; a suggestion is
// appended to the latter two.
TEST(CollectBlockers, FirstCaseThatApplies) {
    struct Case {
        std::string_view context;
        std::string line;
    };
    // Presence decides between alternative keys. The empty "blockers" list hides "Suspended", and
    // a rank object without a name hides "currentRole", whereas a null rank lets the role answer.
    // An array context is itself the list of blockers, but an object under "blockers" is not a
    // list and is ignored.
    const Case cases[] = {
        {"", "Resolve ranks, permissions and training requirements"},
        {R"({"blockers": [], "blockingReasons": ["Suspended"], "currentRank": "Private"})", "Current rank · Private"},
        {R"({"currentRank": {"name": "Sergeant"}, "suggestedRankName": "Staff Sergeant"})",
         "Current rank · Sergeant · Suggested Staff Sergeant"},
        {R"({"currentRank": null, "currentRole": "Medic"})", "Current rank · Medic"},
        {R"({"currentRank": {"id": 4}, "currentRole": "ignored"})", "Context loaded"},
        {"{}", "Context loaded"},
        {R"({"suggestedRankId": 12})", "Context loaded · Suggested 12"},
        {R"({"suggestedRank": {"title": "Captain"}, "suggestedRankName": "ignored"})",
         "Context loaded · Suggested Captain"},
        {R"([{"message": "On leave"}, "Banned"])", "On leave · Banned"},
        {R"({"blockingReasons": [{"reason": "Under review"}]})", "Under review"},
        {R"({"blockers": {"message": "not a list"}})", "Context loaded"},
        {R"("loaded")", "Context loaded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collect_blockers(with_context(ActionType::Promotion, c.context)), c.line) << c.context;
    }
}

TEST(CountReadinessItems, PersonnelAndTrainings) {
    WorkflowState state = with_context(ActionType::Promotion, "");
    state.fields = {{"targetUserId", "17"},   {"sourceRegimentId", "5"}, {"targetRegimentId", "3"},
                    {"requestedRankId", "9"}, {"title", "  "},           {"reason", "Held the line"}};
    // Two of the five items are open: the missing context and the one that the blank title belongs
    // to. The next two steps close them one at a time.
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{3, 5}));  // no context: item 3 open
    state.route_context = core::Json::object();
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{4, 5}));  // a blank title does not count
    state.fields["title"] = "Field promotion";
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{5, 5}));
    // An array context brings a blocker, which reopens the context item although a context is
    // loaded.
    state.route_context = json(R"(["Blocked"])");
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{4, 5}));
    state.route_context = 7;
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{5, 5}));  // no object, no blockers

    state.action_type = ActionType::Reprimand;
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{4, 5}));  // "severity" is the fifth item
    // This type does without the fifth item, so the same fields are complete at four.
    state.action_type = ActionType::CoTraining;
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{4, 4}));
}

// The chosen experience selects the checks that count. While it is undecided, just the check
// without an experience is counted, which gives 0/1.
TEST(Readiness, CadetChecksOnTheChosenPath) {
    WorkflowState state = with_context(ActionType::CadetTraining, "");
    // The mandatory flag may be true or 1, and "refresher" belongs to the same path as YES.
    state.options = json(R"({"checklist": [
        {"key": "uniform", "label": "Uniform"},
        {"key": "basics", "label": "Basics", "experience": "YES", "mandatory": true},
        {"key": "radio", "label": "Radio", "experience": "refresher", "mandatory": 1},
        {"key": "drills", "label": "Drills", "experience": "NO", "mandatory": true}]})");
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{0, 1}));
    EXPECT_EQ(record_progress_line(state), "0/1 checks · Experience undecided");

    state.fields = {{"swrpExperience", "YES"}, {"check.basics", "1"}, {"check.drills", "1"}};
    // On the YES path uniform, basics and radio count, and basics is done: 1/3. The tick on drills
    // belongs to the other path and adds nothing. Radio is the one mandatory check still open;
    // uniform is open too but not mandatory, so the panel does not list it.
    EXPECT_EQ(record_progress_line(state), "1/3 checks · 1 required remaining · Basics / refresher");
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{1, 3}));
    EXPECT_EQ(build_readiness_panel(state), std::vector<std::string>{"Radio"});

    // The value is compared with its case, so "yes" is no decision.
    state.fields["swrpExperience"] = "yes";
    EXPECT_EQ(record_progress_line(state), "0/1 checks · Experience undecided");
    state.fields["swrpExperience"] = "NO";
    // Now uniform and drills count, and the earlier tick on drills takes effect. No mandatory
    // check is left, so that part of the line drops out.
    EXPECT_EQ(record_progress_line(state), "1/2 checks · Full walkthrough");

    state.options = json("{}");
    EXPECT_EQ(count_readiness_items(state), (ReadinessCount{0, 0}));
}

// A section needs an id under either key to count, which leaves two of the three. The stored value
// has to be "1"; "true" does not verify a section, hence 1/2.
TEST(Readiness, RubricSectionsVerified) {
    WorkflowState state = with_context(ActionType::NcoTraining, R"({"ncoTrainingRubric": [
        {"sectionId": "drill"}, {"id": "comms"}, {"title": "no id"}]})");
    state.fields = {{"rubric.drill.verified", "1"}, {"rubric.comms.verified", "true"}};
    EXPECT_EQ(record_progress_line(state), "1/2 sections verified");
    // A demotion has no rubric to report on, so its progress line is the blocker line.
    state.action_type = ActionType::Demotion;
    EXPECT_EQ(record_progress_line(state), collect_blockers(state));
}

// The panel lists blockers, then warnings, duplicates and requirements. Warnings may be single
// values or lists, and numbers are printed as text, while the empty texts and the boolean are left
// out. A requirement's own message replaces the standard sentence.
TEST(BuildReadinessPanel, BlockersWarningsRequirements) {
    const WorkflowState state = with_context(ActionType::Promotion, R"({
      "blockers": ["Suspended"],
      "warning": "Recently promoted",
      "warnings": [{"message": "Check roster"}, {"reason": 5}, {"label": ""}, "", 3.5, true, {"title": "Last"}],
      "duplicateWarnings": {"message": "Possible duplicate"},
      "ncoRequirement": {"required": 1, "completedTraining": false},
      "coRequirement": {"required": true, "message": "CO course first"}})");
    EXPECT_EQ(build_readiness_panel(state),
              (std::vector<std::string>{"Suspended", "Recently promoted", "Check roster", "5", "3.5", "Last",
                                        "Possible duplicate", "NCO training required", "CO course first"}));

    struct Case {
        std::string_view requirement;
        bool line;
    };
    // The number 1 makes a training required but 1.0 does not. Several spellings count as
    // completed, among them "1", "true" and an object, but "no" does not.
    const Case cases[] = {
        {R"({"required": "true", "completedTraining": {"id": 1}})", false},
        {R"({"required": 1.0})", false},
        {R"({"required": "1", "completed": "1"})", false},
        {R"({"required": 1, "satisfied": true})", false},
        {R"({"required": 1, "completedTraining": "true"})", false},
        {R"({"required": 1, "completedTraining": "no"})", true},
        {R"({"required": 1, "reason": 7})", true},
    };
    for (const auto& c : cases) {
        WorkflowState s = with_context(ActionType::Promotion, "{}");
        s.route_context["ncoRequirement"] = json(c.requirement);
        // The context holds nothing but the requirement, so the size alone shows whether it
        // produced a line.
        EXPECT_EQ(build_readiness_panel(s).size(), c.line ? 1u : 0u) << c.requirement;
    }
    // An array context gives its blockers and nothing else.
    EXPECT_EQ(build_readiness_panel(with_context(ActionType::Reprimand, R"([{"message": "A"}, {"reason": "B"}])")),
              (std::vector<std::string>{"A", "B"}));
}

// The cadet's name is read from the fields, so the label set here must not show up. The regiment
// has no label and falls back to its id.
TEST(BuildRouteSummary, RowsByKind) {
    WorkflowState cadet = with_context(ActionType::CadetTraining, "");
    cadet.fields = {{"trainerRegimentId", "2"}};
    cadet.labels = {{"cadetName", "label is not read"}};
    cadet.clip_ids = {"a", "b"};
    cadet.local_evidence = {{core::Uuid::random_v4(), std::nullopt}};
    // Recordings add up the two clips and the one local file.
    EXPECT_EQ(build_route_summary(cadet), (std::vector<SummaryRow>{{"Cadet", ""},
                                                                   {"Trainer regiment", "2"},
                                                                   {"Checks", "0/0 checks · Experience undecided"},
                                                                   {"Recordings", "3"}}));
    cadet.options = json(R"({"reviewerMode": "Panel text"})");
    EXPECT_EQ(build_route_summary(cadet).back(), (SummaryRow{"Review route", "Panel text"}));

    // A reprimand ignores the promotion mode. Of the readiness entries only the one with both a
    // label and a value becomes a row.
    WorkflowState reprimand = with_context(ActionType::Reprimand, R"({"promotionMode": 3, "readiness": [
        {"label": "Strikes", "value": 2}, {"label": "Bad", "value": ""}, "x"]})");
    EXPECT_EQ(build_route_summary(reprimand),
              (std::vector<SummaryRow>{
                  {"Subject", ""}, {"Current regiment", ""}, {"Record regiment", ""}, {"Strikes", "2"}}));
    WorkflowState promotion =
        with_context(ActionType::Promotion, R"({"promotionMode": "", "readiness": {"items": null}})");
    // For a promotion the route row stays in place even when its text is empty.
    EXPECT_EQ(build_route_summary(promotion)[3], (SummaryRow{"Panel route", ""}));
    EXPECT_EQ(build_route_summary(promotion).size(), 5u);
}

// Without a label the title falls back to the member id. Parts of the detail are set apart by wide
// separators, and the regiment and its rank by a narrow one.
TEST(SubjectIdentityLine, TitleAndDetail) {
    WorkflowState state = with_context(ActionType::Promotion, "");
    EXPECT_FALSE(subject_identity_line(state));
    state.fields["targetUserId"] = "17";
    state.subject = json(R"({"steamid": "STEAM_0:1:9", "regiments": [{"name": "Echo", "rankLabel": "Sergeant"}]})");
    EXPECT_EQ(subject_identity_line(state), (IdentityLine{"17", "Panel #17  ·  STEAM_0:1:9  ·  Echo · Sergeant"}));
    state.labels["targetUserId"] = "Jon";
    state.subject = json(R"({"steamid": ""})");
    // An empty steamid still takes its place, so the text ends with the separator.
    EXPECT_EQ(subject_identity_line(state), (IdentityLine{"Jon", "Panel #17  ·  "}));

    WorkflowState cadet = with_context(ActionType::CadetTraining, "");
    cadet.fields["targetUserId"] = "17";
    // A cadet record gives no identity line, even when a member id is set.
    EXPECT_FALSE(subject_identity_line(cadet));
}

// A row counts when its key begins with "check." or ends with ".verified", and it is open unless
// its text says it is done.
TEST(FirstOpenCheck, ChecklistAndRubricRows) {
    // The key goes into the message as well as the title: the message is what the search goes by,
    // the title tells the tests which row was found.
    auto check = [](std::string key, std::string text) {
        return make_notice("Row " + key, std::move(text), wm::ToggleCheck{key});
    };
    const WorkflowView rows = {
        make_notice("Info", "Unchecked"),    check("evidenceSkippedConfirmation", "Off"),
        check("check.", "Unchecked"),                                            // six characters: a checklist key
        check("check.uniform", "Completed"), check("rubric.a.verified", "Yes"),  // a verified rubric section is done
        check("x.verified", "No"),
    };
    auto first = first_open_check(rows);
    ASSERT_TRUE(first);
    // The first row carries no check and the second has a key of neither form, so the third is
    // found although it has nothing after the dot.
    EXPECT_EQ(first->title, "Row check.");
    EXPECT_EQ(first_open_check({rows[1], rows[3], rows[4], rows[5]})->title, "Row x.verified");
    // Nothing is open here: "verified" and "check" lack the dot, and the remaining checks read
    // Completed, Yes, Checked or Verified.
    EXPECT_FALSE(first_open_check({rows[0], rows[1], rows[3], rows[4], check("verified", "No"),
                                   check(".verified", "Completed"), check("check", "Unchecked"),
                                   check("check.b", "Checked"), check("rubric.b.verified", "Verified")}));
}

}  // namespace
}  // namespace workflow
