#include "platform/SocketSend.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "platform/Clock.h"

HMSendStatus HMSendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HMSendStatus::timedOut;
    if (n <= 0) return HMSendStatus::failed;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return HMSendStatus::sent;
}

HMSendStatus HMSendAllBefore(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
  while (!data.empty()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, HMPollTimeoutUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return HMSendStatus::timedOut;
    if (ready < 0) return HMSendStatus::failed;
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return HMSendStatus::failed;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return HMSendStatus::sent;
}
