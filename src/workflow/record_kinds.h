#pragma once
// The two record enumerations and what follows from a record's kind: its
// wire name, its display name, the panel collection it lives in and the
// member under which the panel's replies carry it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workflow {

enum class ActionType : std::uint8_t {
    Promotion = 0,
    Demotion = 1,
    Reprimand = 2,
    CadetTraining = 3,
    NcoTraining = 4,
    CoTraining = 5,
};

inline constexpr ActionType all_action_types[] = {
    ActionType::Promotion,     ActionType::Demotion,    ActionType::Reprimand,
    ActionType::CadetTraining, ActionType::NcoTraining, ActionType::CoTraining,
};

enum class ReportOperation : std::uint8_t {
    Draft = 0,
    Submit = 1,
    Authorize = 2,
    Update = 3,
    SendTraining = 4,
};

// "PROMOTION" ... "CO_TRAINING": the value of JSON bodies, API queries and
// the keys of the drafts file.
std::string_view wire_name(ActionType type);
std::optional<ActionType> action_type_from_wire(std::string_view name);
// "Promotion" ... "CO training".
std::string_view action_type_display_name(ActionType type);
// The display name inside a sentence: "cadet training", "NCO training".
std::string action_type_in_sentence(ActionType type);

// Only cadet trainings have a collection of their own; NCO and CO trainings
// are actions of the panel.
bool is_cadet_family(ActionType type);
std::string_view base_path(ActionType type);          // "/cadet-trainings" or "/actions"
std::string_view base_path_of_family(bool training);  // the same, by family
std::string_view record_object_key(ActionType type);  // "training" or "action"
bool is_training(ActionType type);                    // cadet, NCO or CO training
// 3 steps for a cadet training, 5 for every other kind.
unsigned step_count(ActionType type);
// The slot of `WorkflowState::options_cache` that serves the kind: 0 for
// the "/actions" family, 1 for "/cadet-trainings".
std::size_t options_slot(ActionType type);

// "DRAFT", "SUBMIT", "AUTHORIZE", "UPDATE", "SEND_TRAINING".
std::string_view wire_name(ReportOperation operation);
std::optional<ReportOperation> report_operation_from_wire(std::string_view name);

}  // namespace workflow
