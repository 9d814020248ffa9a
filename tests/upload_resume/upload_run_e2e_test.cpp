// The evidence upload end to end against the development panel, with clips
// made by the real FFmpeg: a cadet training with three local clips (one
// trimmed) is staged, its final request stored and sent, and the recovery
// file cleared; then the same report with the process killed at every step
// boundary and resumed.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "api/json_calls.h"
#include "api/report_upload.h"
#include "core/json_file.h"
#include "core/sha256.h"
#include "media/media_test_support.h"
#include "platform/fs.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "upload_job_description.h"
#include "upload_resume/recovery_file.h"
#include "upload_resume/recovery_steps.h"
#include "upload_resume/resume.h"
#include "upload_resume/upload_run.h"

namespace {

namespace fs = std::filesystem;
using upload_resume::EvidenceProgress;
using upload_resume::RunStep;

// A file that cannot be read records a test failure and gives an empty text, so the caller carries
// on to its own comparison.
std::string file_sha256(const fs::path& path) {
    auto text = platform::read_file(path);
    EXPECT_TRUE(text.ok()) << path;
    return text ? core::sha256_hex(*text) : std::string();
}

// Three library clips: a larger one (two upload chunks), one uploaded
// trimmed, and a short one.
struct ReportFixture {
    testing_support::TempDir dir;
    upload_test::JobDescription described;
    upload_resume::RecoveryLocation location;
    std::string cadet_name;

    // Prepares everything a run needs under one temporary folder: the clips, the request and the
    // recovery location. The paths and keys are kept in the description, so it can also be written
    // out for another process to use.
    ReportFixture(const testing_support::DevPanel& panel, std::string token) {
        described.app_data = dir / "data";
        described.clips_folder = described.app_data / "Clips";
        fs::create_directories(described.clips_folder);
        described.origin = panel.origin();
        described.ca_pem = panel.ca_pem();
        described.token = std::move(token);
        // The panel is shared by the tests of a suite and keeps their records, so a random name is
        // what lets records() pick out this report's own.
        cadet_name = "Rook " + core::Uuid::random_v4().hyphenated().substr(0, 8);
        described.request = {
            "/cadet-trainings", R"({"intent":"draft","trainerRegimentId":12,"cadetName":")" + cadet_name + R"("})",
            core::Uuid::random_v4(), workflow::ReportOperation::Draft, workflow::ActionType::CadetTraining};
        // A lower qp means less compression: 4 at the larger picture size makes the first clip big
        // enough for two chunks, while 23 keeps the others small.
        const struct {
            const char* size;
            const char* seconds;
            const char* quality;
            std::optional<evidence::Trim> trim;
        } clips[] = {{"640x360", "3", "4", std::nullopt},
                     {"320x240", "3", "23", evidence::Trim{500, 2'000}},
                     {"320x240", "2", "23", std::nullopt}};
        int n = 0;
        for (const auto& clip : clips) {
            upload_resume::StagedClip staged;
            staged.selection_id = core::Uuid::random_v4();
            staged.source_path = described.clips_folder / (staged.selection_id.hyphenated() + ".mp4");
            staged.title = "Clip " + std::to_string(++n);
            staged.clip_key = core::Uuid::random_v4();
            staged.trim = clip.trim;
            // FFmpeg draws the test pattern itself, so no recording has to be stored with the
            // tests.
            media_test::run_real_ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=") + clip.size + ":rate=30",
                                         "-t", clip.seconds, "-c:v", "libx264", "-preset", "ultrafast", "-qp",
                                         clip.quality, "-pix_fmt", "yuv420p", "-f", "mp4",
                                         staged.source_path.string()});
            described.clips.push_back(std::move(staged));
        }
        // The location follows from the account and the data folder alone, so a restarted process
        // given the same two finds the same recovery file.
        location = *upload_resume::locate_report_recovery(core::Json(described.account_id), described.app_data);
    }

    upload_resume::EvidenceUploadJob job() const {
        return {described.record, described.clips, described.request, location, false};
    }
    upload_resume::PanelAccess access() const { return {{described.origin, described.ca_pem}, described.token}; }

