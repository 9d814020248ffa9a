#pragma once
// Hands frames to a slow consumer (FFmpeg's standard input) from a thread of
// its own, so a pipe that is briefly full does not stall the capture clock.
//
// The queue is bounded: when the consumer falls behind by more than the
// queue holds, `write_frame` blocks until a place is free, which is the
// back-pressure the pacing rule expects. Repeated frames share the copy of
// the frame they repeat, and a frame handed over with a hold on its buffer
// is queued as it is, without a copy.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "capture/capture_loop.h"
#include "core/result.h"

namespace capture {

class QueuedFrameWriter final : public FrameSink {
  public:
    // Runs on the writer thread; must write every byte or fail.
    using WriteBytes = std::function<core::Result<void>(std::span<const std::uint8_t>)>;

    // A queue depth that keeps about `budget_bytes` of frames waiting, at
    // least 2 and at most 8.
    static std::size_t depth_for(std::size_t frame_bytes, std::size_t budget_bytes = 32u << 20);

    // `read_lag_bytes`: how far the consumer may lag behind a write that
    // has returned (a pipe the frames are spliced into, which refers to
    // their memory until read): a written frame's buffer is released only
    // once that many more bytes have been written after it, or the writer
    // has finished.
    QueuedFrameWriter(std::size_t frame_bytes, std::size_t depth, WriteBytes write, std::size_t read_lag_bytes = 0);

    // The most frame buffers a producer's holds can be kept in at once,
    // plus the one the producer reads the next frame into: with that many
    // buffers a source never waits for one.
    static std::size_t buffers_for(std::size_t frame_bytes, std::size_t depth, std::size_t read_lag_bytes = 0);
    ~QueuedFrameWriter() override;
    QueuedFrameWriter(const QueuedFrameWriter&) = delete;
    QueuedFrameWriter& operator=(const QueuedFrameWriter&) = delete;

    // Queues a copy of the frame (none for a repeat). Fails with the
    // consumer's error once a write has failed; frames are then dropped.
    core::Result<void> write_frame(std::span<const std::uint8_t> frame, bool repeat) override;
    // Queues the frame itself, keeping the hold until it is written (a null
    // hold: a copy, as above).
    core::Result<void> write_held_frame(std::span<const std::uint8_t> frame, FrameHold hold, bool repeat) override;

    // Waits until every queued frame is written and ends the thread; the
    // first write error, if any.
    core::Result<void> finish();

    // Whether a write has failed (the consumer stopped reading).
    bool failed();

    // Ends the thread without writing what is still queued. A write in
    // progress is not interrupted: unblock it first (kill the consumer).
    void abandon();

  private:
    // A queued frame: in one of our slots (a copy), or in a buffer someone
    // else keeps as it is for as long as we hold it.
    struct Entry {
        int slot = -1;
        const std::uint8_t* bytes = nullptr;
        FrameHold hold;
    };

    core::Result<void> queue_frame(std::span<const std::uint8_t> frame, FrameHold hold, bool repeat);
    void run();
    void release(Entry& entry);  // with m_mutex held

    const std::size_t m_frame_bytes;
    const std::size_t m_depth;
    const std::size_t m_read_lag_bytes;
    WriteBytes m_write;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Left uninitialised: a slot's pages are touched (and faulted in) only
    // when a frame first lands there.
    std::vector<std::unique_ptr<std::uint8_t[]>> m_slots;
    std::vector<int> m_refs;
    std::vector<int> m_free;
    std::deque<Entry> m_queue;
    // Written frames the consumer may still be reading, with the bytes
    // written after each.
    std::deque<std::pair<Entry, std::size_t>> m_lagging;
    std::optional<Entry> m_last;  // the newest frame, kept for repeats
    bool m_closing = false;
    bool m_abandon = false;
    std::optional<core::Error> m_error;
    std::thread m_thread;
};

}  // namespace capture
