#include "bench_main.h"

#include "platform/memory.h"
#include "platform/process.h"

// What src/main.cpp sets for the whole process before anything of the
// program runs; a setting added there belongs here too.
int main(int argc, char** argv) {
    platform::limit_retained_free_memory();
    platform::ignore_sigpipe();
    return bench::run_benchmark(argc, argv);
}
