/*
 * Turns a workflow view into plain text, so that a test can compare a whole screen with one string
 * literal. view_lines writes a line per row and calls message_text for the row's action, which
 * gives the message's name and any payload in brackets. The exact spelling and spacing matter: the
 * expected strings in the tests repeat them character for character.
 */
#pragma once
// Report panel states and the one-line-per-row form in which the view
// model's golden lists are written.

#include <string>

#include "core/overloaded.h"
#include "panel_fixtures.h"
#include "workflow/view_model.h"

namespace fixtures {

// Has one lambda per message type and no catch-all, so a message type added to the variant stops
// this from compiling until it gets its own text.
inline std::string message_text(const workflow::WorkflowMessage& message) {
    namespace m = workflow::workflow_message;
    const auto with = [](std::string name, std::string_view payload) {
        return name + "(" + std::string(payload) + ")";
    };
    // Names the kind of record a flag stands for: true gives "training", false "action".
    const auto record = [](bool training) { return std::string(training ? "training" : "action"); };
    return std::visit(
        core::Overloaded{
            [&](const m::ChooseActionType& c) { return with("ChooseActionType", workflow::wire_name(c.type)); },
            [](const m::ShowStart&) { return std::string("ShowStart"); },
            [](const m::CloseSheet&) { return std::string("CloseSheet"); },
            [&](const m::GoToStep& g) { return with("GoToStep", std::to_string(g.step)); },
            [](const m::ChangeMember&) { return std::string("ChangeMember"); },
            [&](const m::PickSearchResult& p) { return with("PickSearchResult", std::to_string(p.index)); },
            [&](const m::ToggleSection& t) { return with("ToggleSection", t.section); },
            [&](const m::FocusField& f) { return with("FocusField", f.field); },
            [&](const m::OpenChoices& o) { return with("OpenChoices", o.field); },
            [&](const m::PickChoice& p) { return with("PickChoice", std::to_string(p.index)); },
            [&](const m::ToggleCheck& t) { return with("ToggleCheck", t.field); },
            [](const m::SearchMembers&) { return std::string("SearchMembers"); },
            [](const m::RecheckRoute&) { return std::string("RecheckRoute"); },
            [&](const m::OpenRecordNumber& o) {
                // Kind and number share the brackets, as in OpenRecordNumber(training 88).
                return with("OpenRecordNumber", record(o.training) + " " + std::to_string(o.number));
            },
            [&](const m::ShowOpenRecord& o) { return with("ShowOpenRecord", record(o.training)); },
            [&](const m::ChooseOperation& c) { return with("ChooseOperation", workflow::wire_name(c.operation)); },
            [&](const m::ReviewOperation& r) { return with("ReviewOperation", workflow::wire_name(r.operation)); },
            [](const m::ConfirmOperation&) { return std::string("ConfirmOperation"); },
            [](const m::RetryLastRequest&) { return std::string("RetryLastRequest"); },
            [](const m::ChoosePngSignature&) { return std::string("ChoosePngSignature"); },
            [](const m::ClearFocus&) { return std::string("ClearFocus"); },
        },
        message);
}

// "step | group | title | text | message", one line per row.
inline std::string view_lines(const workflow::WorkflowView& rows) {
    std::string lines;
    for (const auto& row : rows) {
        // Empty fields keep their separators, so columns stay in place: a row without group or
        // text reads "0 |  | Clip four |  | PickChoice(3)". A row without an action ends in "-",
        // which marks it as not clickable.
        lines += std::to_string(row.step) + " | " + row.group + " | " + row.title + " | " + row.text + " | " +
                 (row.action ? message_text(*row.action) : "-") + "\n";
    }
    return lines;
}

}  // namespace fixtures
