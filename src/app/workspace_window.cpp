/*
 * Puts a borderless window over the game's client area and lets it stand in for the main window.
 * `toggle_workspace` decides whether to close it, change its page, open it or fall back to the
 * main window. Opening swaps the new window into `app.main_window` and parks the old one in
 * `app.workspace`; closing swaps them back. `workspace_mode` marks the open state and holds the
 * page to return to. `track_workspace` compares the game's current placement with the last one
 * applied, then moves the window or closes it.
 */
#include "app/workspace_window.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/current_window.h"
#include "app/page_switch.h"
#include "app/status_line.h"
#include "core/system_words.h"
#include "ui/interaction.h"

namespace app {
namespace {

constexpr double kBaseWidth = 1100;
constexpr double kBaseHeight = 735;
constexpr std::int32_t kMargin = 36;
constexpr std::int32_t kMinClientWidth = 540;
constexpr std::int32_t kMinClientHeight = 430;
constexpr double kCornerRadius = 24;
// Nearly opaque: the game shows through a touch, so the window reads as
// laid over it (under a compositing manager).
constexpr double kOpacity = 249.0 / 255.0;

// NaN becomes 0 and values beyond the range stop at its ends, because converting a double that
// does not fit the integer type is undefined behaviour in C++.
std::int32_t saturate_to_int32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// `width` and `height` are device pixels: at scale 1.5 a placement 1650 wide asks for 1100 logical
// pixels.
platform::WindowAttributes workspace_attributes(std::int32_t width, std::int32_t height, double scale) {
    platform::WindowAttributes attributes;
    attributes.title = "Ostrel \u00b7 In-game workspace";
    // The creation size is logical; the exact device size is set right after.
    attributes.width = width / scale;
    attributes.height = height / scale;
    attributes.decorations = false;
    attributes.resizable = false;
    // Stays hidden until `open_workspace` has painted the first frame, so the window does not
    // appear without content.
    attributes.visible = false;
    attributes.always_on_top = true;
    attributes.skip_taskbar = true;
    attributes.dark_theme = true;
    return attributes;
}

// The window loses its taskbar entry and becomes a nearly opaque tool window
// once; every call cuts it to rounded corners of its current size.
void make_rounded_tool_window(platform::Window& window, std::int32_t width, std::int32_t height, double scale) {
    if (window.make_tool_window()) window.set_opacity(kOpacity);
    // At scale 1.5 this gives 36. The shape is cut for one size, so a resize has to come through
    // here again.
    const std::int32_t ellipse = saturate_to_int32(std::round(scale * kCornerRadius));
    // A window the server will not shape keeps square corners; nothing else
    // depends on the shape.
    (void)window.set_rounded_shape(width, height, ellipse);
}

// Swapping the current window leaves no pointer, press or held modifier
// behind from the window that went away.
void forget_pointer_state(App& app) {
    // The last position is kept but reported as outside, so nothing counts as hovered until the
    // pointer moves in the new window.
    app.input.pointer.inside = false;
    app.input.modifiers = {};
    (void)ui::pointer_moved(app.ui, false, app.input.pointer.x, app.input.pointer.y);
    (void)ui::set_pressed_target(app.ui, {});
}

// NaN is tested first because `std::max(NaN, 1.0)` would return the NaN: the comparison is false
// and the first argument wins. A scale of 0.75 becomes 1.
double clamp_scale(double scale) { return std::isnan(scale) ? 1.0 : std::max(scale, 1.0); }

}  // namespace

std::optional<WorkspaceRect> workspace_placement(double scale, const platform::ScreenRect& client) {
    // Widened to 64 bits before subtracting, since the distance between two 32-bit edges may not
    // fit in 32 bits.
    const std::int64_t cw = static_cast<std::int64_t>(client.right) - client.left;
    const std::int64_t ch = static_cast<std::int64_t>(client.bottom) - client.top;
    // This also keeps the sizes below positive: the smallest accepted client still leaves 504 x
    // 394 after the margin.
    if (cw < kMinClientWidth || ch < kMinClientHeight) return std::nullopt;
    const double s = clamp_scale(scale);
    // A 1920 x 1080 client at scale 1 gets the full 1100 x 735, at offsets 410 and 172 (345 / 2
    // truncated). An 800 x 600 client limits it to 764 x 564, 18 pixels in from each side.
    const std::int64_t w = std::min<std::int64_t>(saturate_to_int32(std::round(kBaseWidth * s)), cw - kMargin);
    const std::int64_t h = std::min<std::int64_t>(saturate_to_int32(std::round(kBaseHeight * s)), ch - kMargin);
    // Integer division truncates towards zero, as the placement is defined.
    const std::int64_t x = client.left + (cw - w) / 2;
    const std::int64_t y = client.top + (ch - h) / 2;
    return WorkspaceRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(w),
                         static_cast<std::int32_t>(h)};
}

std::optional<platform::GameWindow> foreground_game_window() {
    const auto foreground = platform::foreground_window();
    if (!foreground) return std::nullopt;
    return platform::find_game_window(*foreground);
}

void toggle_workspace(App& app, platform::ActiveEventLoop& loop, ui::Page page, bool toggle, PaintFrame paint_frame) {
    // Closing is tested before the picker and upload checks, so an open workspace can be toggled
    // away even while those block everything else.
    if (toggle && app.workspace.open()) {
        close_workspace(app, FocusGame::Yes);
        return;
    }
    if (app.evidence.picker || !app.evidence.upload_rows.empty() || !app.main_window) return;
    if (app.workspace.open()) {
        show_page(app, page);
        return;
    }
    // The game has to be in front at this moment; one running behind another program leads to the
    // main window instead.
    if (const auto game = foreground_game_window()) {
        open_workspace(app, loop, *game, page, paint_frame);
        return;
    }
    show_page(app, page);
    app.main_window->focus_window();
}

