#pragma once
// An application event for event-loop tests: move-only, and counting how
// many were made and destroyed, so a test sees that nothing queued leaks
// when the loop closes.

#include <atomic>
#include <memory>
#include <utility>

namespace testing_support {

struct EventCounters {
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

class TrackedEvent {
  public:
    TrackedEvent(std::shared_ptr<EventCounters> counters, int value) : m_counters(std::move(counters)), m_value(value) {
        ++m_counters->made;
    }
    TrackedEvent(TrackedEvent&& other) noexcept : m_counters(std::move(other.m_counters)), m_value(other.m_value) {}
    TrackedEvent& operator=(TrackedEvent&&) = delete;
    ~TrackedEvent() {
        if (m_counters) ++m_counters->destroyed;
    }
    int value() const { return m_value; }

  private:
    std::shared_ptr<EventCounters> m_counters;
    int m_value;
};

}  // namespace testing_support
