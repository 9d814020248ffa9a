// The review action dispatch as a table: the workspace's state, the action,
// what the shell gets back and which fields changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "review_fixtures.h"
#include "review_tools/review_actions.h"
#include "testing/review_setup.h"

namespace {

using review_tools::ReviewAction;
namespace ra = review_tools::review_action;
using review_tools::ReviewChangeType;
using review_tools::ReviewJob;
using review_tools::ReviewSection;
using review_tools::ReviewWorkspace;
using workflow::ActionType;

// Starting points for the rows, built by make(). From NoAccess on they stack up: Ready is NoAccess
// with a snapshot, a selected clip and its media, and Drafting and Pending each add one thing to
// Ready.
enum class State { Closed, Loading, NoAccess, Ready, Drafting, Pending };

// Fills the workspace in stages and returns as soon as the asked state is reached, so the order of
// the blocks matters: a field set higher up is part of every state that gets past it. A field
// added above the snapshot line would also change the NoAccess rows.
ReviewWorkspace make(State state) {
    ReviewWorkspace w = review_tools::new_review_workspace();
    if (state == State::Closed) return w;
    // The same type and number as Editor's defaults, so a row that gives no editor acts on the
    // record this workspace already has open.
    test_setup::review_fields(w).action_type = ActionType::CadetTraining;
    test_setup::review_fields(w).record_number = 501;
    // Only what the request leaves in the workspace matters here, so the returned job is dropped.
    if (state == State::Loading) {
        (void)review_tools::new_review_request(w, review_tools::LoadJob{});
        return w;
    }
    // A record is known but there is no snapshot and no request under way, which is what tells
    // this state from Loading and Ready.
    if (state == State::NoAccess) return w;
    test_setup::review_fields(w).snapshot = std::make_unique<review_tools::Snapshot>(review_fixtures::full_snapshot());
    test_setup::review_fields(w).selected_clip = "drill-1";
    test_setup::review_fields(w).position_ms = 1500;
    // Any bytes will do: the rows test only whether a frame is there and whether it is still the
    // same one.
    test_setup::review_fields(w).frame = std::vector<std::uint8_t>{1, 2, 3};
    // The media is given the workspace's own session flag, not a fresh one, so both belong to the
    // same session, as the seek row needs when it checks that flag and media are kept.
    test_setup::review_fields(w).clip_media =
        std::make_shared<review_tools::ReviewMedia>(review_tools::MediaReaderContext{}, 1000, w.view().session_open);
    if (state == State::Drafting) {
        test_setup::review_fields(w).draft = review_fixtures::draft(ReviewChangeType::Comment, "Sharp");
        test_setup::review_fields(w).draft_text_active = true;
    }
    if (state == State::Pending) {
        // The request is made first so that the stored change carries real request and session
        // ids; the retry row compares the job it gets back with exactly these.
        auto job = *review_tools::new_review_request(w, review_tools::MutateJob{"{\"a\":1}", core::Uuid::random_v4()});
        test_setup::review_fields(w).pending_change = review_tools::clone_review_job(job);
        test_setup::review_fields(w).request_in_flight = false;  // its outcome came back unknown
    }
    return w;
}

// The record editor: a saved record of this type and number, shown on its
// record sheet or on another sheet.
struct Editor {
    // The defaults describe the record that make() opens. Rows for other records, or for a record
    // that cannot be opened, pass their own Editor.
    ActionType type = ActionType::CadetTraining;
    // Without a value the record is unsaved. Zero is a value but no valid record number, and the
    // table expects Open to refuse both in the same words.
    std::optional<std::uint64_t> number = 501;
    bool other_sheet = false;

