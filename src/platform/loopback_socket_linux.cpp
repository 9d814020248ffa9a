/*
 * Carries loopback TCP over Linux sockets and works out which user owns a connecting peer. A
 * listener on a port the system picks hands out connections through try_accept, each with its
 * peer's address and port. loopback_peer_owner combines these with the server's port to search the
 * kernel's socket tables for the peer's own end of the connection. Socket failures come back as
 * errors built from errno, while the owner search answers with an empty optional whenever it
 * cannot tell.
 */
#include "platform/loopback_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/fs.h"
#include "platform/loopback_peer.h"

namespace platform {

void TcpConnection::close() {
    // The descriptor is forgotten after closing because the destructor calls this again, and by
    // then the same number may belong to another open file.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

core::Result<void> TcpConnection::set_timeouts(std::chrono::milliseconds limit) {
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return system_error("Could not switch a connection to blocking mode", errno);
    }
    timeval tv{};
    // Whole seconds and the rest are split so that tv_usec stays below a million: 1500 ms becomes
    // 1 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        return system_error("Could not limit a connection's waits", errno);
    }
    return {};
}

core::Result<std::size_t> TcpConnection::receive(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        // A signal that interrupts the wait is no failure, so the read starts over. An expired
        // time-out arrives as EAGAIN and falls through to the error.
        if (errno == EINTR) continue;
        return system_error("Could not read from a connection", errno);
    }
}

core::Result<void> TcpConnection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a vanished peer show up as EPIPE instead of raising SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("Could not write to a connection", errno);
        }
        // The kernel may take only part of the bytes, so the loop goes on with what remains.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

core::Result<void> TcpConnection::set_send_buffer(std::size_t bytes) {
    // The cap of 1 GiB keeps the conversion to int from overflowing.
    const int size = static_cast<int>(std::min<std::size_t>(bytes, 1 << 30));
    if (::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        return system_error("Could not size a connection's send buffer", errno);
    }
    return {};
}

core::Result<LoopbackListener> LoopbackListener::bind_ephemeral() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return system_error("Could not open a loopback socket", errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return system_error("Could not listen on the loopback interface", code);
    }
    // Binding to port 0 let the kernel choose, so the real port has to be read back from the
    // socket.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int code = errno;
        ::close(fd);
        return system_error("Could not read the loopback socket's address", code);
    }
    return LoopbackListener(fd, ntohs(address.sin_port));
}

LoopbackListener::~LoopbackListener() {
    if (m_fd >= 0) ::close(m_fd);
}

core::Result<std::optional<AcceptedConnection>> LoopbackListener::try_accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the
        // connection starts out blocking.
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED means that one waiting peer gave up before it was accepted; the next in
            // the queue is tried.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<AcceptedConnection>{};
            return system_error("Could not accept a loopback connection", errno);
        }
        return std::optional<AcceptedConnection>(detail::describe_peer(TcpConnection(fd), peer));
    }
}

core::Result<TcpConnection> connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return system_error("Could not open a loopback socket", errno);
    // Owning the descriptor from here on closes it on the error return below too.
    TcpConnection connection(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return system_error("Could not connect on the loopback interface", errno);
    }
    return connection;
}

UserId current_user_id() { return static_cast<unsigned>(::getuid()); }

namespace {

bool parse_hex(std::string_view text, std::uint32_t& value) {
    // Eight digits are the most that fit 32 bits.
    if (text.empty() || text.size() > 8) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc{} && end == text.data() + text.size();
}

// "ADDR:PORT" of either table: the IPv4 address in host order (the table
// prints the raw network-order word, which on this machine's byte order
// reads back as the same bytes), none for an IPv6 address that is not
// IPv4-mapped.
bool parse_endpoint(std::string_view text, std::optional<std::uint32_t>& ipv4, std::uint16_t& port) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const auto address = text.substr(0, colon);
    std::uint32_t port_value = 0;
    if (!parse_hex(text.substr(colon + 1), port_value) || port_value > 0xFFFF) return false;
    port = static_cast<std::uint16_t>(port_value);
    std::uint32_t word = 0;
    if (address.size() == 8) {
        if (!parse_hex(address, word)) return false;
    } else if (address.size() == 32) {
        std::uint32_t words[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (!parse_hex(address.substr(static_cast<std::size_t>(i) * 8, 8), words[i])) return false;
        }
        // An IPv4-mapped address is ::ffff:a.b.c.d: two zero words, then 0xFFFF in network order,
        // then the IPv4 address. Any other address still parses, but leaves ipv4 empty.
        if (words[0] != 0 || words[1] != 0 || ntohl(words[2]) != 0xFFFF) {
            ipv4.reset();
            return true;
        }
        word = words[3];
    } else {
        return false;
    }
    ipv4 = ntohl(word);
    return true;
}

std::string read_proc_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Both ends of a local connection have a row of their own. With the peer on port 50000 and the
// server on 8080, the row wanted reads C350 locally and 1F90 remotely; the reverse row is the
// server's end and is skipped.
std::optional<unsigned> socket_owner_in_table(std::string_view table, std::uint32_t peer_ipv4, std::uint16_t peer_port,
                                              std::uint16_t server_port) {
    std::optional<unsigned> owner;
    bool first_line = true;
    while (!table.empty()) {
        const auto end = table.find('\n');
        const auto line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        if (first_line) {  // the column names
            first_line = false;
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            const auto start = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
            if (at > start) fields.push_back(line.substr(start, at - start));
        }
        // sl local remote st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8) continue;
        std::optional<std::uint32_t> local_address;
        std::optional<std::uint32_t> remote_address;
        std::uint16_t local_port = 0;
        std::uint16_t remote_port = 0;
        if (!parse_endpoint(fields[1], local_address, local_port) ||
            !parse_endpoint(fields[2], remote_address, remote_port)) {
            continue;
        }
        // An empty address compares unequal to every value, so rows with plain IPv6 ends drop out
        // here.
        if (local_port != peer_port || remote_port != server_port || local_address != peer_ipv4 ||
            remote_address != std::uint32_t{INADDR_LOOPBACK}) {
            continue;
        }
        unsigned uid = 0;
        const auto text = fields[7];
        const auto [uid_end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
        // An unreadable uid in a matching row ends the search without an owner, rather than
        // leaving the answer to other rows.
        if (ec != std::errc{} || uid_end != text.data() + text.size()) return std::nullopt;
        if (owner && *owner != uid) return std::nullopt;
        owner = uid;
    }
    return owner;
}

std::optional<UserId> loopback_peer_owner(const AcceptedConnection& peer, std::uint16_t server_port) {
    if (peer.peer_is_ipv6) return std::nullopt;  // our listeners are IPv4 only
    if (auto owner =
            socket_owner_in_table(read_proc_file("/proc/net/tcp"), peer.peer_ipv4, peer.peer_port, server_port)) {
        return owner;
    }
    return socket_owner_in_table(read_proc_file("/proc/net/tcp6"), peer.peer_ipv4, peer.peer_port, server_port);
}

}  // namespace platform
