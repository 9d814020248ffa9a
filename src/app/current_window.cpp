/*
 * Layers small checks on one another: the text-field check feeds both the input-method switch and
 * the palette's refusal, so a field added there reaches both. Nothing is cached, so the
 * input-method answer has to be pushed to the window again after a change.
 */
#include "app/current_window.h"

#include <algorithm>
#include <cmath>

namespace app {

double workspace_scale_factor(double scale, int width, int height) {
    // A comparison with NaN keeps the other operand.
    auto smaller = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    // At scale 1.5, a 790 x 305 window gives 1 by width and 0.5 by height, so 0.5 wins; a larger
    // window keeps 1.5.
    const double fitted = smaller(smaller(scale, width / 790.0), height / 610.0);
    return std::isnan(fitted) ? 0.01 : std::max(0.01, fitted);
}

double ui_scale(const App& app) {
    if (!app.main_window) return 1;
    const double scale = app.main_window->scale_factor();
    if (!app.workspace.open()) return scale;
    const platform::PhysicalSize size = app.main_window->inner_size();
    return workspace_scale_factor(scale, size.width, size.height);
}

bool report_text_entry_active(const App& app) {
    return ui::is_report_page(app.ui.page) && (app.records_view.search_focused || app.report_editor.focus.has_value());
}

bool moment_name_editor_active(const App& app) {
    return app.studio.view().name_editor_open && app.ui.page == ui::Page::RecordingStudio;
}

bool text_field_active(const App& app) {
    return app.review.view().draft_text_active || report_text_entry_active(app) || moment_name_editor_active(app);
}

bool ime_allowed(const App& app) { return app.palette.open || text_field_active(app); }

void sync_ime_allowed(App& app) {
    if (app.main_window) app.main_window->set_ime_allowed(ime_allowed(app));
}

bool palette_refused(const App& app) {
    // Asks text_field_active rather than ime_allowed, which is true whenever the palette is open
    // and would refuse an open palette.
    return !app.account.signed_in() || app.shutdown.quit_requested || app.shutdown.leaving ||
           app.evidence.panel_shown() || app.evidence.picker || app.preferences.capturing_shortcut.has_value() ||
           app.signature.open() || app.ui.pending_confirmation.has_value() || text_field_active(app);
}

}  // namespace app
