#include "media/player.h"

#include <mutex>
#include <stop_token>

#include "platform/process.h"
#include "platform/thread.h"

namespace media {

// Shared by the UI thread and the player's thread; freed when both have let
// go.
struct PlayerShared {
    std::mutex lock;
    // The running FFmpeg, owned by the player's thread, while it streams;
    // guarded by `lock`.
    platform::ChildProcess* process = nullptr;
    std::atomic<bool> stopped{false};
};

namespace {

std::atomic<int> g_players{0};

}  // namespace

namespace player_detail {

std::shared_ptr<PlayerShared> new_shared() { return std::make_shared<PlayerShared>(); }

bool stopped(const PlayerShared& shared) { return shared.stopped.load(); }

void stop(PlayerShared& shared) {
    shared.stopped.store(true);
    std::lock_guard lock(shared.lock);
    if (shared.process) shared.process->kill();
}

int process_id(PlayerShared& shared) {
    std::lock_guard lock(shared.lock);
    return shared.process ? shared.process->id() : 0;
}

std::optional<PlayerEnd> run(PlayerShared& shared,
                             const std::function<core::Result<ToolCommand>(const std::atomic<bool>&)>& command,
                             const PngStreamLimits& limits, const Pump& pump) {
    // Told to end by its workers' owner (the program's end), the run stops
    // as a stop of its handle would: FFmpeg is killed at once, not when the
    // handle goes later in the end.
    const std::stop_callback told(platform::job_stop_token(), [&shared] { stop(shared); });
    if (shared.stopped.load()) return std::nullopt;
    auto made = command(shared.stopped);
    if (shared.stopped.load()) return std::nullopt;
    if (!made) return player_end::NotStarted{made.take_error()};
    made->std_out = platform::StreamMode::Pipe;
    auto started = start_tool(*made);
    if (!started) return player_end::NotStarted{started.take_error()};
    platform::ChildProcess& child = *started;

    {
        std::unique_lock lock(shared.lock);
        if (shared.stopped.load()) {
            child.kill();
            lock.unlock();
            (void)child.wait();
            return std::nullopt;
        }
        shared.process = &child;
    }

    PngStreamReader reader([&child](std::span<std::uint8_t> buffer) { return child.read_stdout(buffer); }, limits);
    auto pumped = pump(reader);
    child.close_stdout();
    {
        std::lock_guard lock(shared.lock);
        shared.process = nullptr;
    }
    // Short of the stream's end FFmpeg may still be writing what no one
    // takes: a stop, a receiver that let go, an image past the wanted ones
    // or a refused one.
    if (!pumped || !pumped->stream_ended) child.kill();
    auto code = child.wait();
    if (shared.stopped.load()) return std::nullopt;
    return player_end::Ran{std::move(pumped), std::move(code)};
}

core::Result<void> start_run(platform::Workers& threads, std::function<void()> body) {
    g_players.fetch_add(1);
    auto started = threads.start(
        [body = std::move(body)]() mutable {
            body();
            body = nullptr;
            g_players.fetch_sub(1);
        },
        "a player's run");
    if (!started) g_players.fetch_sub(1);
    return started;
}

}  // namespace player_detail

int players_running() { return g_players.load(); }

}  // namespace media
