// One object of N keys, read by the byte-ordered and the declared-order
// parser. The time per key grows with N, but slowly: not with N itself, as
// it would if each new key were looked up among the members before it (100
// times from 2,000 keys to 200,000). In runs at nice 10 on a loaded 8-core
// machine the rate at 200,000 keys was, in the median, about 0.6 of that at
// 2,000 in byte order and about 0.3 in declared order, as the tree and the
// set of keys seen outgrow the processor's caches (and, beyond the
// allocator's limit on kept free memory, come back from the system as
// fresh pages each parse); from 1,000,000 keys to 2,000,000 it fell by a
// twentieth and a sixth, where a quadratic parse's would halve.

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
