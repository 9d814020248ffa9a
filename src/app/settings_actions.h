#pragma once
// The shell's side of the Settings and Overlay layout pages: their targets
// applied to the settings (saved, with the global shortcuts brought in
// line), the capture of a new shortcut from the keyboard, and the layout
// editor's drags and arrow-key nudges.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/app.h"
#include "config_ui/layout_editor.h"
#include "config_ui/settings_page.h"
#include "platform/event_loop.h"
#include "settings/settings_controller.h"

namespace app {

// A change of the Settings or Overlay layout page, applied and saved: false
// (nothing done) while signed out.
bool apply_settings_change(App& app, const settings::SettingsChange& change);
// An opacity button of the Overlay layout page: the opacity plus the step,
// saturating at 0 and 255 and then capped at 100. False (nothing done)
// while signed out or off that page.
bool step_overlay_opacity(App& app, std::int8_t step);

// What the Settings page shows of the application this frame.
config_ui::SettingsPageInputs settings_page_inputs(const App& app);

// Paints the Settings or the Overlay layout page; other pages draw nothing
// here.
// `drag` is the layout drag in progress, whose placements the preview
// shows instead of the stored ones.
void draw_settings_pages(const App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float w, float h,
                         const config_ui::LayoutDrag* drag);

// The key handling while a shortcut is being captured: true when the key
// was taken (capture active). Bare modifiers are ignored, Escape without
// modifiers ends the capture, any other accepted key is offered to the
// captured action (a refusal keeps the capture going).
bool handle_shortcut_capture_key(App& app, const platform::KeyInput& key);

// The game preview of the Overlay layout page in the main window, none
// when the page, a pending confirmation or a missing window hides it.
std::optional<paint::Rect> layout_preview_rect(const App& app);

// A press on a layout widget's region: the drag, when the pointer is on an
// enabled widget; the widget is then focused.
std::optional<config_ui::LayoutDrag> begin_layout_drag(App& app, paint::Rect preview, std::uint8_t widget);
// The pointer moved during a drag: the drag's placements follow it (the
// settings stay as they are until the release).
void follow_layout_drag(App& app, config_ui::LayoutDrag& drag, paint::Rect preview);
// The release ends the drag: the placements are saved when they changed.
void finish_layout_drag(App& app, const config_ui::LayoutDrag& drag);

// One arrow-key step of a widget, saved when it moved. True when saved.
bool nudge_layout(App& app, std::size_t widget, int step_x, int step_y, bool coarse);
// The arrow keys on the Overlay layout page with a widget focused: true
// when the key was taken (whether or not the widget could move).
bool handle_layout_nudge_key(App& app, const platform::KeyInput& key);

}  // namespace app
