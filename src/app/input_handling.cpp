#include "app/input_handling.h"

#include <cmath>

#include "app/action_dispatch.h"
#include "core/text.h"
#include "ui/interaction.h"

namespace app {

namespace {

using platform::NamedKey;

constexpr std::size_t kPaletteQueryLimit = 100;

void redraw(App& app) {
    if (app.main_window) app.main_window->request_redraw();
}

platform::PhysicalSize logical_size(const App& app) {
    const auto size = app.main_window->inner_size();
    const double scale = app.main_window->scale_factor();
    return {static_cast<int>(size.width / scale), static_cast<int>(size.height / scale)};
}

// True when the press started a system move or resize, or toggled maximise.
bool handle_title_drag(App& app, float x, float y) {
    if (!app.main_window || app.workspace_mode) return false;
    const auto size = logical_size(app);
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    if (const auto direction = resize_direction_at(x, y, w, h, app.main_window->is_maximized())) {
        (void)app.main_window->drag_resize_window(*direction);
        return true;
    }
    if (!in_title_drag_zone(x, y, w) || app.ui.pending_confirmation) return false;
    const Instant now = Clock::now();
    const auto last = std::exchange(app.last_title_press, std::nullopt);
    if (last && is_double_click(now - last->at, x - last->x, y - last->y)) {
        app.main_window->set_maximized(!app.main_window->is_maximized());
        return true;
    }
    app.last_title_press = App::TitlePress{now, x, y};
    (void)app.main_window->drag_window();
    return true;
}

void palette_select(App& app, int delta) {
    auto& p = app.palette;
    const std::size_t last = p.visible.empty() ? 0 : p.visible.size() - 1;
    if (delta < 0) p.selected = std::min(p.selected == 0 ? 0 : p.selected - 1, last);
    else p.selected = std::min(p.selected + 1, last);
}

}  // namespace

std::optional<platform::ResizeDirection> resize_direction_at(float x, float y, float w, float h, bool maximized) {
    if (maximized) return std::nullopt;
    const bool left = x <= 5, right = x >= w - 5, top = y <= 5, bottom = y >= h - 5;
    using D = platform::ResizeDirection;
    if (top && left) return D::NorthWest;
    if (top && right) return D::NorthEast;
    if (bottom && left) return D::SouthWest;
    if (bottom && right) return D::SouthEast;
    if (left) return D::West;
    if (right) return D::East;
    if (top) return D::North;
    if (bottom) return D::South;
    return std::nullopt;
}

bool is_double_click(std::chrono::steady_clock::duration elapsed, float dx, float dy) {
    if (elapsed < std::chrono::steady_clock::duration::zero()) elapsed = {};
    return elapsed <= std::chrono::milliseconds(450) && std::fabs(dx) < 5 && std::fabs(dy) < 5;
}

bool in_title_drag_zone(float x, float y, float w) { return x >= 5 && x < w - 140 && y >= 5 && y < 48; }

void handle_pointer_moved(App& app, float x, float y) {
    app.pointer = {true, x, y};
    if (ui::pointer_moved(app.ui, true, x, y)) redraw(app);
}

void handle_pointer_left(App& app) {
    app.pointer.inside = false;
    if (ui::pointer_moved(app.ui, false, app.pointer.x, app.pointer.y)) redraw(app);
}

void handle_focus_lost(App& app) {
    app.capturing_shortcut.reset();
    app.mouse_down_target = {};
    ui::set_pressed_target(app.ui, {});
    app.last_title_press.reset();
    app.modifiers = {};
    redraw(app);
}

void handle_mouse_input(App& app, platform::ActiveEventLoop& loop, const platform::window_event::MouseInput& input) {
    if (input.button != platform::MouseButton::Left) return;
    const ui::UiTarget under =
        app.pointer.inside ? ui::hit_test(app.ui, app.pointer.x, app.pointer.y) : ui::UiTarget{};
    if (input.state == platform::ButtonState::Pressed) {
        if (app.pointer.inside && handle_title_drag(app, app.pointer.x, app.pointer.y)) {
            app.mouse_down_target = {};
            return;
        }
        if (ui::set_pressed_target(app.ui, under)) redraw(app);
        app.mouse_down_target = under;
        return;
    }
    if (ui::set_pressed_target(app.ui, {})) redraw(app);
    const ui::UiTarget down = std::exchange(app.mouse_down_target, ui::UiTarget{});
    if (!down.is_none() && !under.is_none() && down == under) activate_target(app, loop, down);
}

void handle_wheel(App& app, const platform::window_event::Wheel& wheel) {
    if (!app.palette.open || wheel.dy == 0) return;
    palette_select(app, wheel.dy > 0 ? -1 : 1);
    redraw(app);
}

void handle_text_input(App& app, std::string_view text) {
    if (!app.palette.open) return;
    const std::size_t have = core::count_chars(app.palette.query);
    if (have >= kPaletteQueryLimit) return;
    core::append_sanitized(app.palette.query, text, kPaletteQueryLimit - have, core::LineFeeds::Drop);
    palette::filter_palette_entries(app.palette);
}

void handle_key_input(App& app, platform::ActiveEventLoop& loop, const platform::KeyInput& key) {
    const bool typed_allowed = !key.modifiers.ctrl && !key.modifiers.alt;
    if (app.palette.open) {
        switch (key.key) {
        case NamedKey::Enter:
            if (auto command = palette::selected_palette_entry(app.palette)) run_palette_entry(app, loop, *command);
            break;
        case NamedKey::ArrowUp: palette_select(app, -1); break;
        case NamedKey::ArrowDown: palette_select(app, 1); break;
        case NamedKey::Backspace: palette::palette_backspace(app.palette); break;
        case NamedKey::Escape:
            run_palette_entry(app, loop, ui::PaletteCommand::plain(ui::PaletteCommandKind::Close));
            break;
        case NamedKey::Space:
            // Text input events carry the typed text itself.
            break;
        default: break;
        }
        (void)typed_allowed;
        redraw(app);
        return;
    }
    switch (key.key) {
    case NamedKey::Enter:
    case NamedKey::Space:
        if (!key.repeat) {
            const ui::UiTarget focused = ui::focused_target(app.ui);
            if (!focused.is_none()) activate_target(app, loop, focused);
        }
        break;
    case NamedKey::Tab: ui::cycle_focus(app.ui, key.modifiers.shift); break;
    case NamedKey::Escape:
        if (!key.repeat && app.ui.pending_confirmation)
            activate_target(app, loop, ui::target::CancelConfirmation{});
        break;
    default: return;
    }
    redraw(app);
}

}  // namespace app