    // The panel's records of this report's cadet.
    std::vector<core::Json> records(testing_support::DevPanel& panel) const {
        std::vector<core::Json> found;
        const core::Json listing = panel.control("GET", "/workflow/records");
        for (const auto& entry : listing.at("records")) {
            const auto& record = entry.at("record");
            // Entries of other kinds have no training part and are skipped before their name is
            // read.
            if (record.contains("training") && record["training"].value("cadetName", "") == cadet_name) {
                found.push_back(record["training"]);
            }
        }
        return found;
    }

    // What the recovery folder holds besides the two lock files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code error;
        // The error code form does not throw: a missing folder gives an empty iterator, so it
        // counts as having no leftovers.
        for (const auto& entry : fs::directory_iterator(location.path.parent_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name != location.digest + ".lock" && name != location.digest + ".transfer.lock") names.push_back(name);
        }
        return names;
    }
};

// The panel's uploads of one batch, by clip key.
std::map<std::string, core::Json> uploads_of(testing_support::DevPanel& panel, const core::Uuid& batch) {
    std::map<std::string, core::Json> uploads;
    const core::Json listing = panel.control("GET", "/report-uploads");
    for (const auto& upload : listing.at("uploads")) {
        // The batch id is the key of the report's request. Filtering by it leaves out uploads that
        // other tests made on the same panel.
        if (upload.at("batchId") == batch.hyphenated()) uploads[upload.at("clipKey")] = upload;
    }
    return uploads;
}

class UploadRunE2e : public ::testing::Test {
  protected:
    // The panel is not reset between tests, so each test tells its own data apart by key, by name
    // or by the number of the last logged request.
    static void SetUpTestSuite() { s_panel = new testing_support::DevPanel(); }
    static void TearDownTestSuite() {
        delete s_panel;
        // The crash suite inherits this setup and the pointer, so it is cleared here before that
        // suite starts a panel of its own.
        s_panel = nullptr;
    }
    static testing_support::DevPanel* s_panel;
};
testing_support::DevPanel* UploadRunE2e::s_panel = nullptr;

