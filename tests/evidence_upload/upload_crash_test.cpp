// The evidence upload in a process of its own (upload_run_driver), killed
// at every step boundary or in the middle of a request and then resumed by
// a new process: the panel ends with exactly one record naming the three
// staged clips, each uploaded once.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/json_file.h"
#include "platform/env.h"
#include "platform/process.h"
#include "testing/dev_panel.h"
#include "testing/wait.h"
#include "upload_job_description.h"
#include "upload_report_fixture.h"

namespace {

namespace fs = std::filesystem;
using upload_test::ReportFixture;
using upload_test::uploads_of;

// The status a killed driver ends with on both backends: SIGKILL's on
// Linux, the one the driver and ChildProcess::kill end it with on Windows.
constexpr int killed_status = 137;

// The driver beside this test program; `kill_at` names the boundary where
// it kills itself (none: it runs to the end unless the test kills it).
core::Result<platform::ChildProcess> start_driver(const fs::path& job_file, const std::string& kill_at) {
    platform::ProcessSpec launch;
    auto self = platform::current_executable();
    if (!self) return self.take_error();
    launch.program = self->parent_path() / platform::executable_file_name("upload_run_driver");
    launch.args = {job_file.string()};
    // Its failure message is the only account of a failed run.
    launch.std_err = platform::StreamMode::Inherit;
    launch.env_remove = {"OSTREL_TEST_KILL_AT"};
    if (!kill_at.empty()) launch.env_set = {"OSTREL_TEST_KILL_AT=" + kill_at};
    return platform::ChildProcess::start(launch);
}

int wait_driver(platform::ChildProcess& driver) {
    auto status = driver.wait();
    EXPECT_TRUE(status.ok()) << status.error().message;
    return status ? *status : -1;
}

// Waits for the panel to log a request to an API path matching `glob`
// (fnmatch), answered or not; returns its sequence number.
std::int64_t wait_for_request(testing_support::DevPanel& panel, const std::string& method, const std::string& prefix,
                              const std::string& suffix, std::int64_t since) {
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
            for (const auto& r : panel.requests(seq - 1, testing_support::DevPanel::Bodies::Without)) {
                if (r.seq == seq && r.status) return true;
            }
            return false;
        },
        "the panel's answer to request " + std::to_string(seq)));
}

struct CrashCase {
    const char* name;
    std::string kill_at;  // the driver's own boundary; empty: the test kills it
    // With the test killing: a delay on this request, killed once logged.
    const char* method = nullptr;
    const char* path_suffix = nullptr;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class UploadCrash : public upload_test::UploadRunE2e, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(UploadCrash, AKilledRunResumesToExactlyOneRecord) {
    const CrashCase& crash = GetParam();
    testing_support::DevPanel& panel = *s_panel;
    ReportFixture report(panel, panel.mint_token());
    const fs::path job_file = report.dir / "described.json";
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
        panel.add_fault({{"method", crash.method}, {"path", path}, {"delay", 1}, {"times", 1}});
        auto driver = start_driver(job_file, "");
        ASSERT_TRUE(driver.ok()) << driver.error().message;
        const std::string prefix = std::string(crash.path_suffix).starts_with("/chunks") ? batch_prefix : path;
        const std::string suffix = std::string(crash.path_suffix).starts_with("/chunks") ? crash.path_suffix : "";
        const std::int64_t seq = wait_for_request(panel, crash.method, prefix, suffix, since);
        driver->kill();
        EXPECT_EQ(wait_driver(*driver), killed_status);
        wait_answered(panel, seq);
    } else {
        auto driver = start_driver(job_file, crash.kill_at);
        ASSERT_TRUE(driver.ok()) << driver.error().message;
        const int first = wait_driver(*driver);
        ASSERT_EQ(first, killed_status) << "never reached " << crash.kill_at;
    }

    auto resumed = start_driver(job_file, "");
    ASSERT_TRUE(resumed.ok()) << resumed.error().message;
    ASSERT_EQ(wait_driver(*resumed), 0) << "the resumed run failed";

    // One record naming the three staged clips.
    const auto records = report.records(panel);
    ASSERT_EQ(records.size(), 1u);
    const auto uploads = uploads_of(panel, report.described.request.key);
    ASSERT_EQ(uploads.size(), 3u);
    std::set<std::string> staged_ids;
    for (const auto& [key, upload] : uploads) staged_ids.insert(upload.at("clip").at("id").get<std::string>());
    const auto named = records[0].at("companionClipIds").get<std::vector<std::string>>();
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), staged_ids);
    EXPECT_EQ(named.size(), 3u);

    // Each clip completed once, and no chunk the panel verified went again.
    std::map<std::string, int> completes;
    std::map<std::string, int> verified_puts;
    for (const auto& r : panel.requests(since, testing_support::DevPanel::Bodies::Without)) {
        if (!r.api_path || !r.api_path->starts_with(batch_prefix)) continue;
        const bool ok = r.status && *r.status >= 200 && *r.status < 300;
        if (r.method == "POST" && r.api_path->ends_with("/complete") && ok) ++completes[*r.api_path];
        if (r.method == "PUT" && ok) ++verified_puts[*r.api_path];
    }
    EXPECT_EQ(completes.size(), 3u);
    for (const auto& [path, count] : completes) EXPECT_EQ(count, 1) << path;
    for (const auto& [path, count] : verified_puts) EXPECT_EQ(count, 1) << path;

    // The final request went under the report's key, and at most twice
    // (the second a repeat of the same bytes).
    std::set<std::string> bodies;
    for (const auto& r : panel.requests(since, testing_support::DevPanel::Bodies::With)) {
        if (r.method == "POST" && r.api_path == "/cadet-trainings") {
            EXPECT_EQ(r.header("Idempotency-Key"), report.described.request.key.hyphenated());
            bodies.insert(r.body);
        }
    }
    EXPECT_EQ(bodies.size(), 1u);

    EXPECT_TRUE(report.leftovers().empty()) << ::testing::PrintToString(report.leftovers());
}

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
