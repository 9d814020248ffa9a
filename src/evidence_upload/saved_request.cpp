/*
 * Converts a confirmed mutation into the write kept in a snapshot, and a stored write back into a
 * mutation. Kind and operation travel as wire names. On the way back the path is derived again
 * from kind, operation and record number, so a write combined with a record number that gives
 * another path is refused.
 */
#include "evidence_upload/saved_request.h"

#include "workflow/record_kinds.h"
#include "workflow/record_requests.h"

namespace evidence_upload {

core::Result<Write> write_from_confirmed_report(const workflow::WorkflowRequest& request) {
    const auto* mutation = request.get<workflow::WorkflowRequest::Mutation>();
    if (mutation == nullptr) return core::Error{std::string(not_confirmed_text)};
    return Write{std::string(workflow::wire_name(mutation->action_type)),
                 std::string(workflow::wire_name(mutation->operation)), mutation->path, mutation->key, mutation->body};
}

core::Result<ConfirmedRequest> parse_saved_request(const Write& write, std::optional<std::uint64_t> record) {
    // Only the three training kinds carry evidence; the other wire names are
    // valid elsewhere and refused here.
    const auto kind = workflow::action_type_from_wire(write.kind);
    if (!kind || !workflow::is_training(*kind)) return core::Error{std::string(unsupported_kind_text)};
    const auto operation = workflow::report_operation_from_wire(write.operation);
    if (!operation) return core::Error{std::string(unsupported_operation_text)};
    if (write.key == core::Uuid()) return core::Error{std::string(invalid_saved_request_text)};
    auto path = workflow::operation_path(*operation, *kind, record);
    if (!path) return path.take_error();
    if (*path != write.path) return core::Error{std::string(invalid_saved_request_text)};
    auto object = core::parse_json(write.bytes);
    if (!object || !object->is_object()) return core::Error{std::string(invalid_saved_request_text)};
    // The stored body bytes are kept beside the parsed object instead of being dumped from it
    // again, since a new dump could differ in spacing or escapes from what was confirmed.
    return ConfirmedRequest{{write.path, write.bytes, write.key, *operation, *kind}, std::move(*object)};
}

}  // namespace evidence_upload