TEST_F(UploadRunE2e, ThreeLocalClipsAreStagedAndTheReportIsSavedOnce) {
    testing_support::DevPanel& panel = *s_panel;
    ReportFixture report(panel, panel.mint_token());

    std::vector<EvidenceProgress> events;
    std::map<std::size_t, std::string> pinned_digests;
    upload_resume::UploadRunCallbacks callbacks;
    callbacks.progress = [&events](const EvidenceProgress& progress) { events.push_back(progress); };
    callbacks.step = [&](RunStep step, std::size_t index) {
        if (step == RunStep::Pinned) {
            // The digest must be taken at this step, while the prepared copy exists; the run has
            // deleted the copies by the time it returns.
            pinned_digests[index] = file_sha256(upload_resume::prepared_recording_path(
                report.location, report.described.request.key, report.described.clips[index].clip_key));
        }
    };
    // The run stages the clips and stores the final request but does not send it. A successful
    // outcome is that request, and the returned job carries the receipts.
    auto finished = upload_resume::run_evidence_upload(report.job(), report.access(), callbacks);
    ASSERT_TRUE(std::holds_alternative<workflow::WorkflowRequest>(finished.outcome))
        << std::get<api::ApiError>(finished.outcome).message;
    const auto& final_request =
        *std::get<workflow::WorkflowRequest>(finished.outcome).get<workflow::WorkflowRequest::Mutation>();

    // Every clip went Preparing, Uploading from 0 with rising percents
    // below 100, and Ready to attach at 100.
    std::vector<upload_resume::ClipStatusRow> rows = upload_resume::build_upload_status_rows(report.described.clips);
    for (const auto& row : rows) EXPECT_EQ(row.status, "Waiting");
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<EvidenceProgress> mine;
        // Events of the three clips arrive in one list; picking them by index keeps each clip's
        // own order.
        std::copy_if(events.begin(), events.end(), std::back_inserter(mine),
                     [i](const EvidenceProgress& e) { return e.index == i; });
        ASSERT_GE(mine.size(), 3u) << i;
        EXPECT_EQ(mine.front(), (EvidenceProgress{i, "Preparing", 0}));
        EXPECT_EQ(mine[1], (EvidenceProgress{i, "Uploading", 0}));
        EXPECT_EQ(mine.back(), (EvidenceProgress{i, "Ready to attach", 100}));
        // Looks at the events between the first upload event and the last one. With five events
        // that is k = 2 and 3, each of which must be higher than the one before. 100 is kept for
        // the clip being ready.
        for (std::size_t k = 2; k + 1 < mine.size(); ++k) {
            EXPECT_EQ(mine[k].status, "Uploading");
            EXPECT_GT(mine[k].percent, mine[k - 1].percent);
            EXPECT_LE(mine[k].percent, 99);
        }
    }
    // Replaying the events on the waiting rows must end with each clip ready, which is the state a
    // progress list would show.
    for (const auto& e : events) upload_resume::apply_evidence_progress(rows, e);
    for (const auto& row : rows) EXPECT_EQ(row, (upload_resume::ClipStatusRow{row.title, "Ready to attach", 100}));

    // The stored bytes of each staged clip are the prepared copy's.
    const auto uploads = uploads_of(panel, report.described.request.key);
    ASSERT_EQ(uploads.size(), 3u);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& clip = finished.job.clips[i];
        ASSERT_TRUE(clip.receipt.has_value());
        // The ids are gathered in clip order, and the saved record is later compared with this
        // list, so the order counts too.
        ids.push_back(clip.receipt->id);
        const auto& upload = uploads.at(clip.clip_key.hyphenated());
        EXPECT_EQ(upload.at("storedSha256"), pinned_digests.at(i)) << i;
        EXPECT_EQ(upload.at("clip").at("id"), clip.receipt->id);
    }
    // The first clip is not trimmed, yet its copy differs from the source, so its digest cannot be
    // replaced by that of the library file.
    EXPECT_NE(pinned_digests.at(0), file_sha256(report.described.clips[0].source_path)) << "remuxed, not the source";
    EXPECT_LT(uploads.at(report.described.clips[1].clip_key.hyphenated()).at("size").get<std::uint64_t>(),
              fs::file_size(report.described.clips[1].source_path))
        << "the trimmed clip";

    // The final request is stored, the prepared copies already gone.
    auto stored = upload_resume::load_recovery_envelope(report.location);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    ASSERT_TRUE((*stored)->final_write.has_value());
    // The stored bytes equal the ones about to be sent. A repeat after a crash can then send the
    // same body under the same key.
    EXPECT_EQ((*stored)->final_write->bytes, final_request.body);
    EXPECT_EQ(report.leftovers(), std::vector<std::string>{report.location.digest + ".json"});

    // Sends the stored request under its own key. The recovery file is cleared only after this
    // succeeded, because until then it is what a later run would resume from.
    auto answer = api::post_json_idempotent(report.access().endpoint, report.described.token, final_request.path,
                                            final_request.body, final_request.key.hyphenated());
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    ASSERT_TRUE(
        upload_resume::finish_report_recovery(report.location, std::get<workflow::WorkflowRequest>(finished.outcome))
            .ok());

    const auto records = report.records(panel);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("companionClipIds"), core::Json(ids));
    // The recovery file has gone as well now; before the request was sent it was the one thing
    // left.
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
             // Appending keeps the same file and changes its size and content, while the rename
             // cases put a different file under the name. Both kinds must be noticed.
             std::ofstream(source, std::ios::app | std::ios::binary) << "x";
         }},
        {"replaced while FFmpeg ran", RunStep::Renamed,
         [](const fs::path& source, const fs::path& other) { fs::rename(other, source); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture report(panel, panel.mint_token());
        const auto& changed = report.described.clips[1];
        // Another recording of the same length and size class.
        const fs::path other = report.dir / "other.mp4";
        // The change renames this file away, so a copy is used and the third clip's source stays
        // in place.
        fs::copy_file(report.described.clips[2].source_path, other);
        std::vector<EvidenceProgress> events;
        upload_resume::UploadRunCallbacks callbacks;
        callbacks.progress = [&events](const EvidenceProgress& progress) { events.push_back(progress); };
        bool done = false;
        callbacks.step = [&](RunStep step, std::size_t index) {
            // The run's rename comes after FFmpeg: changing the name then
            // stands for a change while FFmpeg read it.
            if (step == c.when && index == 1 && !done) {
                // The change may happen only once: a second rename would find its source file gone
                // and throw.
                done = true;
                c.change(changed.source_path, other);
            }
        };
        auto finished = upload_resume::run_evidence_upload(report.job(), report.access(), callbacks);
        // Without this, a run that never reached the chosen step would not be recognised as having
        // tested nothing.
        ASSERT_TRUE(done);
        ASSERT_TRUE(std::holds_alternative<api::ApiError>(finished.outcome)) << "the changed source was prepared";
        EXPECT_EQ(std::get<api::ApiError>(finished.outcome).message,
                  "Clip 2 changed after confirmation. Review the recording before submitting a new report.");
        // The last event belongs to the changed clip, so the run stopped there and did not go on
        // to the third.
        EXPECT_EQ(events.back(), (EvidenceProgress{1, "Preparation failed", 0}));
        // The changed clip must not have an upload on the panel at all, not even an unfinished
        // one.
        EXPECT_EQ(uploads_of(panel, report.described.request.key).count(changed.clip_key.hyphenated()), 0u);
        // Nothing of the copy is left, and nothing was pinned for it.
        const std::string prefix =
            upload_resume::prepared_recording_path(report.location, report.described.request.key, changed.clip_key)
                .stem()
                .string();
        // Comparing by the stem also catches temporary files that carry the copy's name with
        // another ending.
        for (const auto& name : report.leftovers()) EXPECT_FALSE(name.starts_with(prefix)) << name;
        auto stored = upload_resume::load_recovery_envelope(report.location);
        ASSERT_TRUE(stored.ok() && stored->has_value());
        // The second clip has no pinned digest in the recovery file, so a resumed run cannot take
        // a leftover copy for a finished one.
        EXPECT_FALSE((*stored)->clips[1].prepared_sha256);
    }
}

