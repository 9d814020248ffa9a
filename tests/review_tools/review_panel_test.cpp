// The review jobs against the development panel over real TLS on loopback:
// loading a record's review, every kind of change through the job and the
// application of its result, a retry after a lost answer, a stale revision
// and its reload, and the private media reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api/endpoint.h"
#include "review_tools/change_body.h"
#include "review_tools/review_jobs.h"
#include "review_tools/review_media.h"
#include "testing/dev_panel.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"

namespace {

using core::Json;
using review_tools::ReviewChangeType;
using review_tools::ReviewJob;
using review_tools::ReviewWorkspace;
using testing_support::DevPanel;

// Where changes to record 501 are posted. Faults are matched on this path and the request log is
// filtered by it, so the helpers below that use it work for record 501 alone.
const std::string entries_path = "/training-reviews/CADET_TRAINING/501/entries";

// One panel serves the whole suite and is reset before each test; the tests count entries and
// requests from zero and rely on that. A test opens a review, then prepare, confirm and run stand
// in for the member, the confirm step and the worker. The change helper chains the three and
// checks what the panel stored.
class ReviewPanel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<DevPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override {
        panel().reset();
        m_token = panel().mint_token();
    }
    static DevPanel& panel() { return *s_panel; }
    // Hands the client the panel's own CA certificate along with its address, so that the TLS
    // connection can be verified against it.
    api::PanelEndpoint endpoint() const { return {panel().origin(), panel().ca_pem()}; }

    // Runs the job as the shell's worker does and applies its result.
    void run(ReviewWorkspace& w, const ReviewJob& job) {
        // Runs in the calling thread: when this returns, the answer has been applied. The
        // workspace must be the one the job was made from, since a result whose session or request
        // does not match is dropped.
        review_tools::apply_review_result(w, job, review_tools::run_review_job(job, endpoint(), m_token));
    }

    // Opens a record's review the way the record screen's button does.
    ReviewWorkspace open(workflow::ActionType type, std::uint64_t number) {
        // Kind and number are set before the request is made, because the job carries them and the
        // result is compared with them. The load may fail; callers look at the snapshot and the
        // message to find out.
        ReviewWorkspace w = review_tools::new_review_workspace();
        test_setup::review_fields(w).action_type = type;
        test_setup::review_fields(w).record_number = number;
        run(w, *review_tools::new_review_request(w, review_tools::LoadJob{}));
        return w;
    }

    // A change prepared on what is selected now, with typed text.
    static void prepare(ReviewWorkspace& w, ReviewChangeType type, std::uint64_t target = 0, std::string text = "") {
        // ASSERT_ needs a function returning void and leaves this helper, not the test that called
        // it.
        ASSERT_TRUE(w.view().snapshot);
        // Confirms that the loaded report permits this change on this target, so that a later
        // refusal comes from the panel and not from a change that could not have been prepared.
        ASSERT_TRUE(review_tools::review_change_allowed(*w.view().snapshot, type, target));
        review_tools::ReviewDraft draft;
        draft.trainer = w.view().selected_trainer;
        draft.change_type = type;
        draft.target_id = target;
        draft.clip_id = w.view().selected_clip;
        draft.criterion_id = w.view().selected_criterion;
        draft.at_ms = w.view().position_ms;
        // The revision is fixed when the change is prepared and goes out as expectedRevision. If
        // the panel moves on in between, it answers 409.
        draft.revision = w.view().snapshot->revision;
        test_setup::review_fields(w).draft = draft;
        test_setup::review_fields(w).draft_text_active = true;
        // The text goes through the workspace's typing function instead of being set on the draft,
        // so that this function is tested too. It comes last because the draft it types into must
        // already be in place.
        review_tools::type_review_draft_text(w, text);
    }

    // Confirming: the body, a fresh key, the request kept for a retry.
    static ReviewJob confirm(ReviewWorkspace& w) {
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a good body.
        auto body = review_tools::build_review_change(*w.view().draft, *w.view().snapshot);
        EXPECT_TRUE(body.ok()) << body.error().message;
        auto text = review_tools::write_review_change(*body);
        // Body and key are settled here, once per confirmation. Two confirmations are therefore
        // two changes to the panel, while a clone of this job is the same change sent again.
        auto job = *review_tools::new_review_request(w, review_tools::MutateJob{*text, core::Uuid::random_v4()});
        // Kept before the job runs, because applying the answer either clears this copy or leaves
        // it for a retry.
        test_setup::review_fields(w).pending_change = review_tools::clone_review_job(job);
        test_setup::review_fields(w).draft_text_active = false;
        return job;
    }