namespace {

// The same text goes to the status line and to `refusal`, so that a later successful opening can
// recognise its own message and leave other errors alone.
void refuse_workspace(App& app, std::string text) {
    app.workspace.refusal = text;
    set_error_status(app, std::move(text));
}

}  // namespace

void open_workspace(App& app, platform::ActiveEventLoop& loop, const platform::GameWindow& game, ui::Page page,
                    PaintFrame paint_frame) {
    // The workspace replaces a current window and paints with the main
    // window's resources; without them there is nothing to stand in for.
    if (app.workspace.open() || !app.main_window || !app.graphics) return;

    const auto client = platform::game_client_rect_on_screen(game.window);
    const auto placement = client ? workspace_placement(app.main_window->scale_factor(), *client) : std::nullopt;
    if (!placement) {
        refuse_workspace(app, "Enlarge the Garry\u2019s Mod window to open the in-game workspace.");
        return;
    }

    auto created =
        loop.create_window(workspace_attributes(placement->width, placement->height, app.main_window->scale_factor()));
    if (!created.ok()) {
        refuse_workspace(app, core::kSystemWords.workspace_not_opened);
        return;
    }
    platform::Window workspace = std::move(created).value();
    // Without an X window it could be neither placed nor tested for the
    // foreground; it is dropped without a word.
    if (!workspace.native_handle()) return;
    // Size, position and shape are all set while the window is still hidden. They use the device
    // pixels of the placement, whatever the rounding of the logical creation size gave.
    workspace.set_inner_size_physical({placement->width, placement->height});
    workspace.set_position_physical(placement->x, placement->y);
    make_rounded_tool_window(workspace, placement->width, placement->height, workspace.scale_factor());

    // Read before `show_page` below changes it; `close_workspace` returns to this page.
    const ui::Page shown_before = app.ui.page;
    app.workspace.saved_main_window = std::exchange(app.main_window, std::move(workspace));
    app.workspace.game_window = game;
    app.workspace.workspace_rect = *placement;
    // From here `open()` is true, so the failure path below can undo everything through
    // `close_workspace`.
    app.workspace.workspace_mode = shown_before;

    forget_pointer_state(app);
    show_page(app, page);
    sync_ime_allowed(app);

    if (auto drawn = paint_frame(app); !drawn.ok()) {
        // Closing comes first: it puts the main window back, and the refusal is then set with that
        // window current.
        close_workspace(app, FocusGame::Yes);
        refuse_workspace(app, "The in-game workspace could not draw its first frame.");
        return;
    }
    // A refusal of an earlier attempt no longer holds.
    if (app.status_line.is_error && app.status_line.text == app.workspace.refusal) clear_status(app);
    app.workspace.refusal.clear();
    app.main_window->set_visible(true);
    app.main_window->take_focus();
    app.main_window->request_redraw();
}

void close_workspace(App& app, FocusGame focus_game) {
    if (!app.workspace.open()) return;
    // Taking the page also clears the mode, so `open()` is false from here and a further call
    // returns at once. `game_window` and `workspace_rect` keep their old values until the next
    // opening overwrites them.
    const ui::Page page = *std::exchange(app.workspace.workspace_mode, std::nullopt);
    assert(app.workspace.saved_main_window && "an open workspace always parks the main window");
    std::optional<platform::Window> workspace = std::exchange(app.main_window, std::nullopt);
    app.main_window = std::exchange(app.workspace.saved_main_window, std::nullopt);

    // The game may have gone since the last step, so it is tested again before it is activated.
    // This happens while the workspace is still visible.
    if (focus_game == FocusGame::Yes && app.workspace.game_window &&
        platform::game_window_is_usable(*app.workspace.game_window)) {
        platform::activate_window(app.workspace.game_window->window);
    }
    if (workspace) {
        workspace->set_visible(false);
        workspace.reset();
    }

    // Runs after the swap, when `main_window` is the restored window again, in the same order as
    // on opening.
    forget_pointer_state(app);
    show_page(app, page);
    sync_ime_allowed(app);
    request_redraw(app);
}

void track_workspace(App& app) {
    if (!app.workspace.open() || !app.main_window) return;
    if (!app.workspace.game_window || !platform::game_window_is_usable(*app.workspace.game_window)) {
        close_workspace(app, FocusGame::No);
        return;
    }
    platform::Window& workspace = *app.main_window;
    const auto own = workspace.native_handle();
    const auto foreground = platform::foreground_window();
    // Either the game or the workspace itself may be in front. No known foreground window counts
    // as another program and closes the workspace.
    if (!own || !foreground || (*foreground != app.workspace.game_window->window && *foreground != *own)) {
        close_workspace(app, FocusGame::No);
        return;
    }
    const auto client = platform::game_client_rect_on_screen(app.workspace.game_window->window);
    // Uses the workspace's own scale, which can differ from the main window's scale used on
    // opening.
    const auto placement = client ? workspace_placement(workspace.scale_factor(), *client) : std::nullopt;
    if (!placement) {
        close_workspace(app, FocusGame::No);
        return;
    }
    // An unchanged placement ends the step here, so the window is not resized, reshaped or
    // repainted for nothing.
    if (placement == app.workspace.workspace_rect) return;
    app.workspace.workspace_rect = *placement;
    const platform::PhysicalSize size{placement->width, placement->height};
    // When the game window was only moved, the size still matches and just the position changes.
    if (workspace.inner_size() != size) workspace.set_inner_size_physical(size);
    workspace.set_position_physical(placement->x, placement->y);
    make_rounded_tool_window(workspace, placement->width, placement->height, workspace.scale_factor());
    workspace.request_redraw();
}

}  // namespace app
