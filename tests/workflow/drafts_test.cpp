#include "workflow/drafts.h"

#include <functional>
#include <variant>

#include <gtest/gtest.h>

#include "core/overloaded.h"
#include "core/sha256.h"
#include "form_state.h"
#include "panel_fixtures.h"
#include "testing/temp_dir.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"
#include "workflow/record_requests.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

using fixtures::json;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

const core::Uuid clip_a = *core::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const core::Uuid clip_b = *core::Uuid::parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");

std::filesystem::path drafts_file(const TempDir& dir, std::string_view account) {
    return dir.path() / "Drafts" / (core::sha256_hex(account) + ".json");
}

// The editor as it is after an evening's work: an open cadet form and two
// parked drafts, each with a bit of everything the file keeps.
WorkflowState busy_editor() {
    WorkflowState editor = form(ActionType::CadetTraining);
    editor.step = 1;
    editor.fields = {{"cadetName", "Rook"},  {"cadetUserId", "+0031"},
                     {"check.uniform", "1"}, {"summary", "Line one\nline two"},
                     {"query", "ro"},        {"notes", ""}};
    editor.labels = {{"cadetUserId", "Rook Arden"}, {"trainerRegimentId", "Cadet Bureau"}};
    editor.subject = json(R"({"steamid": "STEAM_0:0:7", "displayName": "Rook Arden"})");
    editor.clip_ids = {"clip_1"};
    editor.local_evidence = {{clip_a, evidence::Trim{1'000, 2'500}}, {clip_b, std::nullopt}};
    editor.explicit_cadet_regiment = true;

    auto promotion = std::make_unique<WorkflowState>(form(ActionType::Promotion));
    promotion->fields = {{"targetUserId", "17"}, {"title", "Field promotion"}, {"requestedRankId", "4"}};
    promotion->labels = {{"targetUserId", "Jon Tarr"}, {"requestedRankId", "Sergeant"}};
    promotion->step = 2;
    promotion->explicit_route = true;
    promotion->manual_rank = true;
    editor.drafts[ActionType::Promotion] = std::move(promotion);

    auto nco = std::make_unique<WorkflowState>(form(ActionType::NcoTraining));
    nco->clip_ids = {"a-1", "B_2"};
    editor.drafts[ActionType::NcoTraining] = std::move(nco);
    return editor;
}