    // Reads record 501 through the panel's control interface, not through the client under test,
    // so checks compare against what the panel holds and not against the snapshot.
    Json held() { return panel().control("GET", "/reviews/CADET_TRAINING/501"); }

    // The change went through: saved, and the panel holds exactly those bytes
    // as one more entry under that key.
    void expect_stored(const ReviewWorkspace& w, const ReviewJob& job, std::size_t entries_before) {
        const auto& mutate = std::get<review_tools::MutateJob>(job.kind);
        EXPECT_EQ(w.view().message, "Review change saved.");
        EXPECT_FALSE(w.view().pending_change);
        EXPECT_FALSE(w.view().draft);
        const Json record = held();
        ASSERT_EQ(record["entries"].size(), entries_before + 1);
        const Json& entry = record["entries"].back();
        // Compared as parsed JSON, where spacing and member order do not count. The exact bytes
        // are compared further down, against the request log.
        EXPECT_EQ(entry["body"], *core::parse_json(mutate.body));
        EXPECT_EQ(entry["idempotencyKey"], mutate.idempotency_key.hyphenated());
        // Shows that the workspace now holds the snapshot from this very change, not an earlier
        // one.
        EXPECT_EQ(w.view().snapshot->revision, entry["revision"].get<std::uint64_t>());
        const auto log = panel().requests_to(entries_path);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().body, mutate.body);
        EXPECT_EQ(log.back().header("Content-Type"), "application/json");
    }

    // One change from preparing to its stored entry.
    ReviewJob change(ReviewWorkspace& w, ReviewChangeType type, std::uint64_t target = 0, std::string text = "") {
        // Counted before the change is sent, so that the check afterwards can ask for one entry
        // more.
        const std::size_t before = held()["entries"].size();
        prepare(w, type, target, std::move(text));
        const ReviewJob job = confirm(w);
        run(w, job);
        expect_stored(w, job, before);
        return job;
    }

    // Shared by the tests of the suite, and released in TearDownTestSuite so that the panel does
    // not live on until static destruction.
    static inline std::unique_ptr<DevPanel> s_panel;
    std::string m_token;
};

TEST_F(ReviewPanel, LoadsARecordsReview) {
    const ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    EXPECT_FALSE(w.view().request_in_flight);
    // A first load has nothing to announce, unlike a reload after a conflict, which leaves a
    // notice.
    EXPECT_EQ(w.view().message, "");
    EXPECT_EQ(w.view().snapshot->revision, 4u);
    EXPECT_EQ(w.view().snapshot->subject, "Cadet Rook Almer");
    EXPECT_EQ(w.view().snapshot->clips.size(), 2u);
    EXPECT_EQ(w.view().snapshot->criteria[0].score_step, 0.5);
    EXPECT_EQ(w.view().snapshot->lead_trainer, "Sergeant Mara Quell");
    EXPECT_EQ(w.view().snapshot->history.size(), 1u);
    const auto log = panel().requests_to("/training-reviews/CADET_TRAINING/501");
    // Opening a review costs a single request; all sections come in that one answer.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + m_token);

    // Withheld sections arrive empty.
    const ReviewWorkspace co = open(workflow::ActionType::CoTraining, 503);
    ASSERT_TRUE(co.view().snapshot) << co.view().message;
    EXPECT_FALSE(co.view().snapshot->clips.empty());
    EXPECT_TRUE(co.view().snapshot->trainers.empty());
    EXPECT_TRUE(co.view().snapshot->tasks.empty());
    EXPECT_EQ(co.view().snapshot->lead_trainer, "");
    EXPECT_TRUE(co.view().snapshot->audit.empty());

    // No permissions: nothing to see, and the first section stays.
    const ReviewWorkspace closed = open(workflow::ActionType::CadetTraining, 504);
    ASSERT_TRUE(closed.view().snapshot);
    EXPECT_TRUE(closed.view().snapshot->clips.empty());
    EXPECT_EQ(closed.view().section, review_tools::ReviewSection::Evidence);
}

