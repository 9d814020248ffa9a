/*
 * Checks what build_field_choices, default_choice and reviewer_mode_text return for small
 * hand-made inputs. Most tests fill a WorkflowState with parsed JSON, ask for one field key and
 * compare the resulting value and label pairs with a table. The clip library is the one input
 * passed beside the state, and the keys that don't need it get nullptr. Several tests reuse one
 * state and change a part of it between checks, so their steps depend on what earlier ones left
 * behind.
 */
#include "workflow/field_choices.h"

#include <gtest/gtest.h>

#include "api/evidence_library.h"
#include "core/time.h"
#include "panel_fixtures.h"

namespace workflow {
namespace {

using fixtures::json;

// Reduces choices to value and label so that tables can compare them; data is dropped here, so a
// test that cares about it must look at the choice itself.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<FieldChoice>& choices) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& c : choices) out.emplace_back(c.value, c.label);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(BuildFieldChoices, ListsFromOptionsUnderAlternativeNames) {
    WorkflowState state;
    state.options = json(fixtures::personnel_options);
    // A null targetRoleOptions doesn't end the search: rankOptions is read next, and roleId 8
    // becomes the text "8".
    state.route_context =
        json(R"({"targetRoleOptions": null, "rankOptions": [{"roleId": 8, "rankName": "Lieutenant"}]})");
    struct Case {
        std::string_view key;
        Pairs expected;
    };
    const Case cases[] = {
        {"severity", {{"MINOR", "Minor"}, {"MAJOR", "MAJOR"}}},
        {"trainerRegimentId", {{"4", "Alpha"}}},
        {"targetRegimentId", {{"3", "Bravo"}, {"+5", "Echo"}}},
        {"requestedRankId", {{"8", "Lieutenant"}}},
        {"selectedStampId", {{"11", "Round stamp"}}},
        {"cadetRegimentId", {}},
        {"swrpExperience", {{"YES", "YES"}, {"NO", "NO"}, {"UNKNOWN", "UNKNOWN"}}},
        {"title", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pairs(build_field_choices(state, c.key, nullptr)), c.expected) << c.key;
}

TEST(BuildFieldChoices, OptionsThatAreAnArrayOrHideTheirListBehindAnotherKind) {
    WorkflowState state;
    // Here the options value is itself the list. An entry without a label shows its value, so LOW
    // gives LOW twice.
    state.options = json(R"([{"value": "LOW"}, {"code": "HIGH", "label": "High"}])");
    EXPECT_EQ(pairs(build_field_choices(state, "severity", nullptr)), (Pairs{{"LOW", "LOW"}, {"HIGH", "High"}}));
    // An object under reprimandSeverities yields no choices even though severities holds a list,
    // unlike the null in the rank case above.
    state.options = json(R"({"reprimandSeverities": {}, "severities": [{"id": 1}]})");
    EXPECT_TRUE(build_field_choices(state, "severity", nullptr).empty());
    // An empty experience list brings back the three built-in answers, while a list with one entry
    // replaces them all.
    state.options = json(R"({"experienceOptions": []})");
    EXPECT_EQ(build_field_choices(state, "swrpExperience", nullptr).size(), 3u);
    state.options = json(R"({"experienceOptions": [{"value": "YES", "label": "Experienced"}]})");
    EXPECT_EQ(pairs(build_field_choices(state, "swrpExperience", nullptr)), (Pairs{{"YES", "Experienced"}}));
}

TEST(BuildFieldChoices, SourceRegimentsNarrowedByOptionsAndSelection) {
    struct Case {
        std::string_view subject;
        std::string_view options;
        Pairs expected;
    };
    // The subject's regiments are kept only if the options list them too: 3 and 4 against 3 leaves
    // 3. A missing selection narrows nothing, but an empty eligible list, or requiresChoice
    // without a list, leaves no choice. The selection may also be the list itself, where the text
    // "3" matches the number 3.
    const Case cases[] = {
        {R"({"regiments": [{"regimentId": 3}, {"id": 4}]})", R"({"regiments": [{"id": 3}]})", {{"3", "3"}}},
        {R"({"regiments": [{"regimentId": 3}], "selection": {"eligibleRegimentIds": []}})",
         R"({"regiments": [{"id": 3}]})",
         {}},
        {R"({"regiments": [{"regimentId": 3}], "selection": {"requiresChoice": true}})",
         R"({"regiments": [{"id": 3}]})",
         {}},
        {R"({"regiments": [{"regimentId": 3}], "selection": {"eligibleRegimentIds": [3]}})",
         R"({"regiments": [{"id": 3}]})",
         {{"3", "3"}}},
        {R"({"regiments": [{"regimentId": 3}], "selection": ["3"]})", R"({"regiments": [{"id": 3}]})", {{"3", "3"}}},
        {R"({"regiments": [{"regimentId": 3}]})", R"({"title": "no source list"})", {}},
        {fixtures::member_hit, fixtures::personnel_options, {{"5", "Echo"}, {"7", "Golf"}}},
    };
    for (const auto& c : cases) {
        WorkflowState state;
        state.subject = json(c.subject);
        state.options = json(c.options);
        EXPECT_EQ(pairs(build_field_choices(state, "sourceRegimentId", nullptr)), c.expected) << c.subject;
    }
}

TEST(BuildFieldChoices, SavedSignaturesSkipInvalidEntriesButCountTheirPlaces) {
    WorkflowState state;
    state.options = json(fixtures::personnel_options);
    auto choices = build_field_choices(state, "signatureData", nullptr);
    ASSERT_EQ(choices.size(), 1u);
    // The label keeps the entry's place in the source list, so the only valid signature is still
    // number 2.
    EXPECT_EQ(choices[0].label, "Saved signature 2");
    EXPECT_EQ(choices[0].value, fixtures::png_data_url);
    EXPECT_TRUE(choices[0].data.is_null());

    state.options = core::Json::object();
    // A single object in place of a list is accepted, and its name becomes the label.
    state.options["savedSignatures"] = {{"data_url", fixtures::png_data_url}, {"name", "Mine"}};
    choices = build_field_choices(state, "signatureData", nullptr);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].label, "Mine");

