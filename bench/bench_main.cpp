/*
 * Process setup runs first, then the linked run_benchmark supplies the exit status.
 */
#include "bench_main.h"

#include "platform/process_setup.h"

int main(int argc, char** argv) {
    platform::set_up_process();
    return bench::run_benchmark(argc, argv);
}