// The copy's bytes are checked against the pinned digest by the upload
// itself, after it opened the file: nothing reaches the panel otherwise.
TEST_F(UploadRunE2e, AnUploadRefusesBytesOtherThanThePinnedOnes) {
    testing_support::DevPanel& panel = *s_panel;
    testing_support::TempDir dir;
    const fs::path copy = dir / "copy.mp4";
    std::ofstream(copy, std::ios::binary) << "bytes changed after pinning";
    // Remembers the number of the last logged request, or 0 for an empty log, so that requests of
    // earlier tests are left out below.
    const std::int64_t since = panel.requests(0, testing_support::DevPanel::Bodies::Without).empty()
                                   ? 0
                                   : panel.requests(0, testing_support::DevPanel::Bodies::Without).back().seq;
    const api::ReportUploadTarget target{std::nullopt, "CADET_TRAINING", "DRAFT", core::Uuid::random_v4(),
                                         core::Uuid::random_v4()};
    // The expected digest belongs to a different text than the file holds, as if the copy had been
    // altered after it was pinned.
    auto refused = api::upload_report_clip({panel.origin(), panel.ca_pem()}, panel.mint_token(), copy, target, {},
                                           core::sha256_hex(std::string_view("the pinned bytes")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, api::prepared_copy_changed_text);
    // The log has no new request, so the refusal came from the client before it sent anything.
    EXPECT_TRUE(panel.requests(since, testing_support::DevPanel::Bodies::Without).empty());

    // The same file and target go through with the matching digest, which shows that the digest
    // alone caused the refusal above.
    auto accepted = api::upload_report_clip({panel.origin(), panel.ca_pem()}, panel.mint_token(), copy, target, {},
                                            core::sha256_hex(std::string_view("bytes changed after pinning")));
    EXPECT_TRUE(accepted.ok()) << accepted.error().message;
}

// ---- Crash injection ----

#ifndef OSTREL_UPLOAD_RUN_DRIVER
#error "OSTREL_UPLOAD_RUN_DRIVER names the driver program"
#endif

// Killed is true for SIGKILL only. Death by another signal leaves it false with code -1, so a
// crash of the driver itself does not pass as the planned kill.
struct DriverExit {
    bool killed = false;
    int code = -1;
};

pid_t start_driver(const fs::path& job_file, const std::string& kill_at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The variable is changed in the child only. An empty boundary removes it, so a value
        // inherited from the environment cannot kill a run that should finish.
        if (kill_at.empty()) {
            ::unsetenv("OSTREL_TEST_KILL_AT");
        } else {
            ::setenv("OSTREL_TEST_KILL_AT", kill_at.c_str(), 1);
        }
        ::execl(OSTREL_UPLOAD_RUN_DRIVER, OSTREL_UPLOAD_RUN_DRIVER, job_file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

DriverExit wait_driver(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the driver has ended, in which case it is simply
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, -1};
    return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Waits for the panel to log a request to an API path matching `glob`
// (fnmatch), answered or not; returns its sequence number.
std::int64_t wait_for_request(testing_support::DevPanel& panel, const std::string& method, const std::string& prefix,
                              const std::string& suffix, std::int64_t since) {
    // Stays 0 if no matching request shows up in time; the expectation below records that failure
    // and the caller continues.
    std::int64_t seq = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            for (const auto& r : panel.requests(since, testing_support::DevPanel::Bodies::Without)) {
                if (r.method == method && r.api_path && r.api_path->starts_with(prefix) &&
                    r.api_path->ends_with(suffix)) {
                    seq = r.seq;
                    return true;
                }
            }
            return false;
        },
        "the request " + method + " " + prefix + "*" + suffix));
    return seq;
}