    state.options = core::Json::object();
    // A bare string works as well; having no name, it is numbered from 1.
    state.options["defaultSignature"] = fixtures::png_data_url;
    EXPECT_EQ(build_field_choices(state, "signatureData", nullptr).at(0).label, "Saved signature 1");
}

TEST(BuildFieldChoices, LibraryClipsAttachedElsewhereAreLeftOut) {
    auto clip = [](std::string id, bool attached, std::string_view time) {
        return api::Clip{std::move(id), "Clip " + std::string(time), 10, *core::parse_rfc3339(time), attached};
    };
    // Clip b is attached and not selected in this state, so it drops out. Clip c is attached too
    // but stays because clip_ids holds it. Labels use UTC, which turns 23:59+01:00 into 22:59.
    const api::Library library{{clip("a", false, "2026-03-05T14:07:59Z"), clip("b", true, "2026-03-05T14:07:00Z"),
                                clip("c", true, "2026-12-31T23:59:00+01:00")},
                               1000};
    WorkflowState state;
    state.clip_ids = {"c"};
    EXPECT_EQ(pairs(build_field_choices(state, "companionClipIds", &library)),
              (Pairs{{"a", "Clip 2026-03-05T14:07:59Z \u00b7 05 Mar 14:07"},
                     {"c", "Clip 2026-12-31T23:59:00+01:00 \u00b7 31 Dec 22:59"}}));
    EXPECT_TRUE(build_field_choices(state, "companionClipIds", nullptr).empty());
}

// With a null context a lone choice is the default. Any other context must name it through
// defaultRegimentId, as number or text, and a requiresChoice of "1" overrides even a matching id.
TEST(DefaultChoice, OnlyChoiceUnlessTheContextSaysOtherwise) {
    const std::vector<FieldChoice> one = {{"7", "Seven", nullptr}};
    const std::vector<FieldChoice> two = {{"7", "Seven", nullptr}, {"8", "Eight", nullptr}};
    EXPECT_FALSE(default_choice(two, nullptr));
    EXPECT_EQ(default_choice(one, nullptr)->value, "7");
    EXPECT_EQ(default_choice(one, json(R"({"defaultRegimentId": 7})"))->value, "7");
    EXPECT_EQ(default_choice(one, json(R"({"defaultRegimentId": "7"})"))->value, "7");
    EXPECT_FALSE(default_choice(one, json(R"({"defaultRegimentId": 7, "requiresChoice": "1"})")));
    EXPECT_FALSE(default_choice(one, json(R"({})")));
    EXPECT_FALSE(default_choice(one, json(R"([7])")));
}

TEST(ReviewerModeText, FirstPlaceWithTextOrBoolean) {
    WorkflowState state;
    // False is an answer, not a gap, so the text in options isn't reached. Null is a gap: the
    // search then moves to the record's permissions, the options and last the cached options.
    state.record = json(R"({"reviewerMode": false})");
    state.options = json(R"({"reviewerMode": "Panel text"})");
    EXPECT_EQ(reviewer_mode_text(state), "Trainer authorization");
    state.record = json(R"({"reviewerMode": null, "permissions": {"reviewerMode": true}})");
    EXPECT_EQ(reviewer_mode_text(state), "Command review");
    state.record = json(R"({"reviewerMode": null})");
    EXPECT_EQ(reviewer_mode_text(state), "Panel text");
    state.options = nullptr;
    EXPECT_EQ(reviewer_mode_text(state), std::nullopt);
    // The record's mode is still null and options are empty by now, so the cache decides, and the
    // number 2 comes out as text.
    state.options_cache[1] = json(R"({"reviewerMode": 2})");
    EXPECT_EQ(reviewer_mode_text(state), "2");
}

}  // namespace
}  // namespace workflow
