#include "app/report_messages.h"

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "api/evidence_library.h"
#include "workflow/message_handling.h"

namespace app {

namespace {

using Kind = workflow::WorkflowMessageKind;

bool may_reach_the_panel(Kind kind) {
    switch (kind) {
        case Kind::ChooseActionType:
        case Kind::PickSearchResult:
        case Kind::SearchMembers:
        case Kind::RecheckRoute:
        case Kind::OpenRecordNumber:
        case Kind::ChooseOperation:
        case Kind::ConfirmOperation:
        case Kind::RetryLastRequest:
            return true;
        default:
            return false;
    }
}

void show_page_for(App& app, const workflow::WorkflowMessage& message) {
    using workflow::ActionType;
    if (message.kind == Kind::ChooseActionType) {
        if (auto type = message.action_type()) {
            if (*type == ActionType::NcoTraining || *type == ActionType::CoTraining) show_page(app, ui::Page::Training);
            else if (*type == ActionType::CadetTraining) show_page(app, ui::Page::CadetTraining);
            else show_page(app, ui::Page::PersonnelActions);
            return;
        }
    }
    if ((message.kind == Kind::OpenRecordNumber || message.kind == Kind::ShowOpenRecord) &&
        message.training().value_or(false)) {
        show_page(app, ui::Page::CadetTraining);
        return;
    }
    if (!ui::is_report_page(app.ui.page)) show_page(app, ui::Page::PersonnelActions);
}

}  // namespace

void handle_report_message(App& app, workflow::WorkflowMessage message) {
    if (app.queued_request) return;
    if (may_reach_the_panel(message.kind)) {
        if (auto refused = check_panel_cooldown(app.cooldown, Clock::now())) {
            set_error_status(app, *refused);
            return;
        }
    }
    if (!app.session) {
        set_error_status(app, "Sign in with Ostrel to open personnel actions and training records.");
        return;
    }
    show_page_for(app, message);
    if (message.kind == Kind::ChooseActionType || message.kind == Kind::ChangeMember ||
        message.kind == Kind::PickSearchResult || message.kind == Kind::SearchMembers) {
        ++app.report_generation;
        app.scheduled_refresh.reset();
    }

    const bool confirming = message.kind == Kind::ConfirmOperation;
    api::Library library;
    library.clips = app.panel_library;
    workflow::WorkflowOutcome outcome = workflow::handle_workflow_message(app.report_editor, std::move(message), &library);
    if (const auto* error = outcome.get<workflow::WorkflowOutcome::Error>()) {
        set_error_status(app, error->text);
    } else if (const auto* request = outcome.get<workflow::WorkflowOutcome::Request>()) {
        app.draft_dirty = true;
        if (confirming && !app.report_editor.local_evidence.empty()) {
            // Reports with local recordings go through the evidence upload,
            // which is not part of this build: keep the draft, send nothing.
            workflow::discard_last_request(app.report_editor);
            save_local_draft(app);
            set_error_status(app, "Uploading local recordings is not available in this version. Remove the local "
                                  "clips from the report or attach panel clips instead.");
        } else {
            if (request->request.is<workflow::WorkflowRequest::Mutation>()) save_local_draft(app);
            start_workflow_request(app, request->request);
        }
    } else {
        app.draft_dirty = true;
        clear_status(app);
    }
    sync_ime_allowed(app);
}

}  // namespace app
