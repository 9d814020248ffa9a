#pragma once
// What the parts of the shell ask of the current window, from the App's
// state alone: its scale, which text field has the keyboard, and so whether
// the input method and the command palette may be used now. It sits below
// every part, so a part asks here rather than of the dispatcher, the event
// handlers or the main window.

#include "app/app.h"

namespace app {

// The in-game workspace's UI scale: the window scale, reduced so the frame
// keeps at least 790 x 610 logical pixels, never below 0.01.
double workspace_scale_factor(double scale, int width, int height);
// Device pixels per logical pixel of the current window: its DPI scale, or
// the in-game workspace's fitted scale; 1 without a window.
double ui_scale(const App& app);

// A report field or the records search has the keyboard on a report page.
bool report_text_entry_active(const App& app);
// The moment-name editor has the keyboard (it is open on the studio page).
bool moment_name_editor_active(const App& app);
// A text field outside the palette has the keyboard: a report field, the
// records search, the review's draft or the studio's moment name.
bool text_field_active(const App& app);

// Whether the input method may be used now (palette open, or editing).
bool ime_allowed(const App& app);
// Tells the current window; every change of what has the keyboard ends so.
void sync_ime_allowed(App& app);

// The palette stays as it is while the member cannot use it: signed out, a
// quit waiting, the evidence panel shown, a shortcut being captured, the
// signature dialog open, a confirmation pending, or a report field, the
// records search or a review text taking the keyboard.
bool palette_refused(const App& app);

}  // namespace app
