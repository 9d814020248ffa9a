/*
 * Runs the registered Google Benchmark cases as the command-line flags select.
 */
#include <benchmark/benchmark.h>

#include "bench_main.h"

namespace bench {

// What BENCHMARK_MAIN's `main` does.
int run_registered_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so any left are errors.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
