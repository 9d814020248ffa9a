#pragma once
// Threads of our own that carry a name the system tools show (top, ps -L,
// a debugger's thread list).

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Linux keeps at most 15 bytes of a thread's name and refuses a longer one:
// the name is cut to fit instead, never inside a UTF-8 sequence.
std::string fit_thread_name(std::string_view name);

// Starts a detached thread that names itself `name` (fitted as above) and
// runs `body`. Fails with the system's text when no thread can be made.
core::Result<void> start_named_thread(std::string_view name, std::function<void()> body);

// The calling thread's name as the system holds it.
std::string current_thread_name();

}  // namespace platform
