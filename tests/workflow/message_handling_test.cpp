#include "workflow/message_handling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "core/base64.h"
#include "form_state.h"
#include "panel_fixtures.h"
#include "testing/temp_dir.h"

namespace workflow {
namespace {

using fixtures::json;
namespace wm = workflow_message;

WorkflowOutcome handle(WorkflowState& state, WorkflowMessage message) {
    return handle_workflow_message(state, std::move(message), nullptr,
                                   [] { return core::Result<std::optional<std::filesystem::path>>(std::nullopt); });
}

TEST(HandleWorkflowMessage, RetrySheetRefusesEverythingButTheRetry) {
    WorkflowState state = form(ActionType::Promotion);
    state.sheet = WorkflowSheet::RetryRequest{};
    state.focus = "title";
    state.last_request = WorkflowRequest::Mutation{"/actions", "{}", core::Uuid::random_v4(), ReportOperation::Draft,
                                                   ActionType::Promotion};
    for (const WorkflowMessage& message :
         {WorkflowMessage(wm::ClearFocus{}), WorkflowMessage(wm::CloseSheet{}), WorkflowMessage(wm::ShowStart{})}) {
        EXPECT_EQ(handle(state, message),
                  WorkflowOutcome::error("Resolve the previous request before starting another."));
        EXPECT_EQ(state.focus, "title");
    }
    EXPECT_EQ(handle(state, wm::RetryLastRequest{}), WorkflowOutcome::request(*state.last_request));
    EXPECT_FALSE(state.focus);
}

TEST(HandleWorkflowMessage, ChooseActionTypeKeepsTheOpenFormOrSwapsDrafts) {
    WorkflowState state = form(ActionType::Reprimand);
    state.fields["title"] = "open";
    EXPECT_EQ(handle(state, wm::ChooseActionType{ActionType::Reprimand}),
              WorkflowOutcome::request(WorkflowRequest::TypeOptions{ActionType::Reprimand}));
    EXPECT_EQ(state.fields.at("title"), "open");

    EXPECT_EQ(handle(state, wm::ChooseActionType{ActionType::Demotion}),
              WorkflowOutcome::request(WorkflowRequest::TypeOptions{ActionType::Demotion}));
    EXPECT_EQ(state.action_type, ActionType::Demotion);
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::StartRecord>());
    ASSERT_TRUE(state.drafts.contains(ActionType::Reprimand));