    // Builds a fresh WorkflowState on each call, so no row can see what an earlier dispatch did to
    // the editor.
    workflow::WorkflowState state() const {
        workflow::WorkflowState editor(type);
        editor.record_number = number;
        if (other_sheet) {
            editor.sheet = workflow::WorkflowSheet::Operation{};
        } else {
            // This is the sheet from which the Open rows succeed; with the Operation sheet, the
            // same saved record is refused.
            editor.sheet = workflow::WorkflowSheet::RefreshRecord{};
        }
        return editor;
    }
};
// Fixes only the sheet. The number is passed on as it is, so rows also use this for record number
// 0 and for no number at all.
Editor saved(ActionType type, std::optional<std::uint64_t> number) { return {type, number, false}; }

// What the shell gets: nothing, this sentence, or a job of this kind.
struct Expect {
    // Load, Mutate and Frame each stand for one alternative of the job's kind; the loop at the end
    // of the table test maps them. A new value here needs its own case there.
    enum { Nothing, Message, Load, Mutate, Frame } kind;
    // Compared only when kind is Message; the other rows leave it empty.
    std::string text;
};
constexpr auto nothing = Expect{Expect::Nothing, ""};
Expect message(std::string_view text) { return {Expect::Message, std::string(text)}; }

// One case of the table. Rows are filled by position, so the order of the fields is part of every
// row, and a new field belongs at the end with a default, as editor has, or each row must be
// changed.
struct Row {
    const char* name;
    State state;
    // Runs after make() and before the copy is taken, so its changes count as the state before the
    // action. Empty braces give an empty function, which the loop skips.
    std::function<void(ReviewWorkspace&)> tweak;
    ReviewAction action;
    Expect expect;
    // Checks on the workspace after, given a copy of what it was before.
    std::function<void(const ReviewWorkspace& after, const ReviewWorkspace& before, const ReviewJob* job)> check;
    // Last and with a default, so that rows for which the editor plays no part can leave it out.
    Editor editor = {};
};

// The fields a refusal must leave alone.
void unchanged(const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob*) {
    EXPECT_EQ(a.view().section, b.view().section);
    EXPECT_EQ(a.view().selected_clip, b.view().selected_clip);
    EXPECT_EQ(a.view().position_ms, b.view().position_ms);
    EXPECT_EQ(a.view().draft, b.view().draft);
    // These two together show that no request was started: the flag alone would miss one in the
    // Loading rows, where it is already set, but a new request would have a new id.
    EXPECT_EQ(a.view().request_in_flight, b.view().request_in_flight);
    EXPECT_EQ(a.view().request_id, b.view().request_id);
    // Compares the pointers, not the values behind them: a refusal that put a new, equally open
    // flag in place would still fail here. The same goes for clip_media below.
    EXPECT_EQ(a.view().session_open, b.view().session_open);
    EXPECT_EQ(a.view().clip_media, b.view().clip_media);
    // Compares the bytes themselves, since the copy has a frame of its own.
    EXPECT_EQ(a.view().frame, b.view().frame);
}

// Copies field by field. The snapshot, the playback and the scroll offset are not carried over, so
// a check must read those from `after` only; a row that needs another field from `before` must
// have it added here.
ReviewWorkspace copy_of(const ReviewWorkspace& w) {
    ReviewWorkspace c;
    // The view is read-only, so the writes go through the test access to the fields.
    auto& f = test_setup::review_fields(c);
    const auto& v = w.view();
    f.selected_trainer = v.selected_trainer;
    f.draft = v.draft;
    f.message = v.message;
    f.selected_clip = v.selected_clip;
    f.selected_criterion = v.selected_criterion;
    f.frame = v.frame;
    f.pending_change = v.pending_change;
    f.record_number = v.record_number;
    f.action_type = v.action_type;
    // Shares the flag with the original instead of copying its value. When the dispatch ends the
    // old session, the copy sees it, which is how rows find `b.view().session_open->load()` false
    // although `b` was taken earlier.
    f.session_open = v.session_open;
    f.session_id = v.session_id;
    f.position_ms = v.position_ms;
    f.clip_media = v.clip_media;
    f.request_in_flight = v.request_in_flight;
    f.request_id = v.request_id;
    f.draft_text_active = v.draft_text_active;
    f.section = v.section;
    return c;
}

// std::get throws if the job is of another kind, and the pointer is not tested here. Use it only
// in rows that expect Frame, since the loop has by then asserted both.
const review_tools::FrameJob& frame_of(const ReviewJob* job) { return std::get<review_tools::FrameJob>(job->kind); }

// Every row gets a workspace of its own, so rows do not depend on their order. A failed ASSERT in
// the loop ends the whole test, and later rows are not run; one inside a row's check leaves only
// that check.
TEST(ReviewDispatch, Table) {
    const std::vector<Row> rows = {
        {"Open a saved CO training",
         State::Closed,
         {},
         ra::Open{},
         {Expect::Load, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob* job) {
             // The closed workspace had no type or number, so both values can only have come from
             // the row's editor.
             EXPECT_EQ(a.view().action_type, ActionType::CoTraining);
             EXPECT_EQ(a.view().record_number, 77u);
             EXPECT_TRUE(a.view().request_in_flight);
             // The job and the workspace must agree on both ids, or the answer could not be
             // matched to the request that is waiting for it.
             EXPECT_EQ(job->request_id, a.view().request_id);
             EXPECT_EQ(job->session_id, a.view().session_id);
         },
         saved(ActionType::CoTraining, 77)},
        {"Open over an open review: a new session",
         State::Ready,
         {},
         ra::Open{},
         {Expect::Load, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob*) {
             EXPECT_NE(a.view().session_id, b.view().session_id);
             // Read through the copy, which still points to the old session's flag; `a` already
             // has the new session's.
             EXPECT_FALSE(b.view().session_open->load());
             // The old review's data is gone at once, not only when the new load answers.
             EXPECT_FALSE(a.view().snapshot);
         }},
        {"Open while loading is honoured",
         State::Loading,
         {},
         ra::Open{},
         {Expect::Load, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob*) {
             // A request already under way does not block Open: it gets a new request and a new
             // session in place of the first.
             EXPECT_NE(a.view().request_id, b.view().request_id);
             EXPECT_NE(a.view().session_id, b.view().session_id);
         }},
        {"Open a promotion",
         State::Closed,
         {},
         ra::Open{},
         message(review_tools::open_saved_training_text),
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) { EXPECT_FALSE(a.view().action_type); },
         saved(ActionType::Promotion, 77)},
        {"Open record number 0",
         State::Closed,
         {},
         ra::Open{},
         message(review_tools::open_saved_training_text),
         unchanged,
         saved(ActionType::CadetTraining, 0)},
        {"Open an unsaved record",
         State::Closed,
         {},
         ra::Open{},
         message(review_tools::open_saved_training_text),
         unchanged,
         saved(ActionType::CadetTraining, std::nullopt)},
        {"Open from another sheet",
         State::Closed,
         {},
         ra::Open{},
         message(review_tools::open_saved_training_text),
         unchanged,
         Editor{ActionType::CadetTraining, 501, true}},
        {"Refresh while closed", State::Closed, {}, ra::Refresh{}, nothing, unchanged},
        {"Close while loading",
         State::Loading,
         {},
         ra::Close{},
         nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob*) {
             EXPECT_FALSE(review_tools::review_is_open(a));
             // Closing turns the session's flag off even though its load is still under way.
             EXPECT_FALSE(b.view().session_open->load());
         }},
        {"Select a section while loading",
         State::Loading,
         {},
         ra::SelectSection{ReviewSection::Team},
         nothing,
         unchanged},
        {"Confirm while loading", State::Loading, {}, ra::ConfirmChange{}, nothing, unchanged},
        {"Retry while loading", State::Loading, {}, ra::RetryPending{}, nothing, unchanged},
        {"Section without access",
         State::NoAccess,
         {},
         ra::SelectSection{ReviewSection::Team},
         message(review_tools::refresh_access_text),
         unchanged},
        {"Refresh without access",
         State::NoAccess,
         {},
         ra::Refresh{},
         {Expect::Load, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             // Refresh needs no snapshot: it is the way out of this state, where selecting a
             // section is refused.
             EXPECT_TRUE(a.view().request_in_flight);
         }},
        {"Retry with nothing pending",
         State::NoAccess,
         {},
         ra::RetryPending{},
         message(review_tools::no_pending_change_text),
         unchanged},
        {"Retry the pending change",
         State::Pending,
         {},
         ra::RetryPending{},
         {Expect::Mutate, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob* job) {
             const auto& sent = std::get<review_tools::MutateJob>(job->kind);
             const auto& kept = std::get<review_tools::MutateJob>(b.view().pending_change->kind);
             EXPECT_EQ(sent, kept);  // the same bytes and key
             // A retry goes out under the ids of the first attempt, where a fresh request would
             // have a new one.
             EXPECT_EQ(job->request_id, b.view().pending_change->request_id);
             EXPECT_EQ(job->session_id, b.view().pending_change->session_id);
             EXPECT_EQ(a.view().request_id, job->request_id);
             EXPECT_TRUE(a.view().request_in_flight);
             // Starting the retry does not clear the change; it stays for as long as its outcome
             // is unknown.
             EXPECT_TRUE(a.view().pending_change);
         }},
        {"Anything else while pending",
         State::Pending,
         {},
         ra::SelectSection{ReviewSection::Team},
         message(review_tools::retry_pending_text),
         unchanged},
        {"Seek past the end",
         State::Ready,
         {},
         ra::SeekMoment{"drill-1", 700'000},
         {Expect::Frame, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob* job) {
             // The last moment that can be shown is the duration less one: 700,000 is past the end
             // of a 600,000 ms clip, so it becomes 599,999.
             EXPECT_EQ(frame_of(job).at_ms, 599'999u);
             EXPECT_EQ(frame_of(job).duration_ms, 600'000u);
             EXPECT_EQ(a.view().position_ms, 599'999u);
             // The same recording stays open.
             EXPECT_EQ(frame_of(job).clip_media, b.view().clip_media);
             EXPECT_EQ(a.view().session_open, b.view().session_open);
             // The frame of the old position is dropped, so it cannot pass for the one just asked
             // for.
             EXPECT_FALSE(a.view().frame);
         }},
        {"Open another clip",
         State::Ready,
         {},
         ra::OpenClip{"radio-2"},
         {Expect::Frame, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace& b, const ReviewJob* job) {
             // Another clip starts from its beginning; the 1500 set by make() belonged to the clip
             // before.
             EXPECT_EQ(frame_of(job).at_ms, 0u);
             // The media held so far is that of drill-1, so neither the job nor the workspace may
             // keep it for radio-2.
             EXPECT_FALSE(frame_of(job).clip_media);
             EXPECT_FALSE(a.view().clip_media);
             // Each opened clip has its own flag: the old one is turned off, and the job shares
             // the new one with the workspace, so turning that off later reaches the job too.
             EXPECT_NE(a.view().session_open, b.view().session_open);
             EXPECT_FALSE(b.view().session_open->load());
             EXPECT_EQ(frame_of(job).session_open, a.view().session_open);
             EXPECT_EQ(a.view().selected_clip, "radio-2");
         }},
        {"Open a clip not in the review",
         State::Ready,
         {},
         ra::OpenClip{"gone"},
         message(review_tools::recording_unavailable_text),
         unchanged},
        {"Step back past 0",
         State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).position_ms = 300; },
         ra::Step{-1000},
         {Expect::Frame, ""},
         [](const ReviewWorkspace&, const ReviewWorkspace&, const ReviewJob* job) {
             // 300 - 1000 would be -700, so the step stops at 0 and does not wrap around in the
             // unsigned position.
             EXPECT_EQ(frame_of(job).at_ms, 0u);
         }},
        {"Step past the end",
         State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).position_ms = 599'500; },
         ra::Step{1000},
         {Expect::Frame, ""},
         [](const ReviewWorkspace&, const ReviewWorkspace&, const ReviewJob* job) {
             // 599,500 + 1000 is 600,500, which is held to the last moment, 599,999, as for a
             // seek.
             EXPECT_EQ(frame_of(job).at_ms, 599'999u);
         }},
        {"Step without a clip", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).selected_clip.reset(); }, ra::Step{1000},
         message(review_tools::select_clip_text), unchanged},
        {"Play without media", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).clip_media.reset(); }, ra::TogglePlayback{},
         message(review_tools::open_recording_text), unchanged},
        {"Stop playing", State::Ready,
         [](ReviewWorkspace& w) {
             // A player fed by a channel stands in for a real decoder. The sender goes away when
             // this function returns, so no message ever comes; the row needs only that a playback
             // exists.
             auto [sender, receiver] = core::make_bounded_channel<review_tools::PreviewPlayer::Message>(1);
             test_setup::review_fields(w).playback =
                 review_tools::Playback{review_tools::PreviewPlayer::fed_by(std::move(receiver)), {}, 0};
         },
         ra::TogglePlayback{}, nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) { EXPECT_FALSE(a.view().playback); }},
        {"Unknown criterion",
         State::Ready,
         {},
         ra::SelectCriterion{"nope"},
         message(review_tools::action_unavailable_text),
         unchanged},
        {"Known criterion and trainer", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).selected_trainer = 3001; }, ra::SelectCriterion{"radio"},
         nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             EXPECT_EQ(a.view().selected_criterion, "radio");
         }},
        {"Unknown trainer",
         State::Ready,
         {},
         ra::SelectTrainer{9},
         message(review_tools::action_unavailable_text),
         unchanged},
        {"Task without a trainer",
         State::Ready,
         {},
         ra::PrepareChange(ReviewChangeType::AssignTask, 0),
         message(review_tools::select_trainer_text),
         unchanged},
        {"Comment without a frame", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).frame.reset(); },
         ra::PrepareChange(ReviewChangeType::Comment, 0), message(review_tools::choose_frame_text), unchanged},
        {"Link without a criterion",
         State::Ready,
         {},
         ra::PrepareChange(ReviewChangeType::LinkCriterion, 0),
         message(review_tools::select_criterion_text),
         unchanged},
        {"Resolve a resolved comment",
         State::Ready,
         {},
         ra::PrepareChange(ReviewChangeType::ResolveComment, 8),
         message(review_tools::action_unavailable_text),
         unchanged},
        {"Prepare a comment",
         State::Ready,
         {},
         ra::PrepareChange(ReviewChangeType::Comment, 0),
         nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             // The assertion keeps the lines below from reading an empty draft. The clip and
             // position expected there are those make() put in the workspace.
             ASSERT_TRUE(a.view().draft);
             EXPECT_EQ(a.view().draft->clip_id, "drill-1");
             EXPECT_EQ(a.view().draft->at_ms, 1500u);
             EXPECT_EQ(a.view().draft->revision, 4u);
             // A comment goes straight to typing its text, unlike the link in the next row.
             EXPECT_TRUE(a.view().draft_text_active);
         }},
        {"Prepare a link: the score waits", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).selected_criterion = "drill"; },
         ra::PrepareChange(ReviewChangeType::LinkCriterion, 0), nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             ASSERT_TRUE(a.view().draft);
             EXPECT_EQ(a.view().draft->criterion_id, "drill");
             // The draft is there but typing is not yet on; the next row turns it on with
             // EditDraftText.
             EXPECT_FALSE(a.view().draft_text_active);
         }},
        {"Edit a scorable link's text", State::Ready,
         [](ReviewWorkspace& w) {
             // Sets up by hand the draft that the row above ends with. Typing is left off, so the
             // check can see the action turn it on.
             test_setup::review_fields(w).selected_criterion = "drill";
             test_setup::review_fields(w).draft = review_fixtures::draft(ReviewChangeType::LinkCriterion);
             test_setup::review_fields(w).draft->criterion_id = "drill";
         },
         ra::EditDraftText{}, nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             EXPECT_TRUE(a.view().draft_text_active);
         }},
        {"Confirm a draft",
         State::Drafting,
         {},
         ra::ConfirmChange{},
         {Expect::Mutate, ""},
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob* job) {
             ASSERT_TRUE(a.view().pending_change);
             // What is kept must equal what is sent, key included, because a retry later sends the
             // kept one again.
             EXPECT_EQ(std::get<review_tools::MutateJob>(a.view().pending_change->kind),
                       std::get<review_tools::MutateJob>(job->kind));
             EXPECT_EQ(a.view().pending_change->request_id, job->request_id);
             EXPECT_TRUE(a.view().draft);  // until the result arrives
             // The draft stays but can no longer be typed into while its request is under way.
             EXPECT_FALSE(a.view().draft_text_active);
             EXPECT_TRUE(a.view().request_in_flight);
         }},
        {"Confirm without a draft",
         State::Ready,
         {},
         ra::ConfirmChange{},
         message(review_tools::prepare_change_text),
         unchanged},
        {"Cancel a draft",
         State::Drafting,
         {},
         ra::CancelChange{},
         nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             EXPECT_FALSE(a.view().draft);
             EXPECT_FALSE(a.view().draft_text_active);
         }},
        {"Select a visible section", State::Drafting,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).scroll_offset = 40; },
         ra::SelectSection{ReviewSection::Team}, nothing,
         [](const ReviewWorkspace& a, const ReviewWorkspace&, const ReviewJob*) {
             EXPECT_EQ(a.view().section, ReviewSection::Team);
             // The tweak had scrolled to 40; the new section starts at its top.
             EXPECT_EQ(a.view().scroll_offset, 0.0f);
             // The draft from the Drafting state is dropped along with the section it was made in.
             EXPECT_FALSE(a.view().draft);
         }},
        {"Select a hidden section", State::Ready,
         [](ReviewWorkspace& w) { test_setup::review_fields(w).snapshot->permissions.view_team = false; },
         ra::SelectSection{ReviewSection::Team}, message(review_tools::action_unavailable_text), unchanged},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReviewWorkspace w = make(row.state);
        if (row.tweak) row.tweak(w);
        // Must come after the tweak and before the dispatch: earlier, the tweak would look like an
        // effect of the action; later, there would be nothing to compare.
        const ReviewWorkspace before = copy_of(w);
        auto result = review_tools::dispatch_review_action(w, row.action, row.editor.state());
        // Points into `result`, which must outlive it, and is null when the answer is nothing or a
        // sentence.
        const ReviewJob* job = std::get_if<ReviewJob>(&result.value);
        switch (row.expect.kind) {
            case Expect::Nothing:
                EXPECT_TRUE(std::holds_alternative<std::monostate>(result.value));
                break;
            case Expect::Message:
                // Asserted, not just expected, because std::get on the next line would throw for
                // another alternative.
                ASSERT_TRUE(std::holds_alternative<std::string>(result.value));
                EXPECT_EQ(std::get<std::string>(result.value), row.expect.text);
                break;
            case Expect::Load:
                // Stops here on a missing job, since both the next line and the row's check read
                // through the pointer.
                ASSERT_TRUE(job);
                EXPECT_TRUE(std::holds_alternative<review_tools::LoadJob>(job->kind));
                break;
            case Expect::Mutate:
                ASSERT_TRUE(job);
                EXPECT_TRUE(std::holds_alternative<review_tools::MutateJob>(job->kind));
                break;
            case Expect::Frame:
                ASSERT_TRUE(job);
                EXPECT_TRUE(std::holds_alternative<review_tools::FrameJob>(job->kind));
                break;
        }
        // Runs only once the kind of answer is known to be right where a job is expected. In rows
        // that expect nothing or a message, `job` is null and the check must not use it.
        if (row.check) row.check(w, before, job);
    }
}

}  // namespace
