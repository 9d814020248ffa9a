// capture_bench: the capture path on a real game window.
//
//   capture_bench record WINDOW FRAMES FOLDER   a whole recording (capture,
//       writer thread, FFmpeg encode, probe, publish) of exactly FRAMES
//       frames into FOLDER, as the recording job makes it
//   capture_bench grab WINDOW FRAMES            the capture loop alone, the
//       frames handed to a writer thread that drops them
//   capture_bench [benchmark flags]             per-frame timings; the window
//       comes from $OSTREL_BENCH_WINDOW
//
// WINDOW is an X window id ("0x..."); it must pass the game test.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench_main.h"
#include "capture/capture_loop.h"
#include "capture/frame_writer.h"
#include "capture/recording_job.h"
#include "capture/window_source.h"
#include "platform/game_window.h"
#include "platform/window_capture.h"

namespace {

std::optional<platform::GameWindow> game_from(const char* text) {
    if (text == nullptr) return std::nullopt;
    return platform::find_game_window(std::strtoull(text, nullptr, 16));
}

// Raises the stop flag once `frames` frames were written, so both arms of a
// comparison handle exactly the same number of frames. The loop takes at
// most one frame per 33 ms, so the watcher looks often only once the last
// frame is near: waking every few milliseconds throughout would be a share
// of the recording's CPU that the program itself does not have.
std::thread stop_after(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<std::atomic<std::uint32_t>> counter,
                       std::uint32_t frames) {
    return std::thread([=] {
        for (std::uint32_t seen = counter->load(); seen < frames && !stop->load(); seen = counter->load()) {
            const std::uint32_t more = frames - seen;
            // At most half a second at a time: a recording that fails early
            // is not kept waiting for the watcher.
            std::this_thread::sleep_for(
                more > 1 ? std::min(std::chrono::milliseconds(33) * (more - 1), std::chrono::milliseconds(500))
                         : std::chrono::milliseconds(5));
        }
        stop->store(true);
    });
}

int record(const platform::GameWindow& game, std::uint32_t frames, const char* folder) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto counter = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::thread watcher = stop_after(stop, counter, frames);
    auto result = capture::record_clip(capture::RecordingJob{folder, stop, counter, game}, [](bool) {});
    stop->store(true);
    watcher.join();
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        return 1;
    }
    std::printf("%s %u frames\n", result->hyphenated().c_str(), counter->load());
    // Our own CPU time, FFmpeg's apart (it has been reaped, and is counted
    // only under the children).
    rusage own{};
    if (getrusage(RUSAGE_SELF, &own) == 0) {
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        std::printf("own_cpu_s %.4f\n", seconds(own.ru_utime) + seconds(own.ru_stime));
    }
    // Our own peak, FFmpeg's apart, for the benchmark's memory row.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) std::printf("peak_rss_kib %ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
    }
    return 0;
}

int grab(const platform::GameWindow& game, std::uint32_t frames) {
    auto capture = platform::WindowCapture::open(game);
    if (!capture) {
        std::fprintf(stderr, "%s\n", capture.error().message.c_str());
        return 1;
    }
    auto size = (*capture)->size();
    std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    const std::size_t depth = capture::QueuedFrameWriter::depth_for(bytes);
    // As the recording job: frames are held in the server's buffers, not copied.
    (*capture)->allow_buffers(depth + 2);
    capture::WindowFrameSource source(std::move(capture).value());
    capture::QueuedFrameWriter writer(bytes, depth, [](std::span<const std::uint8_t> frame) {
        benchmark::DoNotOptimize(frame.data());
        return core::success();
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto counter = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::thread watcher = stop_after(stop, counter, frames);
    auto looped = capture::capture_clip_frames(source, *stop, *counter, writer, nullptr);
    stop->store(true);
    watcher.join();
    auto drained = writer.finish();
    if (!looped || !drained) {
        std::fprintf(stderr, "%s\n", (!looped ? looped.error() : drained.error()).message.c_str());
        return 1;
    }
    std::printf("%u frames\n", counter->load());
    return 0;
}

// One turn of the loop's work for a fresh frame: take it from the server
// and queue a copy of it for the writer thread. The writer drops frames, so
// the figure is ours alone, not the encoder's.
void BM_GrabAndHandOff(benchmark::State& state) {
    auto game = game_from(std::getenv("OSTREL_BENCH_WINDOW"));
    if (!game) {
        state.SkipWithError("set OSTREL_BENCH_WINDOW to the fake game's window id");
        return;
    }
    auto capture = platform::WindowCapture::open(*game);
    if (!capture || !(*capture)->start()) {
        state.SkipWithError("the window cannot be captured");
        return;
    }
    auto size = (*capture)->size();
    const std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    capture::QueuedFrameWriter writer(bytes, capture::QueuedFrameWriter::depth_for(bytes),
                                      [](std::span<const std::uint8_t>) { return core::success(); });
    for (auto _ : state) {
        // The game draws at 60 frames a second: a fresh frame is never far.
        for (;;) {
            auto frame = (*capture)->next_frame();
            if (!frame) {
                state.SkipWithError(frame.error().message.c_str());
                return;
            }
            if (frame->has_value()) break;
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            state.ResumeTiming();
        }
        if (!writer.write_frame((*capture)->pixels(), false)) {
            state.SkipWithError("hand-off failed");
            return;
        }
    }
    (void)writer.finish();
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
}
BENCHMARK(BM_GrabAndHandOff)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "record" || std::string(argv[1]) == "grab")) {
        std::string mode = argv[1];
        if ((mode == "record" && argc != 5) || (mode == "grab" && argc != 4)) {
            std::fprintf(stderr, "usage: capture_bench record WINDOW FRAMES FOLDER | grab WINDOW FRAMES\n");
            return 2;
        }
        auto game = game_from(argv[2]);
        if (!game) {
            std::fprintf(stderr, "%s is not a game window\n", argv[2]);
            return 1;
        }
        auto frames = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        return mode == "record" ? record(*game, frames, argv[4]) : grab(*game, frames);
    }
    return bench::run_registered_benchmarks(argc, argv);
}
