/*
 * Follows a request from its path to the answer that comes back. Paths are built from the
 * request's values, a record's reply is joined with its options, and restore_confirmed_report puts
 * a confirmed report back in the editor so that its answer can be applied. The last test runs that
 * whole chain: restore, then success or failure through the response handlers, then a retry.
 * Throughout it, the report key in the mutation ties an answer to its report, and another report
 * being edited must keep its text.
 */
#include "workflow/record_requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "panel_fixtures.h"
#include "workflow/drafts.h"
#include "workflow/form_encoding.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

using fixtures::json;
using R = WorkflowRequest;

TEST(LookupPath, PathsAndQueriesByteForByte) {
    struct Case {
        WorkflowRequest request;
        std::string_view path;
    };
    // Action searches carry an actionType, cadet training searches do not. In a scoped search a
    // target regiment of 12 is appended and 0 is left out, while the 42 and the 3 stay out of the
    // path. A context lookup likewise leaves out its 1. The largest 64-bit record number must be
    // printed in full, and RecordWithOptions yields only the record's path.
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
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    const std::string encoded = form_urlencode(all);
    // The zero byte at the front must not end the text early, so the encoder has to go by length.
    EXPECT_TRUE(encoded.starts_with("%00%01"));
    // The bytes run in order, which makes the kept ones easy to spot: after %1F the space turns
    // into a plus, and the star, hyphen, dot and digits stay as they are. The next check shows the
    // underscore kept between %5E and %60.
    EXPECT_NE(encoded.find("%1F+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A"), std::string::npos);
    EXPECT_NE(encoded.find("Z%5B%5C%5D%5E_%60a"), std::string::npos);
    EXPECT_TRUE(encoded.ends_with("z%7B%7C%7D%7E%7F%80") || encoded.ends_with("%FE%FF"));
    // The overload for pairs escapes names and values separately and joins them; an empty pair is
    // not dropped but leaves a lone equals sign.
    EXPECT_EQ(form_urlencode({{"a b", "c"}, {"", ""}}), "a+b=c&=");
}

TEST(OperationPath, PathsAndRefusals) {
    struct Case {
        ReportOperation op;
        ActionType type;
        std::optional<std::uint64_t> record;
        std::string_view result;
    };
    // Without a record number, Submit and Draft go to the family's collection path; the other
    // operations need a number. NCO and CO training share the nco-training submit path. Zero is
    // not the same as no number: Submit passes with none, is refused as unavailable with 7, and
    // with 0 asks for a record to be opened.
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
        // The result column holds either the path or the error message, so a refusal with the
        // wrong wording fails too.
        EXPECT_EQ(path ? *path : path.error().message, c.result) << c.result;
    }
}

