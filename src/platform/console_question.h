#pragma once
// The terminal's stand-in for a message box where none can be shown, shared
// by the backends' message boxes; not a role header.

#include <cstdio>
#include <string_view>

#include "platform/message_box.h"

namespace platform::detail {

// `text` and a line break, flushed at once.
void write_console_line(std::FILE* stream, std::string_view text);

// Asks `text` on standard error and reads the answer from standard input:
// "y" or "yes" in any case is Yes, anything else (end of input too) No. The
// caller has checked that standard input is a terminal.
BoxAnswer ask_on_console(std::string_view text);

}  // namespace platform::detail
