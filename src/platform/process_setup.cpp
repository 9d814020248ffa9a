/*
 * Applies two process-wide settings in one call, returning no status.
 */
#include "platform/process_setup.h"

#include "platform/memory.h"
#include "platform/process.h"

namespace platform {

void set_up_process() {
    limit_retained_free_memory();
    ignore_sigpipe();
}

}  // namespace platform
