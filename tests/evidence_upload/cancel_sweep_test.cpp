// Cancelling a staged report against the development panel's DELETE
// answers, and the hourly sweep over recovery files aged with utimensat.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "evidence_upload/cancel.h"
#include "evidence_upload/recovery.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/saved_request.h"
#include "snapshot_fixtures.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace evidence_upload {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view not_confirmed_text = "The panel did not confirm cancellation. Local recovery was kept.";
constexpr std::string_view not_confirmed_expiry_text =
    "The panel did not confirm cancellation. Local recovery was kept. The panel controls when its unused staged "
    "clips expire.";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

template <class T, class E>
std::string error_of(const core::Result<T, E>& result) {
    return result.ok() ? "<ok>" : result.error().message;
}

// One account's recovery file in a temporary application-data folder, with
// a prepared copy (and its partial leftovers) for every slot.
struct Account {
    RecoveryLocation location;
    Snapshot snapshot;

    Account(const fs::path& app_data, int account_id, bool final_stored) {
        location = *locate_report_recovery(core::Json(account_id), app_data);
        snapshot = final_stored ? fixtures::finished(location.digest) : fixtures::uploading(location.digest);
        fs::create_directories(location.path.parent_path());
        save();
        for (const fs::path& copy : prepared_files()) write_text(copy, "prepared bytes");
    }

    void save() const { EXPECT_EQ(error_of(save_recovery_envelope(location, snapshot)), "<ok>"); }
    const core::Uuid& batch() const { return snapshot.write.key; }
    CancellableUpload as(CancelKind kind, bool comes_back = false) const { return {batch(), kind, comes_back}; }
    // The report as the editor left it at confirmation, which a cancel gives
    // back.
    void keep_editor_copy() {
        snapshot.editor = {{"kind", "CADET_TRAINING"}, {"draft", {{"fields", {{"notes", "Night drill"}}}}}};
        save();
    }
    // Where a cancel sets the file aside once it gave the report back.
    fs::path set_aside() const { return given_back_path(location, batch()); }

    std::vector<fs::path> prepared_files() const {
        std::vector<fs::path> files;
        for (const SavedClip& slot : snapshot.clips) {
            const fs::path copy = prepared_recording_path(location, batch(), slot_key(slot));
            fs::path part = copy;
            part.replace_extension("part.mp4");
            fs::path partial = part;
            partial.replace_extension("partial.mp4");
            files.insert(files.end(), {copy, part, partial});
        }
        return files;
    }
    std::size_t prepared_left() const {
        std::size_t left = 0;
        for (const fs::path& copy : prepared_files()) left += fs::exists(copy) ? 1 : 0;
        return left;
    }
    bool file_kept() const { return fs::exists(location.path); }
};

// ---- cancel

class CancelTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() { s_panel = new testing_support::DevPanel(); }
    static void TearDownTestSuite() {
        delete s_panel;
        s_panel = nullptr;
    }

    void SetUp() override { s_panel->reset(); }

    testing_support::DevPanel& panel() { return *s_panel; }
    PanelAccess access() { return {{panel().origin(), panel().ca_pem()}, panel().mint_token()}; }
    void answer_cancel(const core::Json& answer) { panel().control("POST", "/report-uploads/cancel-answers", &answer); }
    std::size_t deletes() {
        std::size_t count = 0;
        for (const auto& r : panel().requests()) count += r.method == "DELETE" ? 1 : 0;
        return count;
    }
    bool panel_cancelled(const core::Uuid& batch) {
        const core::Json listing = panel().control("GET", "/report-uploads");
        for (const auto& b : listing["batches"]) {
            if (b["batchId"] == batch.hyphenated()) return b["cancelled"].get<bool>();
        }
        return false;
    }

    testing_support::TempDir dir;

  private:
    static testing_support::DevPanel* s_panel;
};
testing_support::DevPanel* CancelTest::s_panel = nullptr;

struct CancelAnswerCase {
    const char* name;
    core::Json answer;
    std::string_view error;  // empty: cancelled
    bool panel_cancels = true;
};

