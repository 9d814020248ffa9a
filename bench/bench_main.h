#pragma once
// Every benchmark program starts in the one `main` of bench_main.cpp, which
// sets up the process as the program's own `main` does before anything else
// runs (`platform::set_up_process`), so that what a benchmark measures runs
// on the allocator settings and the signal handling the program ships with.
// A benchmark program defines `run_benchmark` instead of `main`.

namespace bench {

// The benchmark program's own start, called by the shared `main`.
int run_benchmark(int argc, char** argv);

// Runs the benchmarks registered with Google Benchmark's macros, with its
// flags from the command line: the whole `run_benchmark` of a program that
// has nothing else to do.
int run_registered_benchmarks(int argc, char** argv);

}  // namespace bench
