/*
 * Maps the two record enumerations to their wire and display texts and back, and derives from a
 * record's kind where the panel keeps it. The reverse lookups compare the given text with what
 * wire_name returns, so the wire spellings stand in one place. Path, object key, step count and
 * options slot all rest on is_cadet_family and therefore change together. Nothing here holds
 * state, and the returned views point at string literals.
 */
#include "workflow/record_kinds.h"

namespace workflow {

std::string_view wire_name(ActionType type) {
    switch (type) {
        case ActionType::Promotion:
            return "PROMOTION";
        case ActionType::Demotion:
            return "DEMOTION";
        case ActionType::Reprimand:
            return "REPRIMAND";
        case ActionType::CadetTraining:
            return "CADET_TRAINING";
        case ActionType::NcoTraining:
            return "NCO_TRAINING";
        case ActionType::CoTraining:
            return "CO_TRAINING";
    }
    // Reached only by a value that is no enumerator, such as a cast integer.
    return "PROMOTION";
}

std::optional<ActionType> action_type_from_wire(std::string_view name) {
    // The match is exact and case-sensitive: "promotion" gives nullopt.
    for (ActionType type : all_action_types) {
        if (wire_name(type) == name) return type;
    }
    return std::nullopt;
}

std::string_view action_type_display_name(ActionType type) {
    switch (type) {
        case ActionType::Promotion:
            return "Promotion";
        case ActionType::Demotion:
            return "Demotion";
        case ActionType::Reprimand:
            return "Reprimand";
        case ActionType::CadetTraining:
            return "Cadet training";
        case ActionType::NcoTraining:
            return "NCO training";
        case ActionType::CoTraining:
            return "CO training";
    }
    return "Promotion";
}

// The second letter decides: "Cadet training" has an 'a' there and becomes "cadet training", while
// "NCO training" has a 'C' and stays as it is.
std::string action_type_in_sentence(ActionType type) {
    std::string text(action_type_display_name(type));
    // Only a word that is not an abbreviation starts in lower case.
    if (text.size() > 1 && text[1] >= 'a' && text[1] <= 'z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool is_cadet_family(ActionType type) { return type == ActionType::CadetTraining; }

std::string_view base_path(ActionType type) { return base_path_of_family(is_cadet_family(type)); }

std::string_view base_path_of_family(bool training) { return training ? "/cadet-trainings" : "/actions"; }

std::string_view record_object_key(ActionType type) { return is_cadet_family(type) ? "training" : "action"; }

// Wider than is_cadet_family: an NCO training counts here, yet has the "/actions" path and five
// steps.
bool is_training(ActionType type) {
    return type == ActionType::CadetTraining || type == ActionType::NcoTraining || type == ActionType::CoTraining;
}

unsigned step_count(ActionType type) { return is_cadet_family(type) ? 3 : 5; }

std::size_t options_slot(ActionType type) { return is_cadet_family(type) ? 1 : 0; }

std::string_view wire_name(ReportOperation operation) {
    switch (operation) {
        case ReportOperation::Draft:
            return "DRAFT";
        case ReportOperation::Submit:
            return "SUBMIT";
        case ReportOperation::Authorize:
            return "AUTHORIZE";
        case ReportOperation::Update:
            return "UPDATE";
        case ReportOperation::SendTraining:
            return "SEND_TRAINING";
    }
    return "DRAFT";
}

std::optional<ReportOperation> report_operation_from_wire(std::string_view name) {
    // A new operation must be added to this list too, or its wire name cannot be read back.
    for (auto op : {ReportOperation::Draft, ReportOperation::Submit, ReportOperation::Authorize,
                    ReportOperation::Update, ReportOperation::SendTraining}) {
        if (wire_name(op) == name) return op;
    }
    return std::nullopt;
}

}  // namespace workflow
