#include "app/report_messages.h"

#include "api/evidence_library.h"
#include "app/cooldown.h"
#include "app/current_window.h"
#include "app/evidence_submission.h"
#include "app/page_switch.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "workflow/member_search.h"
#include "workflow/message_handling.h"
#include "workflow/send_workflow_request.h"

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
        case Kind::ShowStart:
        case Kind::CloseSheet:
        case Kind::GoToStep:
        case Kind::ChangeMember:
        case Kind::ToggleSection:
        case Kind::FocusField:
        case Kind::OpenChoices:
        case Kind::PickChoice:
        case Kind::ToggleCheck:
        case Kind::ShowOpenRecord:
        case Kind::ReviewOperation:
        case Kind::ChoosePngSignature:
        case Kind::ClearFocus:
            return false;
    }
    return false;
}

void show_page_for(App& app, const workflow::WorkflowMessage& message) {
    using workflow::ActionType;
    if (message.kind == Kind::ChooseActionType) {
        if (auto type = message.action_type()) {
            if (*type == ActionType::NcoTraining || *type == ActionType::CoTraining) {
                app.records_view.track = *type;
                show_page(app, ui::Page::Training);
            } else if (*type == ActionType::CadetTraining)
                show_page(app, ui::Page::CadetTraining);
            else
                show_page(app, ui::Page::PersonnelActions);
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
    if (app.traffic.queued_request) return;
    if (may_reach_the_panel(message.kind)) {
        if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
            set_error_status(app, *refused);
            return;
        }
    }
    if (!app.account.session) {
        set_error_status(app, "Sign in with Ostrel to open personnel actions and training records.");
        return;
    }
    show_page_for(app, message);
    switch (message.kind) {
        case Kind::ShowOpenRecord:
            app.records_view.origin_page = app.ui.page;
            [[fallthrough]];
        case Kind::ChooseActionType:
        case Kind::ShowStart:
        case Kind::CloseSheet:
        case Kind::GoToStep:
        case Kind::OpenChoices:
        case Kind::OpenRecordNumber:
        case Kind::ChooseOperation:
        case Kind::ReviewOperation:
            ui::reset_records_scroll(app.records_view);
            break;
        case Kind::ChangeMember:
        case Kind::PickSearchResult:
        case Kind::ToggleSection:
        case Kind::FocusField:
        case Kind::PickChoice:
        case Kind::ToggleCheck:
        case Kind::SearchMembers:
        case Kind::RecheckRoute:
        case Kind::ConfirmOperation:
        case Kind::RetryLastRequest:
        case Kind::ChoosePngSignature:
        case Kind::ClearFocus:
            break;
    }
    app.records_view.search_focused = false;
    if (message.kind == Kind::ChooseActionType || message.kind == Kind::ChangeMember ||
        message.kind == Kind::PickSearchResult || message.kind == Kind::SearchMembers) {
        ++app.traffic.report_generation;
        app.traffic.scheduled_refresh.reset();
    }

    const bool confirming = message.kind == Kind::ConfirmOperation;
    api::Library library;
    library.clips = app.clips.panel_library;
    workflow::WorkflowOutcome outcome =
        workflow::handle_workflow_message(app.report_editor, std::move(message), &library);
    if (workflow::marks_drafts_changed(outcome)) app.account.draft_dirty = true;
    if (const auto* error = outcome.get<workflow::WorkflowOutcome::Error>()) {
        set_error_status(app, error->text);
    } else if (const auto* request = outcome.get<workflow::WorkflowOutcome::Request>()) {
        if (confirming && !app.report_editor.local_evidence.empty()) {
            // Reports with local recordings upload their clips first; the
            // report itself is sent when they are all on the panel.
            if (auto refused = start_report_submission(app, request->request)) {
                workflow::discard_last_request(app.report_editor);
                save_local_draft(app);
                set_error_status(app, std::move(*refused));
            }
        } else {
            if (request->request.is<workflow::WorkflowRequest::Mutation>()) save_local_draft(app);
            start_workflow_request(app, request->request);
        }
    } else {
        clear_status(app);
    }
    sync_ime_allowed(app);
}

void load_training_access(App& app, bool force) {
    if (cooldown_remaining(app.traffic.cooldown, Clock::now()) || !app.account.session) return;
    for (std::size_t slot = 0; slot < app.account.lookup_state.size(); ++slot) {
        const LookupState state = app.account.lookup_state[slot];
        if (state == LookupState::Loading || (state == LookupState::Loaded && !force)) continue;
        app.account.lookup_state[slot] = LookupState::Loading;
        const std::uint64_t generation = app.account.session_generation;
        start_worker(
            app,
            [proxy = app.proxy.clone(), session = app.account.session->session, generation, slot]() {
                const workflow::WorkflowRequest request{workflow::WorkflowRequest::FormOptions{slot == 1}};
                auto result = workflow::send_workflow_request(request, session);
                proxy.post(app_event::LookupLoaded{std::move(result), generation, slot});
            },
            [generation, slot](std::string error) {
                api::ApiError failure;
                failure.message = std::move(error);
                return app_event::LookupLoaded{std::move(failure), generation, slot};
            });
    }
}

void schedule_debounced_search(App& app) {
    ++app.traffic.report_generation;
    app.traffic.scheduled_refresh.reset();
    if (auto request = workflow::debounced_search_query(app.report_editor)) {
        app.traffic.scheduled_refresh =
            ScheduledRefresh{std::move(*request), Clock::now() + kSearchDebounce, app.traffic.report_generation, false};
    }
}

}  // namespace app
