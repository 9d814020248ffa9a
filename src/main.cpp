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
    // Every thread of ours has ended and been joined, and everything of ours
    // is released: the libraries' exit handlers (the HTTP and TLS libraries,
    // the font system) would only tear down state that nothing uses any
    // more, so the process ends without running them. (_Exit rather than
    // quick_exit: nothing registers a quick-exit handler, and Windows' C
    // runtime has no quick_exit.)
    std::_Exit(status);
}
