/*
 * Stopping takes two steps: request_stop only raises the flag, and end later releases the session.
 */
#include "recording_tools/replay_session.h"

namespace recording_tools {

bool InstantReplay::set_seconds(std::uint64_t seconds) {
    if (seconds != 30 && seconds != 60 && seconds != 90) return false;
    m_seconds = seconds;
    return true;
}

void InstantReplay::request_stop() {
    if (m_session) m_session->stop->store(true);
}

bool InstantReplay::end(const core::Uuid& session_id) {
    // A late end from a replaced session must not release its successor.
    if (!m_session || m_session->session_id != session_id) return false;
    m_session.reset();
    return true;
}

}  // namespace recording_tools
