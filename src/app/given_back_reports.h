#pragma once
// Reports given back by a discarded upload of a report that was never saved:
// each comes back to the editor to be confirmed again, into its kind's one
// draft place when nothing else holds it (its file going once the drafts
// hold it); otherwise its file, set aside by the cancel, stays its way
// forward, offered on a card and a palette entry of its own until the member
// opens it, keeps it over the draft that holds the place, or discards it. A
// file that does not load is offered only to be discarded.

#include <string>

#include "app/app.h"

namespace app {

// After an upload's cancel, before its status is set: gives the account's
// discarded reports back, opening the page of one that came back (with its
// kind's panel options loaded, as when its kind is chosen). What the member
// is to be told beside the cancel's own sentence (a report left waiting on
// its card, what was removed), as sentences; empty when nothing.
std::string give_back_after_cancel(App& app);

// At sign-in (after the evidence library's fetch has started, whose start
// clears the status line), for a discard a kill interrupted: gives back as
// above, showing no page and loading nothing, and says what was removed.
void give_back_at_sign_in(App& app);

// Once a second: a look for given-back reports that met a lock held
// elsewhere is tried again, until it succeeds or its bound has passed (the
// member is then told). True when it looked or gave up.
bool retry_given_back_look(App& app);

// Reads the account's waiting given-back reports, and the files that do not
// load, for the cards and the palette.
void refresh_given_back_reports(App& app);

// A given-back report's card or palette entry: opens it in its kind's draft
// place, or, when another report holds that place, asks which to keep.
void resume_given_back_report(App& app, const core::Uuid& key);

// The answer to that question.
void keep_given_back_report(App& app, const ui::app_action::KeepGivenBackReport& choice);

// An unreadable given-back file's card or palette entry asks to discard it;
// the confirmation's answer removes it from this PC.
void discard_given_back_report(App& app, const ui::app_action::DiscardGivenBackReport& discard);

}  // namespace app
