#include "review_tools/media_relay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "api/media_range.h"
#include "core/uuid.h"
#include "media/relay_input.h"
#include "platform/loopback_socket.h"
#include "platform/thread.h"

namespace review_tools {

namespace {

// A request's head (request line and headers) must arrive whole within this
// time, and so must each read; a peer that drips its head a byte at a time
// would otherwise hold one of the four connections for as long as it likes.
constexpr auto io_limit = std::chrono::milliseconds(3000);
// About one chunk unsent (the system doubles the figure): the relay reads
// the panel little ahead of what FFmpeg takes.
constexpr std::size_t send_buffer_bytes = api::media_range_limit / 2;
constexpr auto accept_poll = std::chrono::milliseconds(8);
// An open-ended range ("bytes=S-", which FFmpeg sends when it cannot be told
// a request size) is answered with one piece, not the rest of the recording:
// FFmpeg asks again where the piece ended when it wants more, and what it
// never reads is never fetched from the panel. A piece at a new position is
// small, since a seek often needs only a header or a few frames; each piece
// that continues the one before is twice as large, up to a whole chunk.
constexpr std::uint64_t first_piece_bytes = 65'536;
constexpr std::size_t pieces_remembered = 8;
constexpr int most_connections = 4;
// Bounds of a request: FFmpeg's requests are a few short lines.
constexpr std::size_t longest_line = 8192;
constexpr int most_header_lines = 64;

constexpr std::string_view not_found_answer =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::atomic<int> g_threads{0};

// Counts a relay's accept loop, or a connection being served, for as long
// as it runs.
struct ThreadCount {
    ThreadCount() { g_threads.fetch_add(1); }
    ~ThreadCount() { g_threads.fetch_sub(1); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
};

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_http_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_space(text.back())) text.remove_suffix(1);
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::optional<std::uint64_t> parse_digits(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lines of one request, read through a fixed buffer.
class LineReader {
  public:
    LineReader(platform::TcpConnection& connection, std::chrono::steady_clock::time_point deadline)
        : m_connection(connection), m_deadline(deadline) {}

    enum class Status { Line, End, Failed };

    // The next line with its LF; at the end of the stream what is left
    // (possibly nothing). Failed on a read error or an over-long line.
    Status next(std::string& line) {
        line.clear();
        for (;;) {
            const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start);
            const auto end = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_end);
            const auto lf = std::find(begin, end, '\n');
            if (lf != end) {
                const auto take = static_cast<std::size_t>(lf - begin) + 1;
                if (line.size() + take > longest_line) return Status::Failed;
                line.append(&*begin, take);
                m_start += take;
                return Status::Line;
            }
            line.append(m_buffer.data() + m_start, m_end - m_start);
            m_start = m_end = 0;
            if (line.size() > longest_line) return Status::Failed;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !m_connection.set_timeouts(left).ok()) return Status::Failed;
            auto got = m_connection.receive(m_buffer);
            if (!got.ok()) return Status::Failed;
            if (*got == 0) return Status::End;
            m_end = *got;
        }
    }

  private:
    platform::TcpConnection& m_connection;
    std::chrono::steady_clock::time_point m_deadline;
    std::array<char, 8192> m_buffer{};
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

}  // namespace

struct RelayShared {
    std::string host;  // "127.0.0.1:{port}"
    std::string path;
    std::uint16_t port = 0;
    std::shared_ptr<ReviewMedia> media;
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    std::mutex error_mutex;
    std::optional<ReviewFailure> error;
    std::atomic<int> live{0};
    PeerOwnerLookup peer_owner = platform::loopback_peer_owner;

    // The ends of the last pieces served, each with the size of the piece
    // that would continue it, and the owner's limit on that size; and panel
    // sessions left open by finished requests, so that a request for each
    // piece costs no new handshake.
    std::atomic<std::uint64_t> longest_piece{api::media_range_limit};
    std::mutex pieces_mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> next_pieces;
    std::vector<MediaRangeSession> idle_sessions;

    // The last byte of the piece that answers "bytes={first}-".
    std::uint64_t piece_end(std::uint64_t first, std::uint64_t last) {
        std::lock_guard lock(pieces_mutex);
        std::uint64_t size = first_piece_bytes;
        const auto follows = std::find_if(next_pieces.begin(), next_pieces.end(),
                                          [first](const auto& piece) { return piece.first == first; });
        if (follows != next_pieces.end()) {
            size = follows->second;
            next_pieces.erase(follows);
        }
        size = std::min(size, longest_piece.load());
        const std::uint64_t end = std::min(last, first + size - 1);
        if (next_pieces.size() == pieces_remembered) next_pieces.erase(next_pieces.begin());
        next_pieces.emplace_back(end + 1, std::min(size * 2, api::media_range_limit));
        return end;
    }

    MediaRangeSession take_session() {
        std::lock_guard lock(pieces_mutex);
        if (idle_sessions.empty()) return MediaRangeSession(media);
        MediaRangeSession session = std::move(idle_sessions.back());
        idle_sessions.pop_back();
        return session;
    }

    void keep_session(MediaRangeSession session) {
        std::lock_guard lock(pieces_mutex);
        if (idle_sessions.size() < static_cast<std::size_t>(most_connections)) {
            idle_sessions.push_back(std::move(session));
        }
    }

    // What became of the connections taken from the listener (see
    // `RelayActivity`).
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> started{0};
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> closed{0};

    // The connections are served by these; the accept loop hands them over.
    // The owner ends them (`MediaRelay::stop`) after the accept loop, and
    // before it lets go of this, so no job of theirs ever holds the last
    // reference.
    platform::Workers connections{"review-relay", static_cast<std::size_t>(most_connections)};

    bool serving() const { return running->load() && media->alive(); }

    void fail(ReviewFailure failure) {
        {
            std::lock_guard lock(error_mutex);
            error = std::move(failure);
        }
        running->store(false);
    }
};

namespace {

void serve_relay_request(RelayShared& shared, platform::TcpConnection& connection) {
    if (!connection.set_timeouts(io_limit).ok() || !connection.set_send_buffer(send_buffer_bytes).ok()) return;
    LineReader reader(connection, std::chrono::steady_clock::now() + io_limit);
    std::string line;

    // The request line: exactly a method, our path and a version.
    // A read error, a time-out or an over-long line closes the connection;
    // a request line cut short by the end of the stream is answered.
    if (const auto status = reader.next(line); status != LineReader::Status::Line) {
        if (status == LineReader::Status::End && !line.empty()) (void)connection.send_all(not_found_answer);
        return;
    }
    std::vector<std::string_view> tokens;
    {
        std::string_view rest = line;
        while (!rest.empty()) {
            while (!rest.empty() && is_http_space(rest.front())) rest.remove_prefix(1);
            std::size_t n = 0;
            while (n < rest.size() && !is_http_space(rest[n])) ++n;
            if (n > 0) tokens.push_back(rest.substr(0, n));
            rest.remove_prefix(n);
        }
    }
    if (tokens.size() != 3 || (tokens[0] != "GET" && tokens[0] != "HEAD") || tokens[1] != shared.path ||
        (tokens[2] != "HTTP/1.1" && tokens[2] != "HTTP/1.0")) {
        (void)connection.send_all(not_found_answer);
        return;
    }
    const bool head_only = tokens[0] == "HEAD";

    std::optional<std::string> range;
    std::optional<std::string> host;
    for (int count = 0;; ++count) {
        if (reader.next(line) != LineReader::Status::Line) return;
        if (line == "\r\n") break;
        if (count == most_header_lines) return;
        const auto parts = split_header_line(line);
        if (!parts) return;
        const auto [name, value] = *parts;
        if (iequals(name, "range")) {
            if (range) return;
            range = std::string(value);
        } else if (iequals(name, "host")) {
            if (host) return;
            host = std::string(value);
        }
    }
    if (!shared.serving() || !host || *host != shared.host) return;
    if (!connection.set_timeouts(io_limit).ok()) return;

    const std::uint64_t total = shared.media->total();
    const auto span = parse_range_header(range ? std::optional<std::string_view>(*range) : std::nullopt, total);
    if (!span) {
        (void)connection.send_all("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                  std::to_string(total) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    auto [first, last] = *span;
    if (range && range->ends_with('-')) last = shared.piece_end(first, last);
    std::string head = "HTTP/1.1 ";
    head += range ? "206 Partial Content" : "200 OK";
    head += "\r\nContent-Type: video/mp4\r\nCache-Control: no-store\r\nAccept-Ranges: bytes\r\nContent-Length: ";
    head += std::to_string(last - first + 1);
    head += "\r\nConnection: close\r\n";
    if (range) {
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(total) + "\r\n";
    }
    head += "\r\n";
    if (!connection.send_all(head).ok() || head_only) return;

    MediaRangeSession panel = shared.take_session();
    for (std::uint64_t k = first; k <= last;) {
        if (!shared.serving()) return;
        const std::uint64_t chunk_last = std::min(last, k + (api::media_range_limit - 1));
        auto chunk = panel.read_range(k, chunk_last);
        if (!chunk.ok()) {
            shared.fail(chunk.take_error());
            return;
        }
        if (chunk->total != total || chunk->bytes.size() != chunk_last - k + 1) {
            shared.fail(std::string(recording_changed_text));
            return;
        }
        if (!shared.serving()) return;
        // A peer that hung up leaves the panel's connection as good as ever.
        if (!connection.send_all(chunk->bytes).ok()) break;
        k = chunk_last + 1;
    }
    shared.keep_session(std::move(panel));
}

void relay_connection_worker(RelayShared& shared, platform::TcpConnection& connection) {
    ThreadCount counted;
    shared.started.fetch_add(1);
    serve_relay_request(shared, connection);
    shared.answered.fetch_add(1);
    connection.close();
    shared.closed.fetch_add(1);
    shared.live.fetch_sub(1);
}

// Runs until the relay stops; its owner joins it.
void relay_accept_loop(RelayShared& shared, platform::LoopbackListener listener) {
    ThreadCount counted;
    const platform::UserId own_user = platform::current_user_id();
    while (shared.serving()) {
        auto accepted = listener.try_accept();
        if (!accepted.ok()) break;
        if (!*accepted) {
            std::this_thread::sleep_for(accept_poll);
            continue;
        }
        shared.accepted.fetch_add(1);
        // A connection refused is closed as it goes out of scope.
        auto peer = std::make_shared<platform::AcceptedConnection>(std::move(**accepted));
        // Only this user's programs on this machine, and never more than
        // four at a time; others are closed without an answer.
        if (!peer->peer_is_loopback || shared.peer_owner(*peer, shared.port) != own_user ||
            shared.live.load() >= most_connections) {
            shared.refused.fetch_add(1);
            continue;
        }
        shared.live.fetch_add(1);
        auto handed = shared.connections.start([&shared, peer] { relay_connection_worker(shared, peer->connection); },
                                               "a connection of the review's media relay");
        if (!handed.ok()) {
            shared.live.fetch_sub(1);
            shared.refused.fetch_add(1);
        }
    }
}

}  // namespace

MediaRelay& MediaRelay::operator=(MediaRelay&& other) noexcept {
    if (this != &other) {
        stop();
        m_shared = std::move(other.m_shared);
        m_running = std::move(other.m_running);
        m_accept = std::move(other.m_accept);
        m_url = std::move(other.m_url);
        m_port = other.m_port;
    }
    return *this;
}

MediaRelay::~MediaRelay() { stop(); }

void MediaRelay::stop() {
    if (m_running) m_running->store(false);
    // The accept loop sees the stop within one poll; then nothing is handed
    // to the connections, which are told to end: a panel read in progress
    // is aborted, and nothing more is read.
    if (m_accept.joinable()) m_accept.join();
    if (m_shared) {
        m_shared->connections.tell_to_end();
        m_shared->connections.end();
    }
    m_shared.reset();
}

RelayActivity MediaRelay::activity() const {
    if (!m_shared) return {};
    return {m_shared->accepted.load(), m_shared->refused.load(), m_shared->started.load(), m_shared->answered.load(),
            m_shared->closed.load()};
}

void MediaRelay::limit_pieces(std::uint64_t bytes) {
    if (m_shared) m_shared->longest_piece.store(std::clamp(bytes, first_piece_bytes, api::media_range_limit));
}

std::string_view MediaRelay::path() const { return m_shared ? std::string_view(m_shared->path) : std::string_view{}; }

std::optional<ReviewFailure> MediaRelay::take_error() {
    if (!m_shared) return std::nullopt;
    std::lock_guard lock(m_shared->error_mutex);
    auto error = std::move(m_shared->error);
    m_shared->error.reset();
    return error;
}

core::Result<MediaRelay> start_media_relay(std::shared_ptr<ReviewMedia> media, PeerOwnerLookup peer_owner) {
    auto listener = platform::LoopbackListener::bind_ephemeral();
    if (!listener.ok()) return listener.take_error();
    auto shared = std::make_shared<RelayShared>();
    shared->port = listener->port();
    shared->host = "127.0.0.1:" + std::to_string(shared->port);
    shared->path = "/review/" + core::Uuid::random_v4().simple() + "/" + core::Uuid::random_v4().simple();
    shared->media = std::move(media);
    shared->peer_owner = peer_owner;

    MediaRelay relay;
    relay.m_url = "http://" + shared->host + shared->path;
    relay.m_port = shared->port;
    relay.m_running = shared->running;
    relay.m_shared = shared;
    try {
        relay.m_accept = std::thread(relay_accept_loop, std::ref(*shared), std::move(listener).value());
    } catch (const std::system_error& error) {
        return core::Error{std::string("Could not start the loopback relay (") + error.what() + ")."};
    }
    return relay;
}

void add_relay_input_args(const MediaRelay& relay, media::ToolCommand& command, std::uint64_t start_ms,
                          std::chrono::milliseconds read_timeout) {
    media::push_relay_input(command, relay.url(), start_ms, read_timeout);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range_header(std::optional<std::string_view> value,
                                                                          std::uint64_t total) {
    if (total == 0) return std::nullopt;
    const std::uint64_t last = total - 1;
    if (!value) return std::pair{std::uint64_t{0}, last};
    constexpr std::string_view unit = "bytes=";
    if (!value->starts_with(unit)) return std::nullopt;
    const std::string_view rest = value->substr(unit.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view start_part = rest.substr(0, dash);
    const std::string_view end_part = rest.substr(dash + 1);
    const auto end_value = end_part.empty() ? std::optional<std::uint64_t>{} : parse_digits(end_part);
    if (!end_part.empty() && !end_value) return std::nullopt;
    if (!start_part.empty()) {
        const auto start = parse_digits(start_part);
        if (!start) return std::nullopt;
        const std::uint64_t end = end_value ? std::min(last, *end_value) : last;
        if (end < *start) return std::nullopt;
        return std::pair{*start, end};
    }
    if (!end_value || *end_value == 0) return std::nullopt;
    return std::pair{*end_value >= total ? 0 : total - *end_value, last};
}

std::optional<std::pair<std::string_view, std::string_view>> split_header_line(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{line.substr(0, colon), trim(line.substr(colon + 1))};
}

std::string describe(const RelayActivity& activity) {
    return "accepted " + std::to_string(activity.accepted) + ", refused " + std::to_string(activity.refused) +
           ", started " + std::to_string(activity.started) + ", answered " + std::to_string(activity.answered) +
           ", closed " + std::to_string(activity.closed);
}

int relay_threads_running() { return g_threads.load(); }

}  // namespace review_tools
