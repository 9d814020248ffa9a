#pragma once
// Command-line dispatch before the application starts: the same executable
// installs, repairs and removes itself.
//
// Interim: removal's two switches are handled earlier, by
// `run_installer_command` (command_line.h) from main(); until the setup
// window is built, every other command line lets the application run.

#include "core/result.h"

namespace installer {

enum class DispatchOutcome {
    Handled,   // setup or removal ran; the process ends
    Continue,  // the application starts
};

// Reads the process command line itself. An error carries the text to show
// alone in a message box.
inline core::Result<DispatchOutcome> dispatch_command_line() { return DispatchOutcome::Continue; }

}  // namespace installer
