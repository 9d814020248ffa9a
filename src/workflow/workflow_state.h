#pragma once
// The editing state of one record, the sheet shown over its form, the
// messages that change it and the small operations on it that the shell's
// keyboard and text input use directly. Everything here lives on the UI
// thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "evidence/selection.h"
#include "workflow/record_kinds.h"
#include "workflow/workflow_request.h"

namespace workflow {

// One entry of a choice list, and one member of a member search result.
struct FieldChoice {
    std::string value;  // stored in the form when picked
    std::string label;  // shown, and kept in the labels map
    core::Json data;    // the panel's own object for the entry, or null
    bool operator==(const FieldChoice&) const = default;
};

inline FieldChoice clone_member_record(const FieldChoice& choice) { return choice; }

// What the report panel shows over the form.
struct WorkflowSheet {
    struct StartRecord {
        bool operator==(const StartRecord&) const = default;
    };
    struct Form {
        bool operator==(const Form&) const = default;
    };
    struct Choices {
        std::string field_key;
        bool operator==(const Choices&) const = default;
    };
    struct RefreshRecord {
        bool operator==(const RefreshRecord&) const = default;
    };
    struct Operation {
        ReportOperation operation = ReportOperation::Draft;
        bool operator==(const Operation&) const = default;
    };
    struct RetryRequest {
        bool operator==(const RetryRequest&) const = default;
    };
    struct OpenRecord {
        bool training = false;
        bool operator==(const OpenRecord&) const = default;
    };

    using Value = std::variant<StartRecord, Form, Choices, RefreshRecord, Operation, RetryRequest, OpenRecord>;

    WorkflowSheet() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, WorkflowSheet> && std::is_constructible_v<Value, T>)
        WorkflowSheet(T variant)
        : value(std::move(variant)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }

    bool operator==(const WorkflowSheet&) const = default;

    Value value;
};

enum class WorkflowMessageKind : std::uint8_t {
    ChooseActionType = 0,
    ShowStart = 1,
    CloseSheet = 2,
    GoToStep = 3,
    ChangeMember = 4,
    PickSearchResult = 5,
    ToggleSection = 6,
    FocusField = 7,
    OpenChoices = 8,
    PickChoice = 9,
    ToggleCheck = 10,
    SearchMembers = 11,
    RecheckRoute = 12,
    OpenRecordNumber = 13,
    ShowOpenRecord = 14,
    ChooseOperation = 15,
    ReviewOperation = 16,
    ConfirmOperation = 17,
    RetryLastRequest = 18,
    ChoosePngSignature = 19,
    ClearFocus = 20,
};

// One user intent for the report editor. Each kind uses only the payloads
// it needs; the others stay empty, so equal messages compare equal.
struct WorkflowMessage {
    using Small = std::variant<std::monostate, ActionType, ReportOperation, bool>;
    using Further = std::variant<std::monostate, std::uint64_t, std::string>;

    WorkflowMessageKind kind = WorkflowMessageKind::ShowStart;
    Small small;
    Further further;

    bool operator==(const WorkflowMessage&) const = default;

    static WorkflowMessage plain(WorkflowMessageKind kind) { return {kind, {}, {}}; }
    static WorkflowMessage with_type(WorkflowMessageKind kind, ActionType type) { return {kind, type, {}}; }
    static WorkflowMessage with_operation(WorkflowMessageKind kind, ReportOperation operation) {
        return {kind, operation, {}};
    }
    static WorkflowMessage with_number(WorkflowMessageKind kind, std::uint64_t number) { return {kind, {}, number}; }
    static WorkflowMessage with_text(WorkflowMessageKind kind, std::string text) { return {kind, {}, std::move(text)}; }
    // OpenRecordNumber and ShowOpenRecord.
    static WorkflowMessage with_training(WorkflowMessageKind kind, bool training,
                                         std::optional<std::uint64_t> number = std::nullopt) {
        WorkflowMessage message{kind, training, {}};
        if (number) message.further = *number;
        return message;
    }

    std::optional<ActionType> action_type() const;
    std::optional<ReportOperation> operation() const;
    std::optional<bool> training() const;
    std::optional<std::uint64_t> number() const;
    const std::string* text() const;
};

