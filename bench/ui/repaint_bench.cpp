// Per-frame times of a full repaint of the 1020 × 690 main window, as the
// program paints after every event: into the previous frame's surface, with
// resources (text layouts, kept layers, the backdrop's copy) that live from
// frame to frame.
//
//   repaint_bench [FRAMES] [SCENE...]   (FRAMES default 300, after 20 not counted)
//
// Without scenes: frame, sidebar, header and the Recorder page on a settled
// state through render_main_window, and prints
// "repaint <p50 wall> <p95 wall> <p50 thread cpu> <p95 thread cpu>" in
// milliseconds. With scenes (snapshot scene names, such as main-landing,
// main-studio-edit, review-evidence): one line per scene,
// "repaint <scene> <p50 wall> <p95 wall> <p50 thread cpu> <p95 thread cpu>".
// A scrolling scene (report-cadet-checklist-scrolling) is moved by three
// pixels every frame, down to its end and up again.
// A scene builds its view state in each frame as the snapshot tool does,
// which is small beside the painting; the report pages' scripted reports
// (parsed panel answers) are built once, as the window keeps its report. The scenes are pages of the main
// window, so, as there, the backdrop covers the old frame instead of the
// surface being cleared first.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_main.h"
#include "capture_ui/capture_pages.h"
#include "paint/graphics_resources.h"
#include "scene_state.h"
#include "scenes.h"
#include "testing/capture_frame.h"
#include "ui/main_frame.h"

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Times `frames` calls after 20 not counted; false when a frame failed.
bool measure(int frames, const std::string& label, const std::function<bool()>& frame) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < frames + 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        const bool painted = frame();
        const double cpu_end = thread_cpu_ms();
        const auto end = std::chrono::steady_clock::now();
        if (!painted) return false;
        if (i < 20) continue;
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(cpu_end - cpu_start);
    }
    std::printf("repaint%s %.3f %.3f %.3f %.3f\n", label.c_str(), percentile(wall, 0.5), percentile(wall, 0.95),
                percentile(cpu, 0.5), percentile(cpu, 0.95));
    return true;
}

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    auto resources = paint::init_graphics_resources();
    if (!resources) {
        std::fprintf(stderr, "%s\n", resources.error().message.c_str());
        return 1;
    }
    if (argc <= 2) {
        ui::UiState ui;
        ui.page = ui::Page::Recorder;
        ui::FrameView view;
        view.member_name = "Jonas Ärmel";
        capture_ui::CaptureView capture;
        capture.ffmpeg_available = capture.clips_folder_available = capture.game_found = true;
        capture.overlay_state = capture_ui::OverlayState::Off;
        for (int i = 0; i < 4; ++i) capture.local_clips.push_back({core::Uuid::random_v4(), 12'000'000, {}});
        view = test_setup::with_capture(std::move(view), std::move(capture));
        std::optional<paint::Surface> previous;
        const bool ok = measure(frames, "", [&] {
            auto surface = ui::render_main_window(*resources, 1020, 690, 1.0f, ui, view, std::move(previous));
            if (!surface) {
                std::fprintf(stderr, "%s\n", surface.error().message.c_str());
                return false;
            }
            previous = std::move(surface).value();
            return true;
        });
        return ok ? 0 : 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        int width = 0, height = 0;
        std::function<void(paint::Painter&)> paint_frame;
        // A scrolling scene moves down to its end and up again, three pixels
        // a frame.
        float offset = 0, step = 3;
        const auto scrolling = std::ranges::find(snapshot::scrolling_scenes(), name, &snapshot::ScrollingScene::name);
        if (scrolling != snapshot::scrolling_scenes().end()) {
            width = scrolling->width;
            height = scrolling->height;
            paint_frame = [&, scrolling](paint::Painter& painter) {
                const float end = scrolling->paint(painter, offset);
                if (offset + step > end || offset + step < 0) step = -step;
                offset = std::clamp(offset + step, 0.0f, end);
            };
        } else if (const snapshot::Scene* scene = snapshot::find_scene(name)) {
            width = scene->width;
            height = scene->height;
            paint_frame = scene->paint;
        } else {
            std::fprintf(stderr, "no scene %s\n", name.c_str());
            return 2;
        }
        auto surface = paint::create_surface(width, height);
        if (!surface) {
            std::fprintf(stderr, "%s\n", surface.error().message.c_str());
            return 1;
        }
        const bool ok = measure(frames, " " + name, [&] {
            auto painter = paint::begin_painting(*surface, *resources, 1.0f, paint::SurfaceStart::Covered);
            if (!painter) return false;
            paint_frame(*painter);
            painter->end();
            return true;
        });
        if (!ok) return 1;
    }
    return 0;
}