TEST_F(ReviewPanel, AnswersThatCannotBeUsed) {
    // Record 999 is not there to load. The refusal leaves no snapshot, yet the review still counts
    // as open, since being open depends on the chosen record and not on having loaded it.
    const ReviewWorkspace missing = open(workflow::ActionType::NcoTraining, 999);
    EXPECT_EQ(missing.view().message, "The panel has not enabled this review workspace, or the record is unavailable.");
    EXPECT_FALSE(missing.view().snapshot);
    EXPECT_TRUE(review_tools::review_is_open(missing));

    // Replaces the panel's answer with one that names the right kind and record but lacks
    // revision, title and subject, so it is refused as incomplete.
    Json unreadable = {{"answer", {{"review", {{"kind", "CADET_TRAINING"}, {"recordId", 501}}}}}};
    panel().control("PUT", "/reviews/CADET_TRAINING/501", &unreadable);
    EXPECT_EQ(open(workflow::ActionType::CadetTraining, 501).view().message,
              "The panel returned an incomplete review workspace.");

    // This answer is complete and its record number matches. The kind alone differs from the one
    // requested, which is enough to refuse it.
    Json other = {
        {"answer",
         {{"review",
           {{"kind", "NCO_TRAINING"}, {"recordId", 501}, {"revision", 2}, {"title", "t"}, {"subject", "s"}}}}}};
    panel().control("PUT", "/reviews/CADET_TRAINING/501", &other);
    EXPECT_EQ(open(workflow::ActionType::CadetTraining, 501).view().message,
              "The panel returned a different record or invalid revision.");
}

// Eight changes run in sequence on one workspace, each on the snapshot the previous one returned.
// The order matters: later steps use the comment and the task created by earlier ones, and each
// step expects the revision left by the step before.
TEST_F(ReviewPanel, EveryChangeReachesThePanelExactly) {
    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;

    // A comment on a moment of a recording, with surrounding spaces typed.
    test_setup::review_fields(w).selected_clip = "drill-1";
    test_setup::review_fields(w).position_ms = 1500;
    const ReviewJob comment = change(w, ReviewChangeType::Comment, 0, "  Turns late on the whistle.  ");
    // The literal fixes the exact bytes: members in alphabetical order, the typed text without its
    // outer spaces, null for the criterion that is not selected, and the revision 4 that was
    // loaded.
    EXPECT_EQ(std::get<review_tools::MutateJob>(comment.kind).body,
              R"({"atMs":1500,"clipId":"drill-1","criterionId":null,"expectedRevision":4,)"
              R"("text":"Turns late on the whistle.","type":"COMMENT"})");
    ASSERT_EQ(w.view().snapshot->comments.size(), 3u);
    EXPECT_EQ(w.view().snapshot->comments.back().body, "Turns late on the whistle.");
    EXPECT_EQ(w.view().snapshot->comments.back().author, "Sergeant Mara Quell");
    EXPECT_EQ(w.view().snapshot->comments.back().moment, (review_tools::Moment{"drill-1", 1500}));
    // The recording stays open across the new snapshot.
    EXPECT_EQ(w.view().selected_clip, "drill-1");

    // A criterion linked to the moment and scored on its grid.
    test_setup::review_fields(w).selected_criterion = "drill";
    const ReviewJob link = change(w, ReviewChangeType::LinkCriterion, 0, "7");
    // The typed "7" is sent as the number 7.0, not as a string.
    EXPECT_NE(std::get<review_tools::MutateJob>(link.kind).body.find(R"("score":7.0,)"), std::string::npos);
    EXPECT_EQ(w.view().snapshot->criteria[0].score, 7.0);
    EXPECT_EQ(w.view().snapshot->criteria[0].moments.back(), (review_tools::Moment{"drill-1", 1500}));

    // The comment made earlier resolved.
    const std::uint64_t comment_id = w.view().snapshot->comments.back().id;
    change(w, ReviewChangeType::ResolveComment, comment_id);
    EXPECT_TRUE(w.view().snapshot->comments.back().resolved);

    // A task for a co-trainer, then completed.
    test_setup::review_fields(w).selected_trainer = 3002;
    // The assignee is not typed: the draft takes the selected trainer 3002, and the panel returns
    // the name that goes with it.
    change(w, ReviewChangeType::AssignTask, 0, "Drill the second whistle twice.");
    ASSERT_EQ(w.view().snapshot->tasks.size(), 3u);
    EXPECT_EQ(w.view().snapshot->tasks.back().assignee, "Private Bram Osk");
    EXPECT_FALSE(w.view().snapshot->tasks.back().complete);
    change(w, ReviewChangeType::CompleteTask, w.view().snapshot->tasks.back().id);
    EXPECT_TRUE(w.view().snapshot->tasks.back().complete);

    // The report handed off.
    test_setup::review_fields(w).selected_trainer = 3001;
    // The selected trainer decides here as well: 3001 becomes the new lead in place of Sergeant
    // Mara Quell.
    change(w, ReviewChangeType::Handoff, 0, "Please sign this one off.");
    EXPECT_EQ(w.view().snapshot->lead_trainer, "Corporal Ada Wren");

    // An amendment requested, and the open one answered.
    change(w, ReviewChangeType::RequestAmendment, 0, "Add the rerun's date.");
    EXPECT_EQ(w.view().snapshot->amendments.back().request, "Add the rerun's date.");
    // The amendment just requested was added at the back, so number 21, which came with the
    // record, is still at index 0.
    change(w, ReviewChangeType::RespondAmendment, 21, "Rerun on 9 March.");
    EXPECT_EQ(w.view().snapshot->amendments[0].response, "Rerun on 9 March.");
    EXPECT_TRUE(w.view().snapshot->amendments[0].resolved);

    // Loaded at revision 4, and each of the eight changes raised it by one: 4 + 8 = 12.
    EXPECT_EQ(w.view().snapshot->revision, 12u);
    EXPECT_EQ(held()["entries"].size(), 8u);
    // Each change carried its own key.
    const auto log = panel().requests_to(entries_path);
    ASSERT_EQ(log.size(), 8u);
    for (std::size_t i = 1; i < log.size(); ++i)
        EXPECT_NE(log[i].header("Idempotency-Key"), log[0].header("Idempotency-Key"));
}

