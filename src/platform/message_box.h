#pragma once
// Modal error boxes with no owner window. They work before any window
// exists and after the event loop has ended.

#include <string_view>

namespace platform {

// Shows `text` (UTF-8) with the error icon and the caption
// "Ostrel Companion"; returns when the user dismisses it.
void show_error_box(std::string_view text);

}  // namespace platform
