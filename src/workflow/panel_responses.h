#pragma once
// Applying the panel's answers to the state. Each answer travels with the
// request that produced it; an answer that no longer belongs to what is on
// screen (kind, record, member, regiments, request generation) is dropped
// without a word.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "api/api_error.h"
#include "core/json.h"
#include "workflow/workflow_request.h"
#include "workflow/workflow_state.h"

namespace workflow {

struct SavedRecordSummary {
    std::string title;
    std::string status;
    std::uint64_t number = 0;
    bool training = false;  // a cadet training
    bool operator==(const SavedRecordSummary&) const = default;
};

struct ResponseOutcome {
    struct Applied {
        bool operator==(const Applied&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Saved {
        SavedRecordSummary summary;
        bool operator==(const Saved&) const = default;
    };
    using Value = std::variant<Applied, Failed, Saved>;

    ResponseOutcome() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, ResponseOutcome> && std::is_constructible_v<Value, T>)
        ResponseOutcome(T variant)
        : value(std::move(variant)) {}

    static ResponseOutcome applied() { return Applied{}; }
    static ResponseOutcome failed(std::string message) { return Failed{std::move(message)}; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const ResponseOutcome&) const = default;

    Value value;
};

ResponseOutcome apply_panel_response(WorkflowState& state, const WorkflowRequest& request, const core::Json& reply);
std::optional<WorkflowRequest> next_request_after_response(const WorkflowState& state, const WorkflowRequest& request);
void clear_record_permissions(WorkflowState& state, const WorkflowRequest& request, const api::ApiError& error);

core::Json read_options_payload(const core::Json& reply);
core::Json read_saved_record(const core::Json& reply);

// "Cadet training · Create draft" and the like.
std::string_view operation_label(ReportOperation operation);

}  // namespace workflow
