// The recovery steps of an upload over real files in every slot state, the
// final request's body, the status rows and their progress, and resuming a
// saved report. No panel is contacted: where a run needs one, it is given
// an address nothing answers on.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/sha256.h"
#include "evidence_upload/final_request.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/resume.h"
#include "evidence_upload/upload_run.h"
#include "media/clip_jobs.h"
#include "media/media_test_support.h"
#include "platform/fs.h"
#include "testing/temp_dir.h"

namespace evidence_upload {
namespace {

namespace fs = std::filesystem;
using workflow::WorkflowRequest;

// Each call draws a new random key, so two requests with the same body still differ. A test that
// must stay on one batch has to reuse job.request instead of calling this again.
WorkflowRequest::Mutation confirmed_mutation(std::string body = R"({"cadetName":"Rook","intent":"draft"})") {
    return {"/cadet-trainings", std::move(body), core::Uuid::random_v4(), workflow::ReportOperation::Draft,
            workflow::ActionType::CadetTraining};
}

// Everything except the id and the attached flag is fixed, so two receipts built from the same
// arguments compare equal. The restore test relies on that.
api::Clip receipt(std::string id, bool attached = false) {
    return api::Clip{std::move(id), "gmod-recording.mp4", 1'000, core::SystemTime{}, attached};
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// next step reads them. An existing file is replaced, not appended to.
void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Folds a result into one string, so a single EXPECT_EQ checks both that a step succeeded and,
// when it did not, exactly which message it gave.
template <class T>
std::string error_of(const core::Result<T>& result) {
    return result.ok() ? "<ok>" : result.error().message;
}

// Two library clips (plain bytes: the steps never look inside them) and
// the job of a report confirmed with them.
class RecoveryStepsTest : public ::testing::Test {
  public:
    // GoogleTest builds a new fixture for each test, so every test starts with its own folder,
    // keys and request. The recovery file itself is not written here; a test that needs it calls
    // begin_report_recovery first.
    RecoveryStepsTest() {
        location = *locate_report_recovery(core::Json(7), dir.path());
        fs::create_directories(dir / "Clips");
        for (int i = 0; i < 2; ++i) {
            StagedClip clip;
            clip.selection_id = core::Uuid::random_v4();
            // The file is named after its selection id. The restore test hands over only the Clips
            // folder and expects exactly this path back.
            clip.source_path = dir / "Clips" / (clip.selection_id.hyphenated() + ".mp4");
            clip.title = "Clip " + std::to_string(i + 1);
            clip.clip_key = core::Uuid::random_v4();
            // Titles count from 1 and contents from 0: job.clips[0] is titled "Clip 1" and holds
            // "source bytes of clip 0". The digest check in the begin test depends on this text.
            write_bytes(clip.source_path, "source bytes of clip " + std::to_string(i));
            job.clips.push_back(std::move(clip));
        }
        // Only the second clip is trimmed, from 1,000 to 5,000 ms, so a test of the pair covers a
        // slot with a trim and one without.
        job.clips[1].trim = evidence::Trim{1'000, 5'000};
        job.request = confirmed_mutation();
        job.location = location;
    }

    // The request's key names the batch in every recovery step. job.request has to stay a
    // Mutation, because the pointer from get is used unchecked; tests that need a lookup request
    // change a copy of the job.
    const core::Uuid& batch() const { return job.request.get<WorkflowRequest::Mutation>()->key; }
    const core::Uuid& key(std::size_t i) const { return job.clips[i].clip_key; }
    fs::path prepared(std::size_t i) const { return prepared_recording_path(location, batch(), key(i)); }
    // The outer dereference takes the result and the inner one the snapshot in it, both unchecked,
    // so call this only while a recovery file exists.
    Snapshot saved() const { return **load_recovery_envelope(location); }

    // Slot i fresh -> pinned (with the given copy bytes).
    void pin(std::size_t i, const std::string& bytes = "prepared copy") {
        // Clearing comes first because it deletes whatever lies at the prepared path; done after
        // the write, it would remove the very copy about to be pinned.
        ASSERT_EQ(error_of(clear_prepared_recording(location, batch(), key(i))), "<ok>");
        // The slot number is appended, so the two slots get different bytes and digests: pin(0)
        // writes "prepared copy0" and pin(1) "prepared copy1".
        write_bytes(prepared(i), bytes + std::to_string(i));
        ASSERT_EQ(error_of(pin_prepared_recording(location, batch(), key(i))), "<ok>");
    }
    // Records the receipt in the file and in the job together. The retry check compares the two,
    // and a receipt on one side only is refused with receipts_changed_text.
    void stage(std::size_t i, const std::string& id) {
        ASSERT_EQ(error_of(store_staging_receipt(location, batch(), i, key(i), receipt(id))), "<ok>");
        job.clips[i].receipt = receipt(id);
    }
    // Derives the request from job.request without changing it, so key, path and kind stay those
    // of the confirmed report. The ids must be acceptable ones, since the result is dereferenced
    // unchecked.
    WorkflowRequest final_request(std::vector<std::string> ids) const {
        return *set_companion_clip_ids(job.request, ids);
    }

    testing_support::TempDir dir;
    RecoveryLocation location;
    EvidenceUploadJob job;
};

// ---- What each prepared-copy step does in each slot state ----

enum class SlotState { Fresh, Pinned, Staged, Final };

struct StepCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits or underscores.
    const char* name;
    SlotState state;
    // Takes the base fixture by reference and is called from outside it, which is why the
    // fixture's helpers and fields are public.
    std::function<std::string(RecoveryStepsTest&)> step;
    std::string expected;  // "<ok>", "<nothing pinned>" or the message
};

class SlotStateTable : public RecoveryStepsTest, public ::testing::WithParamInterface<StepCase> {};

// Brings slot 0 into the wanted state by the real steps, each state building on the one before,
// then runs one step and compares its text and the saved file.
TEST_P(SlotStateTable, StepGivesItsResultInThatState) {
    const StepCase& c = GetParam();
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    if (c.state != SlotState::Fresh) pin(0);
    if (c.state == SlotState::Staged || c.state == SlotState::Final) stage(0, "stg_0");
    // The final request needs a receipt for every clip, so slot 1 is pinned and staged as well.
    // Storing it also deletes the prepared copies, which is why ReopenFinalCopyRemoved expects the
    // missing text.
    if (c.state == SlotState::Final) {
        pin(1);
        stage(1, "stg_1");
        ASSERT_EQ(error_of(store_final_request(location, final_request({"stg_0", "stg_1"}))), "<ok>");
    }
    const Snapshot before = saved();
    EXPECT_EQ(c.step(*this), c.expected);
    // "<nothing pinned>" counts here too: looking into a fresh slot must leave the file as it was,
    // just like a refusal.
    if (c.expected != "<ok>") {
        EXPECT_EQ(saved(), before) << "a refused step saves nothing";
    }
}

// Three outcomes are told apart: a failed result gives its message, a successful but empty one
// means no copy was pinned yet, and a filled one is the reopened copy.
std::string reopen(RecoveryStepsTest& t) {
    auto reopened = reopen_pinned_recording(t.location, t.batch(), t.key(0));
    if (!reopened) return reopened.error().message;
    return *reopened ? "<ok>" : "<nothing pinned>";
}
// On success the returned path must be the one the fixture derives by itself from location, batch
// and clip key.
std::string clear(RecoveryStepsTest& t) {
    auto path = clear_prepared_recording(t.location, t.batch(), t.key(0));
    if (path) {
        EXPECT_EQ(*path, t.prepared(0));
    }
    return error_of(path);
}
// Pins whatever is on disk at the time. In the fresh state there is no copy, hence
// source_missing_text; in the pinned state the bytes still match the recorded digest.
std::string pin_same(RecoveryStepsTest& t) { return error_of(pin_prepared_recording(t.location, t.batch(), t.key(0))); }
// Writes the copy anew before pinning. In the final state the copy has already been deleted, so
// this makes sure the refusal comes from the slot's state and not from an absent file.
std::string pin_other(RecoveryStepsTest& t) {
    write_bytes(t.prepared(0), "other bytes");
    return error_of(pin_prepared_recording(t.location, t.batch(), t.key(0)));
}
// Uses the id that stage gave slot 0, so in the staged state this is a plain repeat of a receipt
// already saved.
std::string receipt_same(RecoveryStepsTest& t) {
    return error_of(store_staging_receipt(t.location, t.batch(), 0, t.key(0), receipt("stg_0")));
}
std::string receipt_other(RecoveryStepsTest& t) {
    return error_of(store_staging_receipt(t.location, t.batch(), 0, t.key(0), receipt("stg_9")));
}

const std::string fixed = std::string(prepared_fixed_text);

// The rows show which repeats are harmless: pinning the same digest or storing the same receipt id
// again succeeds, so a step cut short can be run once more. A different digest or id is refused.
// Once the final request is stored, clearing, pinning and receipts are all refused, even the
// receipt already saved.
INSTANTIATE_TEST_SUITE_P(
    RecoverySteps, SlotStateTable,
    ::testing::Values(
        StepCase{"ReopenFresh", SlotState::Fresh, reopen, "<nothing pinned>"},
        StepCase{"ReopenPinned", SlotState::Pinned, reopen, "<ok>"},
        StepCase{"ReopenStagedWithItsCopy", SlotState::Staged, reopen, "<ok>"},
        StepCase{"ReopenFinalCopyRemoved", SlotState::Final, reopen, std::string(prepared_missing_text)},
        StepCase{"ClearFresh", SlotState::Fresh, clear, "<ok>"},
        StepCase{"ClearPinned", SlotState::Pinned, clear, fixed},
        StepCase{"ClearStaged", SlotState::Staged, clear, fixed},
        StepCase{"ClearFinal", SlotState::Final, clear, fixed},
        StepCase{"PinFreshWithoutCopy", SlotState::Fresh, pin_same, std::string(source_missing_text)},
        StepCase{"PinPinnedSameDigest", SlotState::Pinned, pin_same, "<ok>"},
        StepCase{"PinPinnedOtherDigest", SlotState::Pinned, pin_other, fixed},
        StepCase{"PinStaged", SlotState::Staged, pin_same, fixed},
        StepCase{"PinFinal", SlotState::Final, pin_other, fixed},
        StepCase{"ReceiptFresh", SlotState::Fresh, receipt_same, "<ok>"},
        StepCase{"ReceiptPinned", SlotState::Pinned, receipt_same, "<ok>"},
        StepCase{"ReceiptStagedSameId", SlotState::Staged, receipt_same, "<ok>"},
        StepCase{"ReceiptStagedOtherId", SlotState::Staged, receipt_other, std::string(different_recording_text)},
        StepCase{"ReceiptFinal", SlotState::Final, receipt_same, std::string(approved_report_changed_text)}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(RecoveryStepsTest, PinnedCopyThatChangedOrWentIsRefusedOnReopen) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    // The digest saved at pinning is compared on reopening, so an edited copy and a vanished one
    // get different messages.
    write_bytes(prepared(0), "edited meanwhile");
    EXPECT_EQ(error_of(reopen_pinned_recording(location, batch(), key(0))), prepared_changed_text);
    fs::remove(prepared(0));
    EXPECT_EQ(error_of(reopen_pinned_recording(location, batch(), key(0))), prepared_missing_text);
}

TEST_F(RecoveryStepsTest, ClearRemovesEveryLeftoverOfAFreshSlot) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    fs::path part = prepared(0);
    part.replace_extension("part.mp4");
    fs::path partial = part;
    // replace_extension swaps only the last extension, so a path x.part.mp4 turns into
    // x.part.partial.mp4 and not x.partial.mp4.
    partial.replace_extension("partial.mp4");
    for (const auto& p : {prepared(0), part, partial}) write_bytes(p, "stale");
    ASSERT_EQ(error_of(clear_prepared_recording(location, batch(), key(0))), "<ok>");
    for (const auto& p : {prepared(0), part, partial}) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(RecoveryStepsTest, SlotLookupAndReceiptRefusals) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    const core::Uuid other = core::Uuid::random_v4();
    // The same mismatch has a different text per step: an unknown batch is upload_changed_text in
    // the lookup but approved_report_changed_text when storing a receipt.
    EXPECT_EQ(error_of(find_recovery_slot(location, other, key(0))), upload_changed_text);
    EXPECT_EQ(error_of(find_recovery_slot(location, batch(), other)), evidence_selection_changed_text);
    EXPECT_EQ(error_of(store_staging_receipt(location, other, 0, key(0), receipt("a"))), approved_report_changed_text);
    // Slots are numbered 0 and 1, so 2 lies just past the end.
    EXPECT_EQ(error_of(store_staging_receipt(location, batch(), 2, key(0), receipt("a"))), selection_changed_text);
    // Slot 1 exists but belongs to key(1). Index and clip key must agree, or a receipt could land
    // on the wrong clip.
    EXPECT_EQ(error_of(store_staging_receipt(location, batch(), 1, key(0), receipt("a"))), invalid_receipt_text);
    // A receipt already marked attached is not accepted, even with the right batch, slot and key.
    EXPECT_EQ(error_of(store_staging_receipt(location, batch(), 0, key(0), receipt("a", true))), invalid_receipt_text);
    // With the file gone, the lookup reports a changed upload, while both storing steps report a
    // removed report.
    fs::remove(location.path);
    EXPECT_EQ(error_of(find_recovery_slot(location, batch(), key(0))), upload_changed_text);
    EXPECT_EQ(error_of(store_staging_receipt(location, batch(), 0, key(0), receipt("a"))), report_removed_text);
    EXPECT_EQ(error_of(store_final_request(location, job.request)), report_removed_text);
}

// ---- Beginning the file ----

TEST_F(RecoveryStepsTest, BeginTwiceForTheSameReportWritesOnce) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    EXPECT_EQ(fs::status(location.path.parent_path()).permissions(), fs::perms::owner_all)
        << "prepared copies are the member's alone";
    // The raw bytes are kept because titles are saved in the file: a second write taken from the
    // renamed job would show up as a difference.
    const auto first = platform::read_file(location.path);
    job.clips[0].title = "Renamed";  // titles and paths are not compared
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    EXPECT_EQ(*platform::read_file(location.path), *first);
    const Snapshot snapshot = saved();
    ASSERT_EQ(snapshot.clips.size(), 2u);
    EXPECT_EQ(snapshot.clips[0].source_sha256, core::sha256_hex(std::string_view("source bytes of clip 0")));
    EXPECT_EQ(snapshot.clips[1].selection.trim, job.clips[1].trim);
    EXPECT_EQ(snapshot.clips[1].clip_key, key(1));

    // This request has a new key as well as another body. The file already holds a report, and a
    // different one must not overwrite it.
    EvidenceUploadJob other = job;
    other.request = confirmed_mutation(R"({"cadetName":"Someone else","intent":"draft"})");
    EXPECT_EQ(error_of(begin_report_recovery(other)), report_already_waiting_text);
    // Copied from the job again, so that the request matches and only the trim's end differs,
    // 6,000 ms against 5,000.
    other = job;
    other.clips[1].trim = evidence::Trim{1'000, 6'000};
    EXPECT_EQ(error_of(begin_report_recovery(other)), report_already_waiting_text);
}

TEST_F(RecoveryStepsTest, BeginRefusesAnInvalidSelection) {
    // Each entry breaks one rule on a copy of the valid job, and all of them must end in the same
    // message.
    const std::vector<std::pair<const char*, std::function<void(EvidenceUploadJob&)>>> cases = {
        {"no clips", [](EvidenceUploadJob& j) { j.clips.clear(); }},
        {"six clips", [](EvidenceUploadJob& j) { j.clips.resize(6, j.clips[0]); }},
        {"nil selection id", [](EvidenceUploadJob& j) { j.clips[1].selection_id = core::Uuid(); }},
        {"nil clip key", [](EvidenceUploadJob& j) { j.clips[1].clip_key = core::Uuid(); }},
        {"repeated clip key", [](EvidenceUploadJob& j) { j.clips[1].clip_key = j.clips[0].clip_key; }},
        {"repeated selection", [](EvidenceUploadJob& j) { j.clips[1].selection_id = j.clips[0].selection_id; }},
        {"trim past 10 minutes",
         [](EvidenceUploadJob& j) {
             // One millisecond past the limit of 600,000 ms; the edge case below ends exactly on
             // it and passes.
             j.clips[1].trim = evidence::Trim{0, 600'001};
         }},
        {"trim of 99 ms",
         [](EvidenceUploadJob& j) {
             // 1,099 - 1,000 = 99 ms is refused, while the edge case below has 600,000 - 599,900 =
             // 100 ms and is accepted.
             j.clips[1].trim = evidence::Trim{1'000, 1'099};
         }},
        {"trim backwards",
         [](EvidenceUploadJob& j) {
             j.clips[1].trim = evidence::Trim{5'000, 1'000};
         }},
    };
    for (const auto& [name, change] : cases) {
        EvidenceUploadJob bad = job;
        change(bad);
        EXPECT_EQ(error_of(begin_report_recovery(bad)), invalid_evidence_selection_text) << name;
        // The selection is checked before anything is written, so a refused job leaves no file
        // that would block the next report.
        EXPECT_FALSE(fs::exists(location.path)) << name;
    }
    EvidenceUploadJob edge = job;
    edge.clips[1].trim = evidence::Trim{599'900, 600'000};
    EXPECT_EQ(error_of(begin_report_recovery(edge)), "<ok>");
}

TEST_F(RecoveryStepsTest, SourceSizesAndKinds) {
    const fs::path source = job.clips[0].source_path;
    // Replaces the first clip's source, begins the recovery and returns the outcome. The recovery
    // file is removed each time, because otherwise the next call would be compared with the report
    // saved by this one.
    const auto with_source = [&](const std::function<void()>& make) {
        // remove_all deletes a link itself and not its target, and also takes away a folder left
        // by an earlier case.
        fs::remove_all(source);
        make();
        const std::string result = error_of(begin_report_recovery(job));
        fs::remove(location.path);
        return result;
    };
    EXPECT_EQ(with_source([&] { write_bytes(source, ""); }), source_invalid_size_text);
    // The comma expression first writes a one-byte file and then yields its path, which
    // resize_file grows to one byte over the limit. The next check uses the limit itself, which is
    // still allowed.
    EXPECT_EQ(with_source([&] { fs::resize_file((write_bytes(source, "x"), source), max_recording_bytes + 1); }),
              source_invalid_size_text);
    EXPECT_EQ(with_source([&] { fs::resize_file((write_bytes(source, "x"), source), max_recording_bytes); }), "<ok>");
    EXPECT_EQ(with_source([&] { fs::create_directory(source); }), source_invalid_size_text);
    // The link points to a good recording and is refused all the same: a source has to be a
    // regular file in its own right.
    EXPECT_EQ(with_source([&] { fs::create_symlink(job.clips[1].source_path, source); }), source_invalid_size_text);
    // Nothing is created here, so the source is absent; that has its own message, apart from the
    // size one.
    EXPECT_EQ(with_source([] {}), source_missing_text);
}

// ---- Before a retry ----

TEST_F(RecoveryStepsTest, RetryCheckRefusesEveryChange) {
    // Nothing has been begun yet, and a retry without a recovery file is treated as a report that
    // was removed.
    EXPECT_EQ(error_of(check_recovery_before_retry(job)), report_removed_text);
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    EXPECT_EQ(check_recovery_before_retry(job)->size(), 1u) << "only the unpinned source is held";

    // Changes to the report as a whole, including the number of clips, give
    // confirmed_report_changed_text. A changed trim or key within a clip gives
    // evidence_selection_changed_text, and a receipt unknown to the file gives
    // receipts_changed_text.
    const std::vector<std::tuple<const char*, std::function<void(EvidenceUploadJob&)>, std::string>> cases = {
        {"other body", [](EvidenceUploadJob& j) { j.request.get<WorkflowRequest::Mutation>()->body = "{}"; },
         std::string(confirmed_report_changed_text)},
        {"other record", [](EvidenceUploadJob& j) { j.record_number = 5; }, std::string(confirmed_report_changed_text)},
        {"fewer clips", [](EvidenceUploadJob& j) { j.clips.pop_back(); }, std::string(confirmed_report_changed_text)},
        {"other trim", [](EvidenceUploadJob& j) { j.clips[1].trim.reset(); },
         std::string(evidence_selection_changed_text)},
        {"other key", [](EvidenceUploadJob& j) { j.clips[0].clip_key = core::Uuid::random_v4(); },
         std::string(evidence_selection_changed_text)},
        {"a receipt the file lacks", [](EvidenceUploadJob& j) { j.clips[1].receipt = receipt("x"); },
         std::string(receipts_changed_text)},
    };
    for (const auto& [name, change, expected] : cases) {
        // Every case changes its own copy, so the differences do not add up and the job stays good
        // for the checks after the loop.
        EvidenceUploadJob changed = job;
        change(changed);
        EXPECT_EQ(error_of(check_recovery_before_retry(changed)), expected) << name;
    }

    // A pinned clip no longer needs its source; an unpinned one does.
    fs::remove(job.clips[0].source_path);
    EXPECT_EQ(error_of(check_recovery_before_retry(job)), "<ok>");
    write_bytes(job.clips[1].source_path, "edited after confirmation");
    // The source's digest was saved at the beginning, so edited bytes are noticed. The message
    // counts clips from 1, so job.clips[1] is "Clip 2".
    EXPECT_EQ(error_of(check_recovery_before_retry(job)),
              "Clip 2 changed after confirmation. Review the recording before submitting a new report.");
}

TEST_F(RecoveryStepsTest, RetryCheckComparesReceipts) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    stage(0, "stg_0");
    EXPECT_TRUE(check_recovery_before_retry(job).ok());
    // The file keeps "stg_0" throughout. First the job holds another id, then none, and both count
    // as a difference.
    EvidenceUploadJob changed = job;
    changed.clips[0].receipt = receipt("stg_other");
    EXPECT_EQ(error_of(check_recovery_before_retry(changed)), receipts_changed_text);
    changed.clips[0].receipt.reset();
    EXPECT_EQ(error_of(check_recovery_before_retry(changed)), receipts_changed_text);

    // A receipt the panel marked attached (written by hand: the steps never
    // store one).
    Snapshot snapshot = saved();
    // The job's receipt still says unattached, so the two differ as well. The attached text is
    // expected, which shows that this is looked at before the receipts are compared.
    snapshot.clips[0].accepted->attached = true;
    ASSERT_TRUE(save_recovery_envelope(location, snapshot).ok());
    EXPECT_EQ(error_of(check_recovery_before_retry(job)), receipt_already_attached_text);
    EXPECT_EQ(error_of(restore_report_recovery(location, dir / "Clips")), saved_clip_attached_text);

    // The flag is put back first, so that the stored final request is the only thing left for the
    // retry check to refuse.
    snapshot.clips[0].accepted->attached = false;
    snapshot.final_write = snapshot.write;
    ASSERT_TRUE(save_recovery_envelope(location, snapshot).ok());
    EXPECT_EQ(error_of(check_recovery_before_retry(job)), confirmed_report_changed_text);
}

// ---- The final request ----

TEST_F(RecoveryStepsTest, FinalRequestIsStoredOnlyAsTheConfirmedOnePlusTheReceipts) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    stage(0, "stg_0");
    // The ids match what is staged so far, but slot 1 has no receipt yet, and that is refused
    // before the bodies matter.
    EXPECT_EQ(error_of(store_final_request(location, final_request({"stg_0"}))), awaiting_receipt_text);
    pin(1);
    stage(1, "stg_1");
    // The ids have to follow the order of the slots: the same two reversed are a mismatch, and so
    // is a list that leaves one out.
    EXPECT_EQ(error_of(store_final_request(location, final_request({"stg_1", "stg_0"}))), final_mismatch_text);
    EXPECT_EQ(error_of(store_final_request(location, final_request({"stg_0"}))), final_mismatch_text);
    EXPECT_EQ(saved().final_write, std::nullopt);

