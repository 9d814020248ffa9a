/*
 * Paints the Settings page and the Overlay layout page inside the full main window from invented
 * settings. Each scene builds its state and frame, sets page_painter to a lambda that draws the
 * page, and calls draw_main_frame. The lambdas hold references to locals, so that call must happen
 * before those locals go out of scope.
 */
#include <chrono>

#include "config_ui/layout_editor.h"
#include "config_ui/settings_page.h"
#include "scene_state.h"
#include "scenes.h"
#include "settings/hotkeys.h"
#include "ui/main_frame.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;

constexpr float kW = 1020;
constexpr float kH = 690;

// A member's settings with a little of everything: a cleared action, a
// disabled one, and one whose keys another program holds.
config_ui::SettingsPageInputs fixture_inputs(const update_state::UpdateState* update) {
    // Keeps the update pointer as given without owning it, so the caller's object must outlive the
    // painting. The registered flags are first all set and then one is cleared; the other way
    // round, the fill would undo it.
    config_ui::SettingsPageInputs in;
    in.settings = settings::default_settings();
    in.settings.bindings[2].reset();
    in.settings.enabled_shortcuts[3] = false;
    in.settings.layout.opacity_percent = 85;
    in.registered.fill(true);
    in.registered[1] = false;
    in.update = update;
    in.signed_in = true;
    in.installed = true;
    return in;
}

update_state::UpdateState offered_update() {
    // An offer with a fixed version, publication time and size, 48,758,784 bytes being 46.5 MiB,
    // so the update scene always shows the same details.
    update_state::UpdateState update;
    update.checked = true;
    update_state::UpdateOffer offer;
    offer.version = {1, 4, 0};
    offer.size = 48'758'784;
    offer.published_at = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}} + 9h;
    offer.notes =
        "Evidence uploads resume after a lost connection. The shortcut guide follows the game window "
        "across monitors, and the recorder keeps its last frame while the game is minimised.";
    update.last_result.value = offer;
    return update;
}

// h is the height of the whole window, while the lambda's w and ph are the page's own size as
// handed over by the frame.
void paint_settings(paint::Painter& painter, float h, const config_ui::SettingsPageInputs& in) {
    ui::UiState state = settled_state(ui::Page::Settings);
    ui::FrameView view = signed_in_frame();
    view.page_painter = [&](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float ph) {
        config_ui::draw_settings_page(ui, p, w, ph, in);
    };
    ui::draw_main_frame(state, painter, kW, h, view);
}

void paint_main_settings(paint::Painter& painter) {
    update_state::UpdateState update;
    update.checked = true;
    paint_settings(painter, kH, fixture_inputs(&update));
}

void paint_main_settings_update(paint::Painter& painter) {
    const update_state::UpdateState update = offered_update();
    auto in = fixture_inputs(&update);
    in.capturing = 0;
    // The height must equal the 780 in this scene's kScenes row, since that row sizes the surface.
    paint_settings(painter, 780, in);
}

void paint_main_overlay_layout(paint::Painter& painter) {
    ui::UiState state = settled_state(ui::Page::OverlayLayout);
    state.preview_state = ui::LayoutPreview::Recording;
    state.focused = ui::target::LayoutWidget{0};
    ui::FrameView view = signed_in_frame();
    settings::Settings s = settings::default_settings();
    s.layout.widgets[2].enabled = true;
    s.layout.opacity_percent = 75;
    settings::RegisteredHotkeys registered;
    // Registers every shortcut under its own binding, so the guide text is made from the default
    // keys with none refused.
    for (std::size_t i = 0; i < settings::kShortcutCount; ++i) registered[i] = s.bindings[i];
    const std::string guide = settings::shortcut_guide_text(s, registered);
    view.page_painter = [&](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float h) {
        config_ui::draw_overlay_layout_page(ui, p, w, h, s.layout, guide);
    };
    ui::draw_main_frame(state, painter, kW, kH, view);
}

constexpr Scene kScenes[] = {
    {"main-settings", "main window, Settings page", 1020, 690, paint_main_settings},
    {"main-settings-update", "main window, Settings page with an update offered and a key being captured", 1020, 780,
     paint_main_settings_update},
    {"main-overlay-layout", "main window, Overlay layout page in the Recording preview at 75% opacity", 1020, 690,
     paint_main_overlay_layout},
};

}  // namespace

std::span<const Scene> settings_scenes() { return kScenes; }

}  // namespace snapshot
