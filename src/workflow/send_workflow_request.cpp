/*
 * Sends one workflow request and returns the panel's JSON answer. Each public overload packs its
 * token and its choice of endpoint into a PanelCalls and passes it to one shared function. That
 * function picks the calls by the kind of request: a POST for a mutation, two GETs in turn for a
 * record with its options, and one GET otherwise.
 */
#include "workflow/send_workflow_request.h"

#include "api/json_calls.h"
#include "workflow/record_requests.h"

namespace workflow {

namespace {

// The panel calls a request is made of, against one endpoint (none: the
// program's own).
struct PanelCalls {
    const api::PanelEndpoint* endpoint;
    // Only a view, so the caller's token must stay alive until the blocking call returns.
    std::string_view token;

    api::ApiResult<core::Json> get(std::string_view path) const {
        return endpoint ? api::get_json(*endpoint, token, path) : api::get_json(token, path);
    }
    api::ApiResult<core::Json> post(std::string_view path, std::string_view body, std::string_view key) const {
        return endpoint ? api::post_json_idempotent(*endpoint, token, path, body, key)
                        : api::post_json_idempotent(token, path, body, key);
    }
};

api::ApiResult<core::Json> send(const PanelCalls& calls, const WorkflowRequest& request) {
    // Mutations must be handled first, because lookup_path returns their POST path and the last
    // line would send it as a GET. Body and key go out as stored, so sending the same request
    // again repeats both.
    if (const auto* mutation = request.get<WorkflowRequest::Mutation>()) {
        return calls.post(mutation->path, mutation->body, mutation->key.hyphenated());
    }
    if (const auto* both = request.get<WorkflowRequest::RecordWithOptions>()) {
        // A half answer is never returned: either call failing fails the whole.
        auto record = calls.get(lookup_path(request));
        if (!record) return record.take_error();
        auto options = calls.get(options_path(is_cadet_family(both->action_type)));
        if (!options) return options.take_error();
        return merge_record_with_options(std::move(record).value(), std::move(options).value());
    }
    return calls.get(lookup_path(request));
}

}  // namespace

api::ApiResult<core::Json> send_workflow_request(const WorkflowRequest& request, const api::Session& session) {
    return send(PanelCalls{nullptr, session.access_token}, request);
}

api::ApiResult<core::Json> send_workflow_request(const WorkflowRequest& request, std::string_view access_token) {
    return send(PanelCalls{nullptr, access_token}, request);
}

api::ApiResult<core::Json> send_workflow_request(const api::PanelEndpoint& endpoint, const WorkflowRequest& request,
                                                 std::string_view access_token) {
    // Storing the address is enough, as the PanelCalls object is gone before this function
    // returns.
    return send(PanelCalls{&endpoint, access_token}, request);
}

}  // namespace workflow
