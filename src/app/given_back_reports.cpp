#include "app/given_back_reports.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/account.h"
#include "app/page_switch.h"
#include "app/report_messages.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "core/overloaded.h"
#include "core/text.h"
#include "evidence_upload/cancel.h"
#include "review_tools/review_workspace.h"
#include "ui/interaction.h"
#include "ui/main_frame.h"
#include "workflow/drafts.h"
#include "workflow/record_kinds.h"

namespace app {

namespace {

constexpr const char* kGivenBackWaitsText =
    "Its report waits beside your other {} draft; resume it from the command palette.";
constexpr const char* kGivenBackDiscardedText = "The report from the cancelled upload was discarded.";
constexpr const char* kHeldDraftDiscardedText = "The {} draft for {}, {}, was discarded.";
constexpr const char* kUnreadableDiscardedText =
    "The unreadable report from a cancelled upload was removed from this PC.";
constexpr const char* kNoCopyRemovedText =
    "{} from a cancelled upload could not come back: its saved files kept no copy of it to confirm again, so they "
    "were removed from this PC.";
constexpr const char* kNoCopiesRemovedText =
    "{} reports from cancelled uploads could not come back: their saved files kept no copy of them to confirm "
    "again, so they were removed from this PC.";
constexpr const char* kGivenBackLookWaitsText =
    "The report recovery file is in use. Reports from cancelled uploads are offered once it is free.";
constexpr const char* kGivenBackLookGaveUpText =
    "The report recovery file is still in use. Sign in again to see reports from cancelled uploads.";
// The hourly sweep holds an account's locks for a moment; anything holding
// them longer at sign-in is not waited for without end.
constexpr Duration kGivenBackLookBound = std::chrono::seconds(60);

// Once the editor holds a given-back report (or it cannot come back): the
// drafts are written first, then its file goes. False when the drafts could
// not be written; the file then stays its way forward.
bool take_given_back_file(App& app, const evidence_upload::RecoveryLocation& location, const core::Uuid& key) {
    if (!save_drafts_now(app)) {
        set_error_status(app, std::string(workflow::draft_save_failed_text));
        return false;
    }
    test_boundary("given-back");
    if (auto removed = evidence_upload::remove_given_back_report(location, key); !removed) {
        set_error_status(app, removed.error().message);
    }
    return true;
}

// The account's given-back reports as their files hold them now; none when
// they cannot be read now. A lock held elsewhere (the sweep visiting a
// report a killed cancel left at the upload's place) makes the look wait:
// the member is told, and `retry_given_back_look` tries again each second.
std::optional<std::vector<evidence_upload::GivenBackReport>> look_for_given_back(App& app) {
    auto found = evidence_upload::find_given_back_reports(*app.account.recovery_location);
    if (found.ok()) {
        app.evidence.given_back_look_until.reset();
        // Its word on the wait goes, unless something was said since.
        if (const auto said = std::exchange(app.evidence.given_back_look_said, std::nullopt))
            clear_status_if_shown(app, *said);
        return std::move(found).value();
    }
    if (found.error().kind != core::ErrorKind::Busy) {
        app.evidence.given_back_look_until.reset();
        app.evidence.given_back_look_said.reset();
        set_error_status(app, found.error().message);
        return std::nullopt;
    }
    if (!app.evidence.given_back_look_until) {
        app.evidence.given_back_look_until = Clock::now() + kGivenBackLookBound;
        set_status(app, kGivenBackLookWaitsText);
        app.evidence.given_back_look_said = shown_sentence(app);
    }
    return std::nullopt;
}

// What was removed for keeping no copy of its report, as one sentence.
std::string no_copy_removed_text(const std::vector<std::optional<workflow::ActionType>>& kinds) {
    if (kinds.empty()) return {};
    if (kinds.size() > 1) return fmt::format(kNoCopiesRemovedText, kinds.size());
    std::string what = kinds[0] ? "A " + workflow::action_type_in_sentence(*kinds[0]) : std::string("A report");
    return fmt::format(kNoCopyRemovedText, what);
}

// The given-back report with this key as the editor state it stands for,
// read again from its file; none (and the cards brought up to date) when
// it is gone or cannot come back.
std::optional<workflow::WorkflowState> given_back_report(App& app, const core::Uuid& key) {
    // Open on its form (its kind's draft place held by another report, or a
    // record's form): what the form holds is newer than its file.
    if (workflow::shows_report(app.report_editor, key)) {
        auto open = workflow::restore_editor_copy(workflow::editor_copy(app.report_editor));
        if (open) {
            open->report_key = key;
            return open;
        }
    }
    auto found = evidence_upload::find_given_back_reports(*app.account.recovery_location);
    if (!found.ok()) {
        set_error_status(app, found.error().message);
        return std::nullopt;
    }
    for (const evidence_upload::GivenBackReport& report : *found) {
        if (report.key != key || report.unreadable) continue;
        auto restored = workflow::restore_editor_copy(report.editor);
        if (restored) {
            restored->report_key = key;
            return restored;
        }
    }
    refresh_given_back_reports(app);
    return std::nullopt;
}

// Puts the given-back report in its kind's draft place, over what held it
// (the member chose, or nothing did), and opens it as its draft card would:
// the open work is parked and the panel's options of its kind are loaded.
void open_in_draft_place(App& app, const core::Uuid& key, workflow::WorkflowState report) {
    const workflow::ActionType kind = report.action_type;
    review_tools::close_review(app.review);
    workflow::take_draft_place(app.report_editor, std::move(report));
    const bool taken = take_given_back_file(app, *app.account.recovery_location, key);
    refresh_given_back_reports(app);
    if (taken) handle_report_message(app, workflow::workflow_message::ChooseActionType{kind});
}

// A given-back report on an existing record: it takes no draft place
// (record forms are no drafts), so it opens on that record's operation form
// with its file kept as its home until it is confirmed or discarded.
void open_on_its_record(App& app, const core::Uuid& key, workflow::WorkflowState report) {
    const workflow::ActionType kind = report.action_type;
    review_tools::close_review(app.review);
    if (!workflow::shows_report(app.report_editor, key)) {
        workflow::give_cached_options(app.report_editor, report);
        workflow::install_workflow_state(app.report_editor, std::move(report), workflow::KeepDraft::Yes);
    }
    app.account.draft_dirty = true;
    show_page(app, page_of_kind(kind));
}

// When a discarded upload's reports are given back: after its cancel the
// member watches, and a report that came back is shown; at sign-in nothing
// is shown, and the sign-in's own look-ups hold the panel's slot.
enum class GiveBackMoment : std::uint8_t { AfterCancel, AtSignIn };

// What giving back found to say.
struct GivenBack {
    // The kind of a report left waiting on its own card beside its kind's
    // draft.
    std::optional<workflow::ActionType> waiting;
    // What was removed because it kept no copy of its report, as a sentence;
    // empty when nothing was.
    std::string removed;
};

// A discarded upload of a report that was never saved goes back to the
// editor (its fields, checks, signature and clip choices), so that it can be
// confirmed again: into its kind's draft place when nothing else holds it,
// its file going once the drafts hold it; otherwise the file stays, set
// aside, as the report's way forward on a card of its own. A file that does
// not load stays, offered to be discarded.
GivenBack give_back_discarded_reports(App& app, GiveBackMoment moment) {
    const bool show = moment == GiveBackMoment::AfterCancel;
    GivenBack given;
    if (!app.account.recovery_location) return given;
    const evidence_upload::RecoveryLocation location = *app.account.recovery_location;
    auto found = look_for_given_back(app);
    if (!found) return given;
    std::optional<workflow::ActionType> opened;
    std::vector<std::optional<workflow::ActionType>> removed;
    for (const evidence_upload::GivenBackReport& report : *found) {
        // Nothing of it can come back: it waits for the member's discard.
        if (report.unreadable) continue;
        bool no_copy = false;
        workflow::WorkflowState& editor = app.report_editor;
        if (workflow::confirmed_report_key(editor) == report.key) {
            // The editor still shows that very report as confirmed: the copy
            // takes its place on the form, not parked beside its own copy.
            if (auto restored = workflow::restore_editor_copy(report.editor)) {
                restored->report_key = report.key;
                workflow::install_workflow_state(editor, std::move(*restored), workflow::KeepDraft::No);
            }
        }
        if (workflow::holds_report(editor, report.key)) {
            // A report the drafts hold (back on its form in its kind's draft
            // place, parked, or taken into the drafts before a kill) is the
            // member's newest version of it: it stays as it is.
            workflow::return_signature(editor, report.key, report.editor);
            if (editor.report_key == report.key) opened = editor.action_type;
        } else if (workflow::shows_report(editor, report.key)) {
            // Open on its form, but not a draft (a record's form, or another
            // report holds its kind's place): its file stays its home.
            if (show) show_page(app, page_of_kind(editor.action_type));
            if (!editor.record_number) given.waiting = editor.action_type;
            continue;
        } else if (auto restored = workflow::restore_editor_copy(report.editor)) {
            const workflow::ActionType kind = restored->action_type;
            // Known by its key in the drafts from now on, so that a kill
            // before its file goes leaves one way forward.
            restored->report_key = report.key;
            // A record's form is no draft: its file stays its home, on a card
            // of its own, which opens it on that record's operation form.
            if (restored->record_number) continue;
            // Another report holds the place, or a request of its kind
            // waits: the file stays this report's way forward, on its own
            // card.
            const bool place_free =
                std::visit(core::Overloaded{[](const workflow::DraftPlaceFree&) { return true; },
                                            [](const workflow::DraftPlaceHeld&) { return false; },
                                            [](const workflow::DraftPlaceRequestWaits&) { return false; }},
                           workflow::draft_place(editor, kind));
            if (!place_free) {
                given.waiting = kind;
                continue;
            }
            // Its kind's draft, signature included, which the draft card
            // opens; parking the open work instead would drop the signature.
            workflow::take_draft_place(editor, std::move(*restored));
            if (editor.report_key == report.key) {
                opened = kind;
            } else if (show) {
                show_page(app, page_of_kind(kind));
            }
        } else {
            // A file an earlier version marked given back without a copy
            // the editor can read: its cancel was confirmed, and nothing of
            // it can come back. It goes, and the member is told once it has.
            no_copy = true;
        }
        if (!take_given_back_file(app, location, report.key)) break;
        std::error_code ignored;
        if (no_copy && !std::filesystem::exists(evidence_upload::given_back_path(location, report.key), ignored))
            removed.push_back(report.kind);
    }
    given.removed = no_copy_removed_text(removed);
    refresh_given_back_reports(app);
    // Back on its form in place of the open one: the panel's options of its
    // kind are loaded as when its kind is chosen (not at sign-in, whose own
    // look-ups hold the panel's slot; its draft card loads them then).
    if (opened && show) handle_report_message(app, workflow::workflow_message::ChooseActionType{*opened});
    return given;
}

}  // namespace

std::string give_back_after_cancel(App& app) {
    const GivenBack given = give_back_discarded_reports(app, GiveBackMoment::AfterCancel);
    std::string said;
    if (given.waiting) said = fmt::format(kGivenBackWaitsText, workflow::action_type_in_sentence(*given.waiting));
    if (!given.removed.empty()) core::append_sentence(said, given.removed);
    return said;
}

void give_back_at_sign_in(App& app) {
    const GivenBack given = give_back_discarded_reports(app, GiveBackMoment::AtSignIn);
    if (!given.removed.empty()) set_status(app, given.removed);
}

bool retry_given_back_look(App& app) {
    if (!app.evidence.given_back_look_until) return false;
    if (!app.account.recovery_location) {
        app.evidence.given_back_look_until.reset();
        return false;
    }
    if (Clock::now() >= *app.evidence.given_back_look_until) {
        app.evidence.given_back_look_until.reset();
        app.evidence.given_back_look_said.reset();
        set_error_status(app, kGivenBackLookGaveUpText);
        return true;
    }
    give_back_at_sign_in(app);
    return true;
}

void refresh_given_back_reports(App& app) {
    if (!app.account.recovery_location) {
        app.evidence.given_back.clear();
        app.evidence.unreadable_given_back.clear();
        return;
    }
    auto found = look_for_given_back(app);
    // Busy for a moment: the cards stay as they were until the look again.
    if (!found) return;
    std::vector<workflow::GivenBackEntry> waiting;
    std::vector<core::Uuid> unreadable;
    for (const evidence_upload::GivenBackReport& report : *found) {
        if (report.unreadable) {
            unreadable.push_back(report.key);
            continue;
        }
        // Once the drafts hold it, it is offered there only.
        if (workflow::holds_report(app.report_editor, report.key)) continue;
        if (auto entry = workflow::editor_copy_entry(report.editor)) waiting.push_back({report.key, std::move(*entry)});
    }
    app.evidence.given_back = std::move(waiting);
    app.evidence.unreadable_given_back = std::move(unreadable);
}

void resume_given_back_report(App& app, const core::Uuid& key) {
    if (!app.account.recovery_location) return;
    if (app.report_editor.sheet.is<workflow::WorkflowSheet::RetryRequest>() || app.traffic.queued_request) {
        set_error_status(app, std::string(workflow::resolve_request_first_text));
        return;
    }
    // It never takes over another report on screen that has no home to go to.
    if (auto stays = workflow::open_form_holds_screen(app.report_editor, key)) {
        set_error_status(app, std::move(*stays));
        return;
    }
    auto report = given_back_report(app, key);
    if (!report) return;
    const workflow::ActionType kind = report->action_type;
    if (report->record_number) {
        open_on_its_record(app, key, std::move(*report));
        return;
    }
    std::visit(core::Overloaded{
                   [&](const workflow::DraftPlaceFree&) { open_in_draft_place(app, key, std::move(*report)); },
                   [&](const workflow::DraftPlaceHeld& held) {
                       const auto entry = workflow::editor_copy_entry(workflow::editor_copy(*report));
                       app.ui.hit_regions.clear();
                       ui::set_focused_target(app.ui, {});
                       app.ui.pending_confirmation =
                           ui::app_action::KeepGivenBackReport{key, kind, entry.value_or(workflow::DraftEntry{}),
                                                               held.holder, ui::app_action::Keep::ThisReport};
                   },
                   // A confirmed request of that kind still waits for its answer.
                   [&](const workflow::DraftPlaceRequestWaits&) {
                       set_error_status(app, std::string(workflow::resolve_request_first_text));
                   },
               },
               workflow::draft_place(app.report_editor, kind));
}

void keep_given_back_report(App& app, const ui::app_action::KeepGivenBackReport& choice) {
    if (!app.account.recovery_location) return;
    if (choice.keep == ui::app_action::Keep::Draft) {
        // The member keeps the draft that holds the place: this report goes,
        // also from the form when it is open there.
        if (auto removed = evidence_upload::remove_given_back_report(*app.account.recovery_location, choice.key);
            !removed) {
            set_error_status(app, removed.error().message);
        } else {
            if (workflow::shows_report(app.report_editor, choice.key))
                workflow::install_workflow_state(app.report_editor, workflow::WorkflowState(), workflow::KeepDraft::No);
            workflow::forget_saved_report(app.report_editor, choice.key);
            set_status(app, kGivenBackDiscardedText);
        }
        refresh_given_back_reports(app);
        return;
    }
    if (app.report_editor.sheet.is<workflow::WorkflowSheet::RetryRequest>() || app.traffic.queued_request) {
        set_error_status(app, std::string(workflow::resolve_request_first_text));
        return;
    }
    auto report = given_back_report(app, choice.key);
    if (!report) return;
    // What held the place goes, as the member chose, and the member is told
    // which draft that was (after the options' look-up, whose start clears
    // the status line).
    open_in_draft_place(app, choice.key, std::move(*report));
    if (!app.status_line.is_error)
        set_status(app, fmt::format(kHeldDraftDiscardedText, workflow::action_type_in_sentence(choice.kind),
                                    choice.draft.subject_text, ui::where_report_stands(choice.draft)));
}

void discard_given_back_report(App& app, const ui::app_action::DiscardGivenBackReport& discard) {
    if (!app.account.recovery_location) return;
    if (discard.step == ui::app_action::DiscardStep::Ask) {
        // Only a file still unreadable is asked about.
        refresh_given_back_reports(app);
        const auto& unreadable = app.evidence.unreadable_given_back;
        if (std::find(unreadable.begin(), unreadable.end(), discard.key) == unreadable.end()) return;
        app.ui.hit_regions.clear();
        ui::set_focused_target(app.ui, {});
        app.ui.pending_confirmation =
            ui::app_action::DiscardGivenBackReport{discard.key, ui::app_action::DiscardStep::Confirmed};
        return;
    }
    auto discarded = evidence_upload::discard_unreadable_given_back(*app.account.recovery_location, discard.key);
    if (!discarded.ok()) {
        set_error_status(app, discarded.error().message);
    } else if (*discarded) {
        set_status(app, kUnreadableDiscardedText);
    }
    // One that reads again by now is offered to be resumed instead.
    refresh_given_back_reports(app);
}

}  // namespace app
