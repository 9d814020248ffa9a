#pragma once
// Every user action that changes more than the interaction state ends here:
// hit targets, palette commands and shortcuts share these entry points.

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

void perform_action(App& app, ui::AppAction action, bool from_shortcut);
void activate_target(App& app, platform::ActiveEventLoop& loop, const ui::UiTarget& target);
void run_palette_entry(App& app, platform::ActiveEventLoop& loop, const ui::PaletteCommand& command);
void toggle_command_palette(App& app);
// Whether the input method may be used now (palette open, or editing).
bool ime_allowed(const App& app);
void sync_ime_allowed(App& app);

}  // namespace app
