#pragma once
// What the program sets for its whole process before anything of it runs:
// the program's `main` and the benchmarks' one `main` both call it, so that
// what a benchmark measures runs as the program does.

namespace platform {

// Keeps the allocator from holding on to freed memory
// (`limit_retained_free_memory`, memory.h) and ignores SIGPIPE
// (`ignore_sigpipe`, process.h). Called once, first thing, before any thread
// of our own starts.
void set_up_process();

}  // namespace platform
