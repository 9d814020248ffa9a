#include "workflow/record_requests.h"

#include <gtest/gtest.h>

#include "panel_fixtures.h"
#include "workflow/form_encoding.h"

namespace workflow {
namespace {

using fixtures::json;
using R = WorkflowRequest;

TEST(LookupPath, PathsAndQueriesByteForByte) {
    struct Case {
        WorkflowRequest request;
        std::string_view path;
    };
    const Case cases[] = {
        {R::FormOptions{true}, "/cadet-trainings/options"},
        {R::FormOptions{false}, "/actions/options"},
        {R::TypeOptions{ActionType::NcoTraining}, "/actions/options"},
        {R::TypeOptions{ActionType::CadetTraining}, "/cadet-trainings/options"},
        {R::Search{"a b&c", ActionType::Reprimand}, "/actions/search?q=a+b%26c&actionType=REPRIMAND"},
        {R::Search{"a b&c", ActionType::CadetTraining}, "/cadet-trainings/search?q=a+b%26c"},
        {R::Search{"J\u00f6n*-._~/=+%", ActionType::CoTraining},
         "/actions/search?q=J%C3%B6n*-._%7E%2F%3D%2B%25&actionType=CO_TRAINING"},
        {R::ScopedSearch{"STEAM_0:1:9", 42, 0, 3, ActionType::Promotion},
         "/actions/search?q=STEAM_0%3A1%3A9&actionType=PROMOTION"},
        {R::ScopedSearch{"Jon Tarr", 42, 12, 3, ActionType::NcoTraining},
         "/actions/search?q=Jon+Tarr&actionType=NCO_TRAINING&targetRegimentId=12"},
        {R::Context{42, 5, 6, 1, ActionType::Demotion},
         "/actions/context?actionType=DEMOTION&targetUserId=42&sourceRegimentId=5&targetRegimentId=6"},
        {R::Record{18446744073709551615ull, true}, "/cadet-trainings/18446744073709551615"},
        {R::Record{7, false}, "/actions/7"},
        {R::RecordWithOptions{7, ActionType::CadetTraining, ReportOperation::Update}, "/cadet-trainings/7"},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup_path(c.request), c.path) << c.path;
}

TEST(FormUrlencode, EveryByteOutsideTheKeptSetIsEscaped) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    const std::string encoded = form_urlencode(all);
    EXPECT_TRUE(encoded.starts_with("%00%01"));
    EXPECT_NE(encoded.find("%1F+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A"), std::string::npos);
    EXPECT_NE(encoded.find("Z%5B%5C%5D%5E_%60a"), std::string::npos);
    EXPECT_TRUE(encoded.ends_with("z%7B%7C%7D%7E%7F%80") || encoded.ends_with("%FE%FF"));
    EXPECT_EQ(form_urlencode({{"a b", "c"}, {"", ""}}), "a+b=c&=");
}

TEST(OperationPath, PathsAndRefusals) {
    struct Case {
        ReportOperation op;
        ActionType type;
        std::optional<std::uint64_t> record;
        std::string_view result;
    };
    const Case cases[] = {
        {ReportOperation::Submit, ActionType::CadetTraining, {}, "/cadet-trainings"},
        {ReportOperation::Draft, ActionType::NcoTraining, {}, "/actions"},
        {ReportOperation::Authorize, ActionType::CadetTraining, 42, "/cadet-trainings/42/authorize"},
        {ReportOperation::Authorize, ActionType::Promotion, 42, "/actions/42/requester-authorize"},
        {ReportOperation::Update, ActionType::NcoTraining, 42, "/actions/42/nco-training/update"},
        {ReportOperation::SendTraining, ActionType::CoTraining, 42, "/actions/42/nco-training/submit"},
        {ReportOperation::Update, ActionType::CadetTraining, 42, "/cadet-trainings/42/update"},
        {ReportOperation::Update, ActionType::Promotion, 7, "This operation is unavailable for this record."},
        {ReportOperation::Authorize, ActionType::CoTraining, 7, "This operation is unavailable for this record."},
        {ReportOperation::SendTraining, ActionType::CadetTraining, 7, "This operation is unavailable for this record."},
        {ReportOperation::Submit, ActionType::CadetTraining, 7, "This operation is unavailable for this record."},
        {ReportOperation::Authorize, ActionType::CadetTraining, {}, "Open a panel record first."},
        {ReportOperation::Submit, ActionType::Promotion, 0, "Open a panel record first."},
    };
    for (const auto& c : cases) {
        auto path = operation_path(c.op, c.type, c.record);
        EXPECT_EQ(path ? *path : path.error().message, c.result) << c.result;
    }
}

TEST(MergeRecordWithOptions, OptionsObjectOrTheWholeReply) {
    const auto record = json(R"({"training": {"id": 7}})");
    EXPECT_EQ(merge_record_with_options(record, json(R"({"options": {"regiments": []}, "x": 1})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"regiments": []}})"));
    EXPECT_EQ(merge_record_with_options(record, json(R"({"options": [1]})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"options": [1]}})"));
    EXPECT_EQ(merge_record_with_options(record, json(R"({"regiments": []})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"regiments": []}})"));
}

R::Mutation mutation(ActionType type, ReportOperation op, std::string path) {
    return R::Mutation{std::move(path), R"({"selectedStampId":1})", core::Uuid::random_v4(), op, type};
}

TEST(RestoreConfirmedReport, RefusesWrongRequestsAndLeavesTheStateAlone) {
    WorkflowState state(ActionType::Promotion);
    state.sheet = WorkflowSheet::Form{};
    state.fields["title"] = "unsaved";
    struct Case {
        WorkflowRequest request;
        std::optional<std::uint64_t> record;
        std::string_view message;
    };
    const Case cases[] = {
        {R::Record{7, true}, 7, "The confirmed report is unavailable."},
        {mutation(ActionType::Promotion, ReportOperation::Submit, "/actions"),
         {},
         "The confirmed report route is invalid."},
        {mutation(ActionType::CadetTraining, ReportOperation::Submit, "/cadet-trainings/"),
         {},
         "The confirmed report route is invalid."},
        {mutation(ActionType::CadetTraining, ReportOperation::Authorize, "/cadet-trainings/7/authorize"),
         {},
         "Open a panel record first."},
        {mutation(ActionType::CadetTraining, ReportOperation::Authorize, "/cadet-trainings/8/authorize"), 7,
         "The confirmed report route is invalid."},
    };
    for (const auto& c : cases) {
        auto result = restore_confirmed_report(state, c.request, c.record);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(state.fields.at("title"), "unsaved");
        EXPECT_TRUE(state.drafts.empty());
        EXPECT_FALSE(state.last_request);
    }
}

TEST(RestoreConfirmedReport, InstallsTheReportOrKeepsTheOneShown) {
    WorkflowState state(ActionType::Promotion);
    state.sheet = WorkflowSheet::Form{};
    state.fields["title"] = "unsaved";
    const WorkflowRequest request =
        mutation(ActionType::CadetTraining, ReportOperation::Update, "/cadet-trainings/7/update");

    auto result = restore_confirmed_report(state, request, 7);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, request);
    EXPECT_EQ(state.action_type, ActionType::CadetTraining);
    EXPECT_EQ(state.record_number, 7u);
    EXPECT_EQ(state.sheet, WorkflowSheet(WorkflowSheet::Operation{ReportOperation::Update}));
    EXPECT_EQ(state.last_request, request);
    EXPECT_EQ(state.drafts.at(ActionType::Promotion)->fields.at("title"), "unsaved");

    // Already shown: the form stays, only the last request is replaced.
    state.fields["notes"] = "kept";
    const WorkflowRequest again =
        mutation(ActionType::CadetTraining, ReportOperation::Update, "/cadet-trainings/7/update");
    ASSERT_TRUE(restore_confirmed_report(state, again, 7).ok());
    EXPECT_EQ(state.fields.at("notes"), "kept");
    EXPECT_EQ(state.last_request, again);
}

}  // namespace
}  // namespace workflow
