// The evidence upload as the shell runs it, in a process of its own, for
// the crash tests: it resumes whatever the account's recovery file holds
// (else starts the report its job file describes), sends the final
// request and clears the recovery file. OSTREL_TEST_KILL_AT names a step
// boundary ("begun", "preparing:N", "renamed:N", "pinned:N", "accepted:N", "receipt:N", "final-stored",
// "final-answered") where the process kills itself: SIGKILL on Linux,
// TerminateProcess with 137 (the status SIGKILL leaves) on Windows, so the
// tests read one value.
//
//     upload_run_driver JOB.json
//
// Exit 0: the report was saved; 3: the run or the final request failed
// (the message on standard error).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/json_calls.h"
#include "core/json.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/resume.h"
#include "evidence_upload/upload_run.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "upload_job_description.h"

namespace {

std::string kill_at() {
    const char* value = std::getenv("OSTREL_TEST_KILL_AT");
    return value == nullptr ? std::string() : std::string(value);
}

void boundary(const std::string& name) {
    if (name == kill_at()) platform::kill_current_process();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: upload_run_driver JOB.json");
    const auto text = platform::read_file(argv[1]);
    if (!text) return fail(text.error().message);
    const upload_test::JobDescription described = upload_test::job_from_json(*core::parse_json(*text));
    auto location = evidence_upload::locate_report_recovery(core::Json(described.account_id), described.app_data);
    if (!location) return fail(location.error().message);
    const evidence_upload::PanelAccess access{{described.origin, described.ca_pem}, described.token};

    auto restored = evidence_upload::restore_report_recovery(*location, described.clips_folder);
    if (!restored) return fail(restored.error().message);
    std::optional<workflow::WorkflowRequest> final_request;
    if (*restored && (*restored)->final_request) {
        final_request = (*restored)->final_request;
    } else {
        evidence_upload::EvidenceUploadJob job =
            *restored ? evidence_upload::job_from_restored_report(**restored, *location)
                      : evidence_upload::EvidenceUploadJob{described.record, described.clips, described.request,
                                                           *location, false};
        evidence_upload::UploadRunCallbacks callbacks;
        callbacks.step = [](evidence_upload::RunStep step, std::size_t index) {
            boundary(evidence_upload::run_step_name(step, index));
        };
        auto finished = evidence_upload::run_evidence_upload(std::move(job), access, callbacks);
        if (const auto* error = std::get_if<api::ApiError>(&finished.outcome)) return fail(error->message);
        final_request = std::get<workflow::WorkflowRequest>(finished.outcome);
    }

    const auto& mutation = *final_request->get<workflow::WorkflowRequest::Mutation>();
    auto answer = api::post_json_idempotent(access.endpoint, access.access_token, mutation.path, mutation.body,
                                            mutation.key.hyphenated());
    if (!answer) return fail(answer.error().message);
    boundary("final-answered");
    auto finished = evidence_upload::finish_report_recovery(*location, *final_request);
    if (!finished) return fail(finished.error().message);
    return 0;
}
