// One full paint of a 1020 × 690 frame (the snapshot tool's "overview"
// scene: cards, figure cards, a list with PNG thumbnails, icons, artwork,
// glows, gradients, wrapped and ellipsized text), against two peers on the
// same machine: the same picture drawn with plain cairo and pango calls,
// and cairo's own PNG write of the frame.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include "bench_main.h"
#include "paint/png.h"
#include "plain_cairo_overview.h"
#include "scenes.h"

namespace {

paint::GraphicsResources& resources() {
    static auto r = paint::init_graphics_resources();
    return *r;
}

const snapshot::Scene& overview() { return *snapshot::find_scene("overview"); }

void BM_PaintOverview(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    (void)snapshot::render_scene(overview(), resources(), scale);  // warm the caches and fonts
    for (auto _ : state) {
        auto surface = snapshot::render_scene(overview(), resources(), scale);
        benchmark::DoNotOptimize(surface->data());
    }
}
BENCHMARK(BM_PaintOverview)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// Each frame re-scales the artwork from the full-size images: what the
// artwork cache saves.
void BM_PaintOverviewColdArtworkCache(benchmark::State& state) {
    for (auto _ : state) {
        resources().artwork_cache.clear();
        resources().pictures.clear();
        auto surface = snapshot::render_scene(overview(), resources(), 1.0f);
        benchmark::DoNotOptimize(surface->data());
    }
}
BENCHMARK(BM_PaintOverviewColdArtworkCache)->Unit(benchmark::kMillisecond);

void BM_PlainCairoOverview(benchmark::State& state) {
    bench_peer::PlainAssets assets = bench_peer::make_plain_assets(snapshot::sample_png());
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1020, 690);
    bench_peer::paint_plain_overview(target, assets);
    for (auto _ : state) {
        bench_peer::paint_plain_overview(target, assets);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(target);
    bench_peer::free_plain_assets(assets);
}
BENCHMARK(BM_PlainCairoOverview)->Unit(benchmark::kMillisecond);

void BM_CairoPngWriteOfTheFrame(benchmark::State& state) {
    auto surface = snapshot::render_scene(overview(), resources(), 1.0f);
    for (auto _ : state) {
        auto png = paint::encode_png(*surface);
        benchmark::DoNotOptimize(png->data());
    }
}
BENCHMARK(BM_CairoPngWriteOfTheFrame)->Unit(benchmark::kMillisecond);

void BM_InitGraphicsResources(benchmark::State& state) {
    for (auto _ : state) {
        auto r = paint::init_graphics_resources();
        benchmark::DoNotOptimize(r.ok());
    }
}
BENCHMARK(BM_InitGraphicsResources)->Unit(benchmark::kMillisecond);

}  // namespace

int bench::run_benchmark(int argc, char** argv) { return bench::run_registered_benchmarks(argc, argv); }
