#pragma once
// The main window's status line, and how a panel error reaches it.

#include <cstdint>
#include <string>

#include "api/api_error.h"
#include "app/app.h"

namespace app {

// A note (what happened, what to do next), or an error, shown as one.
void set_status(App& app, std::string text);
void set_error_status(App& app, std::string text);
void clear_status(App& app);

// The sentence the status line shows now, as a number no later sentence
// shares: a flow keeps it to tell its own sentence from any other without
// comparing words.
std::uint64_t shown_sentence(const App& app);
// Clears the line while it still shows the sentence `sentence` names.
void clear_status_if_shown(App& app, std::uint64_t sentence);

// Folds the error's wait into the cooldown, signs out on 401, keeps its
// redirect page (or forgets the last one) and shows its message.
void show_panel_error(App& app, api::ApiError error);

}  // namespace app
