// Start-up to the first painted frame, measured from outside: from starting
// the process until the header's colour is on the screen, then the window
// is closed and the process waited for. Each run gets a fresh
// application-data folder. The bare SDL window is the floor.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench_main.h"
#include "clip_library_fixture.h"
#include "program_runner.h"
#include "testing/temp_dir.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHeader = 0x131e2a;

std::filesystem::path beside_bench(const std::string& relative) {
    const char* dir = std::getenv("OSTREL_BINARY_DIR");
    if (!dir) throw std::runtime_error("set OSTREL_BINARY_DIR to the build folder");
    return std::filesystem::path(dir) / relative;
}

// One start: milliseconds from starting the process to its first painted
// frame, or none. The screen is polled every 2 ms. A fresh data folder
// unless one is given.
std::optional<double> first_frame_ms(x_probe::Connection& x, const std::filesystem::path& program,
                                     const std::string& title,
                                     std::optional<std::filesystem::path> data_home = std::nullopt) {
    testing_support::TempDir data;
    const auto start = std::chrono::steady_clock::now();
    program_runner::Program running(program, {{"XDG_DATA_HOME", data_home.value_or(data.path()).string()}});
    std::optional<x_probe::WindowInfo> window;
    while (!window && std::chrono::steady_clock::now() - start < 30s) {
        for (const auto& w : x.find_windows(title)) {
            if (!w.dialog && x.pixel(w.x + 600, w.y + 20) == kHeader) window = w;
        }
        if (!window) std::this_thread::sleep_for(2ms);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!window) return std::nullopt;
    x.request_close(window->id);
    if (running.wait_exit(10s) != std::optional<int>(0)) return std::nullopt;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void measure_first_frame(benchmark::State& state, const std::filesystem::path& program, const std::string& title) {
    x_probe::Connection x;
    for (auto _ : state) {
        testing_support::TempDir data;
        const auto start = std::chrono::steady_clock::now();
        program_runner::Program running(program, {{"XDG_DATA_HOME", data.path().string()}});
        const auto window = x_probe::wait_for(
            [&]() -> std::optional<x_probe::WindowInfo> {
                for (const auto& w : x.find_windows(title)) {
                    if (!w.dialog && x.pixel(w.x + 600, w.y + 20) == kHeader) return w;
                }
                return std::nullopt;
            },
            30s);
        const auto end = std::chrono::steady_clock::now();
        if (!window) {
            state.SkipWithError("no painted window");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        x.request_close(window->id);
        if (running.wait_exit(10s) != std::optional<int>(0)) {
            state.SkipWithError("the program did not exit cleanly");
            break;
        }
    }
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    measure_first_frame(state, beside_bench("src/ostrel-companion"), "Ostrel Companion");
}
void BM_BareSdlWindowFirstFrame(benchmark::State& state) {
    measure_first_frame(state, beside_bench("bench/app/app_bare_window"), "Bare baseline");
}

BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareSdlWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The two arms of a pair, the first one first in odd runs and second in
// even ones: a start warms the page cache and the fonts' files for the
// start after it, and the machine's load drifts within a pair.
template <class First, class Second>
void in_turn(int run, First first, Second second) {
    if (run % 2 == 1) {
        first();
        second();
    } else {
        second();
        first();
    }
}

}  // namespace

// startup_bench pairs N: N interleaved starts of the program and of the
// bare window, the program first in odd runs, one line each: "startup
// <run> <program ms> <bare ms>".
// startup_bench library CLIPS N: N interleaved starts of the program over a
// library of CLIPS clips with side files and over an empty one, one line
// each: "library <run> <ms with the clips> <ms empty>".
int bench::run_benchmark(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "library") {
        x_probe::Connection x;
        const auto clips = static_cast<std::size_t>(std::atoll(argv[2]));
        const int runs = std::atoi(argv[3]);
        testing_support::TempDir full;
        bench_fixture::fill_clip_library(full.path() / "Ostrel Companion" / "Clips", clips);
        for (int run = 1; run <= runs; ++run) {
            std::optional<double> with_clips, empty;
            const auto start_full = [&] {
                with_clips = first_frame_ms(x, beside_bench("src/ostrel-companion"), "Ostrel Companion", full.path());
            };
            const auto start_empty = [&] {
                empty = first_frame_ms(x, beside_bench("src/ostrel-companion"), "Ostrel Companion");
            };
            in_turn(run, start_full, start_empty);
            if (!with_clips || !empty) {
                std::fprintf(stderr, "no painted window or no clean exit\n");
                return 1;
            }
            std::printf("library %d %.1f %.1f\n", run, *with_clips, *empty);
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "pairs") {
        x_probe::Connection x;
        const int runs = std::atoi(argv[2]);
        for (int run = 1; run <= runs; ++run) {
            std::optional<double> ours, bare;
            in_turn(
                run, [&] { ours = first_frame_ms(x, beside_bench("src/ostrel-companion"), "Ostrel Companion"); },
                [&] { bare = first_frame_ms(x, beside_bench("bench/app/app_bare_window"), "Bare baseline"); });
            if (!ours || !bare) {
                std::fprintf(stderr, "no painted window or no clean exit\n");
                return 1;
            }
            std::printf("startup %d %.1f %.1f\n", run, *ours, *bare);
            std::fflush(stdout);
        }
        return 0;
    }
    return bench::run_registered_benchmarks(argc, argv);
}