TEST_F(ReviewPanel, AChangeRetriedAfterALostAnswerIsStoredOnce) {
    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    // The panel stores the change, then the connection drops before its answer.
    panel().add_fault({{"method", "POST"}, {"path", entries_path}, {"dropAfterBytes", 0}});
    prepare(w, ReviewChangeType::RequestAmendment, 0, "Add the rerun's date.");
    // Kept beside the pending copy, so that the key seen by the panel at the end can be traced
    // back to the first confirmation.
    const ReviewJob first = confirm(w);
    run(w, first);
    EXPECT_NE(w.view().message.find("Could not reach the Ostrel panel"), std::string::npos) << w.view().message;
    ASSERT_TRUE(w.view().pending_change);
    EXPECT_TRUE(w.view().draft);
    // The entry exists although the client saw a failure. This is why the outcome counts as
    // unknown and why the draft and the pending request are kept.
    EXPECT_EQ(held()["entries"].size(), 1u);

    // "Retry exact change": the kept request as it is.
    ReviewJob retry = review_tools::clone_review_job(*w.view().pending_change);
    // The failed answer ended the request, and a result is ignored while nothing is in flight. The
    // flag and the id are therefore put back before the kept job runs again.
    test_setup::review_fields(w).request_in_flight = true;
    test_setup::review_fields(w).request_id = retry.request_id;
    run(w, retry);
    EXPECT_EQ(w.view().message, "Review change saved.");
    EXPECT_FALSE(w.view().pending_change);
    // Still one entry: the panel recognised the key and did not store the change again. The
    // revision below agrees, at 5 and not 6.
    EXPECT_EQ(held()["entries"].size(), 1u);
    EXPECT_EQ(w.view().snapshot->revision, 5u);

    const auto log = panel().requests_to(entries_path);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, log[1].body);
    EXPECT_EQ(log[0].body_sha256, log[1].body_sha256);
    EXPECT_EQ(log[0].header("Idempotency-Key"), log[1].header("Idempotency-Key"));
    EXPECT_EQ(log[1].header("Idempotency-Key"),
              std::get<review_tools::MutateJob>(first.kind).idempotency_key.hyphenated());
}

// This 409 means that the first request is still being worked on. Other 409 answers drop the draft
// and the pending request; here both must stay, and no reload may be asked for.
TEST_F(ReviewPanel, APendingRequestKeepsTheChangeForTheSameRetry) {
    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    panel().add_fault(
        {{"method", "POST"}, {"path", entries_path}, {"status", 409}, {"error", "idempotency_request_pending"}});
    prepare(w, ReviewChangeType::ResolveComment, 7);
    run(w, confirm(w));
    EXPECT_TRUE(w.view().pending_change);
    EXPECT_TRUE(w.view().draft);
    EXPECT_TRUE(w.view().snapshot);
    EXPECT_FALSE(w.view().reload_requested);

    ReviewJob retry = review_tools::clone_review_job(*w.view().pending_change);
    // The request id needs no restoring: the workspace still holds the one from the refused
    // request, and the clone shares it.
    test_setup::review_fields(w).request_in_flight = true;
    run(w, retry);
    EXPECT_EQ(w.view().message, "Review change saved.");
    const auto log = panel().requests_to(entries_path);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, log[1].body);
    EXPECT_EQ(log[0].header("Idempotency-Key"), log[1].header("Idempotency-Key"));
}

TEST_F(ReviewPanel, AStaleRevisionReloadsTheReport) {
    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    // Someone else changes the report meanwhile.
    Json document = held()["document"];
    // The workspace still holds revision 4, so the comment prepared below sends expectedRevision 4
    // against a report that is now at 6.
    document["revision"] = 6;
    document["title"] = "Cadet training of Cadet Rook Almer (revised)";
    Json put = {{"document", document}};
    panel().control("PUT", "/reviews/CADET_TRAINING/501", &put);

    test_setup::review_fields(w).selected_clip = "radio-2";
    test_setup::review_fields(w).position_ms = 500;
    prepare(w, ReviewChangeType::Comment, 0, "Clear call signs.");
    run(w, confirm(w));
    EXPECT_EQ(w.view().message, "Revision changed. Reload the report and confirm again.");
    EXPECT_TRUE(w.view().reload_requested);
    // The outdated snapshot is dropped at once, while the selected recording is remembered for the
    // reloaded report.
    EXPECT_FALSE(w.view().snapshot);
    EXPECT_FALSE(w.view().pending_change);
    EXPECT_EQ(w.view().selected_clip, "radio-2");
    EXPECT_TRUE(held()["entries"].empty());
    EXPECT_EQ(panel().requests_to(entries_path).back().status, 409);

    // The shell's idle turn reloads.
    test_setup::review_fields(w).reload_requested = false;
    run(w, *review_tools::new_review_request(w, review_tools::LoadJob{}));
    EXPECT_EQ(w.view().message, "Updated report loaded. Review the changes and confirm again.");
    ASSERT_TRUE(w.view().snapshot);
    EXPECT_EQ(w.view().snapshot->revision, 6u);
    // The selection survives because the reloaded report still lists this recording.
    EXPECT_EQ(w.view().selected_clip, "radio-2");
}

TEST_F(ReviewPanel, LostAccessLeavesTheReviewOpenWithoutASnapshot) {
    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    // A copy of the shared flag, taken before access is lost. The workspace may then move on to a
    // new flag, and it is the old one that tells open media readers to stop.
    const review_tools::SessionFlag flag = w.view().session_open;
    test_setup::review_fields(w).selected_clip = "drill-1";
    panel().add_fault({{"method", "POST"}, {"path", entries_path}, {"status", 403}, {"error", "forbidden"}});
    prepare(w, ReviewChangeType::RequestAmendment, 0, "Anything.");
    run(w, confirm(w));
    EXPECT_FALSE(w.view().snapshot);
    EXPECT_FALSE(w.view().pending_change);
    // Unlike a stale revision, lost access clears the selections too.
    EXPECT_FALSE(w.view().selected_clip);
    EXPECT_FALSE(flag->load());
    EXPECT_TRUE(review_tools::review_is_open(w));
    EXPECT_FALSE(w.view().message.empty());
}

// --- private media -------------------------------------------------------------