TEST(MergeRecordWithOptions, OptionsObjectOrTheWholeReply) {
    const auto record = json(R"({"training": {"id": 7}})");
    // Only an options member that is an object is unwrapped, and its sibling x is then dropped. If
    // it is an array or absent, the whole reply becomes the options, which is why the second case
    // ends up with options inside options.
    EXPECT_EQ(merge_record_with_options(record, json(R"({"options": {"regiments": []}, "x": 1})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"regiments": []}})"));
    EXPECT_EQ(merge_record_with_options(record, json(R"({"options": [1]})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"options": [1]}})"));
    EXPECT_EQ(merge_record_with_options(record, json(R"({"regiments": []})")),
              json(R"({"record": {"training": {"id": 7}}, "options": {"regiments": []}})"));
}

// The key is new on each call and the body is the same for all, so the cases below differ only in
// path, operation, type and record.
R::Mutation mutation(ActionType type, ReportOperation op, std::string path) {
    return R::Mutation{std::move(path), R"({"selectedStampId":1})", core::Uuid::random_v4(), op, type};
}

TEST(RestoreConfirmedReport, RefusesWrongRequestsAndLeavesTheStateAlone) {
    WorkflowState state(ActionType::Promotion);
    state.sheet = WorkflowSheet::Form{};
    // Stands for unsaved typing that a refused restore must not touch.
    state.fields["title"] = "unsaved";
    struct Case {
        WorkflowRequest request;
        std::optional<std::uint64_t> record;
        std::string_view message;
    };
    // A lookup is no mutation and is refused at once. For a mutation the path must fit exactly: a
    // trailing slash is enough to refuse it, and so is a path that names record 8 when the caller
    // says 7. An authorization without a record number gets the message that operation_path gives.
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
        // One state serves all the cases, so a change left behind by one refusal would also show
        // up in the next.
        auto result = restore_confirmed_report(state, c.request, c.record);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(state.fields.at("title"), "unsaved");
        EXPECT_TRUE(state.drafts.empty());
        EXPECT_FALSE(state.last_request);
    }
}

// "Is this the same report" is answered by the report's key alone. Report A
// (a new cadet training, or a change of record 42) comes back from its
// upload while the editor shows: A itself, or another report B of the same
// shape (kind, record, sheet and operation) or of another. B goes to its own
// home before A takes the form, or, with no home to go to, stays and A waits;
// A's answer is then applied over A's own fields, and B keeps what was typed.
TEST(RestoreConfirmedReport, KnowsTheReportByItsKeyAndParksTheOneShown) {
    // a_key marks report A in its request and wherever a case already holds A; b_key is used only
    // by the request waiting on the retry sheet.
    const core::Uuid a_key = core::Uuid::random_v4();
    const core::Uuid b_key = core::Uuid::random_v4();
    // Builds A as it was when confirmed, without a report key. This copy is passed to the restore,
    // which has to put the key on the report itself.
    const auto report_a = [&](bool change) {
        WorkflowState a(ActionType::CadetTraining);
        a.sheet = WorkflowSheet::Form{};
        a.fields = {{"cadetName", "Rook"}, {"summary", "A as confirmed"}};
        a.signature_data = "data:image/png;base64,AAAA";
        if (change) {
            a.record_number = 42;
            a.record_operation = ReportOperation::Update;
            a.record = json(R"({"training": {"id": 42}})");
        }
        return a;
    };
    // Both variants carry a_key. Path and operation follow the variant, since the restore checks
    // the path against the record number given with it.
    const auto request_a = [&](bool change) -> WorkflowRequest {
        return change
                   ? R::Mutation{"/cadet-trainings/42/update", "{}", a_key, ReportOperation::Update,
                                 ActionType::CadetTraining}
                   : R::Mutation{"/cadet-trainings", "{}", a_key, ReportOperation::Submit, ActionType::CadetTraining};
    };
    // B: typed on the review sheet, confirmed not yet.
    const auto report_b = [](ActionType kind, std::optional<std::uint64_t> record) {
        // B has no report key unless a case sets one, so a match in kind, record and operation is
        // all that could confuse it with A.
        WorkflowState b(kind);
        b.fields = {{"summary", "B as typed"}};
        b.record_number = record;
        if (record) {
            b.record_operation = ReportOperation::Update;
            b.record = json(R"({"training": {"id": 42}})");
        }
        b.sheet = WorkflowSheet::Operation{record ? ReportOperation::Update : ReportOperation::Submit};
        return b;
    };
    // Shown means the editor already held A, so there is no B; None means B had nothing to keep.
    // Draft is the slot for B's action type in editor.drafts, Leaving is the front of
    // editor.leaving, and Stays means the restore is refused.
    enum class B { None, Shown, Draft, Leaving, Stays };
    struct Case {
        const char* name;
        bool change;  // A is a change of record 42
        // A function rather than a value, because each answer changes the editor it is applied to.
        // It is called twice per answer, once for the editor and once for an untouched copy to
        // compare with.
        std::function<WorkflowState()> editor;
        B b;  // where B is once A is restored
        std::string_view refused = {};
    };
    const Case cases[] = {
        {"AShownOnItsSheet", false,
         [&] {
             WorkflowState shown = report_a(false);
             // The wording differs from the confirmed copy on purpose: it shows later which of the
             // two ended up on the form.
             shown.fields["summary"] = "A as shown";
             shown.report_key = a_key;
             shown.sheet = WorkflowSheet::Operation{ReportOperation::Submit};
             return shown;
         },
         B::Shown},
        {"AShownOnItsForm", true,
         [&] {
             WorkflowState shown = report_a(true);
             shown.fields["summary"] = "A as shown";
             shown.report_key = a_key;
             return shown;
         },
         B::Shown},
        {"ANewReportOfTheSameShape", false, [&] { return report_b(ActionType::CadetTraining, std::nullopt); },
         B::Draft},
        {"ANewReportOfAnotherKind", false, [&] { return report_b(ActionType::Promotion, std::nullopt); }, B::Draft},
        {"AReportWithAFileOfItsOwn", true,
         [&] {
             WorkflowState b = report_b(ActionType::CadetTraining, 42);
             // A key of its own is what lets this change of record 42 move to the leaving list.
             // The next case is the same report without a key, and there the restore is refused.
             b.report_key = core::Uuid::random_v4();
             return b;
         },
         B::Leaving},
        {"AChangeOfTheSameRecord", true, [&] { return report_b(ActionType::CadetTraining, 42); }, B::Stays,
         "Confirm or close the change of record #42 on screen first."},
        {"ANewReportWhosePlaceIsHeld", false,
         [&] {
             // Drafts are kept one per action type. C already fills the cadet training slot, and
             // moving B there would overwrite it, so B stays and A is refused.
             WorkflowState b = report_b(ActionType::CadetTraining, std::nullopt);
             auto parked = std::make_unique<WorkflowState>(ActionType::CadetTraining);
             parked->sheet = WorkflowSheet::Form{};
             parked->fields = {{"summary", "C parked"}};
             b.drafts[ActionType::CadetTraining] = std::move(parked);
             return b;
         },
         B::Stays, "Confirm or close the cadet training on screen first."},
        {"ARequestOnTheRetrySheet", false,
         [&] {
             WorkflowState b = report_b(ActionType::CadetTraining, std::nullopt);
             b.sheet = WorkflowSheet::RetryRequest{};
             // The editor remembers a single last_request, and a restore replaces it with A's.
             // Accepting A here would lose the request that the retry sheet is meant to resend.
             b.last_request =
                 R::Mutation{"/cadet-trainings", "{}", b_key, ReportOperation::Submit, ActionType::CadetTraining};
             return b;
         },
         B::Stays, "Resolve the previous request before starting another."},
        {"ARecordShownWithoutItsForm", true,
         [&] {
             // On the refresh sheet there is no form being edited, so A may take the editor
             // without B being kept anywhere.
             WorkflowState b = report_b(ActionType::CadetTraining, 42);
             b.sheet = WorkflowSheet::RefreshRecord{};
             return b;
         },
         B::None},
        {"AParkedWhileBIsShown", false,
         [&] {
             // Here A itself sits in the drafts. It has to leave its slot when it is restored, or
             // the editor would hold it twice, and B then goes into the slot for Promotion.
             WorkflowState b = report_b(ActionType::Promotion, std::nullopt);
             auto parked = std::make_unique<WorkflowState>(report_a(false));
             parked->report_key = a_key;
             // The parked copy lacks the signature, which the confirmed copy given to the restore
             // still has.
             parked->signature_data.reset();
             b.drafts[ActionType::CadetTraining] = std::move(parked);
             return b;
         },
         B::Draft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A success, a server failure and a rejected request, each applied to a newly built
        // editor.
        for (const std::uint32_t answer : {201u, 503u, 422u}) {
            SCOPED_TRACE(answer);
            WorkflowState editor = c.editor();
            const WorkflowState before = c.editor();
            const WorkflowRequest request = request_a(c.change);
            auto restored = restore_confirmed_report(
                editor, request, c.change ? std::optional<std::uint64_t>(42) : std::nullopt, report_a(c.change));
            // A refusal must leave sheet, text, pending request and drafts as they were. The break
            // skips the other two answers, since without a restore there is nothing to apply them
            // to.
            if (!c.refused.empty()) {
                ASSERT_FALSE(restored.ok());
                EXPECT_EQ(restored.error().message, c.refused);
                EXPECT_EQ(editor.sheet, before.sheet);
                EXPECT_EQ(field_text(editor, "summary"), field_text(before, "summary"));
                EXPECT_EQ(editor.last_request, before.last_request);
                EXPECT_EQ(editor.drafts.size(), before.drafts.size());
                break;
            }
            ASSERT_TRUE(restored.ok());
            // A on the form, on its operation's sheet, its request the one
            // a retry resends.
            EXPECT_EQ(editor.report_key, a_key);
            EXPECT_EQ(editor.sheet, WorkflowSheet(WorkflowSheet::Operation{request.get<R::Mutation>()->operation}));
            // The later checks need this: a retry after a 503 returns whatever is stored here.
            EXPECT_EQ(editor.last_request, request);
            // If A was already on screen, its text there is kept; otherwise the form is filled
            // from the confirmed copy.
            EXPECT_EQ(field_text(editor, "summary"), c.b == B::Shown ? "A as shown" : "A as confirmed");
            EXPECT_EQ(editor.record_number, c.change ? std::optional<std::uint64_t>(42) : std::nullopt);
            for (const auto& [kind, draft] : editor.drafts) EXPECT_NE(draft->report_key, a_key) << "A twice";
            // B in its own home.
            const auto b_home = [&]() -> const WorkflowState* {
                // Looks B up by the kind it had before, because the editor's own type is A's by
                // now. Each call searches again, so the check after the answer sees the current
                // state and not an old pointer.
                if (c.b == B::Draft) {
                    const auto it = editor.drafts.find(before.action_type);
                    return it == editor.drafts.end() ? nullptr : it->second.get();
                }
                if (c.b == B::Leaving) return editor.leaving.empty() ? nullptr : editor.leaving.front().get();
                return nullptr;
            };
            if (c.b == B::Draft || c.b == B::Leaving) {
                // An assertion, because the next line dereferences the result.
                ASSERT_TRUE(b_home()) << "B is nowhere";
                EXPECT_EQ(field_text(*b_home(), "summary"), "B as typed");
            }

            // A's answer is applied over A's fields; B stays where it went.
            api::ApiError error;
            error.status = answer;
            if (answer == 201) {
                // A new training comes back with an id of its own, 1001, while a change keeps 42.
                const core::Json saved = {{"ok", true},
                                          {"training", {{"id", c.change ? 42 : 1001}, {"status", "SUBMITTED"}}}};
                EXPECT_TRUE(apply_panel_response(editor, request, saved).is<ResponseOutcome::Saved>());
            } else {
                // Despite its name, this call also picks the next sheet: 503 leads to the retry
                // sheet with the request kept, 422 back to the form where the entries can be
                // corrected. In both cases A's text must survive.
                clear_record_permissions(editor, request, error);
                EXPECT_EQ(field_text(editor, "summary"), c.b == B::Shown ? "A as shown" : "A as confirmed");
                if (answer == 503) {
                    EXPECT_TRUE(editor.sheet.is<WorkflowSheet::RetryRequest>());
                    // The outcome must equal the original request as a whole, so a new key or a
                    // rebuilt body would fail here.
                    const WorkflowOutcome retried = handle_workflow_message(editor, wm::RetryLastRequest{}, nullptr);
                    EXPECT_EQ(retried, WorkflowOutcome::request(request)) << "Retry resends A's bytes and key";
                } else {
                    EXPECT_TRUE(editor.sheet.is<WorkflowSheet::Form>());
                }
            }
            if (c.b == B::Draft || c.b == B::Leaving) {
                ASSERT_TRUE(b_home()) << "B is gone after A's answer";
                EXPECT_EQ(field_text(*b_home(), "summary"), "B as typed");
            }
            // The parked B must also reach the saved drafts, where it is found under the wire name
            // of its own kind, not A's.
            if (c.b == B::Draft) {
                const core::Json drafts = write_drafts_json(editor).at("drafts");
                EXPECT_EQ(drafts.at(std::string(wire_name(before.action_type))).at("fields").at("summary"),
                          "B as typed");
            }
        }
    }
}

}  // namespace
}  // namespace workflow
