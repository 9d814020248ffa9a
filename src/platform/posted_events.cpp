/*
 * Hands over all queued events in one locked swap.
 */
#include "platform/posted_events.h"

namespace platform::detail {

void PostedEvents::take_all(std::deque<std::unique_ptr<ErasedEvent>>& into) {
    std::lock_guard lock(m_mutex);
    // An emptied queue makes the next push call `wake` again.
    if (!m_queue.empty()) into.swap(m_queue);
}

}  // namespace platform::detail
