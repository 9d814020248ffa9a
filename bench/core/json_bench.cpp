// One object of N keys, read by the byte-ordered and the declared-order
// parser. Compare the time per key across N: it must stay flat for both.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "core/json.h"

namespace {

std::string object_of(std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        text += "\"key" + std::to_string(count - i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

void sorted_parse(benchmark::State& state) {
    const std::string text = object_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(core::parse_json(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void declared_order_parse(benchmark::State& state) {
    const std::string text = object_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(core::parse_json_ordered(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(sorted_parse)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(declared_order_parse)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
int bench::run_benchmark(int argc, char** argv) { return bench::run_registered_benchmarks(argc, argv); }
