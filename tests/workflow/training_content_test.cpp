/*
 * Checks how training content is read out of loosely shaped panel JSON: checklist items, the
 * rubric template with its sections, and blocker messages. The checklist tests follow one path,
 * from reading the items, through filtering them by the chosen experience, to naming the mandatory
 * ones not ticked. The template test changes one state step by step, so its later cases depend on
 * what earlier ones left in it.
 */
#include "workflow/training_content.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// An empty path leaves swrpExperience out of the fields altogether, which is the state before a
// choice is made.
WorkflowState cadet_state(std::string_view path) {
    WorkflowState state(ActionType::CadetTraining);
    state.options = json(fixtures::cadet_options);
    if (!path.empty()) state.fields["swrpExperience"] = std::string(path);
    return state;
}

std::vector<std::string> keys_of(const std::vector<ChecklistItem>& items) {
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(item.key);
    return keys;
}

TEST(ReadChecklistItems, FirstPresentListAndEntryRule) {
    const WorkflowState state = cadet_state("");
    const auto items = read_checklist_items(state);
    // "checklist" is null, so "checklistItems" is read; the entry without a key is skipped.
    EXPECT_EQ(keys_of(items),
              (std::vector<std::string>{"uniform", "full_rundown_drills", "basics", "radio", "7", "unknown_path"}));
    EXPECT_EQ(items[1].label, "Drills");
    EXPECT_EQ(items[2].label, "basics");  // "fieldName" is a value key, not a label key
    EXPECT_EQ(items[3].label, "radio");

    WorkflowState plain(ActionType::CadetTraining);
    plain.options = json(R"({"cadetChecklist": ["Salute", 5]})");
    // A bare string serves as both key and label, and the number 5 counts as an entry too.
    const auto words = read_checklist_items(plain);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].key, "Salute");
    EXPECT_EQ(words[0].label, "Salute");
    // An object under "checklist" holds recorded ticks, not item definitions, so it yields no
    // items, while record_checklist returns it unchanged.
    plain.options = json(R"({"checklist": {"uniform": true}})");
    EXPECT_TRUE(read_checklist_items(plain).empty());
    EXPECT_EQ(record_checklist(plain), json(R"({"uniform": true})"));
}

TEST(CheckFitsExperiencePath, ExperienceMembersThenWords) {
    struct Case {
        std::string_view path;
        std::vector<std::string> fit;
    };
    // "uniform" fits whatever the path. Without a path, or with one that matches nothing such as
    // "yes", it is the one item left.
    const Case cases[] = {
        {"", {"uniform"}},
        {"NO", {"uniform", "full_rundown_drills", "7"}},
        {"YES", {"uniform", "basics", "radio"}},
        {"UNKNOWN", {"uniform", "unknown_path"}},
        {"yes", {"uniform"}},  // the chosen path is compared exactly
    };
    for (const auto& c : cases) {
        const WorkflowState state = cadet_state(c.path);
        // Filtering keeps the order of the items it is given.
        EXPECT_EQ(keys_of(filter_path_checks(read_checklist_items(state), state)), c.fit) << c.path;
    }
}

TEST(MissingRequiredChecks, MandatoryByTheGrantRuleAndTickedOnlyByOne) {
    WorkflowState state = cadet_state("NO");
    // The text "true" does not tick a check; "1" does. So uniform is still missing although its
    // field is filled.
    state.fields["check.uniform"] = "true";
    state.fields["check.full_rundown_drills"] = "1";
    const auto items = filter_path_checks(read_checklist_items(state), state);
    // "7" carries mandatory 1.0, which is not the grant rule's 1.
    EXPECT_EQ(missing_required_checks(items, state), std::vector<std::string>{"Uniform"});
    EXPECT_FALSE(is_check_set(state, "uniform"));
    EXPECT_TRUE(is_check_set(state, "full_rundown_drills"));
}

TEST(TrainingTemplate, RecordSnapshotWinsOverRouteContext) {
    WorkflowState state(ActionType::NcoTraining);
    state.route_context = json(R"({"ncoTrainingRubric": [{"id": "ctx"}],
                                   "coTrainingRubric": {"template": {"sections": [{"sectionId": "co", "title": "CO"}]}}})");
    // No record number is set, so the route context is used, and the action type selects its NCO
    // rubric.
    EXPECT_EQ(list_template_sections(state).at(0).id, "ctx");

    state.record_number = 9;
    // The snapshot inside "training" wins over the outer "template". Its section uses "key" and
    // "name", which are accepted as id and label.
    state.record = json(R"({"training": {"rubricSnapshot": {"sections": [{"key": "snap", "name": "Snapshot"}]}},
                            "template": [{"id": "outer"}]})");
    auto sections = list_template_sections(state);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].id, "snap");
    EXPECT_EQ(sections[0].label, "Snapshot");

    // A found rubric that proves unreadable ends the search.
    state.record = json(R"({"rubric": "broken"})");
    // The route context still holds a usable NCO rubric, so null shows that there is no fallback
    // to it.
    EXPECT_TRUE(training_template(state).is_null());

    // With the number gone, the broken record still in the state is ignored and the route context
    // is read again.
    state.record_number.reset();
    state.action_type = ActionType::CoTraining;
    EXPECT_EQ(list_template_sections(state).at(0).id, "co");
    // A template that is not an object is passed over in favour of "items".
    state.route_context = json(R"({"coTrainingRubric": {"template": "x", "items": [{"id": "it"}]}})");
    EXPECT_EQ(list_template_sections(state).at(0).id, "it");
    // An empty object does count as the template, so "items" is not consulted and the result is
    // null.
    state.route_context = json(R"({"coTrainingRubric": {"template": {}, "items": [{"id": "it"}]}})");
    EXPECT_TRUE(training_template(state).is_null());
}

TEST(CollectBlockerMessages, OneMessagePerBlocker) {
    // "message" outranks "reason" even when empty, so the second entry gives the general text and
    // not "hidden". Null gives that text as well, and equal messages are not merged.
    const auto blockers = json(R"([{"reason": "Too soon"}, {"message": "", "reason": "hidden"}, 42, "Text", null])");
    EXPECT_EQ(collect_blocker_messages(blockers.get<std::vector<core::Json>>()),
              (std::vector<std::string>{"Too soon", "The panel has blocked this action.", "42", "Text",
                                        "The panel has blocked this action."}));
}

}  // namespace
}  // namespace workflow
