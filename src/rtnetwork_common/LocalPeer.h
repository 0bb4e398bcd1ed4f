// Who is at the other end of a local socket: the user id the kernel reports for the peer.
#pragma once
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

namespace LocalPeer
{
// The peer's user id, or nothing when the descriptor is no connected local socket.
std::optional<uid_t> userId(qintptr descriptor);
// The user this process runs as: the only peer the link talks to.
uid_t ownUserId();
} // namespace LocalPeer
