/*
 * Checks the functions that change or read a WorkflowState directly, without a panel or any
 * drawing. The first group swaps one state for another and follows what becomes of the old one:
 * parked in drafts by action type, moved to leaving, or dropped, while the options cache stays
 * with the editor. The second group edits the focused field, where limits and deletion count
 * characters and not bytes. The rest covers reading ids from fields, finding the highlighted
 * search result, labels and the loss of focus when the sheet changes.
 */
#include "workflow/workflow_state.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace workflow {
namespace {

namespace wm = workflow::workflow_message;

// Fills the parts that a parked draft has to lose (signature, focus, last request) next to one it
// has to keep (the title), so a single swap can show both.
WorkflowState editing(ActionType type) {
    WorkflowState state(type);
    state.sheet = WorkflowSheet::Form{};
    state.fields["title"] = "Drill";
    state.signature_data = "data:image/png;base64,AAAA";
    state.signature_label = "Confirmed drawn signature";
    state.focus = "title";
    state.last_request = WorkflowRequest::Record{7, false};
    return state;
}

// Parking strips whatever must not outlive the moment, keeps the fields, and leaves the shared
// parts with the editor: the draft has neither drafts nor cached options of its own.
TEST(InstallWorkflowState, KeepsAnUnsavedFormAsDraftWithoutSignatureOrLastRequest) {
    WorkflowState editor = editing(ActionType::Reprimand);
    // The confirmation of an operation still counts as editing the form. The draft is kept, but
    // its sheet goes back to Form, so reopening it does not land in the middle of a submit.
    editor.sheet = WorkflowSheet::Operation{ReportOperation::Submit};
    editor.options_cache[0] = core::Json{{"actionTypes", {"REPRIMAND"}}};

    install_workflow_state(editor, WorkflowState(ActionType::Promotion), KeepDraft::Yes);

    EXPECT_EQ(editor.action_type, ActionType::Promotion);
    ASSERT_TRUE(editor.drafts.contains(ActionType::Reprimand));
    const WorkflowState& draft = *editor.drafts.at(ActionType::Reprimand);
    EXPECT_TRUE(draft.sheet.is<WorkflowSheet::Form>());
    EXPECT_FALSE(draft.signature_data);
    EXPECT_EQ(draft.signature_label, "");
    EXPECT_FALSE(draft.last_request);
    EXPECT_FALSE(draft.focus);
    EXPECT_EQ(draft.fields.at("title"), "Drill");
    EXPECT_TRUE(draft.drafts.empty());
    EXPECT_FALSE(draft.options_cache[0]);
    ASSERT_TRUE(editor.options_cache[0]);

    // A reprimand open beside the parked one never pushes it out of its
    // place; one with a file of its own goes there instead.
    WorkflowState second = editing(ActionType::Reprimand);
    second.fields["title"] = "Second";
    // The report key is what sets this state apart from the parked one: it sends the state to
    // leaving when the place under its action type is already taken.
    second.report_key = core::Uuid::random_v4();
    // KeepDraft::No concerns the state being replaced, here the promotion, and not the one coming
    // in.
    install_workflow_state(editor, std::move(second), KeepDraft::No);
    install_workflow_state(editor, WorkflowState(ActionType::Demotion), KeepDraft::Yes);
    EXPECT_EQ(editor.drafts.size(), 1u);  // the promotion on its start sheet left no draft
    EXPECT_EQ(editor.drafts.at(ActionType::Reprimand)->fields.at("title"), "Drill");
    ASSERT_EQ(editor.leaving.size(), 1u);
    EXPECT_EQ(editor.leaving[0]->fields.at("title"), "Second");
    EXPECT_TRUE(editor.options_cache[0]);
}

// Two separate reasons prevent a draft: a sheet on which nothing is being edited, and a record
// number, which means the panel already holds the record.
TEST(InstallWorkflowState, KeepsNoDraftOfStoredRecordsOrNonEditingSheets) {
    const WorkflowSheet sheets[] = {WorkflowSheet::StartRecord{}, WorkflowSheet::RefreshRecord{},
                                    WorkflowSheet::RetryRequest{}, WorkflowSheet::OpenRecord{true}};
    for (const auto& sheet : sheets) {
        WorkflowState editor = editing(ActionType::Promotion);
        editor.sheet = sheet;
        install_workflow_state(editor, WorkflowState(ActionType::Demotion), KeepDraft::Yes);
        EXPECT_TRUE(editor.drafts.empty()) << sheet.value.index();
    }
    WorkflowState stored = editing(ActionType::Promotion);
    // The sheet is still Form here, so the record number alone must be enough to prevent the
    // draft.
    stored.record_number = 12;
    install_workflow_state(stored, WorkflowState(ActionType::Demotion), KeepDraft::Yes);
    EXPECT_TRUE(stored.drafts.empty());
}

// Drafts and cached options belong to the editor. Those that arrive inside the new state are
// discarded, even into a place the editor has empty: options_cache[0] stays unset although the new
// state brought an object for it.
TEST(InstallWorkflowState, DropsWhatTheNewStateBroughtAndCarriesTheEditorsOwn) {
    WorkflowState editor(ActionType::Promotion);
    editor.options_cache[1] = core::Json(nullptr);  // loaded and refused
    editor.drafts[ActionType::Demotion] = std::make_unique<WorkflowState>(ActionType::Demotion);

    // The state is moved out before its entry is erased, because erasing destroys the object that
    // the map owns.
    WorkflowState taken = std::move(*editor.drafts.at(ActionType::Demotion));
    editor.drafts.erase(ActionType::Demotion);
    taken.drafts[ActionType::CoTraining] = std::make_unique<WorkflowState>(ActionType::CoTraining);
    taken.options_cache[0] = core::Json::object();
    install_workflow_state(editor, std::move(taken), KeepDraft::Yes);

    EXPECT_TRUE(editor.drafts.empty());
    EXPECT_FALSE(editor.options_cache[0]);
    ASSERT_TRUE(editor.options_cache[1]);
    EXPECT_TRUE(editor.options_cache[1]->is_null());
}

// The query holds 160 characters and other fields 4,000. Text beyond the limit is cut, and the
// call still returns true, since false means that no field has the focus.
TEST(TypeIntoFocusedField, CapsQueryAndOtherFields) {
    WorkflowState state;
    EXPECT_FALSE(type_into_focused_field(state, "x"));
    EXPECT_TRUE(state.fields.empty());

    state.focus = "query";
    EXPECT_TRUE(type_into_focused_field(state, std::string(200, 'a')));
    EXPECT_EQ(state.fields.at("query"), std::string(160, 'a'));

    state.focus = "summary";
    // The last character takes two bytes, so the field is 4,001 bytes but exactly 4,000 characters
    // long. A limit counted in bytes would cut that character in half.
    state.fields["summary"] = std::string(3999, 'b') + "\u00e9";  // 4,000 characters
    EXPECT_TRUE(type_into_focused_field(state, "more"));
    EXPECT_EQ(core::count_chars(state.fields.at("summary")), 4000u);
    EXPECT_TRUE(state.fields.at("summary").ends_with("\u00e9"));
}

// Line feeds survive in reason, in evidenceLinks and in a rubric's notes, but not in a title or a
// rubric's score. The other control characters are dropped everywhere.
TEST(TypeIntoFocusedField, KeepsLineFeedsOnlyInMultiLineFields) {
    struct Case {
        const char* key;
        const char* stored;
    };
    const Case cases[] = {
        {"reason", "a\nb"},        {"title", "ab"},           {"rubric.s1.notes", "a\nb"},
        {"rubric.s1.score", "ab"}, {"evidenceLinks", "a\nb"},
    };
    for (const auto& c : cases) {
        WorkflowState state;
        state.focus = c.key;
        // The bytes C2 85 are the UTF-8 form of the control character U+0085. The literal is split
        // before "b" because b is a hex digit and would otherwise be read as part of the \x85
        // escape.
        type_into_focused_field(state,
                                "a\n\x01\x7f\xc2\x85"
                                "b");  // controls dropped
        EXPECT_EQ(state.fields.at(c.key), c.stored) << c.key;
    }
}

TEST(BackspaceFocusedField, RemovesOneWholeCharacterAndCreatesNothing) {
    WorkflowState state;
    EXPECT_FALSE(backspace_focused_field(state));
    state.focus = "title";
    // True means that a field has the focus, not that something was removed. The missing key must
    // stay missing, so a mere backspace leaves no empty entry behind.
    EXPECT_TRUE(backspace_focused_field(state));
    EXPECT_FALSE(state.fields.contains("title"));

    state.fields["title"] = "Caf\u00e9";
    EXPECT_TRUE(backspace_focused_field(state));
    EXPECT_EQ(state.fields.at("title"), "Caf");
    state.fields["title"] = "\xF0\x9F\x98\x80";  // one four-byte character
    backspace_focused_field(state);
    EXPECT_EQ(state.fields.at("title"), "");
}

// One leading plus and leading zeros are accepted; spaces, signs beyond that and trailing letters
// are not. 18446744073709551615 is the largest 64-bit value and passes, and one more must be
// refused instead of wrapping round to 0.
TEST(RequireField, AcceptsOnlyPositiveDecimalIds) {
    struct Case {
        const char* value;
        std::optional<std::uint64_t> id;
    };
    const Case cases[] = {
        {"+12", 12}, {"12", 12}, {"007", 7},  {"18446744073709551615", UINT64_MAX}, {"", {}},    {"+", {}},
        {"-5", {}},  {"0", {}},  {"12a", {}}, {"18446744073709551616", {}},         {" 12", {}}, {"++1", {}},
    };
    for (const auto& c : cases) {
        WorkflowState state;
        state.fields["targetUserId"] = c.value;
        auto result = require_field(state, "targetUserId");
        if (c.id) {
            ASSERT_TRUE(result.ok()) << c.value;
            EXPECT_EQ(*result, *c.id);
        } else {
            ASSERT_FALSE(result.ok()) << c.value;
            // The message uses the field's label and not its key, so targetUserId appears as
            // "Subject". A missing key and an empty or malformed value are reported alike.
            EXPECT_EQ(result.error().message, "Select Subject first.");
        }
    }
    WorkflowState missing;
    EXPECT_EQ(require_field(missing, "sourceRegimentId").error().message, "Select Source regiment first.");
}

// The function returns the message that picks the highlighted result, or nothing. It returns one
// only while the trimmed query equals the query that was searched, so that a key press cannot pick
// from a list belonging to older text.
TEST(SearchIsStale, PicksTheHighlightOnlyForTheShownResults) {
    WorkflowState state;
    state.search_results = {{"1", "A", nullptr}, {"2", "B", nullptr}, {"3", "C", nullptr}};
    state.searched_query = "jon";
    state.highlighted_result = 1;
    state.fields["query"] = "  jon\t";
    EXPECT_EQ(search_is_stale(state), WorkflowMessage(wm::PickSearchResult{1}));

    state.fields["query"] = "jo";
    EXPECT_FALSE(search_is_stale(state));
    state.fields["query"] = "jon";
    state.highlighted_result.reset();
    EXPECT_FALSE(search_is_stale(state));
    // There are three results, so index 3 is one past the end and must give nothing.
    state.highlighted_result = 3;
    EXPECT_FALSE(search_is_stale(state));
}

TEST(FieldLabel, NamesKnownKeysAndEchoesOthers) {
    EXPECT_EQ(field_label("targetUserId"), "Subject");
    EXPECT_EQ(field_label("evidenceSkippedReason"), "Reason for skipping evidence");
    EXPECT_EQ(field_label("rubric.s1.score"), "rubric.s1.score");
}

// The final call returns false because changing the sheet has already removed the focus and
// nothing is left to clear.
TEST(SetWorkflowSheet, ClearsFocus) {
    WorkflowState state;
    state.focus = "query";
    set_workflow_sheet(state, WorkflowSheet::Choices{"severity"});
    EXPECT_FALSE(state.focus);
    EXPECT_EQ(state.sheet, WorkflowSheet(WorkflowSheet::Choices{"severity"}));
    EXPECT_FALSE(clear_field_focus(state));
}

}  // namespace
}  // namespace workflow
