/*
 * Passes frames from the capturing thread to one writer thread through a bounded queue, so a slow
 * consumer blocks the producer only when the queue is full. A frame is either copied into a
 * counted slot or kept alive by its hold. `m_mutex` guards the queue, slots, counts and flags, and
 * `m_changed` announces changes to both sides. `finish` writes out what is queued, whereas
 * `abandon` drops it; both join the thread.
 */
#include "capture/frame_writer.h"

#include <algorithm>
#include <cstring>

namespace capture {

std::size_t QueuedFrameWriter::depth_for(std::size_t frame_bytes, std::size_t budget_bytes) {
    if (frame_bytes == 0) return 8;
    // A budget of 100 bytes holds three 30-byte frames, so the depth is 3. Tiny budgets still give
    // 2 and large ones stop at 8.
    return std::clamp<std::size_t>(budget_bytes / frame_bytes, 2, 8);
}

namespace {

// Written frames that together cover `lag` bytes.
std::size_t lagging_frames(std::size_t frame_bytes, std::size_t lag) {
    if (lag == 0) return 0;
    if (frame_bytes == 0) return 1;
    // Rounds up: a lag of 100 bytes with 40-byte frames spans 3 frames.
    return (lag + frame_bytes - 1) / frame_bytes;
}

}  // namespace

std::size_t QueuedFrameWriter::buffers_for(std::size_t frame_bytes, std::size_t depth, std::size_t read_lag_bytes) {
    // With depth 4 and those 3 lagging frames this is 9. The constructor reserves its slots by the
    // same sum, so the two have to change together.
    return std::max<std::size_t>(depth, 1) + 2 + lagging_frames(frame_bytes, read_lag_bytes);
}

QueuedFrameWriter::QueuedFrameWriter(std::size_t frame_bytes, std::size_t depth, WriteBytes write,
                                     std::size_t read_lag_bytes)
    : m_frame_bytes(frame_bytes),
      m_depth(std::max<std::size_t>(depth, 1)),
      m_read_lag_bytes(read_lag_bytes),
      m_write(std::move(write)) {
    // Queued frames, plus the one being written, plus the newest kept for
    // repeats, plus those the consumer may still be reading: with that many
    // slots a free one exists whenever the queue has room, so allocation
    // happens here once.
    std::size_t slots = m_depth + 2 + lagging_frames(frame_bytes, read_lag_bytes);
    m_slots.resize(slots);
    m_refs.assign(slots, 0);
    for (std::size_t i = 0; i < slots; ++i) {
        m_slots[i].reset(new std::uint8_t[frame_bytes]);
        m_free.push_back(static_cast<int>(i));
    }
    m_thread = std::thread([this] { run(); });
}

QueuedFrameWriter::~QueuedFrameWriter() {
    // After `finish` the thread is already joined and nothing is left to do; otherwise the frames
    // still queued are dropped.
    if (m_thread.joinable()) abandon();
}

// Call with `m_mutex` held. A slot returns to the free list when its last user lets go; a held
// frame has no slot and just drops its hold.
void QueuedFrameWriter::release(Entry& entry) {
    if (entry.slot >= 0 && --m_refs[entry.slot] == 0) m_free.push_back(entry.slot);
    entry.hold.reset();
}

core::Result<void> QueuedFrameWriter::write_frame(std::span<const std::uint8_t> frame, bool repeat) {
    return queue_frame(frame, nullptr, repeat);
}

core::Result<void> QueuedFrameWriter::write_held_frame(std::span<const std::uint8_t> frame, FrameHold hold,
                                                       bool repeat) {
    return queue_frame(frame, std::move(hold), repeat);
}

core::Result<void> QueuedFrameWriter::queue_frame(std::span<const std::uint8_t> frame, FrameHold hold, bool repeat) {
    std::unique_lock lock(m_mutex);
    if (frame.size() != m_frame_bytes)
        return core::Error{"The captured frame does not match the encoder's frame size."};
    // A repeat shares the newest entry and a held frame keeps its own buffer, so neither has to
    // wait for a free slot. A repeat with no earlier frame is treated as new.
    const bool copy = !(repeat && m_last) && !hold;
    m_changed.wait(lock,
                   [&] { return m_error || m_closing || (m_queue.size() < m_depth && (!copy || !m_free.empty())); });
    if (m_error) return *m_error;
    if (m_closing) return core::Error{"The encoder's input is already closed."};
    if (repeat && m_last) {
        Entry entry = *m_last;
        if (entry.slot >= 0) ++m_refs[entry.slot];
        m_queue.push_back(std::move(entry));
        m_changed.notify_all();
        return core::success();
    }
    Entry entry;
    if (copy) {
        entry.slot = m_free.back();
        m_free.pop_back();
        m_refs[entry.slot] = 1;  // held here until queued
        entry.bytes = m_slots[entry.slot].get();
        // The slot is already off the free list, so the copy can run unlocked while the writer
        // thread goes on.
        lock.unlock();
        std::memcpy(m_slots[entry.slot].get(), frame.data(), frame.size());
        lock.lock();
    } else {
        entry.bytes = frame.data();
        entry.hold = std::move(hold);
    }
    if (m_last) release(*m_last);
    m_last = entry;  // the newest frame, kept for repeats
    // The slot now counts two users, `m_last` and the queue entry, and is free again only after
    // both released it.
    if (entry.slot >= 0) ++m_refs[entry.slot];
    m_queue.push_back(std::move(entry));
    m_changed.notify_all();
    return core::success();
}

void QueuedFrameWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_abandon || m_closing || !m_queue.empty(); });
        if (m_abandon || m_error) break;
        if (m_queue.empty()) {
            // Closing takes effect only once the queue is empty, so frames accepted before
            // `finish` are still written.
            if (m_closing) break;
            continue;
        }
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Written without the lock, so the producer can queue more frames during a slow write.
        auto written = m_write(std::span<const std::uint8_t>(entry.bytes, m_frame_bytes));
        lock.lock();
        if (m_read_lag_bytes == 0 || !written) {
            release(entry);
        } else {
            // With 40-byte frames and a lag of 100, a frame is released after three later ones:
            // its count goes 40, 80, 120. The new entry joins afterwards at 0, as its own bytes do
            // not count.
            for (auto& [lagging, after] : m_lagging) after += m_frame_bytes;
            while (!m_lagging.empty() && m_lagging.front().second >= m_read_lag_bytes) {
                release(m_lagging.front().first);
                m_lagging.pop_front();
            }
            m_lagging.emplace_back(std::move(entry), 0);
        }
        if (!written) {
            m_error = written.take_error();
            // Wakes a producer waiting for room, which then returns the stored error.
            m_changed.notify_all();
            break;
        }
        m_changed.notify_all();
    }
    while (!m_queue.empty()) {
        release(m_queue.front());
        m_queue.pop_front();
    }
    // Nothing is written any more: the consumer reads what it has, and the
    // producer, done too, reuses no buffer.
    while (!m_lagging.empty()) {
        release(m_lagging.front().first);
        m_lagging.pop_front();
    }
    // The newest frame's hold goes with the thread: a finished writer keeps
    // no one's buffer.
    if (m_last) {
        release(*m_last);
        m_last.reset();
    }
    m_changed.notify_all();
}

core::Result<void> QueuedFrameWriter::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
    }
    // Joined before `m_error` is read, so a failure of the last queued write is reported too.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    if (m_error) return *m_error;
    return core::success();
}

bool QueuedFrameWriter::failed() {
    std::lock_guard lock(m_mutex);
    return m_error.has_value();
}

void QueuedFrameWriter::abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandon = true;
        // Set as well so that a producer waiting for room gives up. A write already under way
        // still has to return before the join ends.
        m_closing = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace capture
