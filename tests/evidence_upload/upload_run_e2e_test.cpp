// The evidence upload end to end against the development panel, with clips
// made by the real FFmpeg: a cadet training with three local clips (one
// trimmed) is staged, its final request stored and sent, and the recovery
// file cleared; a source changed under the run is never prepared. The
// crash cases are in upload_crash_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "api/json_calls.h"
#include "api/report_upload.h"
#include "core/sha256.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/upload_run.h"
#include "platform/fs.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "upload_report_fixture.h"

namespace {

namespace fs = std::filesystem;
using evidence_upload::EvidenceProgress;
using evidence_upload::RunStep;
using upload_test::ReportFixture;
using upload_test::UploadRunE2e;
using upload_test::uploads_of;

// Lowercase or not, the digest is only compared with others, so an unreadable file must not pass
// quietly: it records a failure and gives an empty string. EXPECT is used because ASSERT cannot
// return from a function that has a result.
std::string file_sha256(const fs::path& path) {
    auto text = platform::read_file(path);
    EXPECT_TRUE(text.ok()) << path;
    return text ? core::sha256_hex(*text) : std::string();
}

// Follows one report through the order the driver program uses: run the upload, send the final
// request it returns, then clear the recovery file. Each stage is checked before the next one
// changes the state on disk or on the panel.
TEST_F(UploadRunE2e, ThreeLocalClipsAreStagedAndTheReportIsSavedOnce) {
    testing_support::DevPanel& panel = *s_panel;
    ReportFixture report(panel, panel.mint_token());

    std::vector<EvidenceProgress> events;
    std::map<std::size_t, std::string> pinned_digests;
    evidence_upload::UploadRunCallbacks callbacks;
    callbacks.progress = [&events](const EvidenceProgress& progress) { events.push_back(progress); };
    callbacks.step = [&](RunStep step, std::size_t index) {
        // The prepared copy has to be hashed while the run is still going: by the time the run
        // returns, the copies are deleted, as the leftovers check below shows.
        if (step == RunStep::Pinned) {
            pinned_digests[index] = file_sha256(evidence_upload::prepared_recording_path(
                report.location, report.described.request.key, report.described.clips[index].clip_key));
        }
    };
    // The run works on the copy of the clips that job() builds, so receipts appear in finished.job
    // while report.described keeps the clips as they were staged.
    auto finished = evidence_upload::run_evidence_upload(report.job(), report.access(), callbacks);
    ASSERT_TRUE(std::holds_alternative<workflow::WorkflowRequest>(finished.outcome))
        << std::get<api::ApiError>(finished.outcome).message;
    // This refers into finished.outcome, so finished must stay alive and unmoved for as long as
    // the request is used.
    const auto& final_request =
        *std::get<workflow::WorkflowRequest>(finished.outcome).get<workflow::WorkflowRequest::Mutation>();

    // Every clip went Preparing, Uploading from 0 with rising percents
    // below 100, and Ready to attach at 100.
    std::vector<evidence_upload::ClipStatusRow> rows =
        evidence_upload::build_upload_status_rows(report.described.clips);
    for (const auto& row : rows) EXPECT_EQ(row.status, "Waiting");
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<EvidenceProgress> mine;
        std::copy_if(events.begin(), events.end(), std::back_inserter(mine),
                     [i](const EvidenceProgress& e) { return e.index == i; });
        // Stops here when events are missing, since the lines below read the first, second and
        // last of them.
        ASSERT_GE(mine.size(), 3u) << i;
        EXPECT_EQ(mine.front(), (EvidenceProgress{i, "Preparing", 0}));
        EXPECT_EQ(mine[1], (EvidenceProgress{i, "Uploading", 0}));
        EXPECT_EQ(mine.back(), (EvidenceProgress{i, "Ready to attach", 100}));
        // Looks only at the events between the opening "Uploading" at 0 and the closing 100. With
        // five events it checks indexes 2 and 3, each against the one before, so a repeated
        // percent fails too; with three events there is nothing between to check.
        for (std::size_t k = 2; k + 1 < mine.size(); ++k) {
            EXPECT_EQ(mine[k].status, "Uploading");
            EXPECT_GT(mine[k].percent, mine[k - 1].percent);
            EXPECT_LE(mine[k].percent, 99);
        }
    }
    // Replays the events onto rows that started as "Waiting", which checks that the progress
    // stream alone is enough to bring each row to its final state.
    for (const auto& e : events) evidence_upload::apply_evidence_progress(rows, e);
    for (const auto& row : rows) EXPECT_EQ(row, (evidence_upload::ClipStatusRow{row.title, "Ready to attach", 100}));