TEST(DraftFilePath, AccountTextAndFolder) {
    TempDir dir;
    struct Case {
        core::Json id;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {42, "42"},
        {" 42 ", "42"},
        {"\t7\n", "7"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::nullopt},
        {std::string(250, ' ') + "1" + std::string(4, ' '), "1"},  // 255 bytes untrimmed
        {std::string(250, ' ') + "1" + std::string(5, ' '), std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {json(R"({"id": 42})"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto store = draft_file_path(c.id, dir.path());
        ASSERT_EQ(store.has_value(), c.text.has_value()) << c.id.dump();
        if (store) {
            EXPECT_EQ(store->path, drafts_file(dir, *c.text)) << c.id.dump();
        }
    }
    EXPECT_FALSE(draft_file_path(42, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Drafts"));  // nothing is created here
}

TEST(DraftFilePath, ReadsOnlyPlainJsonFilesUpToOneMebibyte) {
    TempDir dir;
    const auto path = drafts_file(dir, "9");
    std::filesystem::create_directories(path.parent_path());
    auto loaded = [&] { return draft_file_path("9", dir.path())->last_written; };

    EXPECT_FALSE(loaded());  // missing
    write_text(path, R"({"version": 1, "drafts": {)");
    EXPECT_FALSE(loaded());  // torn
    write_text(path, R"({"version": 1, "version": 1})");
    EXPECT_FALSE(loaded());  // a key given twice
    write_text(path, R"({"version": 2})");
    EXPECT_EQ(loaded(), json(R"({"version": 2})"));  // parses, so it is what the file holds

    const std::string padding(drafts_file_limit - 2, ' ');
    write_text(path, "[" + padding + "]");
    EXPECT_EQ(loaded(), core::Json::array());  // exactly 1 MiB
    write_text(path, "[" + padding + " ]");
    EXPECT_FALSE(loaded());  // one byte more

    std::filesystem::remove(path);
    const auto target = dir.path() / "elsewhere.json";
    write_text(target, R"({"version": 1, "drafts": {}})");
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(loaded());
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(loaded());
}

TEST(Drafts, RoundTripPerAccount) {
    TempDir dir;
    WorkflowState editor = busy_editor();
    std::optional<DraftStore> store = open_account_drafts(editor, " 1001 ", dir.path());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->last_written);
    bool dirty = true;
    ASSERT_TRUE(save_local_draft(store, dirty, editor));
    EXPECT_FALSE(dirty);

    const auto path = drafts_file(dir, "1001");
    const std::string text = read_text(path);
    // Pretty, keys in byte order, one trailing line feed.
    EXPECT_EQ(text.substr(0, 26), "{\n  \"drafts\": {\n    \"CADET");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
    EXPECT_LT(text.find("\"NCO_TRAINING\""), text.find("\"PROMOTION\""));
    EXPECT_LT(text.find("\"clips\""), text.find("\"explicitCadetRegiment\""));
    EXPECT_LT(text.find("\"explicitCadetRegiment\""), text.find("\"explicitRoute\""));
    EXPECT_EQ(text.find("\"notes\""), std::string::npos);  // empty values are not kept

    const core::Json expected_cadet = json(R"({
      "clips": ["clip_1"],
      "explicitCadetRegiment": true, "explicitRoute": false, "manualRank": false,
      "fields": {"cadetName": "Rook", "cadetUserId": "+0031", "check.uniform": "1",
                 "query": "ro", "summary": "Line one\nline two"},
      "localEvidence": [{"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "trim": {"end_ms": 2500, "start_ms": 1000}},
                        {"id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"}],
      "lookup": "STEAM_0:0:7", "step": 1, "subjectLabel": "Rook Arden"})");
    const core::Json on_disk = json(text);
    EXPECT_EQ(on_disk.at("version"), 1);
    EXPECT_EQ(on_disk.at("drafts").at("CADET_TRAINING"), expected_cadet);
    EXPECT_EQ(on_disk.at("drafts").at("NCO_TRAINING").at("subjectLabel"), nullptr);
    EXPECT_EQ(on_disk.at("drafts").size(), 3u);

    // The same account in a new run gets every kind back.
    WorkflowState next;
    auto reopened = open_account_drafts(next, 1001, dir.path());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->last_written, on_disk);
    ASSERT_EQ(next.drafts.size(), 3u);
    const WorkflowState& cadet = *next.drafts.at(ActionType::CadetTraining);
    EXPECT_TRUE(cadet.sheet.is<WorkflowSheet::Form>());
    EXPECT_EQ(cadet.fields, (std::map<std::string, std::string>{{"cadetName", "Rook"},
                                                                {"cadetUserId", "+0031"},
                                                                {"check.uniform", "1"},
                                                                {"query", "ro"},
                                                                {"summary", "Line one\nline two"}}));
    EXPECT_EQ(cadet.labels, (std::map<std::string, std::string>{{"cadetUserId", "Rook Arden"}}));
    EXPECT_EQ(cadet.subject, json(R"({"steamid": "STEAM_0:0:7"})"));
    EXPECT_EQ(cadet.clip_ids, std::vector<std::string>{"clip_1"});
    EXPECT_EQ(cadet.local_evidence, editor.local_evidence);
    EXPECT_EQ(cadet.step, 1u);
    EXPECT_TRUE(cadet.explicit_cadet_regiment);
    EXPECT_FALSE(cadet.subject_lookup_pending);  // cadets are not looked up again
    const WorkflowState& promotion = *next.drafts.at(ActionType::Promotion);
    EXPECT_EQ(promotion.fields, editor.drafts.at(ActionType::Promotion)->fields);
    // A picked choice comes back with its label; a label without its field
    // (the cadet's trainer regiment) is not kept.
    EXPECT_EQ(promotion.labels,
              (std::map<std::string, std::string>{{"requestedRankId", "Sergeant"}, {"targetUserId", "Jon Tarr"}}));
    EXPECT_EQ(on_disk.at("drafts").at("PROMOTION").at("labels"), json(R"({"requestedRankId": "Sergeant"})"));
    EXPECT_FALSE(on_disk.at("drafts").at("CADET_TRAINING").contains("labels"));
    EXPECT_EQ(promotion.step, 2u);
    EXPECT_TRUE(promotion.explicit_route && promotion.manual_rank && promotion.subject_lookup_pending);
    EXPECT_EQ(next.drafts.at(ActionType::NcoTraining)->clip_ids, (std::vector<std::string>{"a-1", "B_2"}));

    // What was restored saves back to the same document: nothing is written.
    write_text(path, "sentinel");
    dirty = true;
    ASSERT_TRUE(save_local_draft(reopened, dirty, next));
    EXPECT_EQ(read_text(path), "sentinel");

    // Another account has a file of its own and none of these drafts.
    WorkflowState other;
    auto other_store = open_account_drafts(other, "1002", dir.path());
    ASSERT_TRUE(other_store);
    EXPECT_TRUE(other.drafts.empty());
    EXPECT_NE(other_store->path, path);
}

TEST(Drafts, RewrittenOnlyWhenTheDocumentChanged) {
    TempDir dir;
    WorkflowState editor = form(ActionType::Reprimand);
    editor.fields["title"] = "Late";
    auto store = draft_file_path("5", dir.path());
    ASSERT_TRUE(save_json_if_changed(*store, write_drafts_json(editor)));
    const auto path = drafts_file(dir, "5");
    write_text(path, "sentinel");
    ASSERT_TRUE(save_json_if_changed(*store, write_drafts_json(editor)));
    EXPECT_EQ(read_text(path), "sentinel");
    editor.fields["title"] = "Later";
    ASSERT_TRUE(save_json_if_changed(*store, write_drafts_json(editor)));
    EXPECT_EQ(json(read_text(path)).at("drafts").at("REPRIMAND").at("fields").at("title"), "Later");
}

TEST(Drafts, SignaturesAreNeverWritten) {
    TempDir dir;
    WorkflowState editor = form(ActionType::Promotion);
    editor.sheet = WorkflowSheet::Operation{ReportOperation::Submit};
    editor.fields = {
        {"targetUserId", "17"}, {"selectedStampId", "11"}, {"signatureData", std::string(fixtures::png_data_url)}};
    editor.labels = {{"signatureData", "my-signature.png"}, {"targetUserId", "Jon"}};
    editor.signature_data = std::string(fixtures::png_data_url);
    editor.signature_label = "Confirmed drawn signature";
    auto parked = std::make_unique<WorkflowState>(form(ActionType::Reprimand));
    parked->fields["title"] = "x";
    parked->signature_data = std::string(fixtures::png_data_url);
    parked->signature_label = "parked-signature.png";
    editor.drafts[ActionType::Reprimand] = std::move(parked);

    std::optional<DraftStore> store = draft_file_path("3", dir.path());
    bool dirty = true;
    ASSERT_TRUE(save_local_draft(store, dirty, editor));
    const std::string text = read_text(drafts_file(dir, "3"));
    EXPECT_NE(text.find("\"PROMOTION\""), std::string::npos);
    EXPECT_NE(text.find("\"REPRIMAND\""), std::string::npos);
    for (std::string_view secret :
         {std::string_view("data:image"), std::string_view("iVBOR"), std::string_view("signature"),
          std::string_view("Signature"), std::string_view("selectedStampId")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(Drafts, WhichStatesAreWritten) {
    struct Case {
        std::string_view name;
        std::function<void(WorkflowState&)> change;
        bool written;
    };
    const Case cases[] = {
        {"form", [](WorkflowState&) {}, true},
        {"choices", [](WorkflowState& s) { s.sheet = WorkflowSheet::Choices{"severity"}; }, true},
        {"operation", [](WorkflowState& s) { s.sheet = WorkflowSheet::Operation{ReportOperation::Draft}; }, true},
        {"start", [](WorkflowState& s) { s.sheet = WorkflowSheet::StartRecord{}; }, false},
        {"retry", [](WorkflowState& s) { s.sheet = WorkflowSheet::RetryRequest{}; }, false},
        {"refresh", [](WorkflowState& s) { s.sheet = WorkflowSheet::RefreshRecord{}; }, false},
        {"panel record", [](WorkflowState& s) { s.record_number = 8; }, false},
        {"held request",
         [](WorkflowState& s) {
             s.last_request = WorkflowRequest::Mutation{"/actions", "{}", core::Uuid::random_v4(),
                                                        ReportOperation::Draft, ActionType::Reprimand};
         },
         false},
        // Handed to the evidence upload: its one copy until its recovery
        // file holds it.
        {"held request handed under its key",
         [](WorkflowState& s) {
             const core::Uuid key = core::Uuid::random_v4();
             s.report_key = key;
             s.last_request =
                 WorkflowRequest::Mutation{"/actions", "{}", key, ReportOperation::Draft, ActionType::Reprimand};
         },
         true},
        // Marked with the key of an earlier confirmation (a report given back
        // and confirmed again), it is no draft of that earlier report.
        {"held request under a newer key than the one handed",
         [](WorkflowState& s) {
             s.report_key = core::Uuid::random_v4();
             s.last_request = WorkflowRequest::Mutation{"/actions", "{}", core::Uuid::random_v4(),
                                                        ReportOperation::Draft, ActionType::Reprimand};
         },
         false},
        {"empty values",
         [](WorkflowState& s) {
             s.fields = {{"title", ""}, {"reason", ""}};
         },
         false},
        {"unknown keys only",
         [](WorkflowState& s) {
             s.fields = {{"recordNumber", "5"}, {"selectedStampId", "2"}};
         },
         false},
        {"a clip only",
         [](WorkflowState& s) {
             s.fields.clear();
             s.clip_ids = {"c"};
         },
         true},
        {"evidence only",
         [](WorkflowState& s) {
             s.fields.clear();
             s.local_evidence = {{clip_a, {}}};
         },
         true},
    };
    for (const auto& c : cases) {
        WorkflowState state = form(ActionType::Reprimand);
        state.fields["title"] = "typed";
        c.change(state);
        const core::Json document = write_drafts_json(state);
        EXPECT_EQ(document.at("version"), 1);
        EXPECT_EQ(document.at("drafts").contains("REPRIMAND"), c.written) << c.name;
    }

    // A held draft of the kind holds its place: the current state of that
    // kind never replaces it (it is another report, with a home of its own).
    WorkflowState state = form(ActionType::Promotion);
    auto held = std::make_unique<WorkflowState>(form(ActionType::Promotion));
    held->fields["title"] = "held";
    state.drafts[ActionType::Promotion] = std::move(held);
    EXPECT_EQ(write_drafts_json(state).at("drafts").at("PROMOTION").at("fields").at("title"), "held");
    state.fields["title"] = "current";
    EXPECT_EQ(write_drafts_json(state).at("drafts").at("PROMOTION").at("fields").at("title"), "held");
    // A held draft with nothing typed holds no place.
    state.drafts[ActionType::Promotion]->fields.clear();
    EXPECT_EQ(write_drafts_json(state).at("drafts").at("PROMOTION").at("fields").at("title"), "current");
    EXPECT_EQ(write_drafts_json(WorkflowState{}), json(R"({"drafts": {}, "version": 1})"));
}

core::Json document_with(ActionType type, const core::Json& draft) {
    core::Json document = {{"version", 1}, {"drafts", core::Json::object()}};
    document["drafts"][std::string(wire_name(type))] = draft;
    return document;
}

const WorkflowState* restore(WorkflowState& state, ActionType type, const core::Json& draft) {
    read_drafts_json(state, document_with(type, draft));
    auto it = state.drafts.find(type);
    return it == state.drafts.end() ? nullptr : it->second.get();
}

TEST(ReadDraftsJson, FieldValues) {
    core::Json fields = {
        {"targetUserId", "+007"},
        {"sourceRegimentId", "0"},
        {"targetRegimentId", "-5"},
        {"requestedRankId", "12a"},
        {"trainerRegimentId", ""},
        {"cadetRegimentId", "18446744073709551616"},
        {"cadetDiscordId", "0123"},
        {"title", std::string(4000, 'x')},
        {"reason", std::string(4001, 'x')},
        {"summary", std::string(4000, 'e') + ""},
        {"notes", 5},
        {"recordNumber", "9"},
        {"signatureData", "data:image/png;base64,AAAA"},
        {"evidenceNotes", ""},
    };
    // 4,000 characters of two bytes each are still 4,000 characters.
    std::string wide;
    for (int i = 0; i < 4000; ++i) wide += "\u00E9";
    fields["supportNotes"] = wide;
    WorkflowState state;
    const WorkflowState* draft = restore(state, ActionType::Promotion, {{"fields", fields}});
    ASSERT_TRUE(draft);
    std::set<std::string> keys;
    for (const auto& [key, value] : draft->fields) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"targetUserId", "cadetDiscordId", "title", "summary", "supportNotes",
                                           "evidenceNotes"}));
    EXPECT_EQ(draft->fields.at("targetUserId"), "+007");
    EXPECT_EQ(draft->fields.at("cadetDiscordId"), "0123");
    EXPECT_TRUE(draft->sheet.is<WorkflowSheet::Form>());
}

TEST(ReadDraftsJson, ConsidersAtMostTheFirst1024FormKeys) {
    core::Json fields = core::Json::object();
    for (int i = 0; i < 1030; ++i) {
        std::string number = std::to_string(i);
        fields["rubric.s" + std::string(4 - number.size(), '0') + number + ".score"] = "7";
    }
    fields["aaa.not.a.form.key"] = "skipped without counting";
    WorkflowState state;
    const WorkflowState* draft = restore(state, ActionType::NcoTraining, {{"fields", fields}});
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->fields.size(), 1024u);
    EXPECT_TRUE(draft->fields.contains("rubric.s1023.score"));
    EXPECT_FALSE(draft->fields.contains("rubric.s1024.score"));
}

TEST(ReadDraftsJson, ClipsAndLocalEvidence) {
    const std::string long_id(161, 'c');
    WorkflowState state;
    const WorkflowState* draft = restore(state, ActionType::Promotion,
                                         {{"fields", core::Json::object()},
                                          {"clips", {"a", "b c", "d.e", 7, "", long_id, "f", "g", "h", "i", "j"}},
                                          {"localEvidence", {{{"id", clip_a.hyphenated()}}}}});
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->clip_ids, (std::vector<std::string>{"a", "f", "g", "h", "i"}));
    EXPECT_TRUE(draft->local_evidence.empty());  // personnel actions take no local evidence

    auto evidence_of = [](const core::Json& clips, const core::Json& evidence) {
        WorkflowState s;
        return restore(s, ActionType::CadetTraining,
                       {{"fields", core::Json::object()}, {"clips", clips}, {"localEvidence", evidence}})
            ->local_evidence;
    };
    const std::string a = clip_a.hyphenated();
    const std::string b = clip_b.hyphenated();
    const std::string c = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    // Three restored clips leave room for two selections.
    EXPECT_EQ(evidence_of({"x", "y", "z"}, {{{"id", a}}, {{"id", b}}, {{"id", c}}}).size(), 2u);
    struct Case {
        std::string_view name;
        core::Json element;
        bool kept;
    };
    const Case cases[] = {
        {"short trim", {{"id", a}, {"trim", {{"start_ms", 500}, {"end_ms", 550}}}}, false},
        {"beyond ten minutes", {{"id", a}, {"trim", {{"start_ms", 0}, {"end_ms", 600001}}}}, false},
        {"ten minutes", {{"id", a}, {"trim", {{"start_ms", 0}, {"end_ms", 600000}}}}, true},
        {"reversed", {{"id", a}, {"trim", {{"start_ms", 900}, {"end_ms", 100}}}}, false},
        {"null trim", {{"id", a}, {"trim", nullptr}, {"extra", 1}}, true},
        {"trim missing its end", {{"id", a}, {"trim", {{"start_ms", 0}}}}, false},
        {"negative start", {{"id", a}, {"trim", {{"start_ms", -1}, {"end_ms", 500}}}}, false},
        {"array form", {a, {0, 400}}, true},
        {"upper case", {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}, true},
        {"32 digits", {{"id", clip_a.simple()}}, true},
        {"nil id", {{"id", "00000000-0000-0000-0000-000000000000"}}, false},
        {"no id", {{"trim", nullptr}}, false},
        {"bad id", {{"id", "not-a-uuid"}}, false},
    };
    for (const auto& cs : cases) {
        EXPECT_EQ(evidence_of(core::Json::array(), core::Json::array({cs.element})).size(), cs.kept ? 1u : 0u)
            << cs.name;
    }
    // Duplicates go; only the first five elements are looked at.
    const auto kept =
        evidence_of(core::Json::array(),
                    {{{"id", a}}, {{"id", a}}, {{"id", "bad"}}, {{"id", "bad"}}, {{"id", "bad"}}, {{"id", b}}});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, clip_a);
}

