/*
 * Asks the kernel for the credentials of a socket's peer through SO_PEERCRED, and gives no id on
 * failure or an incomplete answer.
 */
#include "LocalPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace LocalPeer
{

std::optional<uid_t> userId(qintptr descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

uid_t ownUserId()
{
    return geteuid();
}

} // namespace LocalPeer
