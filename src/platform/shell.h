#pragma once

#include <string_view>

#include "core/result.h"

namespace platform {

// Hands a file, folder or absolute web address to the desktop's default
// handler (xdg-open). The result says whether the handler could be started.
core::Result<void> open_with_default_handler(std::string_view target);

}  // namespace platform
