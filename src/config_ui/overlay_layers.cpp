/*
 * Keeps one window per overlay widget in step with the game's client area, the DPI and the items
 * to show. Creation takes a host and makes the layers through it; each update then picks an item
 * for each layer, measures and places it, and paints only when something differs from what the
 * layer last showed. A layer's last_text doubles as its shown flag: it is set after a successful
 * show and cleared by hiding or dropping. The host makes and destroys the windows, so it has to
 * outlive them.
 */
#include "config_ui/overlay_layers.h"

#include <algorithm>
#include <cmath>

namespace config_ui {

namespace {

// The DPI at which one logical pixel is one device pixel.
constexpr std::uint32_t kBaseDpi = 96;

// The X overlay display behind the host interface.
class XOverlayHost final : public OverlayLayerHost {
  public:
    explicit XOverlayHost(std::unique_ptr<platform::OverlayDisplay> display) : m_display(std::move(display)) {}

    core::Result<platform::WindowHandle> create_layer() override { return m_display->create_window(); }
    void destroy_layer(platform::WindowHandle window) override { m_display->destroy_window(window); }
    std::optional<platform::ScreenRect> game_client_rect(platform::WindowHandle game) override {
        return m_display->game_client_rect_on_screen(game);
    }
    bool compositing() override { return m_display->compositor_running(); }
    std::uint32_t layer_dpi(platform::WindowHandle window) override { return m_display->dpi(window); }
    core::Result<void> show_layer(platform::WindowHandle window, const paint::Surface& picture, std::int32_t x,
                                  std::int32_t y, std::uint8_t alpha) override {
        // Only points at the picture's pixels, so the picture has to stay alive until show
        // returns.
        platform::PixelView view{picture.data(), picture.width(), picture.height(), picture.stride()};
        return m_display->show(window, view, x, y, alpha);
    }
    void hide_layer(platform::WindowHandle window) override { m_display->hide(window); }

