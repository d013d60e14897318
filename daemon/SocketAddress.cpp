/*
 * Closes owned descriptors, makes local stream sockets and compares a peer's recorded user id with
 * this process's effective one.
 */
#include "daemon/SocketAddress.h"

#include <sys/socket.h>
#include <unistd.h>

void HMSocketHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a repeated reset, or the destructor after it, close nothing.
  fd_ = -1;
}

HMSocketHandle HMMakeLocalSocket() {
  return HMSocketHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool HMPeerIsSameUser(int socket) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return length == sizeof(peer) && peer.uid == ::geteuid();
}
