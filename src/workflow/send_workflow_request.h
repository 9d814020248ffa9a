#pragma once
// Runs one workflow request against the panel: one GET, two for a record
// with its options, or the idempotent POST of a confirmed change. Blocking;
// called on a worker thread with owned copies of the request and token. It
// adds no message of its own and never retries: every failure is the panel
// client's `ApiError`, unchanged.

#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/sign_in.h"
#include "core/json.h"
#include "workflow/workflow_request.h"

namespace workflow {

api::ApiResult<core::Json> send_workflow_request(const WorkflowRequest& request, const api::Session& session);
api::ApiResult<core::Json> send_workflow_request(const WorkflowRequest& request, std::string_view access_token);

// The same against another panel endpoint: for tests against the
// development panel.
api::ApiResult<core::Json> send_workflow_request(const api::PanelEndpoint& endpoint, const WorkflowRequest& request,
                                                 std::string_view access_token);

}  // namespace workflow