    handle(state, wm::ChooseActionType{ActionType::Reprimand});
    EXPECT_EQ(state.fields.at("title"), "open");
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    EXPECT_FALSE(state.drafts.contains(ActionType::Reprimand));
    EXPECT_FALSE(state.drafts.contains(ActionType::Demotion));  // its start sheet is no draft
}

TEST(HandleWorkflowMessage, CloseSheetBySheet) {
    struct Case {
        WorkflowSheet sheet;
        std::optional<std::uint64_t> record;
        WorkflowSheet after;
        bool draft_kept;
    };
    const Case cases[] = {
        {WorkflowSheet::Choices{"severity"}, {}, WorkflowSheet::Form{}, false},
        {WorkflowSheet::Operation{ReportOperation::SendTraining}, 7, WorkflowSheet::RefreshRecord{}, false},
        {WorkflowSheet::Operation{ReportOperation::Draft}, {}, WorkflowSheet::Form{}, false},
        {WorkflowSheet::Form{}, 7, WorkflowSheet::RefreshRecord{}, false},
        {WorkflowSheet::Form{}, {}, WorkflowSheet::StartRecord{}, true},
        {WorkflowSheet::OpenRecord{true}, {}, WorkflowSheet::StartRecord{}, false},
    };
    for (const auto& c : cases) {
        WorkflowState state(ActionType::Reprimand);
        state.fields["title"] = "Typed";
        state.sheet = c.sheet;
        state.record_number = c.record;
        EXPECT_EQ(handle(state, wm::CloseSheet{}), WorkflowOutcome::none());
        EXPECT_EQ(state.sheet, c.after) << c.sheet.value.index();
        EXPECT_EQ(state.drafts.contains(ActionType::Reprimand), c.draft_kept) << c.sheet.value.index();
    }
}

TEST(HandleWorkflowMessage, GoToStepIsCappedAndAuthorizeHasOneStep) {
    WorkflowState cadet = form(ActionType::CadetTraining);
    handle(cadet, wm::GoToStep{9});
    EXPECT_EQ(cadet.step, 2u);
    WorkflowState promotion = form(ActionType::Promotion);
    handle(promotion, wm::GoToStep{9});
    EXPECT_EQ(promotion.step, 4u);
    promotion.record_operation = ReportOperation::Authorize;
    handle(promotion, wm::GoToStep{3});
    EXPECT_EQ(promotion.step, 0u);
}

TEST(HandleWorkflowMessage, ChangeMemberKeepsAHandPickedDestination) {
    for (bool explicit_route : {true, false}) {
        WorkflowState state = form(ActionType::Promotion);
        state.explicit_route = explicit_route;
        state.fields = {{"query", "ad"},
                        {"targetUserId", "3"},
                        {"sourceRegimentId", "1"},
                        {"targetRegimentId", "2"},
                        {"title", "kept"}};
        state.labels = {{"targetRegimentId", "Bravo"}, {"targetUserId", "Ada"}};
        state.subject = json(R"({"id": 3})");
        state.subject_lookup_pending = true;
        EXPECT_EQ(handle(state, wm::ChangeMember{}), WorkflowOutcome::none());
        EXPECT_EQ(state.fields.contains("targetRegimentId"), explicit_route);
        EXPECT_EQ(state.labels.contains("targetRegimentId"), explicit_route);
        EXPECT_FALSE(state.fields.contains("targetUserId"));
        EXPECT_EQ(state.fields.at("title"), "kept");
        EXPECT_TRUE(state.subject.is_null());
        EXPECT_FALSE(state.subject_lookup_pending);
        EXPECT_EQ(state.focus, "query");
    }
}

TEST(HandleWorkflowMessage, PickSearchResultNeedsTheShownResults) {
    WorkflowState state = form(ActionType::Reprimand);
    state.search_results = {{"42", "Jon", json(R"({"id": 42})")}};
    state.searched_query = "jo";
    state.fields["query"] = "jon";
    EXPECT_EQ(handle(state, wm::PickSearchResult{0}), WorkflowOutcome::error("Search results have changed."));
    state.fields["query"] = " jo ";
    EXPECT_EQ(handle(state, wm::PickSearchResult{1}), WorkflowOutcome::error("Search results have changed."));
    EXPECT_EQ(handle(state, wm::PickSearchResult{0}), WorkflowOutcome::none());
    EXPECT_EQ(state.fields.at("targetUserId"), "42");
}

TEST(HandleWorkflowMessage, PickChoiceTogglesClipsWithinTheFreeSlots) {
    WorkflowState state = form(ActionType::NcoTraining);
    state.record = json(R"({"training": {"companionClipIds": ["att"]}})");
    state.local_evidence = {evidence::Selection{core::Uuid::random_v4(), {}},
                            evidence::Selection{core::Uuid::random_v4(), {}}};
    state.sheet = WorkflowSheet::Choices{"companionClipIds"};
    state.choices = {{"a", "A", nullptr},
                     {"b", "B", nullptr},
                     {"c", "C", nullptr},
                     {"d", "D", nullptr},
                     {"att", "Attached", nullptr}};
    for (std::uint64_t i : {0, 1, 2}) EXPECT_EQ(handle(state, wm::PickChoice{i}), WorkflowOutcome::none());
    EXPECT_EQ(handle(state, wm::PickChoice{3}), WorkflowOutcome::error("Select up to five recordings."));
    EXPECT_EQ(handle(state, wm::PickChoice{4}), WorkflowOutcome::none());
    EXPECT_EQ(state.clip_ids, (std::vector<std::string>{"a", "b", "c"}));
    handle(state, wm::PickChoice{1});
    EXPECT_EQ(state.clip_ids, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Choices>());
    EXPECT_EQ(handle(state, wm::PickChoice{9}), WorkflowOutcome::error("This choice has changed."));
}

TEST(HandleWorkflowMessage, PickingAnExperienceDropsTheOtherPathsChecks) {
    WorkflowState state = form(ActionType::CadetTraining);
    state.options = json(fixtures::cadet_options);
    state.fields = {{"check.full_rundown_drills", "1"}, {"check.uniform", "1"}, {"check.radio", "1"}};
    state.labels = {{"check.full_rundown_drills", "kept"}};
    handle(state, wm::OpenChoices{"swrpExperience"});
    ASSERT_EQ(state.choices.size(), 3u);  // YES, NO, UNKNOWN
    EXPECT_EQ(handle(state, wm::PickChoice{0}), WorkflowOutcome::none());
    EXPECT_EQ(state.fields.at("swrpExperience"), "YES");
    EXPECT_FALSE(state.fields.contains("check.full_rundown_drills"));
    EXPECT_TRUE(state.fields.contains("check.radio"));
    EXPECT_TRUE(state.fields.contains("check.uniform"));
    EXPECT_TRUE(state.labels.contains("check.full_rundown_drills"));
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());

