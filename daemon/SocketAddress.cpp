#include "daemon/SocketAddress.h"

#include <unistd.h>

#include <cstring>

std::optional<HMSocketAddress> HMSocketAddressForPath(std::string_view path) {
  if (path.size() > kHMSocketPathCapacity) return std::nullopt;
  sockaddr_un record;
  std::memset(&record, 0, sizeof(record));
  record.sun_family = AF_UNIX;
  std::memcpy(record.sun_path, path.data(), path.size());
  return HMSocketAddress(record);
}

void HMSocketHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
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
