/*
 * Takes messages from the report editor through to their effects. handle_report_message refuses
 * what cannot run now, switches the page, lets the workflow code update the editor, and then
 * carries out the outcome: a status text, a request or an evidence upload. Training-access
 * look-ups run on workers, and debounced searches wait as a scheduled refresh. Generation numbers
 * mark which session or report state a piece of work belongs to.
 */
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

namespace page = workflow::editor_page;

// Shows the page the editor asks for.
struct ShowEditorPage {
    App& app;
    void operator()(const page::Current&) const {
        // Staying put is possible only on a report page; from any other page the editor's answer
        // would be out of sight, so personnel actions opens.
        if (!ui::is_report_page(app.ui.page)) show_page(app, ui::Page::PersonnelActions);
    }
    void operator()(const page::PersonnelActions&) const { show_page(app, ui::Page::PersonnelActions); }
    void operator()(const page::Training& training) const {
        // show_page resets the records search and filter but not the track, so the track set here
        // survives the switch.
        app.records_view.track = training.track;
        show_page(app, ui::Page::Training);
    }
    void operator()(const page::CadetTraining&) const { show_page(app, ui::Page::CadetTraining); }
};

// Carries out what the editor answered.
struct CarryOutOutcome {
    App& app;
    void operator()(const workflow::WorkflowOutcome::None&) const { clear_status(app); }
    void operator()(const workflow::WorkflowOutcome::Error& error) const { set_error_status(app, error.text); }
    void operator()(const workflow::WorkflowOutcome::Request& request) const {
        if (request.request.is<workflow::WorkflowRequest::Mutation>()) {
            // Only mutations take this step: the report is handed on and the draft saved before
            // the request starts.
            hand_on_report(app, request.request);
            save_local_draft(app);
        }
        start_workflow_request(app, request.request);
    }
    void operator()(const workflow::WorkflowOutcome::UploadEvidenceFirst& submit) const {
        // A returned text means the submission did not start. The editor's last request is then
        // discarded and the draft saved again, so the report is not left waiting for an answer.
        if (auto refused = start_report_submission(app, submit.request)) {
            workflow::discard_last_request(app.report_editor);
            save_local_draft(app);
            set_error_status(app, std::move(*refused));
        }
    }
};

}  // namespace

void handle_report_message(App& app, workflow::WorkflowMessage message) {
    // While a request is queued, messages are dropped whole, before they can change the page or
    // the editor.
    if (app.traffic.queued_request) return;
    // Worked out up front because the page, cooldown and scroll steps come before the message is
    // moved into the editor.
    const workflow::MessageSteps steps = workflow::message_steps(message);
    if (steps.may_reach_panel) {
        if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
            set_error_status(app, *refused);
            return;
        }
    }
    if (!app.account.session) {
        set_error_status(app, "Sign in with Ostrel to open personnel actions and training records.");
        return;
    }
    std::visit(ShowEditorPage{app}, steps.page);
    // Read after the switch above, so the origin is the page now shown.
    if (steps.keeps_origin_page) app.records_view.origin_page = app.ui.page;
    if (steps.resets_scroll) ui::reset_records_scroll(app.records_view);
    // show_page clears the focus only when the page changes; this covers a message that stays on
    // the same page.
    app.records_view.search_focused = false;
    if (steps.overtakes_refresh) {
        ++app.traffic.report_generation;
        app.traffic.scheduled_refresh.reset();
    }

    api::Library library;
    library.clips = app.clips.panel_library;
    const workflow::WorkflowOutcome outcome =
        workflow::handle_workflow_message(app.report_editor, std::move(message), &library);
    // Set before the outcome is carried out, as that step may itself save the draft.
    if (workflow::marks_drafts_changed(outcome)) app.account.draft_dirty = true;
    std::visit(CarryOutOutcome{app}, outcome.value);
    sync_ime_allowed(app);
}

void load_training_access(App& app, AccessLoad load) {
    if (cooldown_remaining(app.traffic.cooldown, Clock::now()) || !app.account.session) return;
    for (std::size_t slot = 0; slot < app.account.lookup_state.size(); ++slot) {
        const LookupState state = app.account.lookup_state[slot];
        // A slot being loaded is never asked for twice. A loaded one is fetched again only when
        // the caller wants more than IfMissing, while a slot in any other state is always tried.
        if (state == LookupState::Loading || (state == LookupState::Loaded && load == AccessLoad::IfMissing)) continue;
        // Marked before the worker starts, so another call in the meantime skips this slot.
        app.account.lookup_state[slot] = LookupState::Loading;
        // The number travels with the answer on success and on failure, so a result from an
        // earlier session can be told apart.
        const std::uint64_t generation = app.account.session_generation;
        start_worker(
            app, "a training-access look-up",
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
    // Each new edit outdates the search before it, even when no new query results. The replacement
    // carries the raised number and a fresh deadline, so typing on keeps pushing the search back.
    ++app.traffic.report_generation;
    app.traffic.scheduled_refresh.reset();
    if (auto request = workflow::debounced_search_query(app.report_editor)) {
        app.traffic.scheduled_refresh =
            ScheduledRefresh{std::move(*request), Clock::now() + kSearchDebounce, app.traffic.report_generation, false};
    }
}

}  // namespace app
