#pragma once
// The system clipboard's text, read on the UI thread once the event loop
// has set up the windowing system.

#include <optional>
#include <string>

namespace platform {

// At most 16,384 UTF-16 units of the clipboard's text, cut at the first NUL,
// invalid sequences replaced by U+FFFD. None when there is no text, the text
// is empty or the clipboard cannot be read.
std::optional<std::string> read_clipboard_text();

}  // namespace platform
