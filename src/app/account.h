#pragma once
// The account's side of the shell: the signed-in session with what belongs
// to it (its generation, its drafts store, the training-access look-ups and
// its report recovery file), the global shortcuts that live only while a
// member is signed in, and forgetting everything of the account at sign-out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/sign_in.h"
#include "core/json.h"
#include "core/result.h"
#include "evidence_upload/recovery.h"
#include "settings/settings.h"
#include "workflow/drafts.h"
#include "workflow/workflow_state.h"

namespace app {

struct App;

enum class LookupState : std::uint8_t { NotLoaded = 0, Loading = 1, Loaded = 2 };

// An account's drafts that a sign-out could not write: kept with the state
// they came from until a write succeeds.
struct UnsavedDrafts {
    core::Json account_id;
    workflow::DraftStore store;
    workflow::WorkflowState editor;
};

inline constexpr std::string_view kDraftsKeptText =
    "Your drafts could not be saved; the companion keeps them and tries again while it runs.";

// The signed-in member and what is theirs; empty while signed out.
struct AccountSession {
    // In memory only: every run starts signed out.
    std::optional<api::SignedIn> session;
    // Raised at every sign-out; look-ups and refreshes carry the value they
    // started with, so a result from before a sign-out is dropped.
    std::uint64_t session_generation = 0;
    // The account's drafts file and the document last read or written.
    std::optional<workflow::DraftStore> drafts_store;
    // The drafts changed since they were last saved.
    bool draft_dirty = false;
    // The two training-access look-ups: personnel actions, cadet training.
    std::array<LookupState, 2> lookup_state{LookupState::NotLoaded, LookupState::NotLoaded};
    // The account's report recovery file.
    std::optional<evidence_upload::RecoveryLocation> recovery_location;
    // Outlive the sign-out that could not write them: written again every
    // second, taken back by a sign-in of their account.
    std::vector<UnsavedDrafts> unsaved_drafts;
    // Reports whose copy the last sign-out could not write, named for the
    // sentence that tells the member (`note_unsaved_drafts`); empty when none.
    std::string not_saved_at_sign_out;

    bool signed_in() const { return session.has_value(); }
    // The profile's account id; null while signed out or when it has none.
    const core::Json* account_id() const { return session && session->profile.id ? &*session->profile.id : nullptr; }
};

// Forgets the session and every per-account state; contacts nobody. Drafts
// it cannot write are kept in `unsaved_drafts`.
void sign_out_locally(App& app);
// Writes the drafts kept from sign-outs; those written are dropped.
void retry_unsaved_drafts(App& app);
// After a sign-out's own status: says what it could not save of the
// reports, and that drafts wait to be written.
void note_unsaved_drafts(App& app);
// At sign-in: the drafts kept for this account, or none.
std::optional<UnsavedDrafts> take_unsaved_drafts(App& app, const core::Json& account_id);

// Writes the drafts now rather than at the next tick; false when they
// could not be written (the mark stays, so the tick tries again).
bool save_drafts_now(App& app);

// Registers the shortcuts the settings ask for (at sign-in), or drops them.
void register_shortcuts(App& app);
void unregister_shortcuts(App& app);
// Brings the registrations from `from` to `to`; see settings/hotkeys.h.
core::Result<void> reregister_shortcuts(App& app, const settings::Settings& from, const settings::Settings& to,
                                        std::optional<std::size_t> changed);

}  // namespace app
