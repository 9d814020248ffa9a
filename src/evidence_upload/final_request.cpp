/*
 * Merges the ids of staged clips into the `companionClipIds` array of a confirmed report's JSON
 * body. The entry point for a job first checks that there are as many receipts as clips, then
 * hands over to the merge, which parses the body, gathers the ids and serializes it again. The
 * work is done on copies, so a failure returns an error and leaves the given request unchanged.
 */
#include "evidence_upload/final_request.h"

#include <algorithm>

#include "core/json.h"

namespace evidence_upload {
namespace {

core::Error request_error(std::string_view text) { return core::Error{std::string(text)}; }

}  // namespace

// ASCII only, whatever the locale; 160 characters pass, 161 do not.
bool is_panel_clip_id(std::string_view id) {
    return !id.empty() && id.size() <= 160 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

core::Result<workflow::WorkflowRequest> set_companion_clip_ids(const workflow::WorkflowRequest& request,
                                                               const std::vector<std::string>& clip_ids) {
    const auto* mutation = request.get<workflow::WorkflowRequest::Mutation>();
    if (mutation == nullptr) return request_error(report_not_confirmed_text);
    core::Json document = TRY(core::parse_json(mutation->body));
    if (!document.is_object()) return request_error(invalid_report_request_text);

    std::vector<std::string> ids;
    auto add = [&ids](std::string id) -> core::Result<void> {
        if (!is_panel_clip_id(id)) return request_error(invalid_clip_selection_id_text);
        // A repeat is dropped and the first position kept: a body holding [a, b], given b and c,
        // ends with [a, b, c].
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
        return core::success();
    };
    if (const auto existing = document.find("companionClipIds"); existing != document.end()) {
        if (!existing->is_array()) return request_error(invalid_clip_selections_text);
        for (const core::Json& element : *existing) {
            if (!element.is_string()) return request_error(invalid_clip_selection_id_text);
            TRY(add(element.get<std::string>()));
        }
    }
    for (const std::string& id : clip_ids) TRY(add(id));
    // Checked after the merge, so an id found in both lists counts once.
    if (ids.size() > max_companion_clips) return request_error(too_many_recordings_text);

    document["companionClipIds"] = ids;
    // Only the body is replaced; the rest of the mutation carries over.
    workflow::WorkflowRequest::Mutation changed = *mutation;
    changed.body = TRY(core::dump_json(document, core::JsonForm::Compact));
    return workflow::WorkflowRequest(std::move(changed));
}

core::Result<workflow::WorkflowRequest> build_final_report_request(const EvidenceUploadJob& job,
                                                                   const std::vector<std::string>& receipt_ids) {
    // Three clips with two receipts stop here, before a request lacking a recording is built.
    if (receipt_ids.size() != job.clips.size()) return request_error(clips_not_staged_text);
    return set_companion_clip_ids(job.request, receipt_ids);
}

}  // namespace evidence_upload
