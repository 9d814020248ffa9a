#include "app/entry.h"

#include "app/run_app.h"
#include "installer/dispatch.h"
#include "platform/message_box.h"

namespace app {

int run_program() {
    auto dispatched = installer::dispatch_command_line();
    if (!dispatched.ok()) {
        platform::show_error_box(dispatched.error().message);
        return 1;
    }
    if (*dispatched == installer::DispatchOutcome::Handled) return 0;

    auto ran = run_app();
    if (!ran.ok()) {
        platform::show_error_box("Ostrel Companion could not start.\n\n" + ran.error().message);
        return 1;
    }
    return *ran == AppExit::Normal ? 0 : 1;
}

}  // namespace app
