/*
 * Turns a JobDescription into JSON and rebuilds it from the same keys, so a test process can hand
 * a whole report to another process. The two functions mirror each other and must change together:
 * the reader fetches its required keys with at(), which throws when one is missing. The operation
 * and action type travel as bare integers, so both programs must be built from the same enum
 * definitions. UUIDs travel as their hyphenated text.
 */
#pragma once
// A report with local clips as the upload tests describe it to the driver
// program (upload_run_driver.cpp): one JSON file, read back the same way by
// both sides.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "evidence_upload/upload_job.h"

namespace upload_test {

struct JobDescription {
    std::filesystem::path app_data;
    std::filesystem::path clips_folder;
    std::string origin;
    std::string ca_pem;
    std::string token;
    std::uint64_t account_id = 1001;
    std::optional<std::uint64_t> record;
    workflow::WorkflowRequest::Mutation request;
    std::vector<evidence_upload::StagedClip> clips;  // receipts are not described
};

inline core::Json job_to_json(const JobDescription& job) {
    core::Json clips = core::Json::array();
    for (const auto& clip : job.clips) {
        core::Json item = {{"id", clip.selection_id.hyphenated()},
                           {"title", clip.title},
                           {"clipKey", clip.clip_key.hyphenated()},
                           {"source", clip.source_path.string()}};
        // Two numbers in braces make a JSON array, so Trim{500, 2'000} is written as [500, 2000].
        // An untrimmed clip gets no "trim" key at all, which is what the reader's contains() test
        // relies on.
        if (clip.trim) item["trim"] = {clip.trim->start_ms, clip.trim->end_ms};
        clips.push_back(std::move(item));
    }
    // Unlike a clip's trim, an absent record is still written, as null, because the reader looks
    // the key up with at() before it tests for null.
    return {{"appData", job.app_data.string()},
            {"clipsFolder", job.clips_folder.string()},
            {"origin", job.origin},
            {"caPem", job.ca_pem},
            {"token", job.token},
            {"accountId", job.account_id},
            {"record", job.record ? core::Json(*job.record) : core::Json(nullptr)},
            {"path", job.request.path},
            {"body", job.request.body},
            {"key", job.request.key.hyphenated()},
            {"operation", static_cast<int>(job.request.operation)},
            {"kind", static_cast<int>(job.request.action_type)},
            {"clips", std::move(clips)}};
}

inline JobDescription job_from_json(const core::Json& j) {
    JobDescription job;
    job.app_data = j.at("appData").get<std::string>();
    job.clips_folder = j.at("clipsFolder").get<std::string>();
    job.origin = j.at("origin").get<std::string>();
    job.ca_pem = j.at("caPem").get<std::string>();
    job.token = j.at("token").get<std::string>();
    job.account_id = j.at("accountId").get<std::uint64_t>();
    if (!j.at("record").is_null()) job.record = j.at("record").get<std::uint64_t>();
    job.request.path = j.at("path").get<std::string>();
    job.request.body = j.at("body").get<std::string>();
    // The uploads are later looked up on the panel by this key as their batch, so it must come
    // back exactly as it was written.
    job.request.key = *core::Uuid::parse(j.at("key").get<std::string>());
    job.request.operation = static_cast<workflow::ReportOperation>(j.at("operation").get<int>());
    job.request.action_type = static_cast<workflow::ActionType>(j.at("kind").get<int>());
    for (const auto& item : j.at("clips")) {
        evidence_upload::StagedClip clip;
        clip.selection_id = *core::Uuid::parse(item.at("id").get<std::string>());
        clip.title = item.at("title").get<std::string>();
        clip.clip_key = *core::Uuid::parse(item.at("clipKey").get<std::string>());
        clip.source_path = item.at("source").get<std::string>();
        // Start comes first and end second, the order in which job_to_json wrote them; a clip
        // without the key keeps an empty trim.
        if (item.contains("trim")) clip.trim = evidence::Trim{item["trim"][0], item["trim"][1]};
        job.clips.push_back(std::move(clip));
    }
    return job;
}

}  // namespace upload_test