TEST(ReadDraftsJson, FlagsSubjectAndStep) {
    struct Flag {
        core::Json value;
        bool set;
    };
    const Flag flags[] = {{true, true},   {1, true},  {"1", true},  {"true", true}, {"TRUE", false},
                          {"yes", false}, {2, false}, {1.0, false}, {false, false}, {nullptr, false}};
    for (const auto& f : flags) {
        WorkflowState state;
        const auto* draft = restore(state, ActionType::Demotion,
                                    {{"fields", core::Json::object()},
                                     {"explicitRoute", f.value},
                                     {"manualRank", f.value},
                                     {"explicitCadetRegiment", f.value}});
        EXPECT_EQ(draft->explicit_route, f.set) << f.value.dump();
        EXPECT_EQ(draft->manual_rank, f.set) << f.value.dump();
        EXPECT_EQ(draft->explicit_cadet_regiment, f.set) << f.value.dump();
    }

    const std::string label(250, 'L');
    WorkflowState without_id;
    const auto* unlinked = restore(without_id, ActionType::Reprimand,
                                   {{"fields", {{"targetUserId", "0"}}}, {"subjectLabel", label}, {"lookup", "S"}});
    EXPECT_TRUE(unlinked->labels.empty());
    EXPECT_TRUE(unlinked->subject.is_null());
    EXPECT_FALSE(unlinked->subject_lookup_pending);

    WorkflowState with_id;
    const auto* linked =
        restore(with_id, ActionType::Reprimand,
                {{"fields", {{"targetUserId", "12"}}}, {"subjectLabel", label}, {"lookup", std::string(161, 's')}});
    EXPECT_EQ(linked->labels.at("targetUserId"), std::string(200, 'L'));
    EXPECT_TRUE(linked->subject.is_null());  // a lookup over 160 bytes is ignored
    EXPECT_TRUE(linked->subject_lookup_pending);

    struct Step {
        ActionType type;
        core::Json step;
        unsigned restored;
    };
    const Step steps[] = {{ActionType::CadetTraining, 9, 2}, {ActionType::Promotion, 9, 4},
                          {ActionType::Promotion, 3, 3},     {ActionType::Promotion, -1, 0},
                          {ActionType::Promotion, "2", 0},   {ActionType::Promotion, 2.0, 0}};
    for (const auto& s : steps) {
        WorkflowState state;
        EXPECT_EQ(restore(state, s.type, {{"fields", core::Json::object()}, {"step", s.step}})->step, s.restored)
            << s.step.dump();
    }
}