    EXPECT_EQ(handle(state, wm::ToggleCheck{"check.full_rundown_drills"}),
              WorkflowOutcome::error("This check belongs to another experience path."));
    EXPECT_FALSE(state.fields.contains("check.full_rundown_drills"));
    handle(state, wm::ToggleCheck{"check.basics"});
    EXPECT_EQ(state.fields.at("check.basics"), "1");
    handle(state, wm::ToggleCheck{"check.basics"});
    EXPECT_EQ(state.fields.at("check.basics"), "0");
}

TEST(HandleWorkflowMessage, RegimentPicksInvalidateTheRouteAndAskAgain) {
    WorkflowState state = form(ActionType::Promotion);
    state.options = json(R"({"targetRegiments": [{"id": 12, "name": "Rangers"}], "sourceRegiments": [{"id": 12}]})");
    state.fields = {{"targetUserId", "3001"}, {"requestedRankId", "33"}};
    state.route_context = json(R"({"x": 1})");
    state.sheet = WorkflowSheet::Choices{"sourceRegimentId"};
    state.choices = {{"12", "Rangers", nullptr}};
    EXPECT_EQ(handle(state, wm::PickChoice{0}),
              WorkflowOutcome::request(WorkflowRequest::Context{3001, 12, 12, 1, ActionType::Promotion}));
    EXPECT_FALSE(state.fields.contains("requestedRankId"));
    EXPECT_TRUE(state.route_context.is_null());

    state.sheet = WorkflowSheet::Choices{"targetRegimentId"};
    state.labels["targetUserId"] = "Ada";
    const auto outcome = handle(state, wm::PickChoice{0});
    EXPECT_EQ(outcome,
              WorkflowOutcome::request(WorkflowRequest::ScopedSearch{"Ada", 3001, 12, 2, ActionType::Promotion}));
    EXPECT_TRUE(state.explicit_route);
    EXPECT_TRUE(state.subject_lookup_pending);
}

TEST(HandleWorkflowMessage, SearchRecheckAndRecordNumber) {
    WorkflowState state = form(ActionType::CadetTraining);
    state.fields["query"] = " a  ";
    EXPECT_EQ(handle(state, wm::SearchMembers{}), WorkflowOutcome::error("Enter at least two characters to search."));
    state.fields["query"] = " a b ";
    EXPECT_EQ(handle(state, wm::SearchMembers{}),
              WorkflowOutcome::request(WorkflowRequest::Search{"a b", ActionType::CadetTraining}));
    EXPECT_EQ(handle(state, wm::RecheckRoute{}), WorkflowOutcome::error("Choose the member and both regiments first."));
    EXPECT_EQ(state.request_generation, 1u);
    EXPECT_EQ(handle(state, wm::OpenRecordNumber{true, 0}),
              WorkflowOutcome::error("Enter a positive panel record number."));
    EXPECT_EQ(handle(state, wm::OpenRecordNumber{true, 7}), WorkflowOutcome::request(WorkflowRequest::Record{7, true}));
    EXPECT_EQ(handle(state, wm::ShowOpenRecord{false}), WorkflowOutcome::none());
    EXPECT_EQ(state.sheet, WorkflowSheet(WorkflowSheet::OpenRecord{false}));
}