// The result of handling one message.
struct WorkflowOutcome {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Error {
        std::string text;
        bool operator==(const Error&) const = default;
    };
    struct Request {
        WorkflowRequest request;
        bool operator==(const Request&) const = default;
    };
    using Value = std::variant<None, Error, Request>;

    WorkflowOutcome() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, WorkflowOutcome> && std::is_constructible_v<Value, T>)
        WorkflowOutcome(T variant)
        : value(std::move(variant)) {}

    static WorkflowOutcome none() { return None{}; }
    static WorkflowOutcome error(std::string text) { return Error{std::move(text)}; }
    static WorkflowOutcome request(WorkflowRequest request) { return Request{std::move(request)}; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }

    bool operator==(const WorkflowOutcome&) const = default;

    Value value;
};

// The editing state of one record. The report editor's state also holds the
// drafts of the other kinds; a draft itself holds no drafts and no cache.
struct WorkflowState {
    WorkflowState() = default;
    explicit WorkflowState(ActionType type) : action_type(type) {}

    std::optional<std::uint64_t> record_number;
    std::optional<std::size_t> highlighted_result;
    std::vector<FieldChoice> choices;
    std::vector<std::string> clip_ids;
    std::vector<evidence::Selection> local_evidence;
    std::string signature_label;
    std::vector<FieldChoice> search_results;
    std::optional<std::string> focus;
    std::optional<std::string> signature_data;
    std::optional<std::string> searched_query;
    WorkflowSheet sheet;
    std::optional<WorkflowRequest> last_request;
    core::Json record;         // null when none
    core::Json options;        // the panel's form options of this kind
    core::Json route_context;  // null when not loaded or invalidated
    core::Json subject;        // the picked member's data, null when none
    // Slot 0: the "/actions" family, slot 1: "/cadet-trainings". JSON null
    // in a slot means loaded and refused (it grants nothing).
    std::array<std::optional<core::Json>, 2> options_cache;
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> labels;
    unsigned step = 0;
    std::map<ActionType, std::unique_ptr<WorkflowState>> drafts;
    std::set<std::string> expanded_sections;
    std::uint64_t request_generation = 0;
    bool explicit_route = false;
    bool explicit_cadet_regiment = false;
    bool manual_rank = false;
    bool subject_lookup_pending = false;
    ActionType action_type = ActionType::Promotion;
    std::optional<ReportOperation> record_operation;
    // The key the report was confirmed with once it was handed to the
    // evidence upload: it names the report in the recovery file too, so that
    // a draft and a recovery file of one report are known as one. It stays
    // with the report (parked, or back on its form after a refusal) until
    // the panel saved the record.
    std::optional<core::Uuid> report_key;
};

// Text limits of typed input, in characters.
inline constexpr std::size_t query_text_limit = 160;
inline constexpr std::size_t field_text_limit = 4000;

// Replaces `state` by `next`. The drafts map and the options cache belong to
// the report editor as a whole and move over; with `keep_old_as_draft`, an
// unsaved record being edited is kept as the draft of its kind (without its
// signature or last request).
enum class KeepDraft { No, Yes };
void install_workflow_state(WorkflowState& state, WorkflowState next, KeepDraft keep_old);

void set_workflow_sheet(WorkflowState& state, WorkflowSheet sheet);
bool clear_field_focus(WorkflowState& state);
bool type_into_focused_field(WorkflowState& state, std::string_view text);
bool backspace_focused_field(WorkflowState& state);
std::optional<WorkflowMessage> search_is_stale(const WorkflowState& state);

// The field's value as a panel id: decimal digits with an optional "+", not
// 0, within 64 bits; else "Select {label} first.".
core::Result<std::uint64_t> require_field(const WorkflowState& state, std::string_view key);
// The same test without the message: the value of a present field, or none.
std::optional<std::uint64_t> field_id(const WorkflowState& state, std::string_view key);
// Parses a text by the id rule of typed fields.
std::optional<std::uint64_t> parse_field_id(std::string_view text);

void set_choice_field(WorkflowState& state, const std::string& key, std::string value, std::string label);
std::string field_label(std::string_view key);
bool is_multiline_field(std::string_view key);
void discard_last_request(WorkflowState& state);

// The field's value, or the empty text when it is missing.
const std::string& field_text(const WorkflowState& state, std::string_view key);
// The field's value trimmed of Unicode white space (empty when missing).
std::string trimmed_field(const WorkflowState& state, std::string_view key);

}  // namespace workflow
