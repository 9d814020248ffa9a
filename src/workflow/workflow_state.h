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

// One user intent for the report editor, each a struct of what it carries,
// so an added message does not build until every visit over it handles it.
namespace workflow_message {
// Opens the form of a record kind: its parked draft, or an empty one.
struct ChooseActionType {
    ActionType type = ActionType::Promotion;
    bool operator==(const ChooseActionType&) const = default;
};
struct ShowStart {
    bool operator==(const ShowStart&) const = default;
};
struct CloseSheet {
    bool operator==(const CloseSheet&) const = default;
};
// Clamped to the record kind's last step.
struct GoToStep {
    unsigned step = 0;
    bool operator==(const GoToStep&) const = default;
};
struct ChangeMember {
    bool operator==(const ChangeMember&) const = default;
};
struct PickSearchResult {
    std::size_t index = 0;  // into the search results shown
    bool operator==(const PickSearchResult&) const = default;
};
struct ToggleSection {
    std::string section;
    bool operator==(const ToggleSection&) const = default;
};
struct FocusField {
    std::string field;
    bool operator==(const FocusField&) const = default;
};
struct OpenChoices {
    std::string field;
    bool operator==(const OpenChoices&) const = default;
};
struct PickChoice {
    std::size_t index = 0;  // into the choice list shown
    bool operator==(const PickChoice&) const = default;
};
// The field whose "1"/"0" flips: a checklist item ("check.<item>"), a
// readiness item ("<item>.verified") or the evidence skip confirmation.
struct ToggleCheck {
    std::string field;
    bool operator==(const ToggleCheck&) const = default;
};
// Searches the typed "query" field.
struct SearchMembers {
    bool operator==(const SearchMembers&) const = default;
};
struct RecheckRoute {
    bool operator==(const RecheckRoute&) const = default;
};
// A cadet training when `training`, else a personnel action.
struct OpenRecordNumber {
    bool training = false;
    std::uint64_t number = 0;
    bool operator==(const OpenRecordNumber&) const = default;
};
// The sheet that asks for a record number.
struct ShowOpenRecord {
    bool training = false;
    bool operator==(const ShowOpenRecord&) const = default;
};
// Loads the open record with the panel's options of `operation`.
struct ChooseOperation {
    ReportOperation operation = ReportOperation::Draft;
    bool operator==(const ChooseOperation&) const = default;
};
struct ReviewOperation {
    ReportOperation operation = ReportOperation::Draft;
    bool operator==(const ReviewOperation&) const = default;
};
// Sends the operation the review sheet shows.
struct ConfirmOperation {
    bool operator==(const ConfirmOperation&) const = default;
};
struct RetryLastRequest {
    bool operator==(const RetryLastRequest&) const = default;
};
struct ChoosePngSignature {
    bool operator==(const ChoosePngSignature&) const = default;
};
struct ClearFocus {
    bool operator==(const ClearFocus&) const = default;
};
}  // namespace workflow_message

using WorkflowMessage =
    std::variant<workflow_message::ChooseActionType, workflow_message::ShowStart, workflow_message::CloseSheet,
                 workflow_message::GoToStep, workflow_message::ChangeMember, workflow_message::PickSearchResult,
                 workflow_message::ToggleSection, workflow_message::FocusField, workflow_message::OpenChoices,
                 workflow_message::PickChoice, workflow_message::ToggleCheck, workflow_message::SearchMembers,
                 workflow_message::RecheckRoute, workflow_message::OpenRecordNumber, workflow_message::ShowOpenRecord,
                 workflow_message::ChooseOperation, workflow_message::ReviewOperation,
                 workflow_message::ConfirmOperation, workflow_message::RetryLastRequest,
                 workflow_message::ChoosePngSignature, workflow_message::ClearFocus>;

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
    // A confirmed report with recordings of this PC: they upload first, and
    // `request` is sent once they are all on the panel.
    struct UploadEvidenceFirst {
        WorkflowRequest request;
        bool operator==(const UploadEvidenceFirst&) const = default;
    };
    using Value = std::variant<None, Error, Request, UploadEvidenceFirst>;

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
    // Fields the panel's options filled in by default (a trainer regiment,
    // the unknown experience path) that the member has not changed since:
    // a form holding only these holds nothing typed.
    std::set<std::string> defaulted_fields;
    // Reports with a file of their own (`report_key`) that left the form
    // without taking a draft place (a record's form, or another report held
    // their kind's place): each waits here, newer than its file, until the
    // shell has written it there. A draft itself holds none.
    std::vector<std::unique_ptr<WorkflowState>> leaving;
};

// Whether the state holds something the member typed or chose: a field
// (not one filled in by default), a panel clip or a recording of this PC.
bool holds_typed_content(const WorkflowState& state);

// Whether a parked draft holds the draft place of `kind`: the drafts map
// holds one of that kind with something typed in it. Then the open form of
// that kind holds no place, whatever it holds; `workflow::draft_place`
// (drafts.h) gives the whole answer, the open form and a waiting request
// included.
bool parked_draft_holds_place(const WorkflowState& editor, ActionType kind);

// Text limits of typed input, in characters.
inline constexpr std::size_t query_text_limit = 160;
inline constexpr std::size_t field_text_limit = 4000;

// Replaces `state` by `next`. The drafts map, the options cache and the
// reports leaving for their own files belong to the report editor as a whole
// and move over. With `keep_old_as_draft`, an unsaved record being edited
// that holds something typed is kept as the draft of its kind (without its
// signature or last request), unless another report holds that place: it
// never replaces one. A report with a file of its own that is not kept so
// joins `leaving`; anything else not kept is released.
// `Leaving`: a report with a file of its own goes there (joins `leaving`)
// whether or not its kind's draft place is free.
enum class KeepDraft { No, Yes, Leaving };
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
