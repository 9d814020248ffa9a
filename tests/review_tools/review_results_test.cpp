// Applying review job results: the identity rule, snapshots (sections,
// selections, notices), and panel errors by status and code.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "review_fixtures.h"
#include "review_tools/review_actions.h"
#include "review_tools/review_jobs.h"
#include "testing/review_setup.h"

namespace {

using review_tools::ReviewJob;
using review_tools::ReviewJobOutcome;
using review_tools::ReviewWorkspace;
using review_tools::Snapshot;

// Builds a panel refusal by hand. Without a code it stands for an answer that gave none. The
// default message ends with a full stop, which matters where another sentence is appended to it.
api::ApiError panel_error(std::uint32_t status, std::optional<std::string> code = std::nullopt,
                          std::string message = "The panel refused the change.") {
    api::ApiError error;
    error.status = status;
    error.code = std::move(code);
    error.message = std::move(message);
    return error;
}

// An open review with a snapshot, selections, a frame of open media, a
// draft and, for a change, the pending request that is in flight.
struct Scene {
    ReviewWorkspace w = review_tools::new_review_workspace();
    // The flag the scene started with. The workspace may replace its own, so tests look here to
    // see whether the first media readers were told to stop.
    review_tools::SessionFlag first_flag;
    // The sending end of the player's channel. Keeping it lets a test find out whether the
    // workspace dropped the player, since sending then fails.
    std::optional<core::ChannelSender<review_tools::PreviewPlayer::Message>> playback_feed;
    ReviewJob job;

    // With true the scene has a change in flight and a pending copy of it; with false it has a
    // load in flight and nothing pending. The rest is the same except whether the draft's text is
    // being edited.
    explicit Scene(bool change) {
        test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
        test_setup::review_fields(w).record_number = 501;
        test_setup::review_fields(w).snapshot = std::make_unique<Snapshot>(review_fixtures::full_snapshot());
        test_setup::review_fields(w).selected_clip = "drill-1";
        test_setup::review_fields(w).selected_criterion = "drill";
        test_setup::review_fields(w).selected_trainer = 3001;
        test_setup::review_fields(w).position_ms = 1500;
        test_setup::review_fields(w).frame = std::vector<std::uint8_t>{1, 2, 3};
        // The media holds the workspace's current flag, as real media does, so clearing that flag
        // closes it.
        test_setup::review_fields(w).clip_media = std::make_shared<review_tools::ReviewMedia>(
            review_tools::MediaReaderContext{}, 1000, w.view().session_open);
        test_setup::review_fields(w).draft = review_fixtures::draft(review_tools::ReviewChangeType::Comment, "Sharp");
        // While a change is in flight its text is no longer being edited, so the editor is active
        // only in the load scene.
        test_setup::review_fields(w).draft_text_active = !change;
        test_setup::review_fields(w).section = review_tools::ReviewSection::Team;
        auto [sender, receiver] = core::make_bounded_channel<review_tools::PreviewPlayer::Message>(1);
        playback_feed.emplace(std::move(sender));
        // The player reads from the channel above and not from a decoder, so the test controls
        // both ends of it.
        test_setup::review_fields(w).playback = review_tools::Playback{
            review_tools::PreviewPlayer::fed_by(std::move(receiver)), std::chrono::steady_clock::now(), 0};
        first_flag = w.view().session_open;
        // The request is made after the record is set, because the job carries the record's kind
        // and number along with the session and request ids.
        if (change) {
            job = *review_tools::new_review_request(w, review_tools::MutateJob{"{\"a\":1}", core::Uuid::random_v4()});
            test_setup::review_fields(w).pending_change = review_tools::clone_review_job(job);
        } else {
            job = *review_tools::new_review_request(w, review_tools::LoadJob{});
        }
    }

