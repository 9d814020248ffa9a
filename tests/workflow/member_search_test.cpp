#include "workflow/member_search.h"

#include <gtest/gtest.h>

#include "form_state.h"
#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

FieldChoice hit(std::string_view data) {
    core::Json member = json(data);
    return {"42", "Jon Tarr", member};
}

TEST(DebouncedSearchQuery, SearchesTypedTextWorthSearching) {
    WorkflowState state = form(ActionType::Reprimand);
    state.fields["query"] = " ab ";
    EXPECT_EQ(debounced_search_query(state), WorkflowRequest(WorkflowRequest::Search{"ab", ActionType::Reprimand}));
    state.fields["query"] = " a ";
    EXPECT_FALSE(debounced_search_query(state));
    state.fields["query"] = "a\u3000b";  // an ideographic space is white space, not a character
    EXPECT_TRUE(debounced_search_query(state));
    state.fields["query"] = "ab";
    state.searched_query = "ab";
    EXPECT_FALSE(debounced_search_query(state));
    state.searched_query.reset();
    state.sheet = WorkflowSheet::Choices{"severity"};
    EXPECT_FALSE(debounced_search_query(state));
    state.sheet = WorkflowSheet::Form{};
    state.fields["targetUserId"] = "42";
    EXPECT_FALSE(debounced_search_query(state));
}

TEST(QuerySearchPending, ArrowKeysMoveTheHighlightWithinTheShownResults) {
    WorkflowState state = form(ActionType::Promotion);
    state.search_results = {{"1", "A", nullptr}, {"2", "B", nullptr}, {"3", "C", nullptr}};
    state.fields["query"] = "jo";
    state.searched_query = "jo";
    state.focus = "query";
    EXPECT_TRUE(query_search_pending(state, -1));
    EXPECT_EQ(state.highlighted_result, 2u);
    EXPECT_TRUE(query_search_pending(state, 1));
    EXPECT_EQ(state.highlighted_result, 2u);
    state.highlighted_result = 0;
    EXPECT_TRUE(query_search_pending(state, -1));
    EXPECT_EQ(state.highlighted_result, 0u);
    state.highlighted_result.reset();
    EXPECT_TRUE(query_search_pending(state, 0));
    EXPECT_EQ(state.highlighted_result, 0u);

    state.focus = "title";
    EXPECT_FALSE(query_search_pending(state, 1));
    state.focus = "query";
    state.fields["query"] = "jon";
    EXPECT_FALSE(query_search_pending(state, 1));
    EXPECT_EQ(state.highlighted_result, 0u);
}

TEST(SelectMember, RefusesASecondMember) {
    WorkflowState state = form(ActionType::Reprimand);
    state.fields["targetUserId"] = "7";
    EXPECT_EQ(select_member(state, hit(fixtures::member_hit)),
              WorkflowOutcome::error("Use Change member before selecting another person."));
    EXPECT_EQ(state.fields.at("targetUserId"), "7");
    EXPECT_TRUE(state.subject.is_null());
}

TEST(SelectMember, CadetFieldsFromTheMembersStrings) {
    WorkflowState state = form(ActionType::CadetTraining);
    state.fields["cadetSteamid"] = "old";
    state.search_results = {hit("{}")};
    state.searched_query = "jo";
    EXPECT_EQ(select_member(state, hit(R"({"steamid": 7656, "steamId": "x", "discordUserId": "99"})")),
              WorkflowOutcome::none());
    EXPECT_EQ(state.fields.at("cadetUserId"), "42");
    EXPECT_EQ(state.labels.at("cadetUserId"), "Jon Tarr");
    EXPECT_EQ(state.fields.at("cadetName"), "Jon Tarr");
    EXPECT_FALSE(state.labels.contains("cadetName"));
    EXPECT_FALSE(state.fields.contains("cadetSteamid"));  // the first present is a number
    EXPECT_EQ(state.fields.at("cadetDiscordId"), "99");
    EXPECT_TRUE(state.search_results.empty());
    EXPECT_FALSE(state.searched_query);
}

TEST(SelectMember, CadetRegimentDefaultsOnlyToAnOfferedSingleRegiment) {
    struct Case {
        std::string_view member;
        std::optional<std::string> regiment;
    };
    const Case cases[] = {
        {R"({"regiments": [{"id": 3}, {"id": 4}]})", {}},
        {R"({"regiments": [{"id": 9}]})", {}},  // not among the options' regiments
        {R"({"regiments": [{"id": 4, "name": "Delta"}]})", "4"},
        // Narrowed to one, but a selection without a default regiment preselects nothing.
        {R"({"regiments": [{"id": 3}, {"id": 4}], "selection": {"eligibleRegimentIds": ["4"]}})", {}},
        {R"({"regiments": [{"id": 3}, {"id": 4}], "selection": {"eligibleRegimentIds": [4], "defaultRegimentId": "4"}})",
         "4"},
        {R"({"regiments": [{"id": 4}], "selection": {"requiresChoice": true}})", {}},
        {R"({"regiments": [{"id": 4}], "selection": {"defaultRegimentId": 4}})", "4"},
    };
    for (const auto& c : cases) {
        WorkflowState state = form(ActionType::CadetTraining);
        state.options = json(fixtures::cadet_options);
        select_member(state, hit(c.member));
        auto it = state.fields.find("cadetRegimentId");
        EXPECT_EQ(it == state.fields.end() ? std::nullopt : std::optional(it->second), c.regiment) << c.member;
    }
    WorkflowState explicit_choice = form(ActionType::CadetTraining);
    explicit_choice.options = json(fixtures::cadet_options);
    explicit_choice.explicit_cadet_regiment = true;
    select_member(explicit_choice, hit(R"({"regiments": [{"id": 4}]})"));
    EXPECT_FALSE(explicit_choice.fields.contains("cadetRegimentId"));
}

