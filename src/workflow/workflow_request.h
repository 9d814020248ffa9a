#pragma once
// One panel call of the report workflow, as plain data. The pure logic
// only builds these values; a worker turns one into HTTP calls
// (send_workflow_request.h) and the answer travels back with the request
// itself so that a stale answer can be recognised.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/uuid.h"
#include "workflow/record_kinds.h"

namespace workflow {

struct WorkflowRequest {
    // The options of a record family, for the member's training access.
    struct FormOptions {
        bool training = false;  // true: the cadet-training family
        bool operator==(const FormOptions&) const = default;
    };
    // The options of one record kind, when the kind is chosen.
    struct TypeOptions {
        ActionType action_type = ActionType::Promotion;
        bool operator==(const TypeOptions&) const = default;
    };
    struct Search {
        std::string query;
        ActionType action_type = ActionType::Promotion;
        bool operator==(const Search&) const = default;
    };
    // A search that confirms the chosen subject's eligibility for a route.
    // `target_user_id` and `generation` are not sent; they identify the answer.
    struct ScopedSearch {
        std::string query;
        std::uint64_t target_user_id = 0;
        std::uint64_t target_regiment_id = 0;  // 0: not given
        std::uint64_t generation = 0;
        ActionType action_type = ActionType::Promotion;
        bool operator==(const ScopedSearch&) const = default;
    };
    struct Context {
        std::uint64_t target_user_id = 0;
        std::uint64_t source_regiment_id = 0;
        std::uint64_t target_regiment_id = 0;
        std::uint64_t generation = 0;
        ActionType action_type = ActionType::Promotion;
        bool operator==(const Context&) const = default;
    };
    struct Record {
        std::uint64_t number = 0;
        bool training = false;
        bool operator==(const Record&) const = default;
    };
    struct RecordWithOptions {
        std::uint64_t number = 0;
        ActionType action_type = ActionType::Promotion;
        ReportOperation operation = ReportOperation::Draft;
        bool operator==(const RecordWithOptions&) const = default;
    };
    // A confirmed record change. A retry resends `body` byte for byte under
    // the same `key`, so neither is ever rebuilt.
    struct Mutation {
        std::string path;
        std::string body;
        core::Uuid key;
        ReportOperation operation = ReportOperation::Draft;
        ActionType action_type = ActionType::Promotion;
        bool operator==(const Mutation&) const = default;
    };

    using Value =
        std::variant<FormOptions, TypeOptions, Search, ScopedSearch, Context, Record, RecordWithOptions, Mutation>;

    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, WorkflowRequest> && std::is_constructible_v<Value, T>)
        WorkflowRequest(T variant)
        : value(std::move(variant)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&value);
    }

    bool operator==(const WorkflowRequest&) const = default;

    Value value;
};

// Requests are plain values; the copy is deep.
inline WorkflowRequest clone_workflow_request(const WorkflowRequest& request) { return request; }

}  // namespace workflow