    void apply(ReviewJobOutcome outcome) { review_tools::apply_review_result(w, job, std::move(outcome)); }
    void apply(api::ApiError error) { apply(ReviewJobOutcome{std::move(error)}); }
    // Snapshots travel on the heap inside an outcome; this overload wraps a plain one so that
    // tests can pass it directly.
    void apply(Snapshot snapshot) { apply(ReviewJobOutcome{std::make_unique<Snapshot>(std::move(snapshot))}); }
};

// Each case breaks one part of the match between job and workspace: session, request, in-flight
// flag, record number, kind, or the review being open. One mismatch is enough for the result to be
// ignored.
TEST(ReviewResults, ResultsOfAnotherRequestChangeNothing) {
    struct Case {
        const char* name;
        void (*change)(Scene&);
    };
    const Case cases[] = {
        {"other session", [](Scene& s) { s.job.session_id = core::Uuid::random_v4(); }},
        {"other request", [](Scene& s) { s.job.request_id = core::Uuid::random_v4(); }},
        {"nothing in flight", [](Scene& s) { test_setup::review_fields(s.w).request_in_flight = false; }},
        {"other record", [](Scene& s) { s.job.record_number = 502; }},
        {"other kind", [](Scene& s) { s.job.action_type = workflow::ActionType::NcoTraining; }},
        {"review closed", [](Scene& s) { test_setup::review_fields(s.w).action_type.reset(); }},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, so a mismatch from one case cannot hide the effect of the
        // next.
        Scene s(true);
        c.change(s);
        // Read after the case has made its alteration, because one of the cases clears this flag
        // itself.
        const bool in_flight = s.w.view().request_in_flight;
        // A conflict is used because, if applied, it would show everywhere: it drops the snapshot
        // and the pending request, sets a message and asks for a reload.
        s.apply(panel_error(409, "stale_revision"));
        EXPECT_EQ(s.w.view().request_in_flight, in_flight) << c.name;
        EXPECT_TRUE(s.w.view().snapshot) << c.name;
        EXPECT_TRUE(s.w.view().pending_change) << c.name;
        EXPECT_EQ(s.w.view().message, "") << c.name;
        EXPECT_FALSE(s.w.view().reload_requested) << c.name;
    }
}

TEST(ReviewResults, AfterCloseAndOpenOfTheSameRecordAnOldResultIsDropped) {
    Scene s(false);
    // Copied before closing, as the scene's own job is replaced by that of the second opening.
    const ReviewJob old = s.job;
    review_tools::close_review(s.w);
    // Same kind and number as before, so the record cannot tell the two openings apart. The ids in
    // the job have to.
    test_setup::review_fields(s.w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(s.w).record_number = 501;
    s.job = *review_tools::new_review_request(s.w, review_tools::LoadJob{});
    // Had it been accepted, this text would have ended the new request and become the message.
    review_tools::apply_review_result(s.w, old, ReviewJobOutcome{std::string("Old answer.")});
    EXPECT_TRUE(s.w.view().request_in_flight);
    EXPECT_EQ(s.w.view().message, "");
}

// An outcome that is plain text ends the request and is shown as it is. The draft, snapshot and
// pending request remain, so the change can still be retried.
TEST(ReviewResults, MessageKeepsEverything) {
    Scene s(true);
    s.apply(ReviewJobOutcome{std::string("The panel returned an incomplete review workspace.")});
    EXPECT_FALSE(s.w.view().request_in_flight);
    EXPECT_EQ(s.w.view().message, "The panel returned an incomplete review workspace.");
    EXPECT_TRUE(s.w.view().pending_change);
    EXPECT_TRUE(s.w.view().draft);
    EXPECT_TRUE(s.w.view().snapshot);
}

TEST(ReviewResults, FrameOpensTheRecordingAtItsMoment) {
    Scene s(false);
    // An earlier message, set here to show that a frame which arrives clears it.
    test_setup::review_fields(s.w).message = "x";
    auto media =
        std::make_shared<review_tools::ReviewMedia>(review_tools::MediaReaderContext{}, 7, s.w.view().session_open);
    // The scene was on drill-1 at 1500 ms; the outcome moves it to another recording at 700 ms.
    // The job in the scene is a load, which shows that the outcome's type decides what is applied.
    s.apply(ReviewJobOutcome{review_tools::FrameOutcome{"radio-2", {9, 9}, media, 700}});
    EXPECT_EQ(s.w.view().selected_clip, "radio-2");
    // Compares the pointers: the workspace must keep the very media that was opened, not build
    // another.
    EXPECT_EQ(s.w.view().clip_media, media);
    EXPECT_EQ(s.w.view().frame, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(s.w.view().position_ms, 700u);
    EXPECT_EQ(s.w.view().message, "");
}

// The same kind of result gives three different messages: "saved" when the job was a change, the
// reload notice when one was due, and none after a plain load.
TEST(ReviewResults, SnapshotReplacesTheReviewAndSaysWhy) {
    {
        Scene change(true);
        Snapshot next = review_fixtures::full_snapshot();
        next.revision = 5;
        change.apply(std::move(next));
        EXPECT_EQ(change.w.view().message, "Review change saved.");
        EXPECT_EQ(change.w.view().snapshot->revision, 5u);
        EXPECT_FALSE(change.w.view().draft);
        EXPECT_FALSE(change.w.view().pending_change);
        EXPECT_FALSE(change.w.view().draft_text_active);
        // The recording stays open: it is still listed.
        EXPECT_TRUE(change.first_flag->load());
        EXPECT_TRUE(change.w.view().frame);
        EXPECT_EQ(change.w.view().selected_trainer, 3001u);
    }
    {
        Scene load(false);
        // This notice is left behind by a revision conflict. The next snapshot uses it up, so the
        // announcement appears once.
        test_setup::review_fields(load.w).reload_notice = true;
        load.apply(review_fixtures::full_snapshot());
        EXPECT_EQ(load.w.view().message, "Updated report loaded. Review the changes and confirm again.");
        EXPECT_FALSE(load.w.view().reload_notice);
    }
    {
        Scene load(false);
        // A message from before the load no longer applies and must not remain beside the new
        // report.
        test_setup::review_fields(load.w).message = "Old";
        load.apply(review_fixtures::full_snapshot());
        EXPECT_EQ(load.w.view().message, "");
    }
}

TEST(ReviewResults, SnapshotWithoutTheSelectionsDropsThem) {
    Scene s(false);
    Snapshot next = review_fixtures::full_snapshot();
    next.permissions.view_team = false;
    next.trainers.clear();
    // Removes drill-1, and the next line the criterion "drill": the two that the scene has
    // selected.
    next.clips.erase(next.clips.begin());
    next.criteria.erase(next.criteria.begin());
    s.apply(std::move(next));
    // The recording is gone: its readers stop and later media gets a new flag.
    EXPECT_FALSE(s.first_flag->load());
    // The old flag stays false for good, so readers still holding it cannot come back to life. The
    // workspace gets a new one that is true.
    EXPECT_TRUE(s.w.view().session_open->load());
    EXPECT_FALSE(s.w.view().selected_clip);
    EXPECT_FALSE(s.w.view().clip_media);
    EXPECT_FALSE(s.w.view().frame);
    // The position belonged to the removed recording, so it goes back to the start.
    EXPECT_EQ(s.w.view().position_ms, 0u);
    EXPECT_FALSE(s.w.view().playback);
    EXPECT_FALSE(s.playback_feed->send(media::player_message::Frame{}));  // the player let go
    EXPECT_FALSE(s.w.view().selected_criterion);
    EXPECT_FALSE(s.w.view().selected_trainer);
    // Team is hidden now: the first visible section is shown.
    EXPECT_EQ(s.w.view().section, review_tools::ReviewSection::Evidence);

    Scene none(false);
    Snapshot nothing = review_fixtures::full_snapshot();
    // With no permissions there is no visible section to move to, and Evidence is the fallback.
    nothing.permissions = {};
    none.apply(std::move(nothing));
    EXPECT_EQ(none.w.view().section, review_tools::ReviewSection::Evidence);
}

// The expected effect of a refusal. None and Pending keep everything, so the request can be
// retried. Conflict drops the snapshot, draft and request and asks for a reload, but keeps
// selections, frame and media. Editing drops the frame and media as well and asks for no reload.
// Access also clears the selections and stops the media readers.
enum class Rule { None, Conflict, Editing, Access, Pending };

TEST(ReviewResults, PanelErrorsByStatusAndCode) {
    struct Case {
        bool change;
        api::ApiError error;
        Rule rule;
        std::string message;
    };
    const std::string refused = "The panel refused the change.";
    const std::string conflict = "Revision changed. Reload the report and confirm again.";
    const std::string unavailable = "The panel has not enabled this review workspace, or the record is unavailable.";
    // For editing refusals the panel's sentence comes first and ours is added to it, joined by one
    // space.
    const std::string refresh = refused + " Refresh this report before editing again.";
    // What decides a 409: without a code it is a conflict, and so are the five listed codes,
    // matched with their exact case, so "Stale_Revision" is not one. A load refused with
    // "stale_revision" is not a conflict either, since it had no change to be out of date. Status
    // 0 stands for no answer at all and is treated like a passing server error.
    const Case cases[] = {
        {true, panel_error(409, "stale_revision"), Rule::Conflict, conflict},
        {true, panel_error(409), Rule::Conflict, conflict},
        {true, panel_error(409, "revision_conflict"), Rule::Conflict, conflict},
        {true, panel_error(409, "stale_review_revision"), Rule::Conflict, conflict},
        {true, panel_error(409, "review_revision_conflict"), Rule::Conflict, conflict},
        {true, panel_error(409, "review_revision_mismatch"), Rule::Conflict, conflict},
        {true, panel_error(409, "Stale_Revision"), Rule::Editing, refresh},
        {true, panel_error(409, "idempotency_key_conflict"), Rule::Editing, refresh},
        {true, panel_error(409, "idempotency_request_pending"), Rule::Pending, refused},
        {false, panel_error(409, "stale_revision"), Rule::Editing, refresh},
        {true, panel_error(400, "invalid_entry"), Rule::Editing, refresh},
        {true, panel_error(422), Rule::Editing, refresh},
        // The panel's own sentence gets its stop before ours follows.
        {true, panel_error(422, std::nullopt, "Comment must end"), Rule::Editing,
         "Comment must end. Refresh this report before editing again."},
        {true, panel_error(404), Rule::Access, unavailable},
        {false, panel_error(405), Rule::Access, unavailable},
        {false, panel_error(501), Rule::Access, unavailable},
        {true, panel_error(403, "forbidden"), Rule::Access, refused},
        {true, panel_error(410), Rule::Access, refused},
        {true, panel_error(428), Rule::Access, refused},
        {true, panel_error(0), Rule::None, refused},
        {true, panel_error(503), Rule::None, refused},
        {true, panel_error(429), Rule::None, refused},
        {true, panel_error(408), Rule::None, refused},
        {false, panel_error(500), Rule::None, refused},
    };
    for (const Case& c : cases) {
        Scene s(c.change);
        s.apply(c.error);
        // Labels a failure with status and code, for example "409 stale_revision", or "503 -"
        // where there is no code.
        const std::string name = std::to_string(c.error.status) + " " + c.error.code.value_or("-");
        EXPECT_FALSE(s.w.view().request_in_flight) << name;
        EXPECT_EQ(s.w.view().message, c.message) << name;
        EXPECT_TRUE(review_tools::review_is_open(s.w)) << name;
        // For both of these rules the change may already have been stored or may still go through,
        // so nothing needed for an exact retry is given up.
        const bool kept = c.rule == Rule::None || c.rule == Rule::Pending;
        EXPECT_EQ(bool(s.w.view().snapshot), kept) << name;
        EXPECT_EQ(bool(s.w.view().draft), kept) << name;
        // A load scene has no pending request to begin with, so there is one to keep only in the
        // change scenes.
        EXPECT_EQ(bool(s.w.view().pending_change), kept && c.change) << name;
        EXPECT_EQ(s.w.view().reload_requested, c.rule == Rule::Conflict) << name;
        EXPECT_EQ(s.w.view().reload_notice, c.rule == Rule::Conflict) << name;
        EXPECT_EQ(bool(s.w.view().playback), kept) << name;
        // Selections stay except when access is lost; frame and media go on
        // an editing refusal and on lost access.
        EXPECT_EQ(bool(s.w.view().selected_clip), c.rule != Rule::Access) << name;
        EXPECT_EQ(bool(s.w.view().selected_trainer), c.rule != Rule::Access) << name;
        EXPECT_EQ(bool(s.w.view().selected_criterion), c.rule != Rule::Access) << name;
        EXPECT_EQ(bool(s.w.view().frame), c.rule != Rule::Access && c.rule != Rule::Editing) << name;
        EXPECT_EQ(bool(s.w.view().clip_media), c.rule != Rule::Access && c.rule != Rule::Editing) << name;
        // Lost access alone stops the first readers. An editing refusal lets go of the media but
        // leaves the flag as it was.
        EXPECT_EQ(s.first_flag->load(), c.rule != Rule::Access) << name;
        // Whatever happened to the first flag, the workspace ends with one that is true, so media
        // can be opened again later.
        EXPECT_TRUE(s.w.view().session_open->load()) << name;
    }
}

// A change refused for a stale revision gives up its request, and the
// report reloads; what the member typed comes back in the editor on the
// reloaded report, prepared on its revision, so that confirming again sends
// it without retyping. Driven through the review's own operations: prepare,
// type, confirm, the panel's answer, the shell's reload and its answer.
TEST(ReviewResults, ARevisionConflictKeepsTheTypedTextForTheReloadedReport) {
    namespace ra = review_tools::review_action;
    using review_tools::ReviewChangeType;
    const std::string typed = "Watch the left flank when the squad moves to the ridge; ask for a rerun.";
    auto error_of = [](std::uint32_t status, std::optional<std::string> code) {
        return panel_error(status, std::move(code), "The review changed.");
    };
    // One conflict and what follows it. The defaults describe the plain case: no target, text
    // typed, the fixture's report on reload, and the text coming back.
    struct Case {
        const char* name;
        ReviewChangeType type;
        std::uint64_t target = 0;
        bool types_text = true;
        api::ApiError refusal;
        // The answers to the reloads, the last a snapshot at revision 5.
        std::vector<api::ApiError> failed_reloads;
        // Alters the reloaded report before it is applied; null leaves the fixture as it is.
        void (*reloaded)(Snapshot&) = nullptr;
        bool kept = true;
    };
    // Text comes back when four things hold: something was typed, the refusal was a revision
    // conflict, access was not lost on the way, and the reloaded report still permits the change
    // on its target. Each case that expects nothing back fails one of these.
    const Case cases[] = {
        {"comment, stale_revision",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, "stale_revision"),
         {},
         nullptr,
         true},
        {"comment, 409 without a code",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, std::nullopt),
         {},
         nullptr,
         true},
        {"task for a trainer",
         ReviewChangeType::AssignTask,
         0,
         true,
         error_of(409, "review_revision_mismatch"),
         {},
         nullptr,
         true},
        {"response to an amendment",
         ReviewChangeType::RespondAmendment,
         21,
         true,
         error_of(409, "revision_conflict"),
         {},
         nullptr,
         true},
        {"a reload that first fails",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, "stale_revision"),
         {error_of(0, std::nullopt), error_of(503, std::nullopt)},
         nullptr,
         true},
        // Nothing typed: nothing comes back.
        {"resolving a comment",
         ReviewChangeType::ResolveComment,
         7,
         false,
         error_of(409, "stale_revision"),
         {},
         nullptr,
         false},
        // Not a revision conflict: the draft goes as the editing rule says.
        {"comment, another 409",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, "idempotency_key_conflict"),
         {},
         nullptr,
         false},
        {"comment, refused 422", ReviewChangeType::Comment, 0, true, error_of(422, std::nullopt), {}, nullptr, false},
        // The reloaded report no longer allows the change.
        {"comments withdrawn",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, "stale_revision"),
         {},
         [](Snapshot& s) { s.permissions.comment = false; },
         false},
        {"amendment resolved meanwhile",
         ReviewChangeType::RespondAmendment,
         21,
         true,
         error_of(409, "stale_revision"),
         {},
         [](Snapshot& s) { s.amendments[0].resolved = true; },
         false},
        // Access lost while reloading takes the typed text with the rest.
        {"access lost on the reload",
         ReviewChangeType::Comment,
         0,
         true,
         error_of(409, "stale_revision"),
         {error_of(403, "forbidden")},
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewWorkspace w = review_tools::new_review_workspace();
        test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
        test_setup::review_fields(w).record_number = 501;
        test_setup::review_fields(w).snapshot = std::make_unique<Snapshot>(review_fixtures::full_snapshot());
        test_setup::review_fields(w).selected_clip = "drill-1";
        test_setup::review_fields(w).position_ms = 1500;
        test_setup::review_fields(w).frame = std::vector<std::uint8_t>{1, 2, 3};
        test_setup::review_fields(w).selected_trainer = 3001;
        // Dispatching an action needs the record editor's state; a newly made one is enough for
        // the actions used here.
        const workflow::WorkflowState editor(workflow::ActionType::CadetTraining);
        // Sends an action through the real dispatcher and expects a job in return. If something
        // else comes back, the failure is recorded and an empty job returned, so no null pointer
        // is followed.
        auto job_of = [&](const review_tools::ReviewAction& action) {
            auto dispatched = review_tools::dispatch_review_action(w, action, editor);
            auto* job = std::get_if<ReviewJob>(&dispatched.value);
            EXPECT_NE(job, nullptr);
            return job ? *job : ReviewJob{};
        };

        (void)review_tools::dispatch_review_action(w, ra::PrepareChange(c.type, c.target), editor);
        if (c.types_text) review_tools::type_review_draft_text(w, typed);
        const ReviewJob change = job_of(ra::ConfirmChange{});
        review_tools::apply_review_result(w, change, ReviewJobOutcome{c.refusal});
        // The request is given up either way; nothing waits to be retried.
        EXPECT_FALSE(w.view().draft);
        EXPECT_FALSE(w.view().pending_change);

        // Reloads that fail before one succeeds. After status 0 and 503 the typed text must still
        // be held; after 403 it must be gone, although a report loads afterwards.
        for (const api::ApiError& failed : c.failed_reloads) {
            (void)review_tools::take_review_reload_request(w);
            review_tools::apply_review_result(w, job_of(ra::Refresh{}), ReviewJobOutcome{failed});
        }
        (void)review_tools::take_review_reload_request(w);
        Snapshot next = review_fixtures::full_snapshot();
        next.revision = 5;
        // Applied after the revision is set and before the report is handed over, so the workspace
        // sees the altered report at once.
        if (c.reloaded) c.reloaded(next);
        review_tools::apply_review_result(w, job_of(ra::Refresh{}), ReviewJobOutcome{std::make_unique<Snapshot>(next)});
        // Records the failure and moves on to the next case; an ASSERT_ would end the test and
        // leave the remaining cases unchecked.
        if (!w.view().snapshot) {
            ADD_FAILURE() << "the report did not reload";
            continue;
        }
        EXPECT_EQ(w.view().snapshot->revision, 5u);

        if (!c.kept) {
            EXPECT_FALSE(w.view().draft);
            continue;
        }
        EXPECT_EQ(w.view().message, "Updated report loaded. Review the changes and confirm again.");
        if (!w.view().draft) {
            ADD_FAILURE() << "what was typed is lost";
            continue;
        }
        EXPECT_EQ(w.view().draft->change_type, c.type);
        EXPECT_EQ(w.view().draft->text, typed);
        // The draft was first prepared on revision 4. If it kept that number, confirming again
        // would run into the same conflict.
        EXPECT_EQ(w.view().draft->revision, 5u);
        // The restored draft waits to be confirmed and is not in the middle of being typed.
        EXPECT_FALSE(w.view().draft_text_active);
        EXPECT_FALSE(w.view().pending_change);
        // Confirming again sends the same words on the new revision, under a
        // key of its own.
        const ReviewJob again = job_of(ra::ConfirmChange{});
        const auto& sent = std::get<review_tools::MutateJob>(again.kind);
        const core::Json body = *core::parse_json(sent.body);
        EXPECT_EQ(body["expectedRevision"], 5);
        EXPECT_EQ(body["text"], typed);
        // The body now names another revision, so it is a different request, and the first key
        // must not be used for it.
        EXPECT_NE(sent.idempotency_key, std::get<review_tools::MutateJob>(change.kind).idempotency_key);
    }
}

