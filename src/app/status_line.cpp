/*
 * Writes go through set_status, which numbers them, so a caller can later clear its own sentence
 * without wiping a newer one.
 */
#include "app/status_line.h"

#include "app/account.h"

#include <utility>

namespace app {

void set_status(App& app, std::string text) {
    assert_ui_thread(app);
    app.status_line.text = std::move(text);
    app.status_line.is_error = false;
    ++app.status_line.sentence;
}

void set_error_status(App& app, std::string text) {
    set_status(app, std::move(text));
    // Must follow set_status, which resets the flag.
    app.status_line.is_error = true;
}

void clear_status(App& app) { set_status(app, std::string()); }

std::uint64_t shown_sentence(const App& app) { return app.status_line.sentence; }

void clear_status_if_shown(App& app, std::uint64_t sentence) {
    if (app.status_line.sentence == sentence) clear_status(app);
}

void show_panel_error(App& app, api::ApiError error) {
    extend_cooldown(app.traffic.cooldown, error.retry_after, Clock::now());
    if (error.status == 401) sign_out_locally(app);
    app.status_line.redirect = std::move(error.redirect);
    // Written after the sign-out, so this message replaces whatever that step may have put on the
    // line.
    set_error_status(app, std::move(error.message));
    if (error.status == 401) note_unsaved_drafts(app);
}

}  // namespace app
