// Loopback TCP on Winsock: the peer's owner from the TCP owner table (the
// process id of the peer's socket) and that process's token user.

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: it brings in windows.h itself, which iphlpapi.h needs.
#include <iphlpapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/loopback_peer.h"
#include "platform/loopback_socket.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// Winsock is started once and left running for the process's life: a
// relay's threads may still hold sockets while the program exits.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

core::Error socket_error(std::string sentence, int code) {
    return win32_error(std::move(sentence), static_cast<DWORD>(code));
}

SOCKET as_socket(int fd) { return static_cast<SOCKET>(static_cast<std::uintptr_t>(static_cast<unsigned>(fd))); }

// A socket no child process inherits.
SOCKET open_stream_socket() {
    if (!winsock_started()) return INVALID_SOCKET;
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int as_descriptor(SOCKET socket) { return static_cast<int>(static_cast<unsigned>(socket)); }

}  // namespace

void TcpConnection::close() {
    if (m_fd >= 0) ::closesocket(as_socket(m_fd));
    m_fd = -1;
}

core::Result<void> TcpConnection::set_timeouts(std::chrono::milliseconds limit) {
    u_long non_blocking = 0;
    if (::ioctlsocket(as_socket(m_fd), FIONBIO, &non_blocking) != 0) {
        return socket_error("Could not switch a connection to blocking mode", WSAGetLastError());
    }
    const DWORD ms = static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 1, 0x7FFFFFFF));
    if (::setsockopt(as_socket(m_fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0 ||
        ::setsockopt(as_socket(m_fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0) {
        return socket_error("Could not limit a connection's waits", WSAGetLastError());
    }
    return {};
}

core::Result<std::size_t> TcpConnection::receive(std::span<char> buffer) {
    const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
    const int n = ::recv(as_socket(m_fd), buffer.data(), size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    return socket_error("Could not read from a connection", WSAGetLastError());
}

core::Result<void> TcpConnection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const int n = ::send(as_socket(m_fd), bytes.data(), size, 0);
        if (n == SOCKET_ERROR) return socket_error("Could not write to a connection", WSAGetLastError());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

core::Result<void> TcpConnection::set_send_buffer(std::size_t bytes) {
    const int size = static_cast<int>(std::min<std::size_t>(bytes, 1 << 30));
    if (::setsockopt(as_socket(m_fd), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size) != 0) {
        return socket_error("Could not size a connection's send buffer", WSAGetLastError());
    }
    return {};
}

core::Result<LoopbackListener> LoopbackListener::bind_ephemeral() {
    const SOCKET socket = open_stream_socket();
    if (socket == INVALID_SOCKET) return socket_error("Could not open a loopback socket", WSAGetLastError());
    // No other socket may take the port over while we listen on it.
    BOOL exclusive = TRUE;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    u_long non_blocking = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive) != 0 ||
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 16) != 0 ||
        ::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        const int code = WSAGetLastError();
        ::closesocket(socket);
        return socket_error("Could not listen on the loopback interface", code);
    }
    int length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int code = WSAGetLastError();
        ::closesocket(socket);
        return socket_error("Could not read the loopback socket's address", code);
    }
    return LoopbackListener(as_descriptor(socket), ntohs(address.sin_port));
}

LoopbackListener::~LoopbackListener() {
    if (m_fd >= 0) ::closesocket(as_socket(m_fd));
}

core::Result<std::optional<AcceptedConnection>> LoopbackListener::try_accept() {
    for (;;) {
        sockaddr_storage peer{};
        int length = sizeof peer;
        const SOCKET socket = ::accept(as_socket(m_fd), reinterpret_cast<sockaddr*>(&peer), &length);
        if (socket == INVALID_SOCKET) {
            const int code = WSAGetLastError();
            if (code == WSAECONNRESET || code == WSAEINTR) continue;
            if (code == WSAEWOULDBLOCK) return std::optional<AcceptedConnection>{};
            return socket_error("Could not accept a loopback connection", code);
        }
        // An accepted socket inherits the listener's handle flags; keep it
        // from children all the same.
        SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
        return std::optional<AcceptedConnection>(detail::describe_peer(TcpConnection(as_descriptor(socket)), peer));
    }
}

core::Result<TcpConnection> connect_loopback(std::uint16_t port) {
    const SOCKET socket = open_stream_socket();
    if (socket == INVALID_SOCKET) return socket_error("Could not open a loopback socket", WSAGetLastError());
    TcpConnection connection(as_descriptor(socket));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return socket_error("Could not connect on the loopback interface", WSAGetLastError());
    }
    return connection;
}

namespace {

// The token user of a process as SID text; none when it cannot be read.
std::optional<std::string> process_user(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return std::nullopt;
    const Handle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
    std::string sid = utf8_from_wide(text);
    LocalFree(text);
    if (sid.empty()) return std::nullopt;
    return sid;
}

// The process id the TCP owner table gives for the socket whose local end is
// the peer's address and whose remote end is our server; none when no row or
// disagreeing rows are found, 0 when the row names no process.
std::optional<DWORD> peer_process_in_table(std::uint32_t peer_ipv4, std::uint16_t peer_port,
                                           std::uint16_t server_port) {
    std::vector<std::uint8_t> buffer;
    DWORD size = 0;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the size query and the read: room for a
    // half more rows than asked for.
    for (int attempt = 0; attempt < 8 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(std::max<std::size_t>(size + size / 2, sizeof(MIB_TCPTABLE_OWNER_PID)));
        size = static_cast<DWORD>(buffer.size());
        status = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (status != NO_ERROR) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    std::optional<DWORD> owner;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // Ports sit in network order in the low 16 bits.
        const auto local_port = ntohs(static_cast<u_short>(row.dwLocalPort & 0xFFFF));
        const auto remote_port = ntohs(static_cast<u_short>(row.dwRemotePort & 0xFFFF));
        if (ntohl(row.dwLocalAddr) != peer_ipv4 || local_port != peer_port || remote_port != server_port ||
            ntohl(row.dwRemoteAddr) != INADDR_LOOPBACK) {
            continue;
        }
        if (owner && *owner != row.dwOwningPid) return std::nullopt;
        owner = row.dwOwningPid;
    }
    return owner;
}

std::optional<DWORD> peer_process(std::uint32_t peer_ipv4, std::uint16_t peer_port, std::uint16_t server_port) {
    // Wine names a socket's process only once that process has used the
    // socket after connecting; until the peer's first bytes the row says 0.
    // Windows never does: there the first read stands.
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        const auto pid = peer_process_in_table(peer_ipv4, peer_port, server_port);
        if (!pid || *pid != 0 || attempt == kAttempts) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace

UserId current_user_id() { return process_user(GetCurrentProcess()).value_or(std::string()); }

std::optional<UserId> loopback_peer_owner(const AcceptedConnection& peer, std::uint16_t server_port) {
    if (peer.peer_is_ipv6) return std::nullopt;  // our listeners are IPv4 only
    const auto pid = peer_process(peer.peer_ipv4, peer.peer_port, server_port);
    if (!pid || *pid == 0) return std::nullopt;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    // A process we may not even look at is not ours.
    if (!process.is_open()) return std::nullopt;
    return process_user(process.get());
}

}  // namespace platform
