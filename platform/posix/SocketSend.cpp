/*
 * Sends whole buffers over a socket and bounds how long its calls may block. HMSendAll leaves the
 * waiting to the timeout set on the socket, while HMSendAllBefore polls against a deadline and
 * sends without blocking. Both carry on after a partial write, so a timeout or failure may leave
 * part of the data sent.
 */
#include "platform/SocketSend.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/Clock.h"

namespace {

bool setTimeout(int fd, HMSocketCalls calls, timeval value) {
  const int option = calls == HMSocketCalls::sends ? SO_SNDTIMEO : SO_RCVTIMEO;
  return setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

}  // namespace

bool HMLimitSocketCalls(int fd, HMSocketCalls calls, std::chrono::microseconds limit) {
  // A zero timeval would mean no limit, so anything below 1 ms is raised to 1 ms; 2500000 becomes
  // 2 s and 500000 µs.
  const long long micros = std::max<long long>(limit.count(), 1000);
  return setTimeout(fd, calls,
                    {static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)});
}

bool HMUnlimitSocketCalls(int fd, HMSocketCalls calls) { return setTimeout(fd, calls, {0, 0}); }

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
    // Room seen by poll can be gone by the time of the send, so poll again under the same
    // deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return HMSendStatus::failed;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return HMSendStatus::sent;
}
