// One full repaint of the 1020 × 690 main window, as every redraw does it:
// render_main_window with the frame and a page, on a settled state (the
// backdrop then comes from its cache) and in the middle of a page
// transition (the page is clipped, shifted and veiled). The painter's
// "overview" scene of the same size is the peer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

#include "bench_main.h"
#include "capture_ui/capture_pages.h"
#include "scene_state.h"
#include "scenes.h"
#include "testing/capture_frame.h"
#include "ui/main_frame.h"

namespace {

using namespace std::chrono_literals;

paint::GraphicsResources& resources() {
    static auto r = paint::init_graphics_resources();
    return *r;
}

ui::FrameView view_for(ui::Page page) {
    ui::FrameView view;
    view.member_name = "Jonas Ärmel";
    capture_ui::CaptureView capture;
    capture.ffmpeg_available = capture.clips_folder_available = capture.game_found = true;
    capture.overlay_state = capture_ui::OverlayState::Off;
    for (int i = 0; i < 4; ++i) capture.local_clips.push_back({core::Uuid::random_v4(), 12'000'000, {}});
    (void)page;
    return test_setup::with_capture(std::move(view), std::move(capture));
}

void repaint(benchmark::State& state, ui::Page page, bool transition) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    ui::UiState ui;
    ui.page = page;
    const ui::FrameView view = view_for(page);
    const int w = static_cast<int>(1020 * scale);
    const int h = static_cast<int>(690 * scale);
    (void)ui::render_main_window(resources(), w, h, scale, ui, view);
    for (auto _ : state) {
        if (transition) {
            ui.page_transition.start = ui.clock() - 60ms;
            ui.page_transition.from = 0;
            ui.page_transition.to = 1;
        }
        auto surface = ui::render_main_window(resources(), w, h, scale, ui, view);
        benchmark::DoNotOptimize(surface->data());
    }
}

void BM_RepaintRecorder(benchmark::State& state) { repaint(state, ui::Page::Recorder, false); }
void BM_RepaintRecordings(benchmark::State& state) { repaint(state, ui::Page::Recordings, false); }
void BM_RepaintRecorderInTransition(benchmark::State& state) { repaint(state, ui::Page::Recorder, true); }

void BM_PaintOverviewScene(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const snapshot::Scene& scene = *snapshot::find_scene("overview");
    (void)snapshot::render_scene(scene, resources(), scale);
    for (auto _ : state) {
        auto surface = snapshot::render_scene(scene, resources(), scale);
        benchmark::DoNotOptimize(surface->data());
    }
}

BENCHMARK(BM_RepaintRecorder)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintRecordings)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintRecorderInTransition)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOverviewScene)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

int bench::run_benchmark(int argc, char** argv) { return bench::run_registered_benchmarks(argc, argv); }
