#pragma once
// Report panel states and the one-line-per-row form in which the view
// model's golden lists are written.

#include <string>

#include "panel_fixtures.h"
#include "workflow/view_model.h"

namespace fixtures {

inline std::string message_text(const workflow::WorkflowMessage& message) {
    using workflow::WorkflowMessageKind;
    static constexpr const char* names[] = {
        "ChooseActionType", "ShowStart",       "CloseSheet",       "GoToStep",         "ChangeMember",
        "PickSearchResult", "ToggleSection",   "FocusField",       "OpenChoices",      "PickChoice",
        "ToggleCheck",      "SearchMembers",   "RecheckRoute",     "OpenRecordNumber", "ShowOpenRecord",
        "ChooseOperation",  "ReviewOperation", "ConfirmOperation", "RetryLastRequest", "ChoosePngSignature",
        "ClearFocus"};
    std::string text = names[static_cast<int>(message.kind)];
    std::string payload;
    if (auto type = message.action_type()) payload += std::string(workflow::wire_name(*type));
    if (auto operation = message.operation()) payload += std::string(workflow::wire_name(*operation));
    if (auto training = message.training()) payload += *training ? "training" : "action";
    if (auto number = message.number()) payload += (payload.empty() ? "" : " ") + std::to_string(*number);
    if (const std::string* key = message.text()) payload += *key;
    if (!payload.empty()) text += "(" + payload + ")";
    return text;
}

// "step | group | title | text | message", one line per row.
inline std::string view_lines(const workflow::WorkflowView& rows) {
    std::string lines;
    for (const auto& row : rows) {
        lines += std::to_string(row.step) + " | " + row.group + " | " + row.title + " | " + row.text + " | " +
                 (row.action ? message_text(*row.action) : "-") + "\n";
    }
    return lines;
}

}  // namespace fixtures