TEST(ReadDraftsJson, ChoiceLabelsBesideTheirValues) {
    const core::Json fields = {{"targetUserId", "12"}, {"severity", "MINOR"}, {"targetRegimentId", "3"}};
    // Files from before labels were kept load as they did.
    WorkflowState older;
    const auto* old_draft = restore(older, ActionType::Reprimand, {{"fields", fields}, {"subjectLabel", "Jon"}});
    EXPECT_EQ(old_draft->fields.at("severity"), "MINOR");
    EXPECT_EQ(old_draft->labels, (std::map<std::string, std::string>{{"targetUserId", "Jon"}}));

    WorkflowState state;
    const auto* draft = restore(state, ActionType::Reprimand,
                                {{"fields", fields},
                                 {"subjectLabel", "Jon"},
                                 {"labels",
                                  {{"severity", "Minor"},
                                   {"targetRegimentId", "3rd \u202eRecon\nBattalion"},
                                   {"targetUserId", "not the subject's"},
                                   {"requestedRankId", "no field for it"},
                                   {"title", 7}}}});
    EXPECT_EQ(draft->labels,
              (std::map<std::string, std::string>{
                  {"severity", "Minor"}, {"targetRegimentId", "3rd Recon Battalion"}, {"targetUserId", "Jon"}}));
    WorkflowState odd;
    EXPECT_EQ(restore(odd, ActionType::Reprimand, {{"fields", fields}, {"labels", "Minor"}})->labels.size(), 0u);
}

TEST(ReadDraftsJson, TornOrForeignFilesLoseNoOtherDraft) {
    TempDir dir;
    const auto path = drafts_file(dir, "77");
    std::filesystem::create_directories(path.parent_path());

    // One kind malformed, one unknown kind, members of the wrong kind: the
    // sound kinds come back, and the broken parts of a draft are dropped
    // one by one.
    write_text(path, R"({
      "version": 1,
      "drafts": {
        "PROMOTION": {"fields": ["not", "an", "object"], "step": 2},
        "DEMOTION": "a text",
        "REPRIMAND": {"fields": {"title": "Kept", "reason": 42}, "clips": "c1", "step": "x",
                      "explicitRoute": "maybe", "foreign": {"deep": true}},
        "CADET_TRAINING": {"fields": {"cadetName": "Rook"}, "localEvidence": {"id": "x"}},
        "SURVEY": {"fields": {"title": "from a newer program"}}
      },
      "extra": [1, 2, 3]
    })");
    WorkflowState editor;
    auto store = open_account_drafts(editor, 77, dir.path());
    ASSERT_TRUE(store && store->last_written);
    EXPECT_EQ(editor.drafts.size(), 2u);
    const WorkflowState& reprimand = *editor.drafts.at(ActionType::Reprimand);
    EXPECT_EQ(reprimand.fields, (std::map<std::string, std::string>{{"title", "Kept"}}));
    EXPECT_TRUE(reprimand.clip_ids.empty());
    EXPECT_EQ(reprimand.step, 0u);
    EXPECT_FALSE(reprimand.explicit_route);
    EXPECT_EQ(editor.drafts.at(ActionType::CadetTraining)->fields.at("cadetName"), "Rook");

    // A torn file restores nothing, is replaced at the next save, and what
    // the editor holds survives it.
    write_text(path, R"({"version": 1, "drafts": {"REPRIMAND": {"fields": {"title": "Ha)");
    WorkflowState second = form(ActionType::CadetTraining);
    second.fields["cadetName"] = "Typed before";
    auto torn = open_account_drafts(second, 77, dir.path());
    ASSERT_TRUE(torn);
    EXPECT_FALSE(torn->last_written);
    EXPECT_TRUE(second.drafts.empty());
    bool dirty = true;
    ASSERT_TRUE(save_local_draft(torn, dirty, second));
    EXPECT_EQ(json(read_text(path)).at("drafts").at("CADET_TRAINING").at("fields").at("cadetName"), "Typed before");

    // Another version restores nothing and is replaced in the same way.
    for (std::string_view foreign :
         {R"({"version": 2, "drafts": {"REPRIMAND": {"fields": {}}}})",
          R"({"version": "1", "drafts": {"REPRIMAND": {"fields": {}}}})",
          R"({"version": 1.0, "drafts": {"REPRIMAND": {"fields": {}}}})", R"([{"version": 1}])"}) {
        write_text(path, foreign);
        WorkflowState third = form(ActionType::Reprimand);
        third.fields["title"] = "Mine";
        auto other = open_account_drafts(third, 77, dir.path());
        EXPECT_TRUE(third.drafts.empty()) << foreign;
        dirty = true;
        ASSERT_TRUE(save_local_draft(other, dirty, third));
        EXPECT_EQ(json(read_text(path)).at("drafts").at("REPRIMAND").at("fields").at("title"), "Mine") << foreign;
    }
}

TEST(ReadDraftsJson, AHeldDraftWinsOverTheFile) {
    WorkflowState state;
    auto held = std::make_unique<WorkflowState>(form(ActionType::Reprimand));
    held->fields["title"] = "held";
    state.drafts[ActionType::Reprimand] = std::move(held);
    read_drafts_json(state, document_with(ActionType::Reprimand, {{"fields", {{"title", "file"}}}}));
    EXPECT_EQ(state.drafts.at(ActionType::Reprimand)->fields.at("title"), "held");
}

TEST(DraftEntries, ReadAndListed) {
    const core::Json document = json(R"({"version": 1, "drafts": {
        "PROMOTION": {"fields": {}, "step": 2, "subjectLabel": "Jon", "clips": ["a", "b"], "localEvidence": [{}]},
        "DEMOTION": {"fields": {"cadetName": "ignored"}, "step": 7, "subjectLabel": "  "},
        "REPRIMAND": {"fields": {"cadetName": "Rook"}, "step": -1, "subjectLabel": 5},
        "CADET_TRAINING": {"fields": {}, "step": 4, "clips": "x"},
        "NCO_TRAINING": [1]}})");
    const WorkflowState elsewhere(ActionType::CoTraining);
    struct Case {
        ActionType type;
        std::optional<DraftEntry> entry;
    };
    const Case cases[] = {
        {ActionType::Promotion, DraftEntry{false, 0, "Jon", 3, 3, ActionType::Promotion}},
        {ActionType::Demotion, DraftEntry{false, 0, "Subject not selected", 6, 0, ActionType::Demotion}},
        {ActionType::Reprimand, DraftEntry{false, 0, "Rook", 1, 0, ActionType::Reprimand}},
        {ActionType::CadetTraining, DraftEntry{false, 0, "Subject not selected", 5, 0, ActionType::CadetTraining}},
        {ActionType::NcoTraining, std::nullopt},
        {ActionType::CoTraining, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_draft_entry(document, elsewhere, c.type), c.entry) << wire_name(c.type);

    // The readiness of the kind being edited is known.
    WorkflowState editing = form(ActionType::Promotion);
    editing.fields = {{"targetUserId", "17"}, {"title", "t"}, {"reason", "r"}};
    const auto entry = read_draft_entry(document, editing, ActionType::Promotion);
    EXPECT_TRUE(entry->readiness_known);
    EXPECT_EQ(entry->checks_left, 3u);
    editing.record_number = 4;
    EXPECT_FALSE(read_draft_entry(document, editing, ActionType::Promotion)->readiness_known);

    // Listing: only kinds the account may create, the current kind first.
    WorkflowState editor = form(ActionType::CadetTraining);
    editor.fields["cadetName"] = "Rook";
    editor.options_cache[0] = json(R"({"actionTypes": ["PROMOTION", "REPRIMAND"]})");
    editor.options_cache[1] = json(R"({"trainerRegiments": [{"id": 2}]})");
    for (ActionType type : {ActionType::Promotion, ActionType::Demotion, ActionType::Reprimand}) {
        auto draft = std::make_unique<WorkflowState>(form(type));
        draft->fields["title"] = "t";
        editor.drafts[type] = std::move(draft);
    }
    std::vector<ActionType> listed;
    for (const auto& e : list_draft_entries(editor)) listed.push_back(e.action_type);
    EXPECT_EQ(listed,
              (std::vector<ActionType>{ActionType::CadetTraining, ActionType::Promotion, ActionType::Reprimand}));
    EXPECT_TRUE(write_drafts_json(editor).at("drafts").contains("DEMOTION"));  // unlisted, still kept
    const auto first = list_draft_entries(editor).front();
    EXPECT_EQ(first.subject_text, "Rook");
    EXPECT_FALSE(first.readiness_known);  // no path checks yet: nothing to count
}