// The counterpart to the conflict: when it is unknown whether the change arrived, the same request
// must go out again, with its body, key and request id unchanged.
TEST(ReviewResults, RetryAfterAnUnknownOutcomeSendsTheSameRequest) {
    Scene s(true);
    s.apply(panel_error(0, std::nullopt, "Could not reach the Ostrel panel (network error: timeout)."));
    ASSERT_TRUE(s.w.view().pending_change);
    // What "Retry exact change" sends: the kept request, unchanged.
    ReviewJob retry = review_tools::clone_review_job(*s.w.view().pending_change);
    // The network error ended the request. Without the flag and the matching id, the retry's
    // answer would be ignored.
    test_setup::review_fields(s.w).request_in_flight = true;
    test_setup::review_fields(s.w).request_id = retry.request_id;
    // Compares the two jobs by value, which includes the body and the key.
    EXPECT_EQ(std::get<review_tools::MutateJob>(retry.kind), std::get<review_tools::MutateJob>(s.job.kind));
    EXPECT_EQ(retry.request_id, s.job.request_id);
    // The answer's content is unimportant here, so the current report is copied. The message says
    // "saved" because the retried job is a change.
    review_tools::apply_review_result(s.w, retry, ReviewJobOutcome{std::make_unique<Snapshot>(*s.w.view().snapshot)});
    EXPECT_EQ(s.w.view().message, "Review change saved.");
    EXPECT_FALSE(s.w.view().pending_change);
}