// What a cancel that went through leaves: the file marked given back and
// set aside, which neither resumes nor cancels and leaves the upload's place
// free, its copies gone; removed once the shell has the report back in the
// drafts (or the member discarded it).
void expect_given_back(const Account& account) {
    EXPECT_FALSE(account.file_kept()) << "the upload's place is free for the next report";
    ASSERT_TRUE(fs::exists(account.set_aside()));
    const auto loaded =
        load_recovery_envelope({account.set_aside(), account.location.digest, account.location.key_file});
    ASSERT_TRUE(loaded.ok() && *loaded);
    EXPECT_TRUE((*loaded)->given_back);
    EXPECT_EQ(account.prepared_left(), 0u);
    EXPECT_EQ(*find_cancellable_upload(account.location), std::nullopt);
    EXPECT_EQ(waiting_report_key(account.location), std::nullopt);
    const auto given_back = find_given_back_reports(account.location);
    ASSERT_EQ(error_of(given_back), "<ok>");
    // A copy written before it named its record (as this one) comes back
    // naming the record and operation the file stored for it, so that a
    // record's change comes back as that record's change.
    core::Json copy = account.snapshot.editor;
    if (account.snapshot.record) {
        copy["recordNumber"] = *account.snapshot.record;
        copy["operation"] = account.snapshot.write.operation;
    }
    EXPECT_EQ(*given_back,
              (std::vector<GivenBackReport>{
                  {account.batch(), copy, false, workflow::action_type_from_wire(account.snapshot.write.kind)}}));
    // Another report's key removes nothing.
    EXPECT_EQ(error_of(remove_given_back_report(account.location, core::Uuid::random_v4())), "<ok>");
    EXPECT_TRUE(fs::exists(account.set_aside()));
    EXPECT_EQ(error_of(remove_given_back_report(account.location, account.batch())), "<ok>");
    EXPECT_FALSE(fs::exists(account.set_aside()));
    EXPECT_TRUE(find_given_back_reports(account.location)->empty());
}