    const WorkflowRequest sent = final_request({"stg_0", "stg_1"});
    ASSERT_EQ(error_of(store_final_request(location, sent)), "<ok>");
    // Once the final request is saved the receipts stand for the clips, so the prepared copies are
    // deleted.
    EXPECT_FALSE(fs::exists(prepared(0)));
    EXPECT_FALSE(fs::exists(prepared(1)));
    ASSERT_EQ(error_of(store_final_request(location, sent)), "<ok>") << "a repeat is accepted";
    EXPECT_EQ(saved().final_write->bytes, sent.get<WorkflowRequest::Mutation>()->body);

    // Another request leaves the file; the stored one clears it.
    EXPECT_EQ(error_of(finish_report_recovery(location, job.request)), "<ok>");
    EXPECT_TRUE(recovery_file_present(location));
    EXPECT_EQ(error_of(finish_report_recovery(location, sent)), "<ok>");
    EXPECT_FALSE(recovery_file_present(location));
    EXPECT_EQ(error_of(finish_report_recovery(location, sent)), "<ok>") << "nothing left to do";
}

TEST_F(RecoveryStepsTest, RecoveryFilePresence) {
    EXPECT_FALSE(recovery_file_present(location));
    // Makes a folder at the recovery file's own path. Its parents are created along with it and
    // remain for the link made further down.
    fs::create_directories(location.path);
    EXPECT_FALSE(recovery_file_present(location)) << "a folder of that name";
    fs::remove(location.path);
    write_bytes(dir / "elsewhere.json", "\"x\"");
    fs::create_symlink(dir / "elsewhere.json", location.path);
    EXPECT_TRUE(recovery_file_present(location)) << "a link to a file is followed";
    fs::remove(dir / "elsewhere.json");
    EXPECT_FALSE(recovery_file_present(location)) << "a dangling link";
}

// ---- Resuming ----

TEST_F(RecoveryStepsTest, RestoreRebuildsTheJobAndTheFinalRequest) {
    // No recovery file is not an error: the result succeeds and holds an empty optional.
    EXPECT_EQ(restore_report_recovery(location, dir / "Clips")->has_value(), false);
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    stage(0, "stg_0");
    // Both layers are dereferenced unchecked, the result and the optional in it, which is fine
    // here because the file was just begun.
    auto restored = **restore_report_recovery(location, dir / "Clips");
    EXPECT_EQ(restored.request, job.request);
    EXPECT_FALSE(restored.final_request.has_value());
    ASSERT_EQ(restored.clips.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(restored.clips[i].source_path, job.clips[i].source_path);
        EXPECT_EQ(restored.clips[i].clip_key, key(i));
        EXPECT_EQ(restored.clips[i].trim, job.clips[i].trim);
        EXPECT_EQ(restored.clips[i].title, job.clips[i].title);
    }
    EXPECT_EQ(restored.clips[0].receipt, receipt("stg_0"));
    EXPECT_FALSE(restored.clips[1].receipt.has_value());
    // The rebuilt job is marked as already written and must pass the retry check unchanged,
    // receipts included.
    const EvidenceUploadJob resumed = job_from_restored_report(restored, location);
    EXPECT_TRUE(resumed.recovery_written);
    EXPECT_TRUE(check_recovery_before_retry(resumed).ok());

    pin(1);
    stage(1, "stg_1");
    ASSERT_EQ(error_of(store_final_request(location, final_request({"stg_0", "stg_1"}))), "<ok>");
    // With the final request stored, restoring has to work from the file alone, so both sources
    // are taken away first.
    for (const auto& clip : job.clips) fs::remove(clip.source_path);
    restored = **restore_report_recovery(location, dir / "Clips");
    EXPECT_EQ(restored.final_request, final_request({"stg_0", "stg_1"})) << "sources are not looked at";
}

TEST_F(RecoveryStepsTest, ARunWhoseClipsAllCarryReceiptsGoesStraightToTheFinalRequest) {
    ASSERT_EQ(error_of(begin_report_recovery(job)), "<ok>");
    pin(0);
    stage(0, "stg_0");
    pin(1);
    stage(1, "stg_1");
    // The file was begun by hand above, so the job is marked the way a restored one would be.
    job.recovery_written = true;
    std::vector<EvidenceProgress> events;
    UploadRunCallbacks callbacks;
    callbacks.progress = [&events](const EvidenceProgress& e) { events.push_back(e); };
    // Since nothing answers there, a run that tried to upload would fail; a finished request
    // therefore shows that no clip was sent again.
    const PanelAccess nowhere{{"https://127.0.0.1:9", ""}, "token"};
    const auto finished = run_evidence_upload(job, nowhere, callbacks);
    ASSERT_TRUE(std::holds_alternative<WorkflowRequest>(finished.outcome));
    EXPECT_EQ(std::get<WorkflowRequest>(finished.outcome), final_request({"stg_0", "stg_1"}));
    EXPECT_TRUE(events.empty());
    // The run saves the final request before handing it back, so a restart can restore the same
    // one.
    EXPECT_TRUE(saved().final_write.has_value());
}

TEST_F(RecoveryStepsTest, RunRefusalsComeInTheirOrder) {
    const PanelAccess nowhere{{"https://127.0.0.1:9", ""}, "token"};
    // Takes the job by value, so changes made by the run stay out of the caller's copy.
    const auto refusal = [&](EvidenceUploadJob j) {
        auto ids = prepare_and_upload_clips(j, nowhere, {});
        return ids.ok() ? std::string("<ok>") : ids.error().message;
    };
    EvidenceUploadJob lookup = job;
    // A lookup is not a confirmed report, and this is refused ahead of the missing recovery file.
    lookup.request = WorkflowRequest::Record{4, true};
    EXPECT_EQ(refusal(lookup), confirm_first_text);
    // The recovery check runs before the kind is looked at.
    EvidenceUploadJob promotion = job;
    promotion.request.get<WorkflowRequest::Mutation>()->action_type = workflow::ActionType::Promotion;
    EXPECT_EQ(refusal(promotion), report_removed_text);

    // Another run of the account holds the transfer lock.
    auto held = open_recovery_lock(location.path, "transfer.lock");
    // The lock object stays in scope until the test ends, so the run below meets it while it is
    // held.
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(std::get<api::ApiError>(run_evidence_upload(job, nowhere, {}).outcome).message, recovery_in_use_text);
    // The lock is taken before the recovery file is begun, so a run turned away here leaves
    // nothing behind.
    EXPECT_FALSE(fs::exists(location.path));
}

// ---- Runs with the real FFmpeg ----

TEST_F(RecoveryStepsTest, PreparationFailureNamesTheClipAndLeavesNoPartialCopy) {
    // The preparation needs a real video, not the fixture's plain bytes. It has to be in place
    // before the run, which records the source's digest when it begins.
    media_test::make_h264_clip(job.clips[0].source_path, "160x120", 15, "1");
    std::vector<EvidenceProgress> events;
    UploadRunCallbacks callbacks;
    callbacks.progress = [&events](const EvidenceProgress& e) { events.push_back(e); };
    const PanelAccess nowhere{{"https://127.0.0.1:9", ""}, "token"};
    // Only the first source was replaced by a real video, so the second clip is dropped.
    job.clips.resize(1);
    job.clips[0].trim = evidence::Trim{0, 9'000};  // past the clip's end
    const auto finished = run_evidence_upload(job, nowhere, callbacks);
    const auto& error = std::get<api::ApiError>(finished.outcome);
    EXPECT_EQ(error.message, clip_failure_text("Clip 1", media::kTrimEndAfterClip));
    // Spells out the text that clip_failure_text builds, so a change to its separator is noticed
    // even though the check above would still pass.
    EXPECT_EQ(error.message, std::string("Clip 1 \u2014 ") + media::kTrimEndAfterClip);
    // Each entry is the row, its state and its percent. Failing at preparation must not show
    // "Uploading" at any point.
    EXPECT_EQ(events, (std::vector<EvidenceProgress>{{0, "Preparing", 0}, {0, "Preparation failed", 0}}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(location.path.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // Only the report and its two lock files may remain in the folder; any recording there would
    // be a leftover.
    EXPECT_EQ(names, (std::vector<std::string>{location.digest + ".json", location.digest + ".lock",
                                               location.digest + ".transfer.lock"}));
}

TEST_F(RecoveryStepsTest, AFailedUploadShowsItsPercentAndARetryReusesThePinnedCopy) {
    media_test::make_h264_clip(job.clips[0].source_path, "160x120", 15, "1");
    job.clips.resize(1);
    std::vector<EvidenceProgress> events;
    UploadRunCallbacks callbacks;
    callbacks.progress = [&events](const EvidenceProgress& e) { events.push_back(e); };
    const PanelAccess nowhere{{"https://127.0.0.1:9", ""}, "token"};
    auto finished = run_evidence_upload(job, nowhere, callbacks);
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(finished.outcome));
    // No answer came back from a server, so there is no HTTP status and the field is 0.
    EXPECT_EQ(std::get<api::ApiError>(finished.outcome).status, 0u);
    // The failure row keeps the percent reached so far, which is 0 here because the connection was
    // never made.
    EXPECT_EQ(events,
              (std::vector<EvidenceProgress>{{0, "Preparing", 0}, {0, "Uploading", 0}, {0, "Upload failed", 0}}));
    const auto pinned = saved().clips[0].prepared_sha256;
    ASSERT_TRUE(pinned.has_value());

    // Without FFmpeg on PATH the retry still gets to the upload: the copy
    // pinned by the first attempt is used as it is.
    testing_support::TempDir empty_path;
    media_test::EnvGuard path("PATH", empty_path.path().string());
    auto restored = **restore_report_recovery(location, dir / "Clips");
    events.clear();
    finished = run_evidence_upload(job_from_restored_report(restored, location), nowhere, callbacks);
    EXPECT_EQ(events.back(), (EvidenceProgress{0, "Upload failed", 0}));
    // The same digest as before the retry: the copy was neither prepared nor pinned anew.
    EXPECT_EQ(saved().clips[0].prepared_sha256, pinned);

    // A pinned copy edited behind the program's back is never sent.
    write_bytes(prepared(0), "edited");
    finished = run_evidence_upload(job_from_restored_report(restored, location), nowhere, callbacks);
    EXPECT_EQ(std::get<api::ApiError>(finished.outcome).message, "Clip 1 \u2014 " + std::string(prepared_changed_text));
}

// ---- Pure parts: final body, rows, progress ----

struct BodyCase {
    const char* name;
    std::string body;
    std::vector<std::string> ids;
    std::string expected;  // the body, or the message
};

// The body is parsed and written out again, so members come out in key order, nested ones too, and
// numbers in their shortest form. New ids go after those already listed, and a repeat keeps its
// first place: p1, p2 with p3, p1 added gives p1, p2, p3.
TEST(FinalRequestBody, Table) {
    // One character too long; substr(1) drops the first and leaves 160, the longest id accepted.
    const std::string long_id(161, 'a');
    // The limit counts distinct ids after merging: a, b, c with d, e, f makes six and is refused,
    // while a, b, c with d, e, a makes five and passes.
    const std::vector<BodyCase> cases = {
        {"no member yet",
         R"({"intent":"draft","cadetName":"Rook"})",
         {"b", "a"},
         R"({"cadetName":"Rook","companionClipIds":["b","a"],"intent":"draft"})"},
        {"repeat keeps its earlier place",
         R"({"companionClipIds":["p1","p2"],"z":{"y":1,"x":2}})",
         {"p3", "p1"},
         R"({"companionClipIds":["p1","p2","p3"],"z":{"x":2,"y":1}})"},
        {"six distinct",
         R"({"companionClipIds":["a","b","c"]})",
         {"d", "e", "f"},
         std::string(too_many_recordings_text)},
        {"five distinct",
         R"({"companionClipIds":["a","b","c"]})",
         {"d", "e", "a"},
         R"({"companionClipIds":["a","b","c","d","e"]})"},
        {"161 characters", "{}", {long_id}, std::string(invalid_clip_selection_id_text)},
        {"160 characters", "{}", {long_id.substr(1)}, R"({"companionClipIds":[")" + long_id.substr(1) + "\"]}"},
        {"a dot", "{}", {"a.b"}, std::string(invalid_clip_selection_id_text)},
        {"a space", "{}", {"a b"}, std::string(invalid_clip_selection_id_text)},
        {"empty id", "{}", {""}, std::string(invalid_clip_selection_id_text)},
        {"a number in the body", R"({"companionClipIds":[7]})", {"a"}, std::string(invalid_clip_selection_id_text)},
        {"null list", R"({"companionClipIds":null})", {"a"}, std::string(invalid_clip_selections_text)},
        {"not an object", "[1]", {"a"}, std::string(invalid_report_request_text)},
        {"numbers rewritten", R"({"n":1.50,"u":"\u00e9"})", {"a"}, R"({"companionClipIds":["a"],"n":1.5,"u":"é"})"},
    };
    for (const auto& c : cases) {
        const WorkflowRequest request = confirmed_mutation(c.body);
        auto result = set_companion_clip_ids(request, c.ids);
        EXPECT_EQ(result ? result->get<WorkflowRequest::Mutation>()->body : result.error().message, c.expected)
            << c.name;
        if (result) {
            EXPECT_EQ(*set_companion_clip_ids(request, c.ids), *result) << c.name << ": same bytes every time";
            // Puts the old body back into the new request; if they are then equal, key, path,
            // operation and kind were left alone.
            auto same = *result->get<WorkflowRequest::Mutation>();
            same.body = request.get<WorkflowRequest::Mutation>()->body;
            EXPECT_EQ(WorkflowRequest(same), request) << c.name << ": only the body changes";
        }
    }
    // An unfinished JSON text is refused with an error instead of being sent on.
    EXPECT_FALSE(set_companion_clip_ids(confirmed_mutation("{"), {"a"}).ok());
    EXPECT_EQ(error_of(set_companion_clip_ids(WorkflowRequest::Record{1, true}, {"a"})), report_not_confirmed_text);

    EvidenceUploadJob job;
    job.request = confirmed_mutation("{}");
    job.clips.resize(2);
    // There must be one id per clip: two clips with a single id are refused before a body is
    // built.
    EXPECT_EQ(error_of(build_final_report_request(job, {"a"})), clips_not_staged_text);
    EXPECT_EQ(build_final_report_request(job, {"a", "b"})->get<WorkflowRequest::Mutation>()->body,
              R"({"companionClipIds":["a","b"]})");
}

TEST(StatusRows, StartFromTheReceipts) {
    std::vector<StagedClip> clips(3);
    clips[0].title = "First";
    clips[1].title = "Second";
    clips[1].receipt = receipt("stg");
    clips[2].title = "Third";
    // The collecting function appends and leaves rows that are already there;
    // build_upload_status_rows gives the same rows without them.
    std::vector<ClipStatusRow> rows{{"kept", "Waiting", 0}};
    collect_clip_status_rows(clips, rows);
    EXPECT_EQ(rows, (std::vector<ClipStatusRow>{{"kept", "Waiting", 0},
                                                {"First", "Waiting", 0},
                                                {"Second", "Ready to attach", 100},
                                                {"Third", "Waiting", 0}}));
    EXPECT_EQ(build_upload_status_rows(clips), std::vector<ClipStatusRow>(rows.begin() + 1, rows.end()));

    // The index counts all rows, so 1 is "First" here because "kept" takes place 0.
    apply_evidence_progress(rows, {1, "Uploading", 37});
    apply_evidence_progress(rows, {9, "Uploading", 50});  // no such row
    // Progress replaces both state and percent, so a row that stood at 100 drops to 37.
    apply_evidence_progress(rows, {2, "Upload failed", 37});
    EXPECT_EQ(rows[1], (ClipStatusRow{"First", "Uploading", 37}));
    EXPECT_EQ(rows[2], (ClipStatusRow{"Second", "Upload failed", 37}));
}

TEST(UploadProgress, PostsOnlyChangedPercentsBelowOneHundred) {
    std::vector<EvidenceProgress> posted;
    const std::function<void(const EvidenceProgress&)> post = [&posted](const EvidenceProgress& e) {
        posted.push_back(e);
    };
    // Starts with a last percent of 0 and posts for row 2, so the first call, at 0 percent, is
    // already unchanged and posts nothing.
    UploadProgressContext context{0, 2, &post};
    // Percents are rounded down: 2 of 300 is 0, 3 and 5 are both 1, 150 and 151 both 50, and 299
    // is 99. Only the first of each new value is posted, and 100 is held back because the bytes
    // being sent does not yet mean the clip was accepted.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> calls = {
        {0, 300}, {2, 300}, {3, 300}, {5, 300}, {150, 300}, {151, 300}, {299, 300}, {300, 300}, {300, 300}};
    for (const auto& [done, total] : calls) report_upload_progress(context, done, total);
    EXPECT_EQ(posted, (std::vector<EvidenceProgress>{{2, "Uploading", 1}, {2, "Uploading", 50}, {2, "Uploading", 99}}));
    UploadProgressContext silent{0, 0, nullptr};
    report_upload_progress(silent, 10, 20);
    // Without a callback nothing is posted, but the percent is still tracked: 10 of 20 is 50.
    EXPECT_EQ(silent.last_percent, 50);
}

}  // namespace
}  // namespace evidence_upload
