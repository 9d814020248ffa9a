#include "app/settings_actions.h"

#include <algorithm>
#include <utility>

#include "app/overlay_feed.h"
#include "app/settings_host.h"
#include "settings/shortcuts.h"
#include "ui/interaction.h"

namespace app {

namespace {

using platform::NamedKey;

// The virtual-key code of a key that arrives as its unmodified character.
// Punctuation is read as the US layout places it, the layout the stored
// codes name.
std::optional<std::uint32_t> character_key(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    const char c = text.front();
    if (c >= 'a' && c <= 'z') return 0x41u + static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return 0x41u + static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return 0x30u + static_cast<std::uint32_t>(c - '0');
    switch (c) {
        case ';':
            return 0xBA;
        case '=':
            return 0xBB;
        case ',':
            return 0xBC;
        case '-':
            return 0xBD;
        case '.':
            return 0xBE;
        case '/':
            return 0xBF;
        case '`':
            return 0xC0;
        case '[':
            return 0xDB;
        case '\\':
            return 0xDC;
        case ']':
            return 0xDD;
        case '\'':
            return 0xDE;
        default:
            return std::nullopt;
    }
}

// The virtual-key codes the stored shortcuts name the other keys by.
constexpr std::pair<NamedKey, std::uint32_t> kNamedKeyCodes[] = {
    {NamedKey::Enter, 0x0D},      {NamedKey::Tab, 0x09},       {NamedKey::Space, 0x20},     {NamedKey::Backspace, 0x08},
    {NamedKey::Delete, 0x2E},     {NamedKey::Escape, 0x1B},    {NamedKey::ArrowLeft, 0x25}, {NamedKey::ArrowUp, 0x26},
    {NamedKey::ArrowRight, 0x27}, {NamedKey::ArrowDown, 0x28}, {NamedKey::PageUp, 0x21},    {NamedKey::PageDown, 0x22},
    {NamedKey::End, 0x23},        {NamedKey::Home, 0x24},      {NamedKey::Insert, 0x2D},
};

std::optional<std::uint32_t> named_key(NamedKey key) {
    for (const auto& [named, code] : kNamedKeyCodes) {
        if (named == key) return code;
    }
    if (key >= NamedKey::F1 && key <= NamedKey::F24)
        return 0x70u + static_cast<std::uint32_t>(static_cast<int>(key) - static_cast<int>(NamedKey::F1));
    return std::nullopt;
}

bool bare_modifier(NamedKey key) {
    return key == NamedKey::Shift || key == NamedKey::Control || key == NamedKey::Alt || key == NamedKey::Super;
}

bool no_modifier(const platform::Modifiers& m) { return !m.shift && !m.ctrl && !m.alt && !m.super; }

void save_placements(App& app, const config_ui::Placements& placements) {
    settings::Settings next = app.preferences.settings;
    next.layout.widgets = placements;
    if (next == app.preferences.settings) return;
    AppSettingsHost host(app);
    (void)settings::save_settings(host, std::move(next), std::nullopt);
}

}  // namespace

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
    const auto percent = static_cast<std::size_t>(std::min(sum, 100));
    AppSettingsHost host(app);
    settings::apply_setting(host, settings::settings_change::OverlayOpacity{percent});
    return true;
}

config_ui::SettingsPageInputs settings_page_inputs(const App& app) {
    config_ui::SettingsPageInputs in;
    in.shortcut_page = app.preferences.shortcut_page;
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

std::optional<settings::Binding> key_input_to_binding(const platform::KeyInput& key) {
    if (bare_modifier(key.key)) return std::nullopt;
    const std::optional<std::uint32_t> code =
        key.key == NamedKey::Character ? character_key(key.character) : named_key(key.key);
    if (!code || !settings::accepted_shortcut_key(*code)) return std::nullopt;
    settings::Binding binding;
    binding.virtual_key = *code;
    if (key.modifiers.shift) binding.modifiers |= settings::kModShift;
    if (key.modifiers.ctrl) binding.modifiers |= settings::kModCtrl;
    if (key.modifiers.alt) binding.modifiers |= settings::kModAlt;
    if (key.modifiers.super) binding.modifiers |= settings::kModWin;
    return binding;
}

bool handle_shortcut_capture_key(App& app, const platform::KeyInput& key) {
    if (!app.preferences.capturing_shortcut || key.state != platform::ButtonState::Pressed) return false;
    if (bare_modifier(key.key)) return true;
    if (key.key == NamedKey::Escape && no_modifier(key.modifiers)) {
        app.preferences.capturing_shortcut.reset();
    } else if (!key.repeat) {
        if (const auto binding = key_input_to_binding(key)) {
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
        if (drag) layout.widgets = drag->placements;
        config_ui::draw_overlay_layout_page(ui, painter, w, h, layout, shortcut_guide_text(app));
    }
}

std::optional<paint::Rect> layout_preview_rect(const App& app) {
    if (app.ui.page != ui::Page::OverlayLayout || app.ui.pending_confirmation || !app.main_window) return std::nullopt;
    const auto size = app.main_window->inner_size();
    const double scale = app.main_window->scale_factor();
    if (!(scale > 0)) return std::nullopt;
    return config_ui::layout_preview_frame(static_cast<float>(size.width / scale),
                                           static_cast<float>(size.height / scale));
}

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
    request_redraw(app);
}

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
    const int dx = key.key == NamedKey::ArrowLeft ? -1 : key.key == NamedKey::ArrowRight ? 1 : 0;
    const int dy = key.key == NamedKey::ArrowUp ? -1 : key.key == NamedKey::ArrowDown ? 1 : 0;
    if (!layout_preview_rect(app)) return false;
    const ui::UiTarget focused = ui::focused_target(app.ui);
    const auto* widget = focused.get<ui::target::LayoutWidget>();
    if (!widget) return false;
    (void)nudge_layout(app, widget->widget, dx, dy, key.modifiers.shift);
    return true;
}

}  // namespace app