TEST(HandleWorkflowMessage, ReviewConfirmAndRetry) {
    WorkflowState state = form(ActionType::Reprimand);
    state.options_cache[0] = json(R"({"actionTypes": ["REPRIMAND"]})");
    state.route_context = json("{}");
    state.fields = {
        {"targetUserId", "1"}, {"sourceRegimentId", "2"}, {"targetRegimentId", "3"}, {"title", "T"}, {"reason", "R"}};
    EXPECT_EQ(handle(state, wm::ConfirmOperation{}), WorkflowOutcome::error("Review the record first."));
    EXPECT_EQ(handle(state, wm::ReviewOperation{ReportOperation::Draft}),
              WorkflowOutcome::error("Select a reprimand severity."));
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
    state.fields["severity"] = "MINOR";
    EXPECT_EQ(handle(state, wm::ReviewOperation{ReportOperation::Draft}), WorkflowOutcome::none());
    EXPECT_EQ(state.sheet, WorkflowSheet(WorkflowSheet::Operation{ReportOperation::Draft}));

    const auto first = handle(state, wm::ConfirmOperation{});
    const auto* request = first.get<WorkflowOutcome::Request>();
    ASSERT_TRUE(request);
    const auto* mutation = request->request.get<WorkflowRequest::Mutation>();
    ASSERT_TRUE(mutation);
    EXPECT_EQ(mutation->path, "/actions");
    EXPECT_EQ(mutation->body,
              R"({"actionType":"REPRIMAND","intent":"draft","reason":"R","severity":"MINOR","sourceRegimentId":2,)"
              R"("targetRegimentId":3,"targetUserId":1,"title":"T"})");
    EXPECT_EQ(state.last_request, request->request);
    EXPECT_TRUE(state.sheet.is<WorkflowSheet::Operation>());

    // An edit after confirming never reaches a retry.
    state.fields["title"] = "Edited";
    state.sheet = WorkflowSheet::RetryRequest{};
    EXPECT_EQ(handle(state, wm::RetryLastRequest{}), WorkflowOutcome::request(request->request));

    state.sheet = WorkflowSheet::Operation{ReportOperation::Draft};
    const auto second = handle(state, wm::ConfirmOperation{});
    EXPECT_NE(second.get<WorkflowOutcome::Request>()->request.get<WorkflowRequest::Mutation>()->key, mutation->key);

    // Recordings of this PC go up first: the same change, kept for a retry,
    // is handed over to be sent after them.
    state.local_evidence = {evidence::Selection{core::Uuid::random_v4(), {}}};
    const auto with_recordings = handle(state, wm::ConfirmOperation{});
    const auto* upload = with_recordings.get<WorkflowOutcome::UploadEvidenceFirst>();
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->request.is<WorkflowRequest::Mutation>());
    EXPECT_EQ(state.last_request, upload->request);
    state.local_evidence.clear();

    state.last_request.reset();
    EXPECT_EQ(handle(state, wm::RetryLastRequest{}), WorkflowOutcome::none());
}

