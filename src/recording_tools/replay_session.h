#pragma once
// The instant-replay buffer as the shell keeps it while it runs.
//
// Interim until the replay buffer is built: the identity and stop flag the
// shell compares and raises.

#include <atomic>
#include <memory>

#include "core/uuid.h"

namespace recording_tools {

struct ReplaySession {
    core::Uuid session_id;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// "Starting a second buffer is refused", and leftover session folders are
// removed at start-up; with no buffer built yet there are none.
inline void clean_replay_sessions() {}

}  // namespace recording_tools
