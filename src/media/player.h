#pragma once
// The one player behind every moving preview (the studio's comparison, the
// review's recording): FFmpeg writes PNG images on its standard output; the
// player's thread cuts them out and hands them to the UI thread through a
// bounded channel, so FFmpeg runs no faster than the screen takes frames.
// A feature gives what differs (`PlayerJob`): its command, how many images
// it wants, the channel's room, its size limits and sentences, and what it
// reports when the run ends; it paces the frames it takes itself.
//
// Stopping raises the stopped flag first (the thread's checks see it without
// the lock), kills the FFmpeg that the thread has put into the shared slot
// and lets go of the channel, which frees a thread waiting on a full one.
// The lock serialises storing, killing and removing the process, so a stop
// either keeps the process from being stored (the thread then kills it
// itself) or kills the stored one. A stopped player reports nothing.
//
// The player's run is a job of workers its feature keeps
// (`platform::Workers`) and the handle shares: a stop never waits for the
// run to end (its relay may be inside a panel read), the run reaps its
// FFmpeg and ends by itself, and the workers are ended and joined by the
// last of the two to let go, in practice the feature at its own end. The
// run itself holds no reference to them: a worker never joins itself. Told
// to end by them (`Workers::tell_to_end`, the program's end), the run stops
// as a stop does: FFmpeg is killed at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/bounded_channel.h"
#include "core/result.h"
#include "media/png_stream.h"
#include "media/runner.h"
#include "platform/thread.h"

namespace media {

namespace player_message {
struct Frame {
    std::uint64_t index = 0;  // from 0, in the order FFmpeg wrote them
    std::vector<std::uint8_t> png;
};
}  // namespace player_message
// A frame, or the feature's account of a failed run (its last message).
template <class Failure>
using PlayerMessage = std::variant<player_message::Frame, Failure>;

namespace player_end {
// The command could not be made or started.
struct NotStarted {
    core::Error error;
};
// FFmpeg ran and was reaped.
struct Ran {
    // How the pump stopped; a refused or failed read is the error.
    core::Result<PumpedFrames> pumped;
    // Killed by the player unless the stream ended.
    core::Result<int> exit_code;
};
}  // namespace player_end
// How a run that was not stopped ended, for the feature to judge.
using PlayerEnd = std::variant<player_end::NotStarted, player_end::Ran>;

// What a feature's player does.
template <class Failure>
struct PlayerJob {
    std::size_t channel_room = 1;
    PngStreamLimits limits;
    // The images wanted; reading the one after them ends the run.
    std::uint64_t frame_limit = 0;
    // On the player's thread, first: the FFmpeg command (standard output is
    // set to the pipe). A long preparation may look at `stopped`; what it
    // returns once that is raised is not reported.
    std::function<core::Result<ToolCommand>(const std::atomic<bool>& stopped)> command;
    // On the player's thread, last, unless stopped: the failure to send, if
    // any.
    std::function<std::optional<Failure>(PlayerEnd end)> report;
};

struct PlayerShared;

namespace player_detail {
using Pump = std::function<core::Result<PumpedFrames>(PngStreamReader& reader)>;
std::shared_ptr<PlayerShared> new_shared();
bool stopped(const PlayerShared& shared);
void stop(PlayerShared& shared);
int process_id(PlayerShared& shared);
// The run of one player on the calling thread; none when it was stopped.
std::optional<PlayerEnd> run(PlayerShared& shared,
                             const std::function<core::Result<ToolCommand>(const std::atomic<bool>&)>& command,
                             const PngStreamLimits& limits, const Pump& pump);
// `body` as a job of `threads`, counted by `players_running` while it runs.
core::Result<void> start_run(platform::Workers& threads, std::function<void()> body);
}  // namespace player_detail

// The UI thread's handle of a player. Dropping it stops the player.
template <class Failure>
class Player {
  public:
    using Message = PlayerMessage<Failure>;

    Player(Player&&) noexcept = default;
    Player& operator=(Player&& other) noexcept {
        if (this != &other) {
            stop();
            m_frames = std::move(other.m_frames);
            m_shared = std::move(other.m_shared);
            m_threads = std::move(other.m_threads);
        }
        return *this;
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() { stop(); }

    // Never waits: the oldest message, else whether more may come. A
    // stopped player has ended.
    std::variant<Message, core::ChannelEmpty, core::SenderGone> take() {
        if (!m_frames) return core::SenderGone{};
        return m_frames->try_receive();
    }

    // The one stop: see the top of this file. The workers stay shared until
    // the handle goes.
    void stop() {
        if (m_shared) player_detail::stop(*m_shared);
        m_shared.reset();
        m_frames.reset();
    }

    // The running FFmpeg's process id, 0 when there is none; for the tests
    // that check a stop ends it.
    int process_id() const { return m_shared ? player_detail::process_id(*m_shared) : 0; }

    // A player whose messages the caller sends itself, with no thread or
    // FFmpeg behind it: for tests of a feature's pacing and reports.
    static Player fed_by(core::ChannelReceiver<Message> frames) { return Player(std::move(frames), nullptr, nullptr); }

  private:
    template <class F>
    friend core::Result<Player<F>> start_player(PlayerJob<F> job, std::shared_ptr<platform::Workers> threads);
    Player(core::ChannelReceiver<Message> frames, std::shared_ptr<PlayerShared> shared,
           std::shared_ptr<platform::Workers> threads)
        : m_threads(std::move(threads)), m_frames(std::move(frames)), m_shared(std::move(shared)) {}

    // First: let go of last, once the run has been told to stop.
    std::shared_ptr<platform::Workers> m_threads;
    std::optional<core::ChannelReceiver<Message>> m_frames;
    std::shared_ptr<PlayerShared> m_shared;
};

// Starts the player's run on one of `threads`, which the handle shares; the
// system's text when no thread can be made for it.
template <class Failure>
core::Result<Player<Failure>> start_player(PlayerJob<Failure> job, std::shared_ptr<platform::Workers> threads) {
    using Message = PlayerMessage<Failure>;
    auto [sender, receiver] = core::make_bounded_channel<Message>(job.channel_room);
    auto shared = player_detail::new_shared();
    // std::function needs a copyable body: the one sender travels in a
    // shared holder that only the thread keeps.
    auto held = std::make_shared<core::ChannelSender<Message>>(std::move(sender));
    auto started = player_detail::start_run(*threads, [job = std::move(job), shared, held]() mutable {
        const auto pump = [&](PngStreamReader& reader) {
            FramePump<Message> frames;
            frames.stop_before_read = [&](std::uint64_t) { return player_detail::stopped(*shared); };
            frames.frame_of = [&](std::uint64_t index, std::string image) -> std::optional<Message> {
                if (index >= job.frame_limit) return std::nullopt;
                return player_message::Frame{index, std::vector<std::uint8_t>(image.begin(), image.end())};
            };
            return pump_png_frames(reader, *held, frames);
        };
        auto end = player_detail::run(*shared, job.command, job.limits, pump);
        // A UI that let go of the channel drops the message.
        if (end) {
            if (auto failure = job.report(std::move(*end))) (void)held->send(Message{std::move(*failure)});
        }
        // What the feature's job holds (a relay, say) goes with the run, and
        // the receiver learns the stream is over only once the sender is
        // gone.
        job = {};
        held.reset();
        shared.reset();
    });
    if (!started) return started.take_error();
    return Player<Failure>(std::move(receiver), std::move(shared), std::move(threads));
}

// Player runs that have not ended yet, of every feature; for the tests that
// check a stopped player leaves nothing behind.
int players_running();

}  // namespace media