// Waits until the panel has answered the logged request `seq` (its delayed
// handler finished, even though nobody reads the answer any more).
void wait_answered(testing_support::DevPanel& panel, std::int64_t seq) {
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            // The panel lists requests after the given number, so one less is passed to include
            // the request itself. It counts as answered once it has a status.
            for (const auto& r : panel.requests(seq - 1, testing_support::DevPanel::Bodies::Without)) {
                if (r.seq == seq && r.status) return true;
            }
            return false;
        },
        "the panel's answer to request " + std::to_string(seq)));
}

struct CrashCase {
    const char* name;
    // A step name, with the clip's index after a colon where the step belongs to one clip:
    // "pinned:1" is the pin of the second clip.
    std::string kill_at;  // the driver's own boundary; empty: the test kills it
    // With the test killing: a delay on this request, killed once logged.
    const char* method = nullptr;
    // A suffix starting with "/chunks" is completed with the batch and the first clip's key;
    // another value is taken as the whole API path.
    const char* path_suffix = nullptr;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class UploadCrash : public UploadRunE2e, public ::testing::WithParamInterface<CrashCase> {};

// Kills a run at one point, starts the driver again with the same job file and checks the panel
// for duplicates or gaps. The cases with a method are killed by the test while a request is open;
// the others have the driver stop itself at a named step.
TEST_P(UploadCrash, AKilledRunResumesToExactlyOneRecord) {
    const CrashCase& crash = GetParam();
    testing_support::DevPanel& panel = *s_panel;
    ReportFixture report(panel, panel.mint_token());
    const fs::path job_file = report.dir / "described.json";
    // Both runs read this one file, so the second has the same request key and clip keys and can
    // find what the first left behind.
    ASSERT_TRUE(core::write_json_atomically(job_file, upload_test::job_to_json(report.described)).ok());
    const std::int64_t since = panel.requests(0, testing_support::DevPanel::Bodies::Without).empty()
                                   ? 0
                                   : panel.requests(0, testing_support::DevPanel::Bodies::Without).back().seq;

    std::string batch_prefix = "/evidence/report-uploads/" + report.described.request.key.hyphenated();
    if (crash.method != nullptr) {
        const std::string path =
            std::string(crash.path_suffix).starts_with("/chunks")
                ? batch_prefix + "/" + report.described.clips[0].clip_key.hyphenated() + crash.path_suffix
                : std::string(crash.path_suffix);
        // The delay holds the answer back, so the kill lands after the panel received the request
        // and before the driver learned of it. It applies once, so the resumed run is not delayed.
        panel.add_fault({{"method", crash.method}, {"path", path}, {"delay", 1}, {"times", 1}});
        const pid_t pid = start_driver(job_file, "");
        // For "/chunks/1" the prefix is the batch path and the suffix the chunk part, with the
        // clip key in between. For "/cadet-trainings" the prefix is the whole path and the suffix
        // is empty.
        const std::string prefix = std::string(crash.path_suffix).starts_with("/chunks") ? batch_prefix : path;
        const std::string suffix = std::string(crash.path_suffix).starts_with("/chunks") ? crash.path_suffix : "";
        const std::int64_t seq = wait_for_request(panel, crash.method, prefix, suffix, since);
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(wait_driver(pid).killed);
        // The panel still works on the delayed request after the driver is dead. Waiting for it to
        // finish fixes what the resumed run will find.
        wait_answered(panel, seq);
    } else {
        const pid_t pid = start_driver(job_file, crash.kill_at);
        const DriverExit first = wait_driver(pid);
        // A driver that ended without being killed never reached the boundary, and the checks
        // below would then say nothing about resuming.
        ASSERT_TRUE(first.killed) << "never reached " << crash.kill_at << " (exit " << first.code << ")";
    }

    // No boundary is given, so this run goes to its end, including sending the final request and
    // clearing the recovery file.
    const DriverExit resumed = wait_driver(start_driver(job_file, ""));
    ASSERT_EQ(resumed.code, 0) << "the resumed run failed";

    // One record naming the three staged clips.
    const auto records = report.records(panel);
    ASSERT_EQ(records.size(), 1u);
    const auto uploads = uploads_of(panel, report.described.request.key);
    ASSERT_EQ(uploads.size(), 3u);
    std::set<std::string> staged_ids;
    for (const auto& [key, upload] : uploads) staged_ids.insert(upload.at("clip").at("id").get<std::string>());
    const auto named = records[0].at("companionClipIds").get<std::vector<std::string>>();
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), staged_ids);
    // The sets above would hide an id named twice, so the number of ids is checked as well.
    EXPECT_EQ(named.size(), 3u);

    // Each clip completed once, and no chunk the panel verified went again.
    std::map<std::string, int> completes;
    std::map<std::string, int> verified_puts;
    for (const auto& r : panel.requests(since, testing_support::DevPanel::Bodies::Without)) {
        if (!r.api_path || !r.api_path->starts_with(batch_prefix)) continue;
        // A request whose answer was never logged has no status and does not count as successful.
        const bool ok = r.status && *r.status >= 200 && *r.status < 300;
        if (r.method == "POST" && r.api_path->ends_with("/complete") && ok) ++completes[*r.api_path];
        // Counted by path, which holds the clip key and the chunk number: a chunk that succeeded
        // before the kill and was sent again would show 2.
        if (r.method == "PUT" && ok) ++verified_puts[*r.api_path];
    }
    // Three different paths, one for each clip; the loop then makes sure that none was completed a
    // second time.
    EXPECT_EQ(completes.size(), 3u);
    for (const auto& [path, count] : completes) EXPECT_EQ(count, 1) << path;
    for (const auto& [path, count] : verified_puts) EXPECT_EQ(count, 1) << path;

    // The final request went under the report's key, and at most twice
    // (the second a repeat of the same bytes).
    std::set<std::string> bodies;
    // This pass asks for the bodies too, since the final request has to be the same byte for byte
    // whenever it is sent.
    for (const auto& r : panel.requests(since, testing_support::DevPanel::Bodies::With)) {
        if (r.method == "POST" && r.api_path == "/cadet-trainings") {
            EXPECT_EQ(r.header("Idempotency-Key"), report.described.request.key.hyphenated());
            bodies.insert(r.body);
        }
    }
    // Equal bodies fall together in the set. One entry therefore means that the request was sent
    // and that a repeat, if there was one, did not differ.
    EXPECT_EQ(bodies.size(), 1u);

    EXPECT_TRUE(report.leftovers().empty()) << ::testing::PrintToString(report.leftovers());
}

// The cases follow the order of a run from the first recovery file to the final answer. The last
// argument turns each name into the test's name, so names must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryBoundary, UploadCrash,
    ::testing::Values(CrashCase{"AfterTheRecoveryFileIsBegun", "begun"}, CrashCase{"AfterPin0", "pinned:0"},
                      CrashCase{"AfterPin1", "pinned:1"}, CrashCase{"AfterPin2", "pinned:2"},
                      CrashCase{"AsFFmpegStarts", "preparing:1"},
                      CrashCase{"BetweenTheCopysRenameAndItsPin", "renamed:2"},
                      CrashCase{"InTheMiddleOfAChunk", "", "PUT", "/chunks/1"},
                      CrashCase{"AcceptedBeforeItsReceiptWasStored", "accepted:1"},
                      CrashCase{"AfterAReceipt", "receipt:0"},
                      CrashCase{"AfterTheFinalRequestWasStored", "final-stored"},
                      CrashCase{"FinalRequestAtThePanelBeforeItsAnswer", "", "POST", "/cadet-trainings"},
                      CrashCase{"AfterTheFinalAnswerBeforeClearing", "final-answered"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

}  // namespace
