// The parts of loopback TCP that read the same on every system; opening,
// closing and the owner's tables are in the per-system files.

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <utility>

#include "platform/loopback_peer.h"

namespace platform {

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

TcpConnection::~TcpConnection() { close(); }

AcceptedConnection detail::describe_peer(TcpConnection connection, const sockaddr_storage& peer) {
    AcceptedConnection accepted;
    accepted.connection = std::move(connection);
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        accepted.peer_ipv4 = ntohl(v4->sin_addr.s_addr);
        accepted.peer_port = ntohs(v4->sin_port);
        accepted.peer_is_loopback = (accepted.peer_ipv4 >> 24) == 127;
    } else if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        accepted.peer_is_ipv6 = true;
        accepted.peer_port = ntohs(v6->sin6_port);
        accepted.peer_is_loopback = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return accepted;
}

}  // namespace platform
