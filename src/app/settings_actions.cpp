/*
 * Turns input on the Settings and Overlay layout pages into settings changes and paints both
 * pages. Changes reach the settings code through an `AppSettingsHost` made on the spot over the
 * App. A layout drag runs through begin, follow and finish on placements of its own, and only
 * finish saves them; an arrow-key nudge saves at each step that moves the widget.
 */
#include "app/settings_actions.h"

#include <algorithm>
#include <utility>

#include "app/overlay_feed.h"
#include "app/settings_host.h"
#include "settings/shortcut_capture.h"
#include "settings/shortcuts.h"
#include "ui/interaction.h"

namespace app {

namespace {

using platform::NamedKey;

bool bare_modifier(NamedKey key) {
    return key == NamedKey::Shift || key == NamedKey::Control || key == NamedKey::Alt || key == NamedKey::Super;
}

bool no_modifier(const platform::Modifiers& m) { return !m.shift && !m.ctrl && !m.alt && !m.super; }

// Only the widgets differ in the copy, so equal settings mean the drag ended where it began, and
// nothing is saved.
void save_placements(App& app, const config_ui::Placements& placements) {
    settings::Settings next = app.preferences.settings;
    next.layout.widgets = placements;
    if (next == app.preferences.settings) return;
    AppSettingsHost host(app);
    (void)settings::save_settings(host, std::move(next), std::nullopt);
}

}  // namespace

// True means the change was handed on; how the saving went is not part of the result.
bool apply_settings_change(App& app, const settings::SettingsChange& change) {
    if (!app.account.signed_in()) return false;
    AppSettingsHost host(app);
    settings::apply_setting(host, change);
    return true;
}

bool step_overlay_opacity(App& app, std::int8_t step) {
    if (!app.account.signed_in() || app.ui.page != ui::Page::OverlayLayout) return false;
    // Saturating in a byte first, as the step arrives, then capped.
    const int sum = std::clamp(static_cast<int>(app.preferences.settings.layout.opacity_percent) + step, 0, 255);
    // At 95 percent a step of 10 gives 105, capped to 100; at 5 percent a step of -10 is already 0
    // here, so the cast never sees a negative number.
    const auto percent = static_cast<std::size_t>(std::min(sum, 100));
    AppSettingsHost host(app);
    settings::apply_setting(host, settings::settings_change::OverlayOpacity{percent});
    return true;
}

config_ui::SettingsPageInputs settings_page_inputs(const App& app) {
    config_ui::SettingsPageInputs in;
    in.shortcut_page = app.preferences.shortcut_page;
    // Points into the App, so the inputs must not outlive it.
    in.update = &app.update;
    in.settings = app.preferences.settings;
    for (std::size_t i = 0; i < settings::kShortcutCount; ++i)
        in.registered[i] = app.preferences.registered_hotkeys[i].has_value();
    in.capturing = app.preferences.capturing_shortcut;
    in.signed_in = app.account.session.has_value();
    in.installed = app.environment.installed;
    in.setup_running = app.environment.setup_running;
    return in;
}

bool handle_shortcut_capture_key(App& app, const platform::KeyInput& key) {
    // Releases are not taken, even during a capture.
    if (!app.preferences.capturing_shortcut || key.state != platform::ButtonState::Pressed) return false;
    // A combination starts with the press of its modifier, so that press is swallowed and the
    // capture waits for the main key.
    if (bare_modifier(key.key)) return true;
    // Escape together with a modifier falls through and can be bound like other keys.
    if (key.key == NamedKey::Escape && no_modifier(key.modifiers)) {
        app.preferences.capturing_shortcut.reset();
    } else if (!key.repeat) {
        // A key held down is offered once: its repeats are taken but try no binding. A key without
        // a binding leaves the capture running.
        if (const auto binding = settings::key_event_to_vk(key, key.modifiers)) {
            AppSettingsHost host(app);
            settings::set_binding(host, *app.preferences.capturing_shortcut, *binding);
        }
    }
    request_redraw(app);
    return true;
}

void draw_settings_pages(const App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float w, float h,
                         const config_ui::LayoutDrag* drag) {
    if (page == ui::Page::Settings) {
        config_ui::draw_settings_page(ui, painter, w, h, settings_page_inputs(app));
        return;
    }
    if (page == ui::Page::OverlayLayout) {
        // A widget being dragged is drawn where the pointer holds it; the
        // settings change only when the drag ends.
        settings::OverlayLayout layout = app.preferences.settings.layout;
        // Only the widgets are replaced; the rest of the layout, such as the opacity, still comes
        // from the settings.
        if (drag) layout.widgets = drag->placements;
        config_ui::draw_overlay_layout_page(ui, painter, w, h, layout, shortcut_guide_text(app));
    }
}

std::optional<paint::Rect> layout_preview_rect(const App& app) {
    if (app.ui.page != ui::Page::OverlayLayout || app.ui.pending_confirmation || !app.main_window) return std::nullopt;
    const auto size = app.main_window->inner_size();
    const double scale = app.main_window->scale_factor();
    // Written this way round, the test also turns away NaN before the divisions below.
    if (!(scale > 0)) return std::nullopt;
    // A window of 1920 by 1080 at scale 1.5 is laid out as 1280 by 720.
    return config_ui::layout_preview_frame(static_cast<float>(size.width / scale),
                                           static_cast<float>(size.height / scale));
}

// The pointer is read from `app.input`, which must already hold the position of the press. Without
// a hit, neither the focus changes nor a redraw is requested.
std::optional<config_ui::LayoutDrag> begin_layout_drag(App& app, paint::Rect preview, std::uint8_t widget) {
    auto drag = config_ui::hit_test_layout_widget(app.preferences.settings.layout.widgets, preview, app.input.pointer.x,
                                                  app.input.pointer.y, widget);
    if (!drag) return std::nullopt;
    (void)ui::apply_ui_action(app.ui, ui::target::LayoutWidget{widget});
    request_redraw(app);
    return drag;
}

void follow_layout_drag(App& app, config_ui::LayoutDrag& drag, paint::Rect preview) {
    config_ui::drag_layout_widget(drag, preview, app.input.pointer.x, app.input.pointer.y);
    request_redraw(app);
}

void finish_layout_drag(App& app, const config_ui::LayoutDrag& drag) {
    save_placements(app, drag.placements);
    // Needed even when nothing was saved, as the page goes back from the drag's placements to the
    // stored ones.
    request_redraw(app);
}

// False has two causes: the widget did not move, in which case nothing is saved or redrawn, or the
// save failed.
bool nudge_layout(App& app, std::size_t widget, int step_x, int step_y, bool coarse) {
    config_ui::Placements placements = app.preferences.settings.layout.widgets;
    config_ui::nudge_layout_widget(placements, widget, step_x, step_y, coarse);
    if (placements == app.preferences.settings.layout.widgets) return false;
    settings::Settings next = app.preferences.settings;
    next.layout.widgets = placements;
    AppSettingsHost host(app);
    const bool saved = settings::save_settings(host, std::move(next), std::nullopt);
    request_redraw(app);
    return saved;
}

bool handle_layout_nudge_key(App& app, const platform::KeyInput& key) {
    const bool horizontal = key.key == NamedKey::ArrowLeft || key.key == NamedKey::ArrowRight;
    const bool vertical = key.key == NamedKey::ArrowUp || key.key == NamedKey::ArrowDown;
    if (!horizontal && !vertical) return false;
    // Left gives (-1, 0) and Down gives (0, 1), so y grows downwards.
    const int dx = key.key == NamedKey::ArrowLeft ? -1 : key.key == NamedKey::ArrowRight ? 1 : 0;
    const int dy = key.key == NamedKey::ArrowUp ? -1 : key.key == NamedKey::ArrowDown ? 1 : 0;
    // The rectangle itself is not used; its absence means the layout preview is hidden, and the
    // key is left to others.
    if (!layout_preview_rect(app)) return false;
    const ui::UiTarget focused = ui::focused_target(app.ui);
    const auto* widget = focused.get<ui::target::LayoutWidget>();
    if (!widget) return false;
    (void)nudge_layout(app, widget->widget, dx, dy, key.modifiers.shift);
    return true;
}

}  // namespace app