// Where the editor is shown: a record kind's own page, the cadet page for a
// cadet training record, else the report page the member is on.
TEST(MessageSteps, PageByRecordKind) {
    namespace page = editor_page;
    struct Case {
        WorkflowMessage message;
        EditorPage page;
    };
    const Case cases[] = {
        {wm::ChooseActionType{ActionType::Promotion}, page::PersonnelActions{}},
        {wm::ChooseActionType{ActionType::Reprimand}, page::PersonnelActions{}},
        {wm::ChooseActionType{ActionType::NcoTraining}, page::Training{ActionType::NcoTraining}},
        {wm::ChooseActionType{ActionType::CoTraining}, page::Training{ActionType::CoTraining}},
        {wm::ChooseActionType{ActionType::CadetTraining}, page::CadetTraining{}},
        {wm::OpenRecordNumber{true, 5}, page::CadetTraining{}},
        {wm::OpenRecordNumber{false, 5}, page::Current{}},
        {wm::ShowOpenRecord{true}, page::CadetTraining{}},
        {wm::ShowOpenRecord{false}, page::Current{}},
        {wm::FocusField{"query"}, page::Current{}},
    };
    for (const auto& c : cases) EXPECT_EQ(message_steps(c.message).page, c.page) << c.message.index();
    // Only the open-record sheet remembers the page it was opened from.
    EXPECT_TRUE(message_steps(wm::ShowOpenRecord{false}).keeps_origin_page);
    EXPECT_FALSE(message_steps(wm::OpenRecordNumber{false, 5}).keeps_origin_page);
}

TEST(HandleWorkflowMessage, ChooseOperationChecksPermissionFirst) {
    WorkflowState state = form(ActionType::CadetTraining);
    EXPECT_EQ(handle(state, wm::ChooseOperation{ReportOperation::Authorize}),
              WorkflowOutcome::error("The panel has not granted this operation on this record."));
    state.record = json(R"({"training": {"permissions": {"canAuthorize": true}}})");
    EXPECT_EQ(handle(state, wm::ChooseOperation{ReportOperation::Authorize}),
              WorkflowOutcome::error("Open a panel record first."));
    state.record_number = 501;
    EXPECT_EQ(handle(state, wm::ChooseOperation{ReportOperation::Authorize}),
              WorkflowOutcome::request(
                  WorkflowRequest::RecordWithOptions{501, ActionType::CadetTraining, ReportOperation::Authorize}));
}

// The bytes this process has read so far (Linux's "rchar": what every read
// call returned); none where the system does not count them.
std::optional<std::uint64_t> bytes_read_by_process() {
#ifdef _WIN32
    return std::nullopt;
#else
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return std::nullopt;
#endif
}
// Reading the count itself is counted.
constexpr std::uint64_t kProcIoReadBytes = 4096;

