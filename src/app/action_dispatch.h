#pragma once
// The shell's one dispatcher. Hit targets, palette entries and the global
// shortcuts all become an `AppAction`; `perform_action` checks the action
// against the guards of its row (quitting, signed in or out, a panel request
// in flight) and performs it.

#include <cstdint>

#include "app/app.h"
#include "app/app_action.h"
#include "platform/event_loop.h"
#include "settings/shortcuts.h"

namespace app {

// Where an action came from. A palette entry first closes the palette; a
// shortcut records only from the game in front and, for the palette,
// brings the palette's window forward first.
enum class ActionSource : std::uint8_t { Window, Palette, Shortcut };

enum class AccountNeed : std::uint8_t { SignedIn, SignedOut, Either };

// The guards of one action: in which states it is performed at all.
struct ActionGuard {
    bool while_quitting = false;  // after the member asked to quit
    AccountNeed account = AccountNeed::SignedIn;
    bool while_busy = true;  // while a panel request is in flight
    bool operator==(const ActionGuard&) const = default;
};

// Whether the guards let the action through in the App's state now.
bool action_allowed(const App& app, const AppAction& action);

void perform_action(App& app, platform::ActiveEventLoop& loop, AppAction action, ActionSource source);
// A clicked or key-activated target: the shell's targets become actions,
// the interface's own are applied by the interaction layer (which may hand
// back an action). Ends with a redraw request.
void activate_target(App& app, platform::ActiveEventLoop& loop, const ui::UiTarget& target);
// What a global shortcut does.
AppAction shortcut_action(settings::Shortcut shortcut);

// Opens the palette, or closes an open one, unless refused.
void toggle_command_palette(App& app);

}  // namespace app
