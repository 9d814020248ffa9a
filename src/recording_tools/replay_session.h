#pragma once
// The instant-replay buffer as the shell holds it while a session exists:
// the session's shared state (its folder goes when the last holder lets
// go), the stop flag the replay toggle raises, the frames the capture loop
// has handed on, and the id that tells this session's end from an older
// one's.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/uuid.h"
#include "recording_tools/replay_buffer.h"

namespace recording_tools {

struct ReplaySession {
    core::Uuid session_id;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint32_t>> frame_counter = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<ReplayShared> shared = nullptr;
};

}  // namespace recording_tools
