#pragma once
// Closing the window and signing out write the member's work first: the
// copies of reports whose own file is their home and, when closing, the
// drafts. A write that fails (a lock held elsewhere, a full disk) holds the
// close or the sign-out for a short while, showing "Saving your report…",
// and is tried again every second; if it still fails, the member is asked,
// with what is not saved, whether to retry or to go on without it.
//
// A sign-out waits for the reports' copies only: drafts that cannot be
// written then are kept in memory and written later (account.h), while a
// report's copy needs the account's recovery place, which signing out
// lets go of.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

using ui::app_action::Leaving;

// How long a close or a sign-out waits for a write that fails.
inline constexpr Duration kLeavingWaitBound = std::chrono::seconds(10);
inline constexpr std::string_view kSavingReportText = "Saving your report\u2026";

// Writes what waits to be written. True when nothing that `leaving` waits
// for is left unwritten: the caller goes on at once. Otherwise the wait
// starts (or goes on, a close taking over a sign-out's), the member is told,
// and `go_on` runs once the work is written (`wait_for_saving`).
bool saved_before_leaving(App& app, Leaving leaving, GoOnLeaving go_on);

// Once a second, after the writes: a waiting close or sign-out goes on once
// its work is written, or once the member chose to go on without it; once
// its bound has passed, the member is asked.
void wait_for_saving(App& app, platform::ActiveEventLoop& loop, Instant now);

// The question's answer; `go_on` is what its close or sign-out does.
void answer_unsaved_work(App& app, platform::ActiveEventLoop& loop, const ui::app_action::LeaveUnsaved& answer,
                         GoOnLeaving go_on);

// Whether something `leaving` waits for is not written.
bool work_unsaved(const App& app, Leaving leaving);

// What is not written, as the question names it ("Your changes to cadet
// training record 42 and your drafts"); empty when everything is.
std::string unsaved_work_text(const App& app, Leaving leaving);

// The reports named as a sentence's subject, capitalised; empty for none.
std::string unsaved_reports_text(const std::vector<UnsavedReport>& reports);

}  // namespace app
