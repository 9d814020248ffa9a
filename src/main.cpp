#include <cstdlib>

#include "app/entry.h"
#include "installer/command_line.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    platform::set_up_process();
    // Setup and removal run before anything of the application is built.
    if (auto status = installer::run_installer_command(argc, argv)) return *status;
    int status = 0;
    try {
        status = app::run_program();
    } catch (...) {
        // Reaching here has unwound the stack: the application object is torn
        // down, previews deleted and the instance lock released. The failure
        // then ends the process as an unhandled exception does.
        throw;
    }
    // Worker threads are never joined, and one may still be inside the HTTP
    // or TLS library (an update check waiting on DNS). The libraries' exit
    // handlers would tear their state down under it; everything of ours is
    // already released, so the process ends without running them. (_Exit
    // rather than quick_exit: nothing registers a quick-exit handler, and
    // Windows' C runtime has no quick_exit.)
    std::_Exit(status);
}
