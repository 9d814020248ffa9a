/*
 * Turns the platform's yes or no into a Result carrying a fixed sentence, and labels clips through
 * format_local.
 */
#include "core/shell_helpers.h"

#include "platform/shell.h"

namespace core {

Result<void> open_in_default_app(std::string_view target) {
    if (!platform::open_with_default_handler(target)) return Error{kCouldNotOpenItem};
    return success();
}

std::string format_local_time(SystemTime created) { return "Clip \u00b7 " + format_local(created, "%d %b, %H:%M:%S"); }

}  // namespace core
