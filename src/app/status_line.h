#pragma once
// The main window's status line, and how a panel error reaches it.

#include <string>

#include "api/api_error.h"
#include "app/app.h"

namespace app {

// A note (what happened, what to do next), or an error, shown as one.
void set_status(App& app, std::string text);
void set_error_status(App& app, std::string text);
void clear_status(App& app);

// Folds the error's wait into the cooldown, signs out on 401, keeps its
// redirect page (or forgets the last one) and shows its message.
void show_panel_error(App& app, api::ApiError error);

}  // namespace app