    // The stored bytes of each staged clip are the prepared copy's.
    const auto uploads = uploads_of(panel, report.described.request.key);
    ASSERT_EQ(uploads.size(), 3u);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& clip = finished.job.clips[i];
        ASSERT_TRUE(clip.receipt.has_value());
        ids.push_back(clip.receipt->id);
        const auto& upload = uploads.at(clip.clip_key.hyphenated());
        // Ties three places together: the file hashed at the Pinned step, the bytes the panel
        // stored under the clip key, and, on the next line, the receipt the run kept.
        EXPECT_EQ(upload.at("storedSha256"), pinned_digests.at(i)) << i;
        EXPECT_EQ(upload.at("clip").at("id"), clip.receipt->id);
    }
    EXPECT_NE(pinned_digests.at(0), file_sha256(report.described.clips[0].source_path)) << "remuxed, not the source";
    // Where the fixture trims this clip, 500 to 2,000 ms keeps 1.5 of its 3 seconds, so the stored
    // upload has to be smaller than the source.
    EXPECT_LT(uploads.at(report.described.clips[1].clip_key.hyphenated()).at("size").get<std::uint64_t>(),
              fs::file_size(report.described.clips[1].source_path))
        << "the trimmed clip";

    // The final request is stored, the prepared copies already gone.
    auto stored = evidence_upload::load_recovery_envelope(report.location);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    ASSERT_TRUE((*stored)->final_write.has_value());
    // The stored body must match the returned one byte for byte, so that a resumed process sends
    // the same request under the same key.
    EXPECT_EQ((*stored)->final_write->bytes, final_request.body);
    EXPECT_EQ(report.leftovers(), std::vector<std::string>{report.location.digest + ".json"});

    // The run stores the final request but does not send it. The recovery file is cleared only
    // after a successful answer, so a process that stops in between still has the request to send
    // again.
    auto answer = api::post_json_idempotent(report.access().endpoint, report.described.token, final_request.path,
                                            final_request.body, final_request.key.hyphenated());
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    ASSERT_TRUE(
        evidence_upload::finish_report_recovery(report.location, std::get<workflow::WorkflowRequest>(finished.outcome))
            .ok());

    const auto records = report.records(panel);
    // The panel is shared by the suite, so the report is found by its random cadet name; exactly
    // one match means it was saved once.
    ASSERT_EQ(records.size(), 1u);
    // JSON arrays compare element by element, so this checks the order of the clips as well as
    // their ids.
    EXPECT_EQ(records[0].at("companionClipIds"), core::Json(ids));
    EXPECT_TRUE(report.leftovers().empty());
    for (const auto& clip : report.described.clips) EXPECT_TRUE(fs::exists(clip.source_path)) << "the library keeps it";
}

