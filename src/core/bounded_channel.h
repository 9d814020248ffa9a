#pragma once
// A bounded channel between one sending thread and one receiving thread.
//
// The sender waits while the channel is full, so a fast producer is held to
// the pace of its consumer and never piles up more than `capacity` values.
// Either end notices when the other is gone: dropping the receiver wakes a
// sender that waits on a full channel (its send then fails and the value is
// dropped), and the receiver is told once the sender is gone and every
// value it sent has been taken.

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace core {

namespace channel_detail {

template <class T>
struct Shared {
    explicit Shared(std::size_t room) : capacity(room) {}
    std::mutex mutex;
    std::condition_variable space;  // signalled when a value is taken or the receiver goes
    std::deque<T> values;
    std::size_t capacity;
    bool sender_alive = true;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity);

template <class T>
class ChannelSender {
  public:
    ChannelSender(ChannelSender&&) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            m_shared = std::move(other.m_shared);
        }
        return *this;
    }
    ChannelSender(const ChannelSender&) = delete;
    ChannelSender& operator=(const ChannelSender&) = delete;
    ~ChannelSender() { close(); }

    // Waits while the channel is full. False (the value dropped) once the
    // receiver is gone, also when it goes while this call waits.
    bool send(T value) {
        assert(m_shared);
        std::unique_lock lock(m_shared->mutex);
        m_shared->space.wait(lock,
                             [&] { return !m_shared->receiver_alive || m_shared->values.size() < m_shared->capacity; });
        if (!m_shared->receiver_alive) return false;
        m_shared->values.push_back(std::move(value));
        return true;
    }

    bool receiver_alive() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->receiver_alive;
    }

  private:
    friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel<T>(std::size_t);
    explicit ChannelSender(std::shared_ptr<channel_detail::Shared<T>> shared) : m_shared(std::move(shared)) {}
    void close() {
        if (!m_shared) return;
        std::lock_guard lock(m_shared->mutex);
        m_shared->sender_alive = false;
    }
    std::shared_ptr<channel_detail::Shared<T>> m_shared;
};

struct ChannelEmpty {};
struct SenderGone {};

template <class T>
class ChannelReceiver {
  public:
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            m_shared = std::move(other.m_shared);
        }
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    // Never waits: the oldest value, else whether more may still come.
    std::variant<T, ChannelEmpty, SenderGone> try_receive() {
        assert(m_shared);
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->values.empty()) {
            T value = std::move(m_shared->values.front());
            m_shared->values.pop_front();
            m_shared->space.notify_all();
            return value;
        }
        if (!m_shared->sender_alive) return SenderGone{};
        return ChannelEmpty{};
    }

  private:
    friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel<T>(std::size_t);
    explicit ChannelReceiver(std::shared_ptr<channel_detail::Shared<T>> shared) : m_shared(std::move(shared)) {}
    void close() {
        if (!m_shared) return;
        std::lock_guard lock(m_shared->mutex);
        m_shared->receiver_alive = false;
        // Values still queued belong to no one now.
        m_shared->values.clear();
        m_shared->space.notify_all();
    }
    std::shared_ptr<channel_detail::Shared<T>> m_shared;
};

// A channel with room for `capacity` values (at least 1).
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity) {
    assert(capacity > 0);
    auto shared = std::make_shared<channel_detail::Shared<T>>(capacity);
    return {ChannelSender<T>(shared), ChannelReceiver<T>(shared)};
}

}  // namespace core
