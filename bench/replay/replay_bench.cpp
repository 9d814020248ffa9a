// replay_bench: the instant-replay buffer on a real game window.
//
//   replay_bench buffer WINDOW FRAMES
//       buffers until FRAMES frames went to FFmpeg, then stops; run it
//       under /usr/bin/time for its CPU (FFmpeg included)
//   replay_bench save WINDOW SECONDS SAVES CLIPS
//       buffers, and once SECONDS seconds are buffered makes SAVES saves of
//       60 seconds into CLIPS, 10 seconds apart, while the buffer runs on. For each,
//       apart: the wait for FFmpeg to close the segment that is open at the
//       request (a save must have it, as the buffer's own segment length
//       sets: time of the moment, not work), then the wall and CPU time of
//       the save's own work (FFmpeg and FFprobe included), the clip's
//       length and size, and the bytes the save wrote (its thread and
//       its children, counted apart from the buffer's threads). The join's `-movflags +faststart` writes the clip and
//       then rewrites it with its index in front, so about twice the clip's
//       size is written.
//
// WINDOW is an X window id ("0x..."); it must pass the game test. The
// replay folder is made in $XDG_DATA_HOME.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_main.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "platform/game_window.h"
#include "recording_tools/replay_buffer.h"
#include "recording_tools/replay_save.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace recording_tools;

std::optional<platform::GameWindow> game_from(const char* text) {
    return platform::find_game_window(std::strtoull(text, nullptr, 16));
}

// CPU seconds (user + system) of the calling thread and of the reaped
// children: a save's own work, whatever else the machine runs.
double save_cpu_seconds() {
    auto seconds = [](const rusage& usage) {
        return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    };
    rusage thread{}, children{};
    getrusage(RUSAGE_THREAD, &thread);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(thread) + seconds(children);
}

// Bytes passed to write(), as a /proc io file counts them.
std::uint64_t wchar_in(const std::filesystem::path& io_file) {
    std::ifstream io(io_file);
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

// Bytes the calling thread and its reaped children (the save's FFmpeg and
// FFprobe) passed to write(): the process's count less that of every other
// live thread, read until no other thread wrote in between. The buffer's
// threads write every frame into FFmpeg's pipe meanwhile (8 MB a frame at
// 1080p, about a 60-second clip's size): counted apart rather than
// estimated from a frame count, they cannot move the figure.
std::uint64_t save_bytes_written() {
    const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    const auto others = [&] {
        std::uint64_t sum = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            if (task.path().filename() != self) sum += wchar_in(task.path() / "io");
        }
        return sum;
    };
    for (;;) {
        const std::uint64_t before = others();
        const std::uint64_t total = wchar_in("/proc/self/io");
        if (others() == before) return total - before;
    }
}

struct Running {
    std::shared_ptr<ReplayShared> shared;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> frames{0};
    std::optional<core::Result<void>> ended;
    std::thread thread;
};

bool start(Running& run, const platform::GameWindow& game) {
    auto session = prepare_replay_session();
    if (!session) {
        std::fprintf(stderr, "%s\n", session.error().message.c_str());
        return false;
    }
    run.shared = std::move(session).value();
    run.thread = std::thread([&run, game] { run.ended = run_replay_buffer(run.shared, game, run.stop, run.frames); });
    return true;
}

int finish(Running& run) {
    run.stop = true;
    run.thread.join();
    if (!run.ended || !*run.ended) {
        std::fprintf(stderr, "%s\n", run.ended ? run.ended->error().message.c_str() : "no result");
        return 1;
    }
    return 0;
}

int buffer(const platform::GameWindow& game, std::uint32_t frames) {
    Running run;
    if (!start(run, game)) return 1;
    while (run.shared->frames_written < frames && !run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (finish(run) != 0) return 1;
    std::printf("%u frames\n", run.shared->frames_written.load());
    return 0;
}

int save(const platform::GameWindow& game, std::uint32_t seconds, int saves, const char* clips) {
    Running run;
    if (!start(run, game)) return 1;
    const std::filesystem::path folder = run.shared->session_dir.path();
    for (int i = 0; i < saves; ++i) {
        // The first once SECONDS are buffered, then one every 10 seconds.
        while (run.shared->frames_written < seconds * 30 + static_cast<std::uint32_t>(i) * 300 && !run.ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (run.ended) break;
        // Wait, as the save would, until FFmpeg has begun the segment after
        // the one holding the newest frame; the save then does not wait.
        const auto requested = Clock::now();
        const std::string target = replay_segment_name(replay_target_segment(run.shared->frames_written));
        for (;;) {
            auto names = list_replay_segments(folder);
            if (names && !names->empty() && names->back() > target) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::uint64_t written_before = save_bytes_written();
        const double cpu_before = save_cpu_seconds();
        const auto started = Clock::now();
        const double waited_s = std::chrono::duration<double>(started - requested).count();
        auto id = save_replay(run.shared, clips, 60);
        const auto wall = Clock::now() - started;
        const double cpu = save_cpu_seconds() - cpu_before;
        const std::uint64_t written = save_bytes_written() - written_before;
        if (!id) {
            std::fprintf(stderr, "%s\n", id.error().message.c_str());
            (void)finish(run);
            return 1;
        }
        const auto clip = media::clip_path(clips, *id);
        auto probe = media::probe_clip(clip);
        const double wall_s = std::chrono::duration<double>(wall).count();
        const double clip_s = probe ? probe->duration_ms / 1000.0 : 0;
        const double clip_bytes = probe ? static_cast<double>(probe->file_info.size) : 0;
        std::printf(
            "save %d: waited %.3f s for the open segment to close; own work: wall %.3f s (cpu %.3f s), clip %.2f s, "
            "wall/clip 1/%.0f; clip %.2f MB, written %.2f MB = %.2f x the clip (the join, then +faststart's "
            "rewrite)\n",
            i + 1, waited_s, wall_s, cpu, clip_s, clip_s / wall_s, clip_bytes / 1e6, written / 1e6,
            written / clip_bytes);
        std::fflush(stdout);
    }
    return finish(run);
}

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (!((mode == "buffer" && argc == 4) || (mode == "save" && argc == 6))) {
        std::fprintf(stderr,
                     "usage: replay_bench buffer WINDOW FRAMES | replay_bench save WINDOW SECONDS SAVES CLIPS\n");
        return 2;
    }
    auto game = game_from(argv[2]);
    if (!game) {
        std::fprintf(stderr, "%s is not a game window\n", argv[2]);
        return 1;
    }
    if (mode == "buffer") return buffer(*game, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    return save(*game, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)), std::atoi(argv[4]), argv[5]);
}