// FFmpeg opens the source by name long after the run checked it: a file
// put in its place, or written in place, must not become the evidence.
TEST_F(UploadRunE2e, ASourceChangedAfterTheCheckIsNeverPrepared) {
    testing_support::DevPanel& panel = *s_panel;
    struct Case {
        const char* name;
        RunStep when;
        void (*change)(const fs::path& source, const fs::path& other);
    } cases[] = {
        {"replaced before FFmpeg", RunStep::Preparing,
         [](const fs::path& source, const fs::path& other) { fs::rename(other, source); }},
        {"written in place before FFmpeg", RunStep::Preparing,
         [](const fs::path& source, const fs::path&) {
             std::ofstream(source, std::ios::app | std::ios::binary) << "x";
         }},
        {"replaced while FFmpeg ran", RunStep::Renamed,
         [](const fs::path& source, const fs::path& other) { fs::rename(other, source); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own report, because the change spoils the source and the rename uses
        // up the other file. The new temporary folder also gives it a separate recovery file,
        // although the account id is the same.
        ReportFixture report(panel, panel.mint_token());
        const auto& changed = report.described.clips[1];
        // Another recording of the same length and size class.
        const fs::path other = report.dir / "other.mp4";
        fs::copy_file(report.described.clips[2].source_path, other);
        std::vector<EvidenceProgress> events;
        evidence_upload::UploadRunCallbacks callbacks;
        callbacks.progress = [&events](const EvidenceProgress& progress) { events.push_back(progress); };
        bool done = false;
        callbacks.step = [&](RunStep step, std::size_t index) {
            // The run's rename comes after FFmpeg: changing the name then
            // stands for a change while FFmpeg read it.
            if (step == c.when && index == 1 && !done) {
                // Index 1 is the second clip. The flag limits the change to one time, and the
                // assertion after the run uses it to prove that the step was reached, so a case
                // cannot pass without its change.
                done = true;
                c.change(changed.source_path, other);
            }
        };
        auto finished = evidence_upload::run_evidence_upload(report.job(), report.access(), callbacks);
        ASSERT_TRUE(done);
        ASSERT_TRUE(std::holds_alternative<api::ApiError>(finished.outcome)) << "the changed source was prepared";
        EXPECT_EQ(std::get<api::ApiError>(finished.outcome).message,
                  "Clip 2 changed after confirmation. Review the recording before submitting a new report.");
        // The failure is the last event of all, so the run stopped there and the third clip
        // reported nothing. The index counts from 0, while the message above counts from 1.
        EXPECT_EQ(events.back(), (EvidenceProgress{1, "Preparation failed", 0}));
        // Only the changed clip's key is looked up, since the first clip comes before it and may
        // already be on the panel.
        EXPECT_EQ(uploads_of(panel, report.described.request.key).count(changed.clip_key.hyphenated()), 0u);
        // Nothing of the copy is left, and nothing was pinned for it.
        const std::string prefix =
            evidence_upload::prepared_recording_path(report.location, report.described.request.key, changed.clip_key)
                .stem()
                .string();
        // Matching by the stem instead of the full file name also catches a temporary file whose
        // name begins like the prepared copy's.
        for (const auto& name : report.leftovers()) EXPECT_FALSE(name.starts_with(prefix)) << name;
        auto stored = evidence_upload::load_recovery_envelope(report.location);
        ASSERT_TRUE(stored.ok() && stored->has_value());
        EXPECT_FALSE((*stored)->clips[1].prepared_sha256);
    }
}

// The copy's bytes are checked against the pinned digest by the upload
// itself, after it opened the file: nothing reaches the panel otherwise.
TEST_F(UploadRunE2e, AnUploadRefusesBytesOtherThanThePinnedOnes) {
    // Calls the upload directly, without a run or a recovery file, so the digest argument is the
    // only thing that differs between the two attempts.
    testing_support::DevPanel& panel = *s_panel;
    testing_support::TempDir dir;
    const fs::path copy = dir / "copy.mp4";
    std::ofstream(copy, std::ios::binary) << "bytes changed after pinning";
    // Earlier tests leave requests in the shared panel's log, so the last sequence number is noted
    // first and only later requests are counted; an empty log starts from 0.
    const std::int64_t since = panel.requests(0, testing_support::DevPanel::Bodies::Without).empty()
                                   ? 0
                                   : panel.requests(0, testing_support::DevPanel::Bodies::Without).back().seq;
    const api::ReportUploadTarget target{std::nullopt, "CADET_TRAINING", "DRAFT", core::Uuid::random_v4(),
                                         core::Uuid::random_v4()};
    auto refused = api::upload_report_clip({panel.origin(), panel.ca_pem()}, panel.mint_token(), copy, target, {},
                                           core::sha256_hex(std::string_view("the pinned bytes")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, api::prepared_copy_changed_text);
    EXPECT_TRUE(panel.requests(since, testing_support::DevPanel::Bodies::Without).empty());

    // The same file and target go through once the digest matches the bytes, which shows that the
    // refusal above came from the digest and not from the rest of the call.
    auto accepted = api::upload_report_clip({panel.origin(), panel.ca_pem()}, panel.mint_token(), copy, target, {},
                                            core::sha256_hex(std::string_view("bytes changed after pinning")));
    EXPECT_TRUE(accepted.ok()) << accepted.error().message;
}

}  // namespace
