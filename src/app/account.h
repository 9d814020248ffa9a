#pragma once
// The account's side of the shell: the signed-in session with what belongs
// to it (its generation, its drafts store, the training-access look-ups and
// its report recovery file), the global shortcuts that live only while a
// member is signed in, and forgetting everything of the account at sign-out.

#include <array>
#include <cstdint>
#include <optional>

#include "api/sign_in.h"
#include "core/json.h"
#include "core/result.h"
#include "settings/settings.h"
#include "upload_resume/recovery.h"
#include "workflow/drafts.h"

namespace app {

struct App;

enum class LookupState : std::uint8_t { NotLoaded = 0, Loading = 1, Loaded = 2 };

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
    std::optional<upload_resume::RecoveryLocation> recovery_location;

    bool signed_in() const { return session.has_value(); }
    // The profile's account id; null while signed out or when it has none.
    const core::Json* account_id() const { return session && session->profile.id ? &*session->profile.id : nullptr; }
};

// Forgets the session and every per-account state; contacts nobody.
void sign_out_locally(App& app);

// Registers the shortcuts the settings ask for (at sign-in), or drops them.
void register_shortcuts(App& app);
void unregister_shortcuts(App& app);
// Brings the registrations from `from` to `to`; see settings/hotkeys.h.
core::Result<void> reregister_shortcuts(App& app, const settings::Settings& from, const settings::Settings& to,
                                        std::optional<std::size_t> changed);

}  // namespace app
