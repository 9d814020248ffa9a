#pragma once
// Mouse and keyboard of the current window: the interaction state's slots,
// the palette's keys and text, activation of targets, and the borderless
// window's title-bar drag and edge resize.

#include <chrono>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

void handle_pointer_moved(App& app, float x, float y);
void handle_pointer_left(App& app);
void handle_mouse_input(App& app, platform::ActiveEventLoop& loop, const platform::window_event::MouseInput& input);
void handle_wheel(App& app, const platform::window_event::Wheel& wheel);
void handle_key_input(App& app, platform::ActiveEventLoop& loop, const platform::KeyInput& key);
void handle_text_input(App& app, std::string_view text);
void handle_focus_lost(App& app);
// The keys of an open review (see `take_review_key`): Escape outside typing
// closes the review through the dispatcher, so the guards that hold for
// "Back to record" hold for the key. True when the key was the review's.
bool handle_review_key(App& app, platform::ActiveEventLoop& loop, platform::NamedKey key);
// The pointer's shape over (x, y): resize arrows on the main window's
// edges, an open hand over a layout widget, a hand over any target.
platform::PointerShape cursor_at(const App& app, float x, float y);

// The edge or corner of a w × h logical client area a point is on (5 px),
// none while maximised.
std::optional<platform::ResizeDirection> resize_direction_at(float x, float y, float w, float h, bool maximized);
// At most 450 ms apart (a clock that went back counts as 0) and under 5
// logical pixels apart on each axis.
bool is_double_click(std::chrono::steady_clock::duration elapsed, float dx, float dy);
// Whether a press at (x, y) is in the title-bar drag zone of a window w wide.
bool in_title_drag_zone(float x, float y, float w);
// Whether that press moves the window: in the zone, not on a hit target
// (the "Commands" button lies in the zone), no confirmation pending.
bool starts_title_drag(float x, float y, float w, bool on_target, bool confirmation_pending);

}  // namespace app
