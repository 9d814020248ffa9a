#include "app/review_control.h"

#include <optional>
#include <utility>

#include "app/app_action.h"
#include "app/cooldown.h"
#include "app/current_window.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "review_tools/review_actions.h"
#include "review_tools/review_jobs.h"

namespace app {

namespace {

// Escape ends typing, else asks to close the review as "Back to record"
// does; Tab ends typing; Backspace erases and Enter starts a new line while
// typing. None when the key is not the review's.
std::optional<KeyTaken> review_key(App& app, platform::NamedKey key) {
    const auto typed = [&](auto edit) -> std::optional<KeyTaken> {
        if (!app.review.view().draft_text_active) return std::nullopt;
        edit();
        return KeyTaken{};
    };
    if (key == platform::NamedKey::Escape) {
        if (!app.review.view().draft_text_active)
            return KeyTaken{ui::app_action::Review{review_tools::review_action::Close{}}};
        review_tools::end_review_typing(app.review);
        return KeyTaken{};
    }
    if (key == platform::NamedKey::Tab) return typed([&] { review_tools::end_review_typing(app.review); });
    if (key == platform::NamedKey::Backspace) return typed([&] { review_tools::erase_review_draft_char(app.review); });
    if (key == platform::NamedKey::Enter) {
        // The window sends no text for Enter; the draft keeps line feeds.
        return typed([&] { review_tools::type_review_draft_text(app.review, "\n"); });
    }
    // Other keys while typing arrive as text; none of them acts on the page
    // behind the draft.
    return typed([] {});
}

}  // namespace

void start_review_job(App& app, review_tools::ReviewAction action) {
    if (!app.account.session) return;
    if (review_tools::review_action_may_reach_panel(app.review, action)) {
        if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
            set_error_status(app, *refused);
            return;
        }
    }
    const bool closing = std::holds_alternative<review_tools::review_action::Close>(action);
    auto dispatched = review_tools::dispatch_review_action(app.review, std::move(action), app.report_editor);
    // Nothing the member asked for is left once the review is gone: its
    // request may run on, but its late answer is dropped and must not keep
    // the record page waiting for it.
    if (closing && app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::Review)
        app.traffic.panel_job.reset();
    if (auto* text = std::get_if<std::string>(&dispatched.value)) {
        set_error_status(app, *text);
    } else if (auto* job = std::get_if<review_tools::ReviewJob>(&dispatched.value)) {
        const core::Uuid request = job->request_id;
        start_panel_job(app, PanelJobKind::Review, nullptr,
                        [session = app.account.session->session, job = std::move(*job)](AppProxy proxy) mutable {
                            auto outcome = review_tools::run_review_job(job, session);
                            proxy.post(app_event::Panel{
                                PanelResult{PanelResult::ReviewSnapshot{std::move(job), std::move(outcome)}}});
                        });
        app.traffic.panel_job->review_request = request;
    }
    // Preparing a change or choosing its text box starts typing into it.
    sync_ime_allowed(app);
    request_redraw(app);
}

std::optional<KeyTaken> take_review_key(App& app, platform::NamedKey key) {
    if (!review_tools::review_is_open(app.review)) return std::nullopt;
    return review_key(app, key);
}

}  // namespace app