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

using review_tools::ReviewActionKind;

// The actions that may send a request (or start a preview reading the panel).
bool may_reach_panel(const App& app, ReviewActionKind kind) {
    switch (kind) {
        case ReviewActionKind::Open:
        case ReviewActionKind::Refresh:
        case ReviewActionKind::OpenClip:
        case ReviewActionKind::SeekMoment:
        case ReviewActionKind::Step:
        case ReviewActionKind::ConfirmChange:
        case ReviewActionKind::RetryPending:
            return true;
        case ReviewActionKind::TogglePlayback:
            return !app.review.view().playback;
        case ReviewActionKind::Close:
        case ReviewActionKind::SelectSection:
        case ReviewActionKind::SelectCriterion:
        case ReviewActionKind::SelectTrainer:
        case ReviewActionKind::PrepareChange:
        case ReviewActionKind::EditDraftText:
        case ReviewActionKind::CancelChange:
        case ReviewActionKind::Scroll:
            return false;
    }
    return false;
}

// A switch over a key names the keys it takes; every other key falls to its
// default, so the rule that each enum value has its case is off here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wswitch-enum"
// Escape ends typing, else asks to close the review as "Back to record"
// does; Tab ends typing; Backspace erases and Enter starts a new line while
// typing. None when the key is not the review's.
std::optional<KeyTaken> review_key(App& app, platform::NamedKey key) {
    const auto typed = [&](auto edit) -> std::optional<KeyTaken> {
        if (!app.review.view().draft_text_active) return std::nullopt;
        edit();
        return KeyTaken{};
    };
    switch (key) {
        case platform::NamedKey::Escape:
            if (!app.review.view().draft_text_active)
                return KeyTaken{ui::app_action::Review{review_tools::ReviewActionKind::Close}};
            review_tools::end_review_typing(app.review);
            return KeyTaken{};
        case platform::NamedKey::Tab:
            return typed([&] { review_tools::end_review_typing(app.review); });
        case platform::NamedKey::Backspace:
            return typed([&] { review_tools::erase_review_draft_char(app.review); });
        case platform::NamedKey::Enter:
            // The window sends no text for Enter; the draft keeps line feeds.
            return typed([&] { review_tools::type_review_draft_text(app.review, "\n"); });
        default:
            // Other keys while typing arrive as text; none of them acts on
            // the page behind the draft.
            return typed([] {});
    }
}
#pragma GCC diagnostic pop

}  // namespace

void start_review_job(App& app, review_tools::ReviewAction action) {
    if (!app.account.session) return;
    if (may_reach_panel(app, action.kind)) {
        if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
            set_error_status(app, *refused);
            return;
        }
    }
    const bool closing = action.kind == ReviewActionKind::Close;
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