#pragma once
// TCP on the loopback interface, for servers only this user's programs may
// talk to: a listener on 127.0.0.1 with a port the system picks, accepted
// connections with bounded reads and writes, and the owner of a connecting
// peer, found in the kernel's socket tables (on Windows, the TCP owner table
// and the owning process's token).
//
// The owner check matters because a loopback port is open to every local
// user: whoever can read a server's secret (a URL on a command line is
// readable through /proc) could otherwise connect too.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// One accepted or connected TCP socket; closed when dropped. On Windows the
// descriptor is the SOCKET handle's value, which always fits 32 bits.
class TcpConnection {
  public:
    TcpConnection() = default;
    explicit TcpConnection(int fd) : m_fd(fd) {}
    TcpConnection(TcpConnection&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    bool is_open() const { return m_fd >= 0; }
    // Blocking mode, with each read and each write bounded by `limit`.
    core::Result<void> set_timeouts(std::chrono::milliseconds limit);
    // What is there, blocking until something is; 0 at the end of the
    // stream. A time-out is an error.
    core::Result<std::size_t> receive(std::span<char> buffer);
    // Every byte, or an error; a peer that went away is an error, never a
    // signal.
    core::Result<void> send_all(std::string_view bytes);
    // Asks the system to hold at most about this many unsent bytes (it may
    // double the figure for its bookkeeping), so that a writer runs little
    // ahead of its reader.
    core::Result<void> set_send_buffer(std::size_t bytes);
    void close();

  private:
    int m_fd = -1;
};

struct AcceptedConnection {
    TcpConnection connection;
    bool peer_is_loopback = false;  // 127.0.0.0/8 or ::1
    bool peer_is_ipv6 = false;
    std::uint32_t peer_ipv4 = 0;  // host order; for an IPv4-mapped peer too
    std::uint16_t peer_port = 0;
};

class LoopbackListener {
  public:
    // Listens on 127.0.0.1 at a port the system picks, without blocking.
    static core::Result<LoopbackListener> bind_ephemeral();

    LoopbackListener(LoopbackListener&& other) noexcept : m_fd(other.m_fd), m_port(other.m_port) { other.m_fd = -1; }
    LoopbackListener& operator=(LoopbackListener&&) = delete;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    std::uint16_t port() const { return m_port; }
    // A waiting connection, none when nothing waits, or the error.
    core::Result<std::optional<AcceptedConnection>> try_accept();

  private:
    LoopbackListener(int fd, std::uint16_t port) : m_fd(fd), m_port(port) {}
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A blocking connection to 127.0.0.1 at `port` (for clients and tests).
core::Result<TcpConnection> connect_loopback(std::uint16_t port);

// Who owns a process: the real user id on Linux; on Windows the token
// user's security identifier as text ("S-1-5-21-…").
#if defined(_WIN32)
using UserId = std::string;
#else
using UserId = unsigned;
#endif

// The user of this process. On Windows an empty text when the process's
// token cannot be read, which matches no peer.
UserId current_user_id();

#if !defined(_WIN32)
// In a /proc/net/tcp or /proc/net/tcp6 table, the uid of the socket whose
// local end is `peer_ipv4`:`peer_port` (host order; an IPv4-mapped address
// in tcp6) and whose remote end is 127.0.0.1:`server_port`. None when no
// such row is there, or when rows disagree.
std::optional<unsigned> socket_owner_in_table(std::string_view table, std::uint32_t peer_ipv4, std::uint16_t peer_port,
                                              std::uint16_t server_port);
#endif

// The owner of the peer of a connection accepted by our loopback server on
// `server_port`: from /proc/net/tcp and /proc/net/tcp6 on Linux; on Windows
// the process the TCP owner table names for the peer's socket, and the user
// of its token.
std::optional<UserId> loopback_peer_owner(const AcceptedConnection& peer, std::uint16_t server_port);

}  // namespace platform
