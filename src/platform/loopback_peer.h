#pragma once
// What the loopback socket files of both systems share. Not for use outside
// the platform module.

#include "platform/loopback_socket.h"

struct sockaddr_storage;

namespace platform::detail {

// An accepted connection with what `peer` (the address accept filled in)
// says of its other end.
AcceptedConnection describe_peer(TcpConnection connection, const sockaddr_storage& peer);

}  // namespace platform::detail
