#include "app/leaving.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/account.h"
#include "app/evidence_submission.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "ui/interaction.h"
#include "workflow/record_kinds.h"

namespace app {

namespace {

namespace a = ui::app_action;

// Drafts the last write could not take: the account's own, or those a
// sign-out kept.
bool drafts_unsaved(const App& app) {
    return (app.account.draft_dirty && app.account.drafts_store) || !app.account.unsaved_drafts.empty();
}

// Every write that waits, once more.
void write_what_waits(App& app) {
    save_local_draft(app);
    retry_unsaved_drafts(app);
}

// "a", "a and b", "a, b and c", the first letter a capital.
std::string listed_in_sentence(std::vector<std::string> parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::vector<std::string> report_names(const std::vector<UnsavedReport>& reports) {
    std::vector<std::string> names;
    for (const UnsavedReport& report : reports) {
        const std::string kind = workflow::action_type_in_sentence(report.kind);
        std::string name = report.record ? fmt::format("your changes to {} record {}", kind, *report.record)
                                         : fmt::format("your {}", kind);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

// Goes on with the close or sign-out the wait holds, unless something still
// holds it back: a sign-out's revoke needs the panel's one slot, which a
// request may hold for a moment.
void go_on_when_free(App& app, platform::ActiveEventLoop& loop) {
    LeavingWait& wait = *app.shutdown.leaving;
    if (wait.leaving == Leaving::SignOut && app.traffic.panel_job) return;
    GoOnLeaving go_on = std::move(wait.go_on);
    app.shutdown.leaving.reset();
    if (go_on) go_on(app, loop);
}

void ask_before_leaving(App& app, Leaving leaving) {
    app.ui.hit_regions.clear();
    ui::set_focused_target(app.ui, {});
    app.ui.pending_confirmation = a::LeaveUnsaved{leaving, unsaved_work_text(app, leaving), a::UnsavedAnswer::Anyway};
    request_redraw(app);
}

}  // namespace

bool work_unsaved(const App& app, Leaving leaving) {
    if (!app.evidence.unsaved_reports.empty()) return true;
    return leaving == Leaving::Quit && drafts_unsaved(app);
}

std::string unsaved_reports_text(const std::vector<UnsavedReport>& reports) {
    return listed_in_sentence(report_names(reports));
}

std::string unsaved_work_text(const App& app, Leaving leaving) {
    std::vector<std::string> parts = report_names(app.evidence.unsaved_reports);
    if (leaving == Leaving::Quit && drafts_unsaved(app)) parts.emplace_back("your drafts");
    return listed_in_sentence(std::move(parts));
}

bool saved_before_leaving(App& app, Leaving leaving, GoOnLeaving go_on) {
    write_what_waits(app);
    std::optional<LeavingWait>& wait = app.shutdown.leaving;
    // A close during a sign-out's wait takes it over; nothing turns a close
    // back into a sign-out.
    if (wait && wait->leaving == Leaving::Quit) leaving = Leaving::Quit;
    if (!work_unsaved(app, leaving)) {
        wait.reset();
        return true;
    }
    const Instant until = wait ? wait->until : Clock::now() + kLeavingWaitBound;
    wait = LeavingWait{leaving, until, false, std::move(go_on)};
    // The question about it, should one be open, is answered by this.
    if (app.ui.pending_confirmation && std::holds_alternative<a::LeaveUnsaved>(*app.ui.pending_confirmation)) {
        app.ui.hit_regions.clear();
        app.ui.pending_confirmation.reset();
    }
    set_status(app, std::string(kSavingReportText));
    request_redraw(app);
    return false;
}

void wait_for_saving(App& app, platform::ActiveEventLoop& loop, Instant now) {
    if (!app.shutdown.leaving) return;
    LeavingWait& wait = *app.shutdown.leaving;
    if (wait.leaving == Leaving::SignOut && !app.account.signed_in()) {
        // Signed out meanwhile (the session expired): nothing left to do.
        app.shutdown.leaving.reset();
        return;
    }
    if (wait.anyway || !work_unsaved(app, wait.leaving)) {
        go_on_when_free(app, loop);
        return;
    }
    // An upload or a cancel of ours holds the account's locks for its whole
    // run, and a close waits for it anyway: the wait lasts until it ends.
    if (recovery_locks_ours(app)) wait.until = std::max(wait.until, now + kLeavingWaitBound);
    if (now < wait.until) {
        // Said again over the failed write's own sentence: the member waits.
        set_status(app, std::string(kSavingReportText));
        request_redraw(app);
        return;
    }
    const Leaving leaving = wait.leaving;
    app.shutdown.leaving.reset();
    ask_before_leaving(app, leaving);
}

void answer_unsaved_work(App& app, platform::ActiveEventLoop& loop, const a::LeaveUnsaved& answer, GoOnLeaving go_on) {
    if (answer.answer == a::UnsavedAnswer::Retry && !saved_before_leaving(app, answer.leaving, go_on)) return;
    // Written by now, or the member goes on knowingly without it.
    app.shutdown.leaving = LeavingWait{answer.leaving, Clock::now(), true, std::move(go_on)};
    go_on_when_free(app, loop);
}

}  // namespace app
