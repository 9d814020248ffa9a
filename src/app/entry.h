#pragma once
// The program's entry: the installer sees the command line first; only when
// it hands the run back does the application start.

namespace app {

// Returns the process exit status: 0 when everything went well, 1 after an
// error box (a failure must not look like success to whoever started us).
int run_program();

}  // namespace app