// A subject label reaches the cards and the palette in the display form, on
// one line; what is left blank reads as no subject.
TEST(DraftEntries, SubjectInTheDisplayForm) {
    struct Case {
        const char* name;
        core::Json draft;
        std::string subject;
    };
    const std::string long_label = std::string(150, 'a') + " " + std::string(150, 'b');
    const Case cases[] = {
        {"bidirectional controls",
         {{"fields", {{"cadetUserId", "5"}}}, {"subjectLabel", "Ro\u202Eok\u2066 Al\u200Fmer"}},
         "Rook Almer"},
        {"a Windows line end", {{"fields", core::Json::object()}, {"subjectLabel", "Rook\r\nAlmer"}}, "Rook Almer"},
        {"escape and NUL",
         {{"fields", core::Json::object()}, {"subjectLabel", std::string("Ro\x1b[2Jok\0", 9)}},
         "Ro[2Jok"},
        {"a line and a paragraph separator",
         {{"fields", core::Json::object()}, {"subjectLabel", "Rook\u2028Almer\u2029Arden"}},
         "Rook Almer Arden"},
        {"the cadet's name when no label", {{"fields", {{"cadetName", "Rook\nAlmer\u202B"}}}}, "Rook Almer"},
        {"only controls",
         {{"fields", core::Json::object()}, {"subjectLabel", "\u202E\r\n\x1b"}},
         "Subject not selected"},
        {"longer than a line holds",
         {{"fields", core::Json::object()}, {"subjectLabel", long_label}},
         long_label.substr(0, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = read_draft_entry(document_with(ActionType::CadetTraining, c.draft), WorkflowState(),
                                            ActionType::CadetTraining);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->subject_text, c.subject);
    }
}

TEST(DraftGlue, SaveMarkAndSignOut) {
    TempDir dir;
    WorkflowState editor = form(ActionType::Reprimand);
    editor.fields["title"] = "t";

    // Signed out, or without a usable id: nothing is written, the mark goes.
    std::optional<DraftStore> none;
    bool dirty = true;
    EXPECT_TRUE(save_local_draft(none, dirty, editor));
    EXPECT_FALSE(dirty);

    // Not marked: nothing is written.
    std::optional<DraftStore> store = open_account_drafts(editor, "8", dir.path());
    ASSERT_TRUE(save_local_draft(store, dirty, editor));
    EXPECT_FALSE(std::filesystem::exists(store->path));

    // A failing write keeps the mark for the next tick and names no cause.
    write_text(dir.path() / "Drafts", "a file where the folder should be");
    dirty = true;
    auto failed = save_local_draft(store, dirty, editor);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, draft_save_failed_text);
    EXPECT_TRUE(dirty);
    EXPECT_FALSE(store->last_written);

    std::filesystem::remove(dir.path() / "Drafts");
    ASSERT_TRUE(close_account_drafts(store, dirty, editor));
    EXPECT_FALSE(store);
    EXPECT_FALSE(dirty);
    EXPECT_EQ(json(read_text(drafts_file(dir, "8"))).at("drafts").at("REPRIMAND").at("fields").at("title"), "t");

    EXPECT_TRUE(marks_drafts_changed(WorkflowOutcome::none()));
    EXPECT_TRUE(marks_drafts_changed(WorkflowOutcome::request(WorkflowRequest::TypeOptions{ActionType::Promotion})));
    EXPECT_FALSE(marks_drafts_changed(WorkflowOutcome::error("No.")));
}

// Choosing the kind that is open under a choice list must bring the typed
// form back, not park it and show an empty form that later replaces it.
// Disabled until the message handler parks the open record before taking
// the chosen kind's draft out of the map.
TEST(DraftGlue, ChoosingTheSameKindAgainKeepsTheParkedForm) {
    TempDir dir;
    WorkflowState editor = form(ActionType::Reprimand);
    editor.options_cache[0] = json(fixtures::personnel_options);
    editor.options = *editor.options_cache[0];
    editor.fields["title"] = "Typed work";
    (void)handle_workflow_message(editor, wm::OpenChoices{"severity"}, nullptr);
    ASSERT_TRUE(editor.sheet.is<WorkflowSheet::Choices>());

    auto choose = [&] {
        auto result = handle_workflow_message(editor, wm::ChooseActionType{ActionType::Reprimand}, nullptr);
        if (const auto* request = result.get<WorkflowOutcome::Request>()) {
            (void)apply_panel_response(editor, request->request, json(fixtures::personnel_options));
        }
    };
    choose();
    choose();
    EXPECT_EQ(field_text(editor, "title"), "Typed work");
    (void)handle_workflow_message(editor, wm::ShowStart{}, nullptr);
    const core::Json document = write_drafts_json(editor);
    ASSERT_TRUE(document.at("drafts").contains("REPRIMAND"));
    EXPECT_EQ(document.at("drafts").at("REPRIMAND").at("fields").at("title"), "Typed work");
}

// A confirmed report handed to the evidence upload stays on disk as its
// kind's draft, marked with its key, until the panel saved it; the next
// sign-in drops it when the recovery file may still send that report and
// offers it as its draft otherwise.
TEST(HandedReport, MarkedUntilSavedAndDroppedOnlyWhereTheRecoveryFileHoldsIt) {
    TempDir dir;
    const core::Uuid key = *core::Uuid::parse("3b241101-e2bb-4255-8caf-4136c566a962");
    WorkflowState editor = busy_editor();
    editor.signature_data = "data:image/png;base64,AAAA";
    editor.sheet = WorkflowSheet::Operation{ReportOperation::Submit};
    editor.last_request =
        WorkflowRequest::Mutation{"/cadet-trainings", "{}", key, ReportOperation::Submit, ActionType::CadetTraining};
    ASSERT_EQ(confirmed_report_key(editor), key);
    // Confirmed, a report is no draft...
    EXPECT_FALSE(write_drafts_json(editor).at("drafts").contains("CADET_TRAINING"));
    // ...unless handed to the upload: then the draft is its one copy on disk.
    editor.report_key = key;
    EXPECT_TRUE(holds_report(editor, key));

    std::optional<DraftStore> store = open_account_drafts(editor, "8", dir.path());
    ASSERT_TRUE(store);
    bool dirty = true;
    ASSERT_TRUE(save_local_draft(store, dirty, editor));
    const core::Json written = json(read_text(drafts_file(dir, "8")));
    const core::Json& marked = written.at("drafts").at("CADET_TRAINING");
    EXPECT_EQ(marked.at("reportKey"), key.hyphenated());
    EXPECT_EQ(marked.at("fields").at("cadetName"), "Rook");
    EXPECT_FALSE(marked.contains("signature")) << "a signature never reaches the drafts file";
    EXPECT_TRUE(written.at("drafts").contains("PROMOTION"));

    struct Case {
        const char* name;
        std::optional<core::Uuid> waiting;  // the report the recovery file may still send
        bool offered;
    };
    for (const Case& c : {Case{"the recovery file holds it", key, false},
                          Case{"no recovery file, or one refused for good", std::nullopt, true},
                          Case{"the recovery file holds another report", core::Uuid::random_v4(), true}}) {
        SCOPED_TRACE(c.name);
        WorkflowState next;
        const auto reopened =
            open_account_drafts(next, "8", dir.path(), [&](const core::Uuid& asked) { return c.waiting == asked; });
        ASSERT_TRUE(reopened);
        EXPECT_EQ(next.drafts.count(ActionType::CadetTraining), c.offered ? 1u : 0u);
        EXPECT_EQ(next.drafts.count(ActionType::Promotion), 1u);
        EXPECT_EQ(holds_report(next, key), c.offered);
        const core::Json rewritten = write_drafts_json(next);
        EXPECT_EQ(rewritten.at("drafts").contains("CADET_TRAINING"), c.offered);
        if (c.offered) {
            // Still known as that report, so that discarding its recovery
            // file later leaves this (the member's newest) version alone.
            EXPECT_EQ(rewritten.at("drafts").at("CADET_TRAINING").at("reportKey"), key.hyphenated());
        }
    }

    // Refused for good, the report is back on its form: still a draft of it.
    editor.last_request.reset();
    editor.sheet = WorkflowSheet::Form{};
    EXPECT_EQ(write_drafts_json(editor).at("drafts").at("CADET_TRAINING").at("reportKey"), key.hyphenated());
    // Given back while a draft of it (restored without its signature) is in
    // the editor: that version stays, and its signature comes back.
    const core::Json signed_copy = editor_copy(editor);
    editor.signature_data.reset();
    editor.fields["notes"] = "Edited after the refusal";
    return_signature(editor, key, signed_copy);
    EXPECT_EQ(editor.signature_data, std::optional<std::string>("data:image/png;base64,AAAA"));
    EXPECT_EQ(field_text(editor, "notes"), "Edited after the refusal");
    // Parked and then saved: no draft of it is left anywhere.
    install_workflow_state(editor, form(ActionType::Promotion), KeepDraft::Yes);
    ASSERT_TRUE(holds_report(editor, key));
    forget_saved_report(editor, key);
    EXPECT_FALSE(holds_report(editor, key));
    EXPECT_FALSE(write_drafts_json(editor).at("drafts").contains("CADET_TRAINING"));
}