  private:
    std::unique_ptr<platform::OverlayDisplay> m_display;
};

float clamp_anchor(float anchor) {
    if (!(anchor >= 0)) return 0;  // NaN included
    return std::min(anchor, 1.0f);
}

// The layer's widget size for the text at the DPI, measured as the layer
// paints it; a widget that cannot be measured shows at its base size.
WidgetSize widget_size_for(OverlayLayer& layer, paint::GraphicsResources& resources, std::string_view text,
                           std::uint32_t dpi) {
    // Measures again only when the text or the DPI changes; a width of 0 counts as not yet
    // measured.
    if (layer.size.width > 0 && layer.sized_dpi == dpi && layer.sized_text == text) return layer.size;
    const float scale = static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
    auto measured = measure_overlay_widget(resources, scale, layer.kind, text);
    // The fallback is stored like a real measurement, so a failed one isn't repeated on each
    // update but only once the text or the DPI changes.
    layer.size = measured ? *measured : overlay_widget_base_size(layer.kind);
    layer.sized_text = std::string(text);
    layer.sized_dpi = dpi;
    return layer.size;
}

void hide(OverlayLayerHost& host, OverlayLayer& layer) {
    // A layer that isn't showing costs no call to the host, so updates may ask for this every
    // time. Clearing the text also makes the next show paint afresh, even with the same content.
    if (!layer.last_text) return;
    layer.last_text.reset();
    host.hide_layer(layer.window);
}

}  // namespace

std::uint8_t overlay_alpha(std::uint8_t opacity_percent) {
    const unsigned opacity = std::min<unsigned>(opacity_percent, 100);
    // Adding 50 before the division rounds to nearest instead of down: 50 % gives 12800 / 100 =
    // 128, and 1 % gives 305 / 100 = 3. Values above 100 have been cut to 100, which gives 255.
    return static_cast<std::uint8_t>((opacity * 255 + 50) / 100);
}

std::uint8_t overlay_pulse(OverlayWidget kind, bool active, bool reduce_motion, float seconds) {
    if (reduce_motion || kind != OverlayWidget::RecordingTimer || !active) return 0;
    // Swings between 0 and 6 in whole levels, about once every 2.1 seconds: a sine of -1 gives 0,
    // 0 gives 3 and 1 gives 6. Because the level is rounded, the timer is repainted when it
    // reaches another level and not on every update.
    const float level = std::round((std::sin(3.0f * seconds) * 0.5f + 0.5f) * 6.0f);
    if (!(level >= 0)) return 0;
    return static_cast<std::uint8_t>(std::min(level, 255.0f));
}

// Never scales below 1: a report of 0 or anything up to 96 becomes 96, while 97 and above are
// kept.
std::uint32_t overlay_dpi(std::uint32_t reported) { return reported < 97 ? kBaseDpi : reported; }

DeviceSize overlay_layer_size(OverlayWidget kind, std::uint32_t dpi) {
    return overlay_layer_size(overlay_widget_base_size(kind), dpi);
}

// Rounds to whole device pixels: 200 by 40 at 144 DPI is scaled by 1.5 to 300 by 60.
DeviceSize overlay_layer_size(WidgetSize size, std::uint32_t dpi) {
    const float scale = static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
    return {static_cast<std::int32_t>(std::lround(size.width * scale)),
            static_cast<std::int32_t>(std::lround(size.height * scale))};
}

std::optional<ScreenPoint> place_overlay_widget(const platform::ScreenRect& client, DeviceSize size, float anchor_x,
                                                float anchor_y) {
    const std::int64_t free_width = static_cast<std::int64_t>(client.width()) - size.width;
    const std::int64_t free_height = static_cast<std::int64_t>(client.height()) - size.height;
    // A widget larger than the client area gets no position, and the update then hides it. An
    // exact fit is allowed and leaves just one place on that axis.
    if (free_width < 0 || free_height < 0) return std::nullopt;
    // The anchor is a share of the free space, not of the client's width. With the client's left
    // at 100, 1280 wide, and a widget of 280, an anchor of 0.5 gives 100 + 500 = 600.
    const auto x = client.left + std::llround(static_cast<double>(free_width) * clamp_anchor(anchor_x));
    const auto y = client.top + std::llround(static_cast<double>(free_height) * clamp_anchor(anchor_y));
    return ScreenPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

std::optional<ScreenPoint> place_overlay_widget_clear_of(const platform::ScreenRect& client, DeviceSize size,
                                                         float anchor_x, float anchor_y,
                                                         const platform::ScreenRect& avoid) {
    const auto placed = place_overlay_widget(client, size, anchor_x, anchor_y);
    if (!placed) return std::nullopt;
    // The right and bottom edges are exclusive, so a widget that merely touches the avoided area
    // doesn't overlap it and stays put.
    const std::int64_t right = static_cast<std::int64_t>(placed->x) + size.width;
    const std::int64_t bottom = static_cast<std::int64_t>(placed->y) + size.height;
    const bool overlaps =
        placed->x < avoid.right && avoid.left < right && placed->y < avoid.bottom && avoid.top < bottom;
    if (!overlaps) return placed;
    const bool room_above = static_cast<std::int64_t>(avoid.top) - client.top >= size.height;
    const bool room_below = static_cast<std::int64_t>(client.bottom) - avoid.bottom >= size.height;
    const ScreenPoint above{placed->x, avoid.top - size.height};
    const ScreenPoint below{placed->x, avoid.bottom};
    // Moves the widget only vertically, first towards the half its anchor is in, then to the other
    // side. In a client from 0 to 720 with 300 to 360 to avoid, a widget 40 high anchored at 0.5
    // lands at 340, overlaps, and moves up to 260. With room on neither side it gets no position.
    if (clamp_anchor(anchor_y) <= 0.5f) {
        if (room_above) return above;
        if (room_below) return below;
    } else {
        if (room_below) return below;
        if (room_above) return above;
    }
    return std::nullopt;
}

core::Result<OverlayWindows> create_overlay_windows(std::unique_ptr<OverlayLayerHost> host,
                                                    OverlayClock::time_point created) {
    OverlayWindows windows;
    windows.host = std::move(host);
    for (auto kind : {OverlayWidget::MainOverlay, OverlayWidget::RecordingTimer, OverlayWidget::ShortcutGuide}) {
        auto window = windows.host->create_layer();
        if (!window) {
            // Destroys the windows made before the failure, so the caller gets either all the
            // layers or none.
            drop_overlay_windows(windows);
            return window.take_error();
        }
        OverlayLayer layer;
        layer.kind = kind;
        layer.window = *window;
        windows.layers.push_back(std::move(layer));
    }
    windows.created = created;
    return windows;
}

core::Result<OverlayWindows> create_overlay_windows() {
    auto display = platform::OverlayDisplay::open();
    if (!display) return display.take_error();
    auto host = std::make_unique<XOverlayHost>(std::move(display).value());
    // The pulse's clock starts once the windows exist.
    return create_overlay_windows(std::move(host), OverlayClock::now());
}

// The entry stays in the list with window 0, so the other layers keep their indices and updates
// pass over it. Dropping the same layer twice does nothing more.
void drop_overlay_layer(OverlayWindows& windows, std::size_t index) {
    if (index >= windows.layers.size()) return;
    OverlayLayer& layer = windows.layers[index];
    if (windows.host && layer.window != 0) windows.host->destroy_layer(layer.window);
    layer.window = 0;
    layer.last_text.reset();
}

void drop_overlay_windows(OverlayWindows& windows) {
    // The windows go first, because destroying them needs the host that is released below.
    for (std::size_t i = 0; i < windows.layers.size(); ++i) drop_overlay_layer(windows, i);
    windows.layers.clear();
    windows.host.reset();
}

// Also true when there are no layers at all.
bool overlay_layers_hidden(const OverlayWindows& windows) {
    // A dropped layer has forgotten its text too.
    return std::ranges::all_of(windows.layers, [](const OverlayLayer& layer) { return !layer.last_text; });
}

void update_overlay_layers(OverlayWindows& windows, paint::GraphicsResources& resources, bool game_present,
                           platform::WindowHandle game, std::span<const OverlayItem> items, bool reduce_motion,
                           std::uint8_t opacity_percent) {
    update_overlay_layers(windows, resources, game_present, game, items, reduce_motion, opacity_percent,
                          OverlayClock::now());
}

void update_overlay_layers(OverlayWindows& windows, paint::GraphicsResources& resources, bool game_present,
                           platform::WindowHandle game, std::span<const OverlayItem> items, bool reduce_motion,
                           std::uint8_t opacity_percent, OverlayClock::time_point now) {
    if (!windows.host) return;
    OverlayLayerHost& host = *windows.host;
    std::optional<platform::ScreenRect> client;
    // Without a game or at 0 % the client stays empty, which makes the loop below hide every
    // layer.
    if (game_present && opacity_percent != 0) client = host.game_client_rect(game);
    const std::uint8_t alpha = overlay_alpha(opacity_percent);
    const float seconds = std::chrono::duration<float>(now - windows.created).count();
    // Asked only when a layer can show at all.
    const bool composited = client && host.compositing();

    for (OverlayLayer& layer : windows.layers) {
        if (layer.window == 0) continue;
        // The first enabled item of the layer's kind wins; later ones of the same kind are
        // ignored.
        const OverlayItem* item = nullptr;
        for (const OverlayItem& candidate : items) {
            if (candidate.kind == layer.kind && candidate.enabled) {
                item = &candidate;
                break;
            }
        }
        // No enabled item, or no client area to place it in.
        if (item == nullptr || !client) {
            hide(host, layer);
            continue;
        }
        const std::uint8_t pulse = overlay_pulse(layer.kind, item->active, reduce_motion, seconds);
        const std::uint32_t dpi = overlay_dpi(host.layer_dpi(layer.window));
        const WidgetSize widget = widget_size_for(layer, resources, item->text, dpi);
        const DeviceSize size = overlay_layer_size(widget, dpi);
        const auto position = windows.keep_clear ? place_overlay_widget_clear_of(*client, size, item->anchor_x,
                                                                                 item->anchor_y, *windows.keep_clear)
                                                 : place_overlay_widget(*client, size, item->anchor_x, item->anchor_y);
        if (!position) {
            hide(host, layer);
            continue;
        }
        // The size needs no comparison of its own, since it follows from the kind, the text and
        // the DPI. The compositing state isn't passed to the painting, but a change of it still
        // forces the layer to be shown again.
        const bool unchanged = layer.last_text && *layer.last_text == item->text && layer.x == position->x &&
                               layer.y == position->y && layer.dpi == dpi && layer.active == item->active &&
                               layer.pulse == pulse && layer.alpha == alpha && layer.composited == composited;
        if (unchanged) continue;

        const float scale = static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
        auto picture = render_overlay_layer(resources, size.width, size.height, scale,
                                            OverlayDrawing{layer.kind, item->text, item->active, pulse, widget});
        // A failure stores nothing: the next turn tries again.
        if (!picture) continue;
        if (!host.show_layer(layer.window, *picture, position->x, position->y, alpha)) continue;
        // Recorded only now that the window shows the picture. From here on hide will act on the
        // layer, and the next update compares against these values; a new input to the painting
        // needs a field here and in the comparison above.
        layer.last_text = std::string(item->text);
        layer.x = position->x;
        layer.y = position->y;
        layer.dpi = dpi;
        layer.active = item->active;
        layer.pulse = pulse;
        layer.alpha = alpha;
        layer.composited = composited;
    }
}

}  // namespace config_ui
