#pragma once
// Modal error boxes with no owner window. They work before any window
// exists and after the event loop has ended.

#include <string_view>

namespace platform {

// Shows `text` (UTF-8) with the error icon and the caption
// "Ostrel Companion"; returns when the user dismisses it.
void show_error_box(std::string_view text);

// An information box with an OK button and the given caption.
void show_info_box(std::string_view caption, std::string_view text);

// A question with the buttons Yes and No; No is the default (Return) and
// the answer of Escape or closing the box. True exactly when Yes was chosen.
bool ask_yes_no_box(std::string_view caption, std::string_view text);

}  // namespace platform
