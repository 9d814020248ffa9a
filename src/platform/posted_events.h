#pragma once
// The queue behind every event-loop proxy, shared by the backends' event
// loops; not a role header. Only files of src/platform include it.

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/event_loop.h"

namespace platform::detail {

class PostedEvents {
  public:
    // Queues `event` unless the queue has closed (then it is destroyed here
    // and false returned). `wake` runs under the lock when the queue was
    // empty: one wake-up of the loop for a burst, and none after close().
    template <class Wake>
    bool push(std::unique_ptr<ErasedEvent> event, Wake&& wake) {
        std::unique_lock lock(m_mutex);
        if (m_closed) {
            lock.unlock();
            event.reset();
            return false;
        }
        const bool was_empty = m_queue.empty();
        m_queue.push_back(std::move(event));
        if (was_empty) wake();
        return true;
    }
    // Swaps the queue with `into`, which must be empty: the loop keeps one
    // deque for its whole run instead of building one on every turn.
    void take_all(std::deque<std::unique_ptr<ErasedEvent>>& into);
    // Refuses later posts and drops what is queued. `then` runs under the
    // lock, after which no push wakes anything.
    template <class Then>
    void close(Then&& then) {
        std::deque<std::unique_ptr<ErasedEvent>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            dropped.swap(m_queue);
            then();
        }
        // Destroyed outside the lock: an event's destructor may do real work
        // (a preview file deletes itself).
    }

  private:
    std::mutex m_mutex;
    std::deque<std::unique_ptr<ErasedEvent>> m_queue;
    bool m_closed = false;
};

}  // namespace platform::detail