TEST(HandedReport, TheEditorsCopyBringsBackFieldsChecksSignatureAndClips) {
    WorkflowState editor = busy_editor();
    editor.signature_data = "data:image/png;base64,AAAA";
    editor.signature_label = "Confirmed drawn signature";
    editor.report_key = core::Uuid::random_v4();
    const auto restored = restore_editor_copy(editor_copy(editor));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->action_type, ActionType::CadetTraining);
    EXPECT_TRUE(restored->sheet.is<WorkflowSheet::Form>());
    EXPECT_EQ(restored->step, 1u);
    EXPECT_EQ(field_text(*restored, "cadetName"), "Rook");
    EXPECT_EQ(field_text(*restored, "check.uniform"), "1");
    EXPECT_EQ(restored->local_evidence, editor.local_evidence);
    EXPECT_EQ(restored->clip_ids, editor.clip_ids);
    EXPECT_EQ(restored->signature_data, editor.signature_data);
    EXPECT_EQ(restored->signature_label, editor.signature_label);
    EXPECT_EQ(restored->labels.at("cadetUserId"), "Rook Arden");
    EXPECT_FALSE(restored->report_key) << "given back, it is a new report to confirm";

    for (const core::Json& unreadable : {core::Json(nullptr), core::Json("x"), core::Json{{"kind", "CADET_TRAINING"}},
                                         core::Json{{"kind", "NOPE"}, {"draft", {{"fields", core::Json::object()}}}}}) {
        EXPECT_FALSE(restore_editor_copy(unreadable)) << unreadable.dump();
    }
}

// The signature of a given-back report goes to that report alone, open or
// parked; every other draft stays unsigned.
TEST(HandedReport, TheSignatureGoesBackToItsOwnReportOnly) {
    const core::Uuid key = core::Uuid::random_v4();
    WorkflowState signed_report = busy_editor();
    signed_report.signature_data = "data:image/png;base64,AAAA";
    signed_report.signature_label = "Confirmed drawn signature";
    const core::Json copy = editor_copy(signed_report);

    struct Case {
        const char* name;
        bool open;  // the report is open, else parked
    };
    for (const Case& c : {Case{"open", true}, Case{"parked", false}}) {
        SCOPED_TRACE(c.name);
        WorkflowState editor = form(c.open ? ActionType::CadetTraining : ActionType::Reprimand);
        editor.fields["title"] = "open work";
        auto report = std::make_unique<WorkflowState>(form(ActionType::CadetTraining));
        report->fields["cadetName"] = "Rook";
        report->report_key = key;
        if (c.open) {
            editor.fields = report->fields;
            editor.report_key = key;
        } else {
            editor.drafts[ActionType::CadetTraining] = std::move(report);
        }
        // Unsigned drafts of other reports: one marked with another key, one
        // with none.
        auto other = std::make_unique<WorkflowState>(form(ActionType::NcoTraining));
        other->fields["notes"] = "another evening";
        other->report_key = core::Uuid::random_v4();
        editor.drafts[ActionType::NcoTraining] = std::move(other);
        auto unmarked = std::make_unique<WorkflowState>(form(ActionType::Promotion));
        unmarked->fields["title"] = "field promotion";
        editor.drafts[ActionType::Promotion] = std::move(unmarked);

        return_signature(editor, key, copy);
        const WorkflowState& given = c.open ? editor : *editor.drafts.at(ActionType::CadetTraining);
        EXPECT_EQ(given.signature_data, signed_report.signature_data);
        EXPECT_EQ(given.signature_label, "Confirmed drawn signature");
        if (!c.open) {
            EXPECT_FALSE(editor.signature_data) << "the open work is another report";
        }
        EXPECT_FALSE(editor.drafts.at(ActionType::NcoTraining)->signature_data);
        EXPECT_FALSE(editor.drafts.at(ActionType::Promotion)->signature_data);
    }
}