TEST(ReviewResults, AnswersAreCheckedAndPruned) {
    // Set up by hand with just the kind and number that an answer is compared with; no workspace
    // takes part.
    ReviewJob job;
    job.kind = review_tools::LoadJob{};
    job.action_type = workflow::ActionType::CadetTraining;
    job.record_number = 501;
    // Puts extra members inside the review object, after the subject. The text passed in must
    // therefore start with a comma, or be empty for a plain valid answer.
    const auto document = [](const std::string& members) {
        return *core::parse_json(R"({"ok":true,"review":{"kind":"CADET_TRAINING","recordId":501,"revision":4,)"
                                 R"("title":"T","subject":"S")" +
                                 members + "}}");
    };
    const auto clip = [&](const std::string& id, std::uint64_t duration) {
        core::Json answer = document("");
        answer["review"]["clips"] = core::Json::array({{{"id", id}, {"name", "n"}, {"durationMs", duration}}});
        return answer;
    };
    const std::string incomplete = "The panel returned an incomplete review workspace.";
    const std::string different = "The panel returned a different record or invalid revision.";
    const std::string invalid = "The panel returned an invalid evidence reference.";
    struct Case {
        core::Json answer;
        std::string message;  // empty: a snapshot
    };
    // The limits for a clip, with a case on each side: an id of 1 to 160 letters, digits, hyphens
    // or underscores, and a duration of 1 to 600,000 ms. So 160 characters pass and 161 fail;
    // 600,000 passes and 600,001 fails. A null clip list makes the answer incomplete and does not
    // count as an empty list, and revision 0 is refused like a wrong record.
    const Case cases[] = {
        {core::Json::array(), incomplete},
        {core::Json{{"ok", true}}, incomplete},
        {core::Json{{"ok", true}, {"review", nullptr}}, incomplete},
        {core::Json{{"ok", true}, {"review", "text"}}, incomplete},
        {document(R"(,"clips":null)"), incomplete},
        {*core::parse_json(R"({"review":{"kind":"NCO_TRAINING","recordId":501,"revision":4,"title":"T",)"
                           R"("subject":"S"}})"),
         different},
        {*core::parse_json(R"({"review":{"kind":"CADET_TRAINING","recordId":502,"revision":4,"title":"T",)"
                           R"("subject":"S"}})"),
         different},
        {*core::parse_json(R"({"review":{"kind":"CADET_TRAINING","recordId":501,"revision":0,"title":"T",)"
                           R"("subject":"S"}})"),
         different},
        {clip(std::string(160, 'a'), 600'000), ""},
        {clip("A-z_09", 1), ""},
        {clip(std::string(161, 'a'), 1000), invalid},
        {clip("a.b", 1000), invalid},
        {clip("a b", 1000), invalid},
        {clip("", 1000), invalid},
        {clip("a", 0), invalid},
        {clip("a", 600'001), invalid},
    };
    for (const Case& c : cases) {
        // From the answer's tree, and from its text as a load reads it.
        auto from_tree = review_tools::review_outcome_from_answer(job, c.answer);
        auto from_text = review_tools::review_outcome_from_answer_text(job, c.answer.dump());
        // Both ways of reading must reach the same verdict on each answer, so one loop checks the
        // two outcomes.
        for (auto* outcome : {&from_tree, &from_text}) {
            if (c.message.empty()) {
                EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Snapshot>>(outcome->value)) << c.answer.dump();
            } else {
                const auto* text = std::get_if<std::string>(&outcome->value);
                // The pointer is null when the outcome holds something else, so it is tested
                // before the text is compared.
                EXPECT_TRUE(text && *text == c.message) << c.answer.dump();
            }
        }
    }
    // Text that is no JSON is the panel's unexpected response, as for any
    // other call.
    for (const char* text : {"", R"({"review":null)", R"({"review":null,"review":null})"}) {
        auto outcome = review_tools::review_outcome_from_answer_text(job, text);
        const auto* error = std::get_if<api::ApiError>(&outcome.value);
        EXPECT_TRUE(error && error->message == "The panel returned an unexpected response." && error->status == 0)
            << text;
    }

    // A bad clip fails the answer even when the permissions would hide it.
    core::Json hidden = clip("a.b", 1000);
    // Clips are checked before permissions remove them. In the other order this answer would pass,
    // because the bad clip would already be gone.
    hidden["review"]["permissions"] = {{"viewEvidence", false}};
    EXPECT_TRUE(std::holds_alternative<std::string>(review_tools::review_outcome_from_answer(job, hidden).value));
}

// A change's answer is read from its text as a load's is, once its "ok"
// (of the answer itself, nothing nested) is JSON true.
TEST(ReviewResults, AChangesAnswerMustConfirmIt) {
    ReviewJob job;
    // The body plays no part in reading the answer; what matters is that the job is a change,
    // which makes the confirmation necessary.
    job.kind = review_tools::MutateJob{"{}", core::Uuid::random_v4()};
    job.action_type = workflow::ActionType::CadetTraining;
    job.record_number = 501;
    // A bare member without the outer braces, so that the cases can place "ok" before it, after it
    // or nowhere.
    const std::string review = R"("review":{"kind":"CADET_TRAINING","recordId":501,"revision":5,"title":"T",)"
                               R"("subject":"S"})";
    const std::string unconfirmed = "The panel did not confirm the change. Inspect the record before retrying.";
    const std::string unexpected = "The panel returned an unexpected response.";
    struct Case {
        std::string answer;
        std::string message;  // empty: a snapshot
    };
    // The confirmation is looked at before the review: a good review without it is unconfirmed,
    // while a confirmed answer without a review is incomplete. Its position does not matter, but
    // its type does, so "true" as text and the number 1 fail. A repeated "ok" or a missing last
    // brace makes the whole answer unreadable.
    const Case cases[] = {
        {R"({"ok":true,)" + review + "}", ""},
        {"{" + review + R"(,"ok":true})", ""},
        {"{" + review + "}", unconfirmed},
        {R"({"ok":false,)" + review + "}", unconfirmed},
        {R"({"ok":"true",)" + review + "}", unconfirmed},
        {R"({"ok":1,)" + review + "}", unconfirmed},
        {R"({"ok":null,)" + review + "}", unconfirmed},
        {R"({"ok":[true],)" + review + "}", unconfirmed},
        {R"({"ok":{"ok":true},)" + review + "}", unconfirmed},
        {R"({"x":{"ok":true},)" + review + "}", unconfirmed},
        {R"([{"ok":true}])", unconfirmed},
        {R"({"ok":true})", "The panel returned an incomplete review workspace."},
        {R"({"ok":true,"review":null})", "The panel returned an incomplete review workspace."},
        {R"({"ok":true,"ok":true,)" + review + "}", unexpected},
        {R"({"ok":true,)" + review, unexpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto outcome = review_tools::review_outcome_from_answer_text(job, c.answer);
        if (c.message.empty()) {
            const auto* snapshot = std::get_if<std::unique_ptr<Snapshot>>(&outcome.value);
            // Checks both that the outcome is a snapshot and that the pointer inside it is set,
            // before it is followed.
            ASSERT_TRUE(snapshot && *snapshot);
            EXPECT_EQ((*snapshot)->revision, 5u);
        } else if (const auto* error = std::get_if<api::ApiError>(&outcome.value)) {
            EXPECT_EQ(error->message, c.message);
            // Status 0 is in the group of refusals that keep the draft and the pending request, so
            // an unconfirmed change is not thrown away.
            EXPECT_EQ(error->status, 0u);
        } else {
            const auto* text = std::get_if<std::string>(&outcome.value);
            EXPECT_TRUE(text && *text == c.message);
        }
    }
}

TEST(ReviewResults, PermissionsPruneTheirSections) {
    Snapshot s = review_fixtures::full_snapshot();
    // The fixture sets no comparison, so one is added here; otherwise its removal below would
    // prove nothing.
    s.comparison_label = "Changes";
    s.differences = {{"title", "a", "b"}};
    s.permissions.view_team = false;
    s.permissions.view_history = false;
    review_tools::prune_review_snapshot(s);
    EXPECT_EQ(s.clips.size(), 2u);
    EXPECT_EQ(s.criteria.size(), 3u);
    EXPECT_TRUE(s.trainers.empty());
    EXPECT_TRUE(s.tasks.empty());
    // The lead trainer belongs to the team section and goes with it, although it is a plain text
    // and not a list.
    EXPECT_EQ(s.lead_trainer, "");
    EXPECT_TRUE(s.history.empty());
    // The audit has a permission apart from history: it stays while the history is removed.
    EXPECT_EQ(s.audit.size(), 1u);
    EXPECT_EQ(s.amendments.size(), 2u);

    // A second pass over the same snapshot, now with nothing permitted. What the first pass left
    // has to go as well, including the comparison's label along with its differences.
    s.permissions = {};
    review_tools::prune_review_snapshot(s);
    EXPECT_TRUE(s.clips.empty());
    EXPECT_TRUE(s.comments.empty());
    EXPECT_TRUE(s.amendments.empty());
    EXPECT_TRUE(s.differences.empty());
    EXPECT_EQ(s.comparison_label, "");
    EXPECT_TRUE(s.audit.empty());
}

}  // namespace