TEST_F(CancelTest, EveryAnswerOfTheBatchCancel) {
    const std::vector<CancelAnswerCase> cases = {
        {"204", core::Json::object(), ""},
        {"200 confirmed with the same id", {{"status", 200}, {"cancelled", true}, {"batchId", "same"}}, ""},
        {"200 confirmed without an id", {{"status", 200}, {"cancelled", true}}, ""},
        {"200 not confirmed", {{"status", 200}, {"cancelled", false}}, not_confirmed_text},
        {"200 without a confirmation", {{"status", 200}}, not_confirmed_text},
        {"200 confirming another batch",
         {{"status", 200}, {"cancelled", true}, {"batchId", "0d6f1f4e-5b1a-4c55-9d76-3a52e3b0c9aa"}},
         not_confirmed_text},
        // The panel holds nothing of the batch (never staged, or expired):
        // nothing is left to cancel there.
        {"404", {{"status", 404}}, "", false},
        {"405", {{"status", 405}}, not_confirmed_expiry_text},
        {"501", {{"status", 501}}, not_confirmed_expiry_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel().reset();
        testing_support::TempDir data;
        Account account(data.path(), 42, false);
        account.keep_editor_copy();
        answer_cancel(c.answer);

        const auto cancelled = cancel_staged_report(account.location, access(), account.as(CancelKind::Batch, true));

        ASSERT_EQ(deletes(), 1u);
        EXPECT_EQ(panel().requests().back().api_path, "/evidence/report-uploads/" + account.batch().hyphenated());
        if (c.error.empty()) {
            ASSERT_EQ(error_of(cancelled), "<ok>");
            EXPECT_EQ(*cancelled, CancelOutcome::BatchCancelled);
            EXPECT_EQ(panel_cancelled(account.batch()), c.panel_cancels);
            expect_given_back(account);
        } else {
            EXPECT_EQ(error_of(cancelled), c.error);
            EXPECT_TRUE(account.file_kept());
            EXPECT_EQ(account.prepared_left(), account.prepared_files().size());
            EXPECT_FALSE(panel_cancelled(account.batch()));
        }
        // Lock files are never removed, not even by a cancel that succeeded.
        fs::path lock = account.location.path;
        EXPECT_TRUE(fs::exists(lock.replace_extension("lock")));
        EXPECT_TRUE(fs::exists(lock.replace_extension("transfer.lock")));
    }
}

TEST_F(CancelTest, AFinalRequestStoredAfterTheDialogStopsTheJobBeforeThePanel) {
    Account account(dir.path(), 42, false);
    const auto found = find_cancellable_upload(account.location);
    ASSERT_EQ(error_of(found), "<ok>");
    ASSERT_TRUE(*found);
    EXPECT_EQ(**found, account.as(CancelKind::Batch));

    // Meanwhile an upload run finished and stored its final request.
    Write final_write = account.snapshot.write;
    final_write.bytes = R"({"companionClipIds":["stg_01HZX"]})";
    account.snapshot.final_write = final_write;
    account.save();

    const auto cancelled = cancel_staged_report(account.location, access(), **found);
    EXPECT_EQ(error_of(cancelled), may_already_be_saved_text);
    EXPECT_EQ(deletes(), 0u);
    EXPECT_TRUE(account.file_kept());
    EXPECT_EQ(account.prepared_left(), account.prepared_files().size());
}

TEST_F(CancelTest, RefusalsMadeOnThisComputerNeverReachThePanel) {
    const Account account(dir.path(), 42, false);
    const Account finished(dir.path(), 43, true);
    const Account gone(dir.path(), 44, false);
    fs::remove(gone.location.path);
    const core::Uuid other_batch = core::Uuid::random_v4();

    EXPECT_EQ(error_of(cancel_staged_report(account.location, access(), {other_batch, CancelKind::Batch})),
              staged_report_changed_text);
    EXPECT_EQ(error_of(cancel_staged_report(gone.location, access(), gone.as(CancelKind::Batch))),
              staged_report_changed_text);
    EXPECT_EQ(error_of(cancel_staged_report(finished.location, access(), finished.as(CancelKind::Batch))),
              may_already_be_saved_text);
    // A discard asked for a file that is no longer in that state.
    EXPECT_EQ(error_of(cancel_staged_report(account.location, access(), account.as(CancelKind::Unusable))),
              staged_report_changed_text);
    EXPECT_EQ(error_of(cancel_staged_report(finished.location, access(), finished.as(CancelKind::RefusedReport))),
              may_already_be_saved_text);
    {
        // An upload run of the same account holds its transfer lock.
        auto held = open_recovery_lock(account.location.path, "transfer.lock");
        ASSERT_TRUE(held.ok());
        const auto busy = cancel_staged_report(account.location, access(), account.as(CancelKind::Batch));
        EXPECT_EQ(error_of(busy), recovery_in_use_text);
        EXPECT_EQ(busy.error().status, 0);
    }
    EXPECT_EQ(deletes(), 0u);
    EXPECT_TRUE(account.file_kept());
    EXPECT_TRUE(finished.file_kept());
}

TEST_F(CancelTest, FindingTheCancellableBatch) {
    const Account uploading(dir.path(), 42, false);
    const Account finished(dir.path(), 43, true);
    Account refused(dir.path(), 46, true);
    refused.snapshot.final_refused = true;
    refused.save();
    Account attached(dir.path(), 47, false);
    attached.snapshot.clips[0].accepted = api::Clip{"stg_attached", "a.mp4", 10, core::SystemTime{}, true};
    attached.save();
    const RecoveryLocation nothing = *locate_report_recovery(core::Json(44), dir.path());
    const RecoveryLocation damaged = *locate_report_recovery(core::Json(45), dir.path());
    write_text(damaged.path, "\"not base64!\"\n");

    struct Case {
        const char* name;
        const RecoveryLocation& location;
        std::optional<CancellableUpload> expected;
    };
    const std::vector<Case> cases = {
        {"no file", nothing, std::nullopt},
        {"uploads unfinished", uploading.location, uploading.as(CancelKind::Batch)},
        {"final request stored", finished.location, std::nullopt},
        {"the stored final request was refused for good", refused.location, refused.as(CancelKind::RefusedReport)},
        {"a receipt already attached", attached.location, attached.as(CancelKind::Unusable)},
        {"a file that does not load", damaged, CancellableUpload{core::Uuid(), CancelKind::Unusable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = find_cancellable_upload(c.location);
        ASSERT_EQ(error_of(found), "<ok>");
        EXPECT_EQ(*found, c.expected);
    }
    {
        auto held = open_recovery_lock(uploading.location.path, "lock");
        ASSERT_TRUE(held.ok());
        EXPECT_EQ(error_of(find_cancellable_upload(uploading.location)), recovery_in_use_text);
    }
}

TEST_F(CancelTest, AFinalRequestRefusedForGoodIsRememberedInTheFileAndDiscardedWithoutThePanel) {
    Account account(dir.path(), 42, true);
    const auto as_request = [&](const Write& write) {
        return workflow::WorkflowRequest(parse_saved_request(write, account.snapshot.record)->request);
    };
    // Another request refused leaves the file as it was.
    Write other = *account.snapshot.final_write;
    other.bytes = R"({"companionClipIds":["stg_other"]})";
    ASSERT_EQ(error_of(note_final_request_refused(account.location, as_request(other))), "<ok>");
    EXPECT_EQ(*find_cancellable_upload(account.location), std::nullopt);
    // The stored one: remembered in the file, as a new run of the program reads it.
    ASSERT_EQ(error_of(note_final_request_refused(account.location, as_request(*account.snapshot.final_write))),
              "<ok>");
    const auto reloaded = load_recovery_envelope(account.location);
    ASSERT_TRUE(reloaded.ok() && *reloaded);
    EXPECT_TRUE((*reloaded)->final_refused);
    EXPECT_EQ(*find_cancellable_upload(account.location), account.as(CancelKind::RefusedReport));

    // What the editor held at confirmation goes back with it.
    account.snapshot = **reloaded;
    account.keep_editor_copy();
    EXPECT_EQ(*find_cancellable_upload(account.location), account.as(CancelKind::RefusedReport, true));
    const auto cancelled =
        cancel_staged_report(account.location, access(), account.as(CancelKind::RefusedReport, true));
    ASSERT_EQ(error_of(cancelled), "<ok>");
    EXPECT_EQ(*cancelled, CancelOutcome::RefusedReportDiscarded);
    EXPECT_EQ(deletes(), 0u);
    expect_given_back(account);
}

// A report edited on its form while its own file is its home (a given-back
// file, or the upload's file that holds it): what it holds now is written
// there; leaving the form, a report refused for good becomes a given-back
// one and frees the upload's place. A report no file holds is nobody's here.
// While something else holds the account's locks (the sweep visiting the
// upload's file), a given-back file, which nothing else writes, still takes
// the copy; the upload's file does not, and the failure is a busy lock the
// caller tries again, after which the copy is written.
TEST_F(CancelTest, AReportsCopyGoesToItsOwnFile) {
    const core::Json edited = {{"kind", "NCO_TRAINING"}, {"draft", {{"fields", {{"notes", "Edited on its form"}}}}}};
    const auto copy_in = [](const RecoveryLocation& place) {
        const auto loaded = load_recovery_envelope(place);
        return loaded.ok() && *loaded ? (*loaded)->editor : core::Json("<none>");
    };
    struct Case {
        const char* name;
        bool refused;
        bool given_back;  // the file set aside by a cancel first
        Leaving leaving;
        bool set_aside_after;  // where the copy ends up
        bool locks_held = false;
    };
    const Case cases[] = {
        {"a waiting upload, edited", false, false, Leaving::No, false},
        {"a waiting upload, leaving its form", false, false, Leaving::Yes, false},
        {"refused, edited", true, false, Leaving::No, false},
        {"refused, leaving its form", true, false, Leaving::Yes, true},
        {"given back, edited", true, true, Leaving::No, true},
        {"given back, leaving its form", true, true, Leaving::Yes, true},
        {"given back, edited, the locks held elsewhere", true, true, Leaving::No, true, true},
        {"given back, leaving its form, the locks held elsewhere", true, true, Leaving::Yes, true, true},
        {"a waiting upload, edited, the locks held elsewhere", false, false, Leaving::No, false, true},
        {"refused, leaving its form, the locks held elsewhere", true, false, Leaving::Yes, true, true},
    };
    int id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account account(dir.path(), ++id, true);
        account.snapshot.final_refused = c.refused;
        account.keep_editor_copy();
        if (c.given_back) {
            ASSERT_EQ(
                error_of(cancel_staged_report(account.location, access(), account.as(CancelKind::RefusedReport, true))),
                "<ok>");
        }
        if (c.locks_held) {
            const core::Json before = copy_in(account.location);
            const auto held = open_recovery_locks(account.location.path);
            ASSERT_TRUE(held.ok());
            const auto meanwhile = store_report_copy(account.location, account.batch(), edited, c.leaving);
            if (c.given_back) {
                ASSERT_EQ(error_of(meanwhile), "<ok>") << "a given-back file needs no lock";
            } else {
                ASSERT_FALSE(meanwhile.ok());
                EXPECT_EQ(meanwhile.error().kind, core::ErrorKind::Busy);
                EXPECT_EQ(copy_in(account.location), before) << "written under another's lock";
                EXPECT_TRUE(account.file_kept());
            }
        }
        const auto stored = store_report_copy(account.location, account.batch(), edited, c.leaving);
        ASSERT_EQ(error_of(stored), "<ok>");
        EXPECT_TRUE(*stored);
        const RecoveryLocation aside{account.set_aside(), account.location.digest, account.location.key_file};
        EXPECT_EQ(copy_in(c.set_aside_after ? aside : account.location), edited);
        EXPECT_EQ(account.file_kept(), !c.set_aside_after) << "the upload's place";
        if (c.set_aside_after) {
            const auto given_back = find_given_back_reports(account.location);
            ASSERT_EQ(error_of(given_back), "<ok>");
            ASSERT_EQ(given_back->size(), 1u);
            EXPECT_EQ((*given_back)[0].key, account.batch());
            EXPECT_EQ((*given_back)[0].editor.at("draft"), edited.at("draft"));
            EXPECT_EQ(account.prepared_left(), 0u);
        }
    }
    // No file holds that report: nothing is written.
    const Account other(dir.path(), 70, false);
    const auto nobody = store_report_copy(other.location, core::Uuid::random_v4(), edited, Leaving::Yes);
    ASSERT_EQ(error_of(nobody), "<ok>");
    EXPECT_FALSE(*nobody);
    EXPECT_NE(copy_in(other.location), edited);
    EXPECT_EQ(deletes(), 0u);
}

// A given-back report confirmed again: once the upload's place holds the new
// confirmation (its copy naming the report it replaces), the old file goes
// at the next look, and only that one.
TEST_F(CancelTest, AGivenBackReportConfirmedAgainLeavesItsOldFile) {
    Account first(dir.path(), 80, true);
    first.snapshot.final_refused = true;
    first.keep_editor_copy();
    ASSERT_EQ(error_of(cancel_staged_report(first.location, access(), first.as(CancelKind::RefusedReport, true))),
              "<ok>");
    ASSERT_TRUE(fs::exists(first.set_aside()));
    const auto listed = [&] {
        const auto found = find_given_back_reports(first.location);
        EXPECT_EQ(error_of(found), "<ok>");
        return found.ok() ? found->size() : 0u;
    };
    // Another report's upload waits there: the given-back file stays.
    Snapshot waiting = fixtures::uploading(first.location.digest);
    waiting.editor = {{"kind", "CADET_TRAINING"}, {"draft", {{"fields", core::Json::object()}}}};
    ASSERT_EQ(error_of(save_recovery_envelope(first.location, waiting)), "<ok>");
    EXPECT_EQ(listed(), 1u);
    // The same report confirmed again waits there: it goes.
    name_replaced_report(waiting.editor, first.batch());
    ASSERT_EQ(error_of(save_recovery_envelope(first.location, waiting)), "<ok>");
    EXPECT_EQ(replaced_report(waiting.editor), first.batch());
    EXPECT_EQ(listed(), 0u);
    EXPECT_FALSE(fs::exists(first.set_aside()));
    EXPECT_TRUE(first.file_kept()) << "the new confirmation's upload stays";
}

TEST_F(CancelTest, AFileThatCanNeverBeResumedIsDiscardedWithoutThePanel) {
    // Sealed under a key that is gone: it does not load, and names no batch.
    Account lost_key(dir.path(), 42, false);
    // A second account's files in the same folder stay.
    const Account neighbour(dir.path(), 43, false);
    fs::remove(lost_key.location.key_file);
    ASSERT_FALSE(load_recovery_envelope(lost_key.location).ok());
    const auto found = find_cancellable_upload(lost_key.location);
    ASSERT_EQ(error_of(found), "<ok>");
    ASSERT_EQ(*found, (CancellableUpload{core::Uuid(), CancelKind::Unusable}));
    {
        auto held = open_recovery_lock(lost_key.location.path, "transfer.lock");
        EXPECT_EQ(error_of(cancel_staged_report(lost_key.location, access(), **found)), recovery_in_use_text);
    }
    const auto cancelled = cancel_staged_report(lost_key.location, access(), **found);
    ASSERT_EQ(error_of(cancelled), "<ok>");
    EXPECT_EQ(*cancelled, CancelOutcome::UnusableDiscarded);
    EXPECT_FALSE(lost_key.file_kept());
    EXPECT_EQ(lost_key.prepared_left(), 0u) << "the prepared copies of a batch the file no longer names";
    EXPECT_TRUE(neighbour.file_kept());
    EXPECT_EQ(neighbour.prepared_left(), neighbour.prepared_files().size());
    EXPECT_EQ(deletes(), 0u);
}

TEST_F(CancelTest, ALocalCopyThatCannotBeRemovedAfterThePanelCancelled) {
    Account account(dir.path(), 42, false);
    account.keep_editor_copy();
    // Something else has made the first slot's partial copy a folder.
    const fs::path blocker = account.prepared_files()[2];
    fs::remove(blocker);
    fs::create_directories(blocker / "inside");

    // The panel's part is done and the file is given back; the copy that
    // could not go keeps the file until it can.
    const auto cancelled = cancel_staged_report(account.location, access(), account.as(CancelKind::Batch, true));
    EXPECT_EQ(error_of(cancelled), "<ok>");
    EXPECT_TRUE(panel_cancelled(account.batch()));
    EXPECT_NE(error_of(remove_given_back_report(account.location, account.batch())), "<ok>");
    EXPECT_TRUE(fs::exists(account.set_aside()));
    EXPECT_EQ(find_given_back_reports(account.location)->size(), 1u);
    fs::remove_all(blocker);
    EXPECT_EQ(error_of(remove_given_back_report(account.location, account.batch())), "<ok>");
    EXPECT_FALSE(fs::exists(account.set_aside()));

    // Without a copy to give back the cancel removes the files itself, and
    // a copy it cannot remove fails it.
    Account without_copy(dir.path(), 43, false);
    const fs::path held = without_copy.prepared_files()[2];
    fs::remove(held);
    fs::create_directories(held / "inside");
    EXPECT_EQ(error_of(cancel_staged_report(without_copy.location, access(), without_copy.as(CancelKind::Batch))),
              local_removal_incomplete_text);
    EXPECT_TRUE(without_copy.file_kept());
}

// Whether a cancel gives the report back is known before the member
// confirms it (the confirmation says so), and decides what the cancel does:
// a report the editor can read again comes back; a file that keeps no such
// copy gives nothing back and goes.
TEST_F(CancelTest, OnlyAReportTheEditorCanReadComesBack) {
    struct Case {
        const char* name;
        core::Json editor;
        bool comes_back;
    };
    const std::vector<Case> cases = {
        {"the editor's copy", {{"kind", "CADET_TRAINING"}, {"draft", {{"fields", {{"notes", "Night drill"}}}}}}, true},
        {"a file from before the copy was kept", nullptr, false},
        {"a copy of an unknown kind", {{"kind", "NOPE"}, {"draft", {{"fields", core::Json::object()}}}}, false},
        {"a copy without its draft", {{"kind", "CADET_TRAINING"}}, false},
    };
    int id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account account(dir.path(), id++, false);
        account.snapshot.editor = c.editor;
        account.save();
        EXPECT_EQ(report_comes_back(account.snapshot), c.comes_back);
        const auto found = find_cancellable_upload(account.location);
        ASSERT_EQ(error_of(found), "<ok>");
        EXPECT_EQ(**found, account.as(CancelKind::Batch, c.comes_back));
        // A confirmation that promised otherwise is not what the file is.
        EXPECT_EQ(
            error_of(cancel_staged_report(account.location, access(), account.as(CancelKind::Batch, !c.comes_back))),
            staged_report_changed_text);
        ASSERT_EQ(error_of(cancel_staged_report(account.location, access(), **found)), "<ok>");
        EXPECT_FALSE(account.file_kept());
        EXPECT_EQ(account.prepared_left(), 0u);
        EXPECT_EQ(fs::exists(account.set_aside()), c.comes_back);
        EXPECT_EQ(find_given_back_reports(account.location)->size(), c.comes_back ? 1u : 0u);
    }
}

// Only a file marked given back is one: a report still waiting at the
// upload's place is never taken for one (it would be offered beside its own
// upload); a marked one a cancel left there when it died before setting it
// aside is set aside by the next look.
TEST_F(CancelTest, OnlyAFileMarkedGivenBackIsGivenBack) {
    // An account that never saved an upload: nothing, and no folder made.
    testing_support::TempDir fresh;
    const RecoveryLocation never = *locate_report_recovery(core::Json(7), fresh.path());
    const auto nothing = find_given_back_reports(never);
    ASSERT_EQ(error_of(nothing), "<ok>");
    EXPECT_TRUE(nothing->empty());
    EXPECT_FALSE(fs::exists(never.path.parent_path()));

    Account waiting(dir.path(), 42, false);
    waiting.keep_editor_copy();
    EXPECT_EQ(*find_given_back_report(waiting.location), std::nullopt);
    const auto none = find_given_back_reports(waiting.location);
    ASSERT_EQ(error_of(none), "<ok>");
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(waiting.file_kept());
    EXPECT_EQ(waiting_report_key(waiting.location), std::optional<core::Uuid>(waiting.batch()));
    EXPECT_EQ(error_of(remove_given_back_report(waiting.location, waiting.batch())), "<ok>");
    EXPECT_TRUE(waiting.file_kept()) << "a waiting upload is no given-back report to remove";

    Account marked(dir.path(), 43, false);
    marked.keep_editor_copy();
    marked.snapshot.given_back = true;
    marked.save();
    const GivenBackReport marked_report{marked.batch(), marked.snapshot.editor, false,
                                        workflow::ActionType::CadetTraining};
    EXPECT_EQ(*find_given_back_report(marked.location), std::optional<GivenBackReport>(marked_report));
    {
        // Setting it aside takes both locks; held elsewhere, the look is
        // refused as busy, to be tried again.
        auto held = open_recovery_lock(marked.location.path, "transfer.lock");
        const auto busy = find_given_back_reports(marked.location);
        EXPECT_EQ(error_of(busy), recovery_in_use_text);
        ASSERT_FALSE(busy.ok());
        EXPECT_EQ(busy.error().kind, core::ErrorKind::Busy);
    }
    const auto found = find_given_back_reports(marked.location);
    ASSERT_EQ(error_of(found), "<ok>");
    EXPECT_EQ(*found, std::vector<GivenBackReport>{marked_report});
    EXPECT_FALSE(marked.file_kept());
    EXPECT_TRUE(fs::exists(marked.set_aside()));
    EXPECT_EQ(*find_cancellable_upload(marked.location), std::nullopt);
    {
        // Once set aside it is read without the locks: the sweep or an
        // upload holding them never hides it.
        auto transfer = open_recovery_lock(marked.location.path, "transfer.lock");
        auto lock = open_recovery_lock(marked.location.path, "lock");
        const auto while_held = find_given_back_reports(marked.location);
        ASSERT_EQ(error_of(while_held), "<ok>");
        EXPECT_EQ(*while_held, std::vector<GivenBackReport>{marked_report});
    }
    EXPECT_TRUE(find_given_back_reports(waiting.location)->empty()) << "another account's file";
}

// A file set aside under a key that does not load as that report given back
// is listed as unreadable, never taken for a report, and goes only by the
// member's discard, under both locks.
TEST_F(CancelTest, AGivenBackFileThatDoesNotLoadIsOfferedForDiscarding) {
    Account account(dir.path(), 44, false);
    account.keep_editor_copy();
    ASSERT_EQ(error_of(cancel_staged_report(account.location, access(), account.as(CancelKind::Batch, true))), "<ok>");
    const GivenBackReport readable{account.batch(), account.snapshot.editor, false,
                                   workflow::ActionType::CadetTraining};
    const fs::path readable_file = account.set_aside();
    const auto key_of = [&](const fs::path& file) {
        const auto found = find_given_back_reports(account.location);
        for (const GivenBackReport& report : *found)
            if (given_back_path(account.location, report.key) == file) return report;
        return GivenBackReport{};
    };

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"one byte changed",
         [&](const fs::path& file) {
             fs::copy_file(readable_file, file);
             std::string text = testing_support::read_text(file);
             text[text.size() / 2] = text[text.size() / 2] == 'A' ? 'B' : 'A';
             write_text(file, text);
         }},
        {"not a recovery envelope", [](const fs::path& file) { write_text(file, "\"AAAA\"\n"); }},
        // Whole, but another report's: not the one its name says.
        {"renamed under another key", [&](const fs::path& file) { fs::copy_file(readable_file, file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Uuid key = core::Uuid::random_v4();
        const fs::path file = given_back_path(account.location, key);
        c.make(file);
        // A prepared copy its give-back could not remove goes with it.
        const fs::path copy = prepared_recording_path(account.location, key, core::Uuid::random_v4());
        write_text(copy, "prepared bytes");
        const auto found = find_given_back_reports(account.location);
        ASSERT_EQ(error_of(found), "<ok>");
        ASSERT_EQ(found->size(), 2u);
        EXPECT_EQ(key_of(readable_file), readable);
        EXPECT_EQ(key_of(file), (GivenBackReport{key, nullptr, true, std::nullopt}));
        // Neither a cancel, nor a resume, nor the sweep's name is its.
        EXPECT_EQ(*find_cancellable_upload(account.location), std::nullopt);
        (void)remove_given_back_report(account.location, key);
        EXPECT_TRUE(fs::exists(file)) << "only the member's discard removes it";
        {
            auto held = open_recovery_lock(account.location.path, "lock");
            EXPECT_EQ(error_of(discard_unreadable_given_back(account.location, key)), recovery_in_use_text);
        }
        EXPECT_TRUE(fs::exists(file));
        const auto discarded = discard_unreadable_given_back(account.location, key);
        ASSERT_EQ(error_of(discarded), "<ok>");
        EXPECT_TRUE(*discarded);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(copy));
    }
    // A report that reads is never discarded this way.
    const auto kept = discard_unreadable_given_back(account.location, account.batch());
    ASSERT_EQ(error_of(kept), "<ok>");
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(fs::exists(readable_file));
    EXPECT_EQ(*find_given_back_reports(account.location), std::vector<GivenBackReport>{readable});

    // Sealed under a protection key that is gone: the readable one turns
    // unreadable too.
    fs::remove(account.location.key_file);
    EXPECT_EQ(*find_given_back_reports(account.location),
              (std::vector<GivenBackReport>{{account.batch(), nullptr, true, std::nullopt}}));
    EXPECT_TRUE(*discard_unreadable_given_back(account.location, account.batch()));
    EXPECT_TRUE(find_given_back_reports(account.location)->empty());
}

// ---- sweep

void set_modified(const fs::path& path, std::chrono::nanoseconds since_epoch) {
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(since_epoch.count() / 1'000'000'000),
                                static_cast<long>(since_epoch.count() % 1'000'000'000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class SweepTest : public ::testing::Test {
  public:
    fs::path folder() const { return dir / std::string(recovery_folder_name); }
    Account account(int id, bool final_stored) { return Account(dir.path(), id, final_stored); }

    testing_support::TempDir dir;
    const std::chrono::seconds retention = 7 * 86'400s;
    // A fixed instant with a fraction, so that "exactly one retention ago"
    // is exact to the nanosecond.
    const std::chrono::nanoseconds now = 1'765'000'000'123'456'789ns;
};

TEST_F(SweepTest, RemovesExactlyWhatIsOldEnoughAndReadable) {
    const Account at_retention = account(1, false);
    const Account older_of_another_account = account(2, false);
    const Account a_second_younger = account(3, false);
    const Account in_the_future = account(4, false);
    const Account busy = account(5, false);
    const Account busy_transfer = account(6, false);
    const Account final_stored = account(7, true);
    const Account damaged = account(8, false);
    const Account another_accounts_copy = account(9, false);
    // A report given back, marked where a killed cancel left it: the
    // member's, no longer an upload.
    const Account given_back = [&] {
        Account marked = account(10, false);
        marked.snapshot.given_back = true;
        marked.save();
        return marked;
    }();
    write_text(damaged.location.path, "\"AAAA\"\n");
    // Sealed for account 1: it does not open under account 9's digest.
    fs::copy_file(at_retention.location.path, another_accounts_copy.location.path,
                  fs::copy_options::overwrite_existing);
    const fs::path upper = folder() / (std::string(64, 'A') + ".json");
    const fs::path short_stem = folder() / (std::string(63, 'a') + ".json");
    const fs::path a_folder = folder() / (std::string(64, 'b') + ".json");
    const fs::path set_aside = given_back_path(at_retention.location, core::Uuid::random_v4());
    fs::copy_file(at_retention.location.path, upper);
    fs::copy_file(at_retention.location.path, short_stem);
    fs::copy_file(at_retention.location.path, set_aside);
    fs::create_directories(a_folder);

    const auto old = now - retention;
    set_modified(at_retention.location.path, old);
    set_modified(older_of_another_account.location.path, old - 3 * 86'400s);
    set_modified(a_second_younger.location.path, old + 1s);
    set_modified(in_the_future.location.path, now + 1h);
    for (const Account* a : {&busy, &busy_transfer, &final_stored, &damaged, &another_accounts_copy, &given_back})
        set_modified(a->location.path, old - 1s);
    for (const fs::path& p : {upper, short_stem, a_folder, set_aside}) set_modified(p, old - 1s);

    auto lock = open_recovery_lock(busy.location.path, "lock");
    auto transfer = open_recovery_lock(busy_transfer.location.path, "transfer.lock");
    ASSERT_TRUE(lock.ok() && transfer.ok());

    const auto removed = sweep_recovery_folder(folder(), retention, now);
    ASSERT_EQ(error_of(removed), "<ok>");
    EXPECT_EQ(*removed, 2u);

    for (const Account* a : {&at_retention, &older_of_another_account}) {
        EXPECT_FALSE(a->file_kept());
        EXPECT_EQ(a->prepared_left(), 0u);
    }
    for (const Account* a :
         {&a_second_younger, &in_the_future, &busy, &busy_transfer, &damaged, &another_accounts_copy, &given_back}) {
        EXPECT_TRUE(a->file_kept()) << a->location.digest;
        EXPECT_EQ(a->prepared_left(), a->prepared_files().size()) << a->location.digest;
    }
    // A report that only waits to be sent keeps its file, loses its copies
    // and is not counted.
    EXPECT_TRUE(final_stored.file_kept());
    EXPECT_EQ(final_stored.prepared_left(), 0u);
    for (const fs::path& p : {upper, short_stem, a_folder, set_aside}) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(SweepTest, NothingToSweep) {
    // No `Report recovery` folder yet.
    EXPECT_EQ(error_of(sweep_recovery_folder(folder(), retention, now)), "<ok>");
    EXPECT_EQ(*sweep_recovery_folder(folder(), retention, now), 0u);
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_EQ(error_of(sweep_report_recovery(std::nullopt, retention)), settings_folder_unavailable_text);

    // Through the real clock: a file written just now stays.
    const Account fresh = account(1, false);
    EXPECT_EQ(*sweep_report_recovery(dir.path(), retention), 0u);
    EXPECT_TRUE(fresh.file_kept());
}

}  // namespace
}  // namespace evidence_upload