// A report given back takes its kind's one draft place only when nothing
// else holds it; opened on the member's choice, it replaces what held it.
TEST(GivenBackReport, TakesOnlyAFreeDraftPlace) {
    const core::Uuid key = core::Uuid::random_v4();
    const auto given = [&] {
        WorkflowState report = form(ActionType::CadetTraining);
        report.fields = {{"cadetName", "Rook"}, {"cadetUserId", "5"}, {"summary", "First evening"}};
        report.labels["cadetUserId"] = "Rook Almer";
        report.report_key = key;
        return report;
    };
    const auto summary_of = [](const core::Json& document) -> std::string {
        const auto& drafts = document.at("drafts");
        if (!drafts.contains("CADET_TRAINING")) return "";
        return drafts.at("CADET_TRAINING").at("fields").value("summary", "");
    };
    const auto other_evening = [] {
        WorkflowState other = form(ActionType::CadetTraining);
        other.fields = {{"cadetName", "Rook"}, {"summary", "Another evening"}};
        return other;
    };

    const auto retrying = [](ActionType kind) {
        WorkflowState editor = form(kind);
        editor.sheet = WorkflowSheet::RetryRequest{};
        editor.last_request =
            WorkflowRequest::Mutation{"/trainings", "{}", core::Uuid::random_v4(), ReportOperation::Submit, kind};
        return editor;
    };
    // The place's answer as words: "free", "held by <subject>" or "a request
    // waits".
    const auto answer = [](const DraftPlace& place) {
        return std::visit(
            core::Overloaded{[](const DraftPlaceFree&) -> std::string { return "free"; },
                             [](const DraftPlaceHeld& held) { return "held by " + held.holder.subject_text; },
                             [](const DraftPlaceRequestWaits&) -> std::string { return "a request waits"; }},
            place);
    };

    struct Case {
        const char* name;
        std::function<WorkflowState()> editor;
        std::string place;  // the cadet training place's answer
        std::string kept;   // the summary the drafts keep after a give-back
        // Another kind's draft the drafts keep all the same; none when there
        // is none.
        const char* also_kept = nullptr;
    };
    const Case cases[] = {
        {"nothing of its kind", [] { return form(ActionType::Promotion); }, "free", "First evening"},
        {"another kind parked",
         [] {
             WorkflowState editor = form(ActionType::Promotion);
             auto nco = std::make_unique<WorkflowState>(form(ActionType::NcoTraining));
             nco->fields["notes"] = "n";
             editor.drafts[ActionType::NcoTraining] = std::move(nco);
             return editor;
         },
         "free", "First evening", "NCO_TRAINING"},
        {"an empty form of its kind open", [] { return form(ActionType::CadetTraining); }, "free", "First evening"},
        {"its kind parked",
         [&] {
             WorkflowState editor = form(ActionType::Promotion);
             editor.drafts[ActionType::CadetTraining] = std::make_unique<WorkflowState>(other_evening());
             return editor;
         },
         "held by Rook", "Another evening"},
        {"its kind open on its form", other_evening, "held by Rook", "Another evening"},
        {"its kind open with a request to retry", [&] { return retrying(ActionType::CadetTraining); },
         "a request waits", ""},
        {"another kind open with a request to retry", [&] { return retrying(ActionType::NcoTraining); }, "free",
         "First evening"},
        // A report holding the place is the answer that names it, whatever
        // else waits.
        {"its kind parked while a request of its kind waits",
         [&] {
             WorkflowState editor = retrying(ActionType::CadetTraining);
             editor.drafts[ActionType::CadetTraining] = std::make_unique<WorkflowState>(other_evening());
             return editor;
         },
         "held by Rook", "Another evening"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowState editor = c.editor();
        const DraftPlace place = draft_place(editor, ActionType::CadetTraining);
        EXPECT_EQ(answer(place), c.place);
        const bool free = answer(place) == "free";
        if (free) {
            take_draft_place(editor, given());
            EXPECT_TRUE(holds_report(editor, key));
        }
        EXPECT_EQ(summary_of(write_drafts_json(editor)), c.kept);
        // Whatever else was there stays.
        if (c.also_kept) {
            EXPECT_TRUE(write_drafts_json(editor).at("drafts").contains(c.also_kept));
        }
        if (free && editor.action_type == ActionType::CadetTraining) {
            // It took the empty form's place: the draft card opens it.
            EXPECT_EQ(field_text(editor, "summary"), "First evening");
        }
    }

    // Chosen over the draft that held the place: that draft goes, the open
    // work of another kind stays.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "the holder open" : "the holder parked");
        WorkflowState editor = open ? other_evening() : form(ActionType::Promotion);
        if (!open) {
            editor.fields["title"] = "Field promotion";
            editor.drafts[ActionType::CadetTraining] = std::make_unique<WorkflowState>(other_evening());
        }
        take_draft_place(editor, given());
        // Open in place of the one that held the place, or its kind's draft
        // beside the open work, which choosing its kind opens.
        const WorkflowState& placed = open ? editor : *editor.drafts.at(ActionType::CadetTraining);
        EXPECT_EQ(field_text(placed, "summary"), "First evening");
        EXPECT_EQ(editor.action_type, open ? ActionType::CadetTraining : ActionType::Promotion);
        const core::Json document = write_drafts_json(editor);
        EXPECT_EQ(summary_of(document), "First evening");
        EXPECT_EQ(document.at("drafts").contains("PROMOTION"), !open);
        EXPECT_EQ(document.at("drafts").at("CADET_TRAINING").at("reportKey"), key.hyphenated());
    }

    // Its card reads what its copy holds.
    WorkflowState signed_given = given();
    signed_given.signature_data = "data:image/png;base64,AAAA";
    const auto entry = editor_copy_entry(editor_copy(signed_given));
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (DraftEntry{false, 0, "Rook Almer", 1, 0, ActionType::CadetTraining}));
    EXPECT_FALSE(editor_copy_entry(core::Json(nullptr)));
}

