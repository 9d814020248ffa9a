#pragma once
// The account's side of the shell: the global shortcuts that live only
// while a member is signed in, and forgetting everything of the account at
// sign-out.

#include "app/app.h"

namespace app {

// Forgets the session and every per-account state; contacts nobody.
void sign_out_locally(App& app);

// Registers the shortcuts the settings ask for (at sign-in), or drops them.
void register_shortcuts(App& app);
void unregister_shortcuts(App& app);
// Brings the registrations from `from` to `to`; see settings/hotkeys.h.
core::Result<void> reregister_shortcuts(App& app, const settings::Settings& from, const settings::Settings& to,
                                        std::optional<std::size_t> changed);

}  // namespace app
