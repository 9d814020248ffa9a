#pragma once
// A minimal HTTP/1.x server on the loopback interface that serves one
// private recording to FFmpeg, which cannot use the panel session itself.
// It answers range requests under a random path by reading the panel in
// chunks of at most 262,144 bytes, one thread per connection, four at most.
// An open-ended range ("bytes=S-") gets one piece of at most a chunk, which
// FFmpeg follows with a request for the rest when it wants more; so what a
// decode never reads is never fetched from the panel.
//
// The path is the only secret, and it is on FFmpeg's command line, which
// other local users can read; so a connection is served only when its peer
// socket belongs to this program's own user. Each decode gets its own relay
// and drops it when done. The relay owns its threads, an accept loop and
// at most four workers that serve the connections it hands them, and
// dropping it ends and joins them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/result.h"
#include "media/relay_input.h"
#include "media/runner.h"
#include "platform/loopback_socket.h"
#include "review_tools/review_media.h"

namespace review_tools {

inline constexpr std::string_view recording_changed_text =
    "The scoped recording changed during playback. Refresh the report.";

// Who owns the peer of an accepted connection; the kernel's tables answer,
// tests may stand in for another user.
using PeerOwnerLookup = std::optional<platform::UserId> (*)(const platform::AcceptedConnection& peer,
                                                            std::uint16_t server_port);

struct RelayShared;

// What became of the connections a relay took from its listener, each a
// count since its start: a stalled request reads from them which side it
// waits on (never accepted, refused, never started by a worker, never
// answered, never closed).
struct RelayActivity {
    std::uint64_t accepted = 0;
    // Closed at once: a peer not of this user, or over the limit.
    std::uint64_t refused = 0;
    // A worker began serving it.
    std::uint64_t started = 0;
    // The worker is done with the request: the answer sent, or the request
    // refused without one.
    std::uint64_t answered = 0;
    std::uint64_t closed = 0;
};

// "accepted 3, refused 0, started 3, answered 2, closed 2".
std::string describe(const RelayActivity& activity);

class MediaRelay {
  public:
    MediaRelay(MediaRelay&&) noexcept = default;
    MediaRelay& operator=(MediaRelay&& other) noexcept;
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;
    // Stops the relay and joins its threads: it accepts nothing more within
    // one poll, and its connections are told to end (a panel read in
    // progress is aborted).
    ~MediaRelay();

    // "http://127.0.0.1:{port}/review/{hex}/{hex}".
    const std::string& url() const { return m_url; }
    std::uint16_t port() const { return m_port; }
    // "/review/{hex}/{hex}".
    std::string_view path() const;
    // Set while the relay serves; shared with its threads.
    const std::shared_ptr<std::atomic<bool>>& running() const { return m_running; }

    // Open-ended ranges are answered from now on with pieces of at most
    // `bytes`, kept between a first piece (64 KiB) and a chunk.
    void limit_pieces(std::uint64_t bytes);

    // The error a connection stored (a panel error, or a changed
    // recording), taken out; none when there is none.
    std::optional<ReviewFailure> take_error();

    RelayActivity activity() const;

  private:
    friend core::Result<MediaRelay> start_media_relay(std::shared_ptr<ReviewMedia> media, PeerOwnerLookup peer_owner);
    MediaRelay() = default;
    void stop();

    std::shared_ptr<RelayShared> m_shared;
    std::shared_ptr<std::atomic<bool>> m_running;
    std::thread m_accept;
    std::string m_url;
    std::uint16_t m_port = 0;
};

// Listens on 127.0.0.1 at a free port and serves `media` until dropped, until
// the media's session flag is cleared, or until a connection stores an error.
core::Result<MediaRelay> start_media_relay(std::shared_ptr<ReviewMedia> media,
                                           PeerOwnerLookup peer_owner = platform::loopback_peer_owner);

// FFmpeg's input options for the relay, starting at `start_ms`, with the
// child's environment cleaned of proxy settings; a read that gets nothing
// for `read_timeout` fails.
void add_relay_input_args(const MediaRelay& relay, media::ToolCommand& command, std::uint64_t start_ms,
                          std::chrono::milliseconds read_timeout = media::relay_read_timeout);

// The inclusive byte range a Range value asks of `total` bytes: only
// "bytes=S-", "bytes=S-E" and "bytes=-N", one range; no value is all of it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range_header(std::optional<std::string_view> value,
                                                                          std::uint64_t total);

// A header line at its first colon: the name as it stands and the value
// trimmed of surrounding white space; none without a colon.
std::optional<std::pair<std::string_view, std::string_view>> split_header_line(std::string_view line);

// Relay accept loops and connections being served in this process; for the
// tests that check a closed review leaves none behind.
int relay_threads_running();

}  // namespace review_tools