TEST_F(ReviewPanel, PrivateMediaOpensWithItsTotalAndStopsWhenClosed) {
    testing_support::TempDir files;
    const auto one = files / "one.mp4";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // panel is told about it.
    std::ofstream(one, std::ios::binary) << "x";
    const auto longer = files / "longer.mp4";
    std::ofstream(longer, std::ios::binary) << std::string(300'000, 'm');
    Json add_one = {{"id", "one-byte"}, {"file", one.string()}};
    panel().control("POST", "/evidence/clips", &add_one);
    Json add_longer = {{"id", "drill-1"}, {"file", longer.string()}};
    panel().control("POST", "/evidence/clips", &add_longer);

    const auto flag = review_tools::new_session_flag();
    auto tiny = review_tools::open_review_media(endpoint(), m_token, "CADET_TRAINING", 501, "one-byte", flag);
    ASSERT_TRUE(tiny.ok());
    // The smallest recording: the one byte requested when opening is already the whole file.
    EXPECT_EQ((*tiny)->total(), 1u);

    auto media = review_tools::open_review_media(endpoint(), m_token, "CADET_TRAINING", 501, "drill-1", flag);
    ASSERT_TRUE(media.ok());
    EXPECT_EQ((*media)->total(), 300'000u);
    // Starts ten bytes before the end and asks for far more. The answer stops at the total:
    // 300,000 - 299,990 = 10 bytes.
    const auto range = (*media)->read_range(299'990, 400'000);
    ASSERT_TRUE(range.ok()) << range.error().message;
    EXPECT_EQ(range->bytes, std::string(10, 'm'));
    // Starts exactly at the total, where no byte is left, so it is an error and not an empty
    // range.
    const auto past = (*media)->read_range(300'000, 300'001);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message, "The panel could not satisfy this media byte range. Refresh the training record.");
    const auto log = panel().requests_to("/training-reviews/CADET_TRAINING/501/clips/drill-1");
    ASSERT_FALSE(log.empty());
    // Opening asks for the first byte alone. The partial answer also states the total, so the
    // recording need not be fetched to learn its size.
    EXPECT_EQ(log[0].header("Range"), "bytes=0-0");

    // A closed review sends nothing.
    panel().clear_requests();
    // Readers share this flag, so one store closes them all. The log was emptied first, to show
    // that the refusal happens before anything is sent.
    flag->store(false);
    auto closed = review_tools::open_review_media(endpoint(), m_token, "CADET_TRAINING", 501, "drill-1", flag);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(std::get<std::string>(closed.error()), "Review closed.");
    EXPECT_TRUE(panel().requests().empty());

    // A whole recording instead of a range refuses the opening.
    Json whole = {{"status", 200}};
    panel().control("POST", "/evidence/range-answers", &whole);
    // Takes a new flag, because the one above is now false and would end this attempt with "Review
    // closed." before the panel is asked.
    auto full = review_tools::open_review_media(endpoint(), m_token, "CADET_TRAINING", 501, "drill-1",
                                                review_tools::new_session_flag());
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(std::get<api::ApiError>(full.error()).message,
              "The panel returned a full recording. Private playback requires HTTP byte-range support (206 Partial "
              "Content).");
}

TEST_F(ReviewPanel, FrameJobOpensTheRecordingBeforeDecoding) {
    testing_support::TempDir files;
    const auto file = files / "clip.mp4";
    // A thousand equal bytes: enough to be served in ranges, but not a video, so the decoding step
    // has to fail.
    std::ofstream(file, std::ios::binary) << std::string(1000, 'v');
    Json add = {{"id", "drill-1"}, {"file", file.string()}};
    panel().control("POST", "/evidence/clips", &add);

    ReviewWorkspace w = open(workflow::ActionType::CadetTraining, 501);
    ASSERT_TRUE(w.view().snapshot) << w.view().message;
    auto job = *review_tools::new_review_request(
        w, review_tools::FrameJob{"drill-1", w.view().session_open, 1500, 4000, {}, {}});
    // The outcome is examined directly and not applied to the workspace.
    auto outcome = review_tools::run_review_job(job, endpoint(), m_token);
    // The first byte opens it; FFmpeg then reads through the relay and finds
    // no video in these bytes.
    EXPECT_GE(panel().requests_to("/training-reviews/CADET_TRAINING/501/clips/drill-1").size(), 2u);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome.value));
    EXPECT_EQ(std::get<std::string>(outcome.value), "FFmpeg could not decode the selected frame from private media.");

    // A recording the panel does not have: its error, as the panel gave it.
    auto missing =
        *review_tools::new_review_request(w, review_tools::FrameJob{"gone", w.view().session_open, 0, 4000, {}, {}});
    auto refused = review_tools::run_review_job(missing, endpoint(), m_token);
    // A refusal by the panel arrives as an ApiError with its status, whereas the decoding failure
    // above is plain text.
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(refused.value));
    EXPECT_EQ(std::get<api::ApiError>(refused.value).status, 404u);
}

}  // namespace