TEST(HandleWorkflowMessage, PngSignatureFromAChosenFile) {
    testing_support::TempDir dir;
    const auto png_bytes = *core::base64_decode(std::string(fixtures::png_data_url).substr(22));
    const std::string png(png_bytes.begin(), png_bytes.end());
    auto chooser_for = [](std::filesystem::path path) {
        return [path] { return core::Result<std::optional<std::filesystem::path>>(std::optional(path)); };
    };
    // A name the file system holds that is no Unicode text: a byte that is
    // not UTF-8 on Linux, half a surrogate pair on Windows.
#ifdef _WIN32
    const std::filesystem::path odd_name = L"sig\xd800.png";
    constexpr bool kWindows = true;
#else
    const std::filesystem::path odd_name = "sig\xff.png";
    constexpr bool kWindows = false;
#endif
    struct Case {
        const char* what;
        std::filesystem::path name;
        std::string content;
        std::optional<std::string> error;
        // When not 0, the file is this long with none of it written.
        std::uint64_t sparse_size = 0;
    };
    const Case cases[] = {
        {"odd name", odd_name, png, {}},
        {"largest", "largest.png", png + std::string(487'482 - png.size(), '\0'), {}},
        {"a byte more", "too-big.png", png + std::string(487'483 - png.size(), '\0'),
         "Select a PNG signature under 475 KiB."},
        {"500 KB, past what is read", "large.png", png + std::string(500'000 - png.size(), '\0'),
         "Select a PNG signature under 475 KiB."},
        {"a JPEG", "photo.jpg", "\xff\xd8\xff\xe0 not a png", "Select a PNG signature under 475 KiB."},
        // More than any process here may hold (AddressSanitizer's limit is
        // 1 TiB, and neither system commits 2): read whole, it could never
        // come back refused.
        {"2 TiB, far past what is read", "huge.png", "", "Select a PNG signature under 475 KiB.",
         std::uint64_t{2} << 40},
    };
    // Wine makes no file of a name with half a surrogate pair (see
    // docs/wine-gaps.md): there the chosen path cannot be read.
    const auto made = [&](const std::filesystem::path& name) { return std::filesystem::exists(dir.path() / name); };
    for (const auto& c : cases) {
        if (c.sparse_size != 0) {
            ASSERT_TRUE(testing_support::make_sparse_file(dir.path() / c.name, c.sparse_size)) << c.what;
        } else {
            testing_support::write_text(dir.path() / c.name, c.content);
        }
        WorkflowState state = form(ActionType::Promotion);
        state.sheet = WorkflowSheet::Choices{"signatureData"};
        if (!made(c.name)) {
            ASSERT_TRUE(kWindows && c.name == odd_name) << c.what;
            EXPECT_EQ(
                handle_workflow_message(state, wm::ChoosePngSignature{}, nullptr, chooser_for(dir.path() / c.name)),
                WorkflowOutcome::error("Could not read the selected PNG file."));
            continue;
        }
        const std::optional<std::uint64_t> read_before = bytes_read_by_process();
        const auto outcome =
            handle_workflow_message(state, wm::ChoosePngSignature{}, nullptr, chooser_for(dir.path() / c.name));
        // Linux counts the bytes every read call returned: nothing past the
        // largest image is read, of any file. The number, not the program's
        // constant, so that a raised cap fails here: (650,000 - 22) / 4 * 3.
        if (const std::optional<std::uint64_t> read_after = bytes_read_by_process(); read_before && read_after) {
            EXPECT_LE(*read_after - *read_before, 487'482 + kProcIoReadBytes) << c.what;
        }
        if (c.error) {
            EXPECT_EQ(outcome, WorkflowOutcome::error(*c.error)) << c.what;
            EXPECT_FALSE(state.signature_data);
            EXPECT_TRUE(state.sheet.is<WorkflowSheet::Choices>()) << c.what;
        } else {
            EXPECT_EQ(outcome, WorkflowOutcome::none()) << c.what;
            ASSERT_TRUE(state.signature_data);
            EXPECT_TRUE(state.signature_data->starts_with("data:image/png;base64,iVBORw0KGgo"));
            EXPECT_TRUE(state.sheet.is<WorkflowSheet::Form>());
        }
    }
    WorkflowState state = form(ActionType::Promotion);
    if (made(odd_name)) {
        handle_workflow_message(state, wm::ChoosePngSignature{}, nullptr, chooser_for(dir.path() / odd_name));
        EXPECT_EQ(state.signature_label, "sig\ufffd.png");
    } else {
        ASSERT_TRUE(kWindows);
    }
    EXPECT_EQ(handle_workflow_message(state, wm::ChoosePngSignature{}, nullptr, chooser_for(dir / "missing.png")),
              WorkflowOutcome::error("Could not read the selected PNG file."));
    state.signature_data.reset();
    EXPECT_EQ(handle(state, wm::ChoosePngSignature{}), WorkflowOutcome::none());  // cancelled
    EXPECT_FALSE(state.signature_data);
}

TEST(UseDrawnSignature, OnlyWhenTheFormOffersTheSignature) {
    WorkflowState state = form(ActionType::Reprimand);
    state.options_cache[0] = json(R"({"actionTypes": ["REPRIMAND"]})");
    const std::string png(fixtures::png_data_url);
    EXPECT_EQ(use_drawn_signature(state, png), "Open the authorized signature field before confirming ink.");
    state.step = 4;
    EXPECT_EQ(use_drawn_signature(state, "data:image/jpeg;base64,AAAA"),
              "The signature pad did not produce a supported PNG.");
    EXPECT_FALSE(state.signature_data);
    EXPECT_EQ(use_drawn_signature(state, png), std::nullopt);
    EXPECT_EQ(state.signature_label, "Confirmed drawn signature");
}

}  // namespace
}  // namespace workflow
