// The recording_tools module: the instant-replay buffer and its saves
// (replay_buffer.h, replay_save.h), and the recording studio's state, rules
// and jobs (studio_state.h, studio_actions.h, studio_jobs.h). The shell
// holds a running replay through this header. A session's folder,
// `Replay buffer/<uuid>/` in the application-data folder, is removed by its
// last holder; `clean_replay_sessions` removes what a crash left, at the
// next start.

#pragma once
// The instant-replay buffer as the shell holds it while a session exists:
// the session's shared state (its folder goes when the last holder lets
// go), the stop flag the replay toggle raises, the frames the capture loop
// has handed on, and the id that tells this session's end from an older
// one's.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/uuid.h"
#include "recording_tools/replay_buffer.h"

namespace recording_tools {

struct ReplaySession {
    core::Uuid session_id;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint32_t>> frame_counter = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<ReplayShared> shared = nullptr;
};

// The instant-replay buffer while a session runs, and the length a replay
// save keeps. Changed on the UI thread only.
class InstantReplay {
  public:
    // A session is held, from its start until its end arrives.
    bool running() const { return m_session.has_value(); }
    // Running and not told to stop: saves and the frame count are offered.
    bool buffering() const { return m_session && !m_session->stop->load(); }
    // Frames the capture loop has handed on, 0 while not buffering.
    std::uint32_t buffered_frames() const { return buffering() ? m_session->frame_counter->load() : 0; }
    const ReplaySession* session() const { return m_session ? &*m_session : nullptr; }

    // 30, 60 or 90.
    std::uint64_t seconds() const { return m_seconds; }
    // Other lengths are refused (false).
    bool set_seconds(std::uint64_t seconds);

    // Holds a new session. An earlier one that has not ended yet keeps
    // running on its own worker; its end is no longer this session's.
    void begin(ReplaySession session) { m_session = std::move(session); }
    // Raises the running session's stop flag; it ends on its own worker,
    // and is held until then.
    void request_stop();
    // A session's worker has ended: true when it was the held session,
    // which is let go (its folder goes with the last holder).
    bool end(const core::Uuid& session_id);

  private:
    std::optional<ReplaySession> m_session;
    std::uint64_t m_seconds = 60;
};

}  // namespace recording_tools