// Where each report lives while the editor moves: B is a cadet training
// parked with what was typed; the open form is empty (also once the panel's
// options filled in a default regiment), typed, or another report with a
// file of its own (A, resumed or given back). Neither may push the other
// out: afterwards the drafts keep B, and A is either in the drafts or on its
// way to its own file.
TEST(ReportHomes, NoStateTakesAPlaceAnotherReportHolds) {
    const core::Uuid a_key = core::Uuid::random_v4();
    const auto parked_b = [] {
        auto b = std::make_unique<WorkflowState>(form(ActionType::CadetTraining));
        b->fields = {{"cadetName", "Rook"}, {"notes", "B, another evening"}};
        b->local_evidence = {{clip_b, std::nullopt}};
        return b;
    };
    enum class Open { Empty, Defaulted, A };
    enum class Step { Close, ChooseCadet, ChoosePromotion, ShowStart };
    struct Case {
        const char* name;
        Open open;
        Step step;
        std::string shown_notes;  // the open form's notes afterwards ("" for none)
        bool a_leaving;           // A waits to be written to its own file
    };
    const Case cases[] = {
        {"empty form, Close", Open::Empty, Step::Close, "", false},
        {"defaulted form, Close", Open::Defaulted, Step::Close, "", false},
        {"defaulted form, B's card", Open::Defaulted, Step::ChooseCadet, "B, another evening", false},
        {"empty form, B's card", Open::Empty, Step::ChooseCadet, "B, another evening", false},
        {"defaulted form, another kind", Open::Defaulted, Step::ChoosePromotion, "", false},
        {"A open, Close", Open::A, Step::Close, "", true},
        {"A open, another kind", Open::A, Step::ChoosePromotion, "", true},
        {"A open, start list", Open::A, Step::ShowStart, "", true},
        // B's card names B: it comes forward in its own place, and A goes to
        // its own file.
        {"A open, B's card", Open::A, Step::ChooseCadet, "B, another evening", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowState editor = form(ActionType::CadetTraining);
        editor.options_cache[1] = json(fixtures::cadet_options);
        editor.drafts[ActionType::CadetTraining] = parked_b();
        if (c.open == Open::Defaulted) {
            // The options' answer fills in the trainer regiment and the
            // experience path of an empty form.
            ASSERT_EQ(apply_panel_response(editor, WorkflowRequest::TypeOptions{ActionType::CadetTraining},
                                           json(fixtures::cadet_options)),
                      ResponseOutcome::applied());
            ASSERT_FALSE(field_text(editor, "trainerRegimentId").empty());
            ASSERT_EQ(field_text(editor, "swrpExperience"), "UNKNOWN");
        } else if (c.open == Open::A) {
            editor.fields = {{"cadetName", "Rook"}, {"notes", "A, confirmed"}};
            editor.local_evidence = {{clip_a, std::nullopt}};
            editor.report_key = a_key;
        }
        // While both are in memory the drafts keep B, never the open form.
        EXPECT_EQ(write_drafts_json(editor).at("drafts").at("CADET_TRAINING").at("fields").at("notes"),
                  "B, another evening");

        switch (c.step) {
            case Step::Close:
                (void)handle_workflow_message(editor, wm::CloseSheet{}, nullptr);
                break;
            case Step::ChooseCadet:
                (void)handle_workflow_message(editor, wm::ChooseActionType{ActionType::CadetTraining}, nullptr);
                break;
            case Step::ChoosePromotion:
                (void)handle_workflow_message(editor, wm::ChooseActionType{ActionType::Promotion}, nullptr);
                break;
            case Step::ShowStart:
                (void)handle_workflow_message(editor, wm::ShowStart{}, nullptr);
                break;
        }
        EXPECT_EQ(field_text(editor, "notes"), c.shown_notes);
        const core::Json drafts = write_drafts_json(editor).at("drafts");
        if (c.shown_notes.empty()) {
            EXPECT_EQ(drafts.at("CADET_TRAINING").at("fields").at("notes"), "B, another evening");
            EXPECT_FALSE(drafts.at("CADET_TRAINING").at("fields").contains("trainerRegimentId"))
                << "an empty form took B's place";
        } else {
            // B open again on its form: its place is its own.
            EXPECT_EQ(drafts.at("CADET_TRAINING").at("fields").at("notes"), "B, another evening");
            EXPECT_FALSE(editor.drafts.contains(ActionType::CadetTraining));
        }
        ASSERT_EQ(editor.leaving.size(), c.a_leaving ? 1u : 0u);
        if (c.a_leaving) {
            EXPECT_EQ(editor.leaving[0]->report_key, a_key);
            EXPECT_EQ(field_text(*editor.leaving[0], "notes"), "A, confirmed");
            EXPECT_FALSE(holds_report(editor, a_key));
        }
    }

    // An empty form of its own is no draft either, with its defaults or
    // without; once the member changes a defaulted field it is typed.
    WorkflowState lone = form(ActionType::CadetTraining);
    lone.options_cache[1] = json(fixtures::cadet_options);
    ASSERT_EQ(apply_panel_response(lone, WorkflowRequest::TypeOptions{ActionType::CadetTraining},
                                   json(fixtures::cadet_options)),
              ResponseOutcome::applied());
    EXPECT_FALSE(write_drafts_json(lone).at("drafts").contains("CADET_TRAINING"));
    (void)handle_workflow_message(lone, wm::CloseSheet{}, nullptr);
    EXPECT_TRUE(lone.drafts.empty());
    (void)handle_workflow_message(lone, wm::ChooseActionType{ActionType::CadetTraining}, nullptr);
    ASSERT_EQ(apply_panel_response(lone, WorkflowRequest::TypeOptions{ActionType::CadetTraining},
                                   json(fixtures::cadet_options)),
              ResponseOutcome::applied());
    EXPECT_FALSE(write_drafts_json(lone).at("drafts").contains("CADET_TRAINING"));
    lone.focus = "swrpExperience";
    ASSERT_TRUE(type_into_focused_field(lone, "X"));
    EXPECT_TRUE(write_drafts_json(lone).at("drafts").contains("CADET_TRAINING"));
}

// A report resumed after a restart whose final request the panel refuses
// for good comes back to its form with what it held, as it does when the
// refusal comes in the same run, beside the draft parked in its kind's
// place.
TEST(ReportHomes, AResumedReportRefusedForGoodComesBackOnItsForm) {
    const core::Uuid key = core::Uuid::random_v4();
    WorkflowState confirmed = form(ActionType::CadetTraining);
    confirmed.fields = {{"cadetName", "Rook"}, {"notes", "A, confirmed"}, {"check.uniform", "1"}};
    confirmed.local_evidence = {{clip_a, evidence::Trim{0, 900}}};
    confirmed.signature_data = "data:image/png;base64,AAAA";
    confirmed.signature_label = "Confirmed drawn signature";
    const core::Json copy = editor_copy(confirmed);

    for (const bool with_copy : {true, false}) {
        SCOPED_TRACE(with_copy ? "the file keeps a copy" : "a file from before the copy");
        WorkflowState editor;  // after sign-in: the start list, B parked
        auto b = std::make_unique<WorkflowState>(form(ActionType::CadetTraining));
        b->fields = {{"notes", "B, parked"}};
        editor.drafts[ActionType::CadetTraining] = std::move(b);

        std::optional<WorkflowState> report;
        if (with_copy) {
            report = restore_editor_copy(copy);
            ASSERT_TRUE(report);
            report->report_key = key;
        }
        const WorkflowRequest final_request = WorkflowRequest::Mutation{
            "/cadet-trainings", "{}", key, ReportOperation::Submit, ActionType::CadetTraining};
        ASSERT_TRUE(restore_confirmed_report(editor, final_request, std::nullopt, std::move(report)).ok());
        EXPECT_EQ(editor.sheet, WorkflowSheet(WorkflowSheet::Operation{ReportOperation::Submit}));
        api::ApiError refused;
        refused.status = 422;
        clear_record_permissions(editor, final_request, refused);
        EXPECT_TRUE(editor.sheet.is<WorkflowSheet::Form>());
        EXPECT_EQ(field_text(editor, "notes"), with_copy ? "A, confirmed" : "");
        if (with_copy) {
            EXPECT_EQ(field_text(editor, "check.uniform"), "1");
            EXPECT_EQ(editor.local_evidence, confirmed.local_evidence);
            EXPECT_EQ(editor.signature_data, confirmed.signature_data);
            EXPECT_EQ(editor.report_key, key);
        }
        // B keeps its place whatever the open form holds.
        EXPECT_EQ(write_drafts_json(editor).at("drafts").at("CADET_TRAINING").at("fields").at("notes"), "B, parked");
    }
}

// A report on an existing record keeps its record number and operation in
// its copy: it comes back to that record's operation form, and a copy
// written before the copy named them takes them from its recovery file.
TEST(ReportHomes, ARecordsReportKeepsItsRecordThroughItsCopy) {
    WorkflowState amendment = form(ActionType::CadetTraining);
    amendment.record_number = 42;
    amendment.record_operation = ReportOperation::Update;
    amendment.record = json(R"({"training": {"id": 42, "permissions": {"canEditTraining": true}}})");
    amendment.fields = {{"notes", "Trainer notes typed on record 42"}};
    amendment.local_evidence = {{clip_a, std::nullopt}};
    amendment.report_key = core::Uuid::random_v4();

    // A record's form is no draft: not in the drafts, wherever it is.
    EXPECT_FALSE(write_drafts_json(amendment).at("drafts").contains("CADET_TRAINING"));
    EXPECT_FALSE(holds_report(amendment, *amendment.report_key));
    EXPECT_TRUE(shows_report(amendment, *amendment.report_key));

    const core::Json copy = editor_copy(amendment);
    EXPECT_EQ(copy.at("recordNumber"), 42);
    EXPECT_EQ(copy.at("operation"), "UPDATE");
    const auto restored = restore_editor_copy(copy);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->record_number, std::optional<std::uint64_t>(42));
    EXPECT_EQ(restored->record_operation, std::optional<ReportOperation>(ReportOperation::Update));
    EXPECT_EQ(restored->record, amendment.record);
    EXPECT_EQ(field_text(*restored, "notes"), "Trainer notes typed on record 42");
    // Confirmed again, it changes that record.
    EXPECT_EQ(operation_path(ReportOperation::Update, restored->action_type, restored->record_number).value(),
              "/cadet-trainings/42/update");

    // Written before it named its record: the recovery file's record and
    // operation name it; a copy that names one keeps its own.
    core::Json older = copy;
    older.erase("recordNumber");
    older.erase("operation");
    older.erase("record");
    ASSERT_FALSE(restore_editor_copy(older)->record_number) << "read as a new record";
    name_record_in_copy(older, 42, ReportOperation::Update);
    EXPECT_EQ(restore_editor_copy(older)->record_number, std::optional<std::uint64_t>(42));
    EXPECT_EQ(restore_editor_copy(older)->record_operation, std::optional<ReportOperation>(ReportOperation::Update));
    core::Json named = copy;
    name_record_in_copy(named, 7, ReportOperation::Authorize);
    EXPECT_EQ(named.at("recordNumber"), 42);
    core::Json new_record = editor_copy(form(ActionType::CadetTraining));
    name_record_in_copy(new_record, std::nullopt, ReportOperation::Submit);
    EXPECT_FALSE(new_record.contains("recordNumber"));
    // A record number that does not read is no record to change.
    core::Json zero = copy;
    zero["recordNumber"] = 0;
    EXPECT_FALSE(restore_editor_copy(zero));

    // Leaving its form for another, it goes to its own file, never into the
    // drafts.
    WorkflowState editor = std::move(amendment);
    (void)handle_workflow_message(editor, wm::ChooseActionType{ActionType::Promotion}, nullptr);
    ASSERT_EQ(editor.leaving.size(), 1u);
    EXPECT_EQ(editor.leaving[0]->record_number, std::optional<std::uint64_t>(42));
    EXPECT_FALSE(write_drafts_json(editor).at("drafts").contains("CADET_TRAINING"));
}

}  // namespace
}  // namespace workflow
