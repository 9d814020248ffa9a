/*
 * Turns a failed start into an error box and status 1; an exit other than Normal gives 1 without a
 * box.
 */
#include "app/entry.h"

#include "app/run_app.h"
#include "platform/message_box.h"

namespace app {

int run_program() {
    auto ran = run_app();
    if (!ran.ok()) {
        platform::show_error_box("Ostrel Companion could not start.\n\n" + ran.error().message);
        return 1;
    }
    return *ran == AppExit::Normal ? 0 : 1;
}

}  // namespace app
