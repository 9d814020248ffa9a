#include <cstdlib>

#include "app/entry.h"
#include "platform/process.h"

int main() {
    platform::ignore_sigpipe();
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
    // already released, so the process ends without running them.
    std::quick_exit(status);
}