TEST(SelectMember, DefaultsTheRouteAndAsksForTheContext) {
    WorkflowState state = form(ActionType::Promotion);
    state.options =
        json(R"({"sourceRegiments": [{"id": 5}], "targetRegiments": [{"id": 3}, {"id": 5, "name": "Echo"}]})");
    const auto outcome = select_member(state, hit(R"({"regiments": [{"regimentId": 5, "name": "Echo"}]})"));
    EXPECT_EQ(state.fields.at("sourceRegimentId"), "5");
    EXPECT_EQ(state.fields.at("targetRegimentId"), "5");
    EXPECT_EQ(state.labels.at("targetRegimentId"), "Echo");
    EXPECT_EQ(outcome, WorkflowOutcome::request(WorkflowRequest::Context{42, 5, 5, 0, ActionType::Promotion}));

    WorkflowState choosing = form(ActionType::Promotion);
    choosing.options = state.options;
    EXPECT_EQ(select_member(choosing, hit(R"({"regiments": [{"regimentId": 5}], "selection": {"requiresChoice": 1}})")),
              WorkflowOutcome::none());
    EXPECT_FALSE(choosing.fields.contains("sourceRegimentId"));
}

TEST(SelectMember, HandPickedDestinationAsksForAScopedSearchFirst) {
    WorkflowState state = form(ActionType::Demotion);
    state.explicit_route = true;
    state.fields["targetRegimentId"] = "12";
    state.request_generation = 3;
    const auto outcome = select_member(state, hit(fixtures::member_hit));
    EXPECT_EQ(outcome,
              WorkflowOutcome::request(WorkflowRequest::ScopedSearch{"STEAM_0:1:99", 42, 12, 3, ActionType::Demotion}));
    EXPECT_TRUE(state.subject_lookup_pending);
    EXPECT_FALSE(state.fields.contains("sourceRegimentId"));
    EXPECT_FALSE(context_request(state));  // silent while the scoped answer is awaited

    WorkflowState nameless = form(ActionType::Demotion);
    nameless.explicit_route = true;
    EXPECT_EQ(select_member(nameless, FieldChoice{"42", "", json("{}")}),
              WorkflowOutcome::error("Change member to verify eligibility for this route."));
    EXPECT_TRUE(nameless.subject_lookup_pending);
}

TEST(ScopedMemberSearch, QueryTextFallsBackFromSteamIdToTheIdItself) {
    WorkflowState state = form(ActionType::Promotion);
    EXPECT_FALSE(scoped_member_search(state));
    state.fields["targetUserId"] = "+42";
    state.fields["targetRegimentId"] = "garbage";
    state.labels["targetUserId"] = "Jon";
    state.subject = json(R"({"steamid": "", "steamId": "x"})");  // the first present is empty
    auto scoped = [&] { return *scoped_member_search(state)->get<WorkflowRequest::ScopedSearch>(); };
    EXPECT_EQ(scoped().query, "Jon");
    EXPECT_EQ(scoped().target_regiment_id, 0u);
    EXPECT_EQ(scoped().target_user_id, 42u);
    state.fields["query"] = "  typed ";
    EXPECT_EQ(scoped().query, "typed");
    state.fields["query"] = "";
    state.labels.erase("targetUserId");
    EXPECT_EQ(scoped().query, "+42");
    state.labels["targetUserId"] = "";
    EXPECT_FALSE(scoped_member_search(state));
}

TEST(InvalidateRouteContext, DropsRankAndRubricAndRaisesTheGeneration) {
    WorkflowState state = form(ActionType::NcoTraining);
    state.fields = {{"requestedRankId", "3"},
                    {"rubric.a.score", "2"},
                    {"rubric.b.verified", "1"},
                    {"summary", "keep"},
                    {"rubricx", "keep"}};
    state.labels = {{"requestedRankId", "Sergeant"}, {"targetUserId", "Jon"}};
    state.manual_rank = true;
    invalidate_route_context(state);
    invalidate_route_context(state);
    EXPECT_EQ(state.fields, (std::map<std::string, std::string>{{"summary", "keep"}, {"rubricx", "keep"}}));
    EXPECT_EQ(state.labels.size(), 1u);
    EXPECT_EQ(state.request_generation, 2u);
    EXPECT_FALSE(state.manual_rank);
    EXPECT_TRUE(state.route_context.is_null());
}

TEST(ApplyTargetRegimentDefault, SourceRegimentWhenOfferedAsDestination) {
    WorkflowState state = form(ActionType::Promotion);
    state.options = json(R"({"targetRegiments": [{"id": 3}, {"id": 4}]})");
    state.fields["sourceRegimentId"] = "4";
    apply_target_regiment_default(state);
    EXPECT_EQ(state.fields.at("targetRegimentId"), "4");
    state.options = json(R"({"targetRegiments": [{"id": 3}]})");
    state.fields["sourceRegimentId"] = "5";
    apply_target_regiment_default(state);
    EXPECT_EQ(state.fields.at("targetRegimentId"), "4");
}

TEST(MemberRegiments, MembershipTextsInOrder) {
    EXPECT_EQ(member_regiments(json(fixtures::member_hit)),
              (std::vector<std::string>{"Echo \u00b7 Sergeant", "Golf \u00b7 Captain", "Private \u00b7 Private"}));
    EXPECT_TRUE(member_regiments(json(R"({"regiments": {}, "memberships": [{"name": "A"}]})")).empty());
}

}  // namespace
}  // namespace workflow
