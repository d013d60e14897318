/*
 * Carries messages over local stream sockets, each as a four-byte length, lowest byte first,
 * followed by the payload. Writing, reading and connecting each come in two forms: one with no
 * deadline of its own, and a Before form that gives up at a deadline and reports that through
 * timedOut. A failed read or write may stop in the middle of a frame, so the connection cannot
 * carry another message after it.
 */
#include "platform/hmsim/Wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/SocketSend.h"
#include "platform/UnixAddress.h"
#include "platform/hmsim/SimRoot.h"

namespace {

// 64 MiB, or 67108864 bytes. Readers test it before allocating, so a corrupt length cannot ask for
// nearly 4 GiB.
constexpr uint32_t kMaxFrame = 64u << 20;

// A stream may deliver a frame in pieces, so this loops until size bytes are in. A peer that
// closes early is a failure even if some bytes came.
bool readAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits until fd is ready for events or the deadline; false at the deadline.
bool readyBefore(int fd, short events, HMWireDeadline deadline, bool* timedOut) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The wait is worked out again on each pass, so a signal does not start the full time anew.
    const int n = poll(&p, 1, HMPollTimeoutUntil(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) *timedOut = true;
    // An error or hang-up also counts as ready; the caller's next socket call then reports it. A
    // failed poll returns false with timedOut left alone.
    return n > 0;
  }
}

bool readAllBefore(int fd, char* data, size_t size, HMWireDeadline deadline, bool* timedOut) {
  while (size > 0) {
    if (!readyBefore(fd, POLLIN, deadline, timedOut)) return false;
    // Readiness is only a hint, and a blocking recv could outlast the deadline. With MSG_DONTWAIT
    // a false alarm gives EAGAIN and goes back to waiting.
    ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string framed(std::string_view payload) {
  // One buffer, one send: small requests must not be split into two segments.
  std::string frame(4 + payload.size(), '\0');
  // The cast loses nothing, because both callers have held the payload to kMaxFrame.
  uint32_t size = static_cast<uint32_t>(payload.size());
  // A size of 300 is 0x12c and is sent as 2c 01 00 00, whatever the machine's own byte order.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xff);
  std::memcpy(frame.data() + 4, payload.data(), payload.size());
  return frame;
}

// The bytes must be unsigned: a signed 0xff would widen to 0xffffffff and swamp the others. 2c 01
// 00 00 gives 300 again.
uint32_t frameSize(const unsigned char* header) {
  return uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
         uint32_t(header[3]) << 24;
}

}  // namespace

std::string HMAXSocketDirectory() { return HMSimPath("ax"); }

// Built from the pid alone, so a client needs no lookup: pid 42 gives 42.sock in the ax directory.
std::string HMAXSocketPath(pid_t pid) { return HMAXSocketDirectory() + "/" + std::to_string(pid) + ".sock"; }

bool HMWriteFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  const std::string frame = framed(payload);
  return HMSendAll(fd, frame) == HMSendStatus::sent;
}

bool HMReadFrame(int fd, std::string& payload) {
  unsigned char header[4];
  if (!readAll(fd, reinterpret_cast<char*>(header), 4)) return false;
  const uint32_t size = frameSize(header);
  if (size > kMaxFrame) return false;
  // An empty frame is valid: payload becomes empty and the read succeeds at once. After a failure
  // payload may be partly filled and must not be used.
  payload.resize(size);
  return readAll(fd, payload.data(), size);
}

bool HMWriteFrameBefore(int fd, std::string_view payload, HMWireDeadline deadline, bool* timedOut) {
  *timedOut = false;
  if (payload.size() > kMaxFrame) return false;
  const std::string frame = framed(payload);
  const HMSendStatus status = HMSendAllBefore(fd, frame, deadline);
  if (status == HMSendStatus::timedOut) *timedOut = true;
  return status == HMSendStatus::sent;
}

bool HMReadFrameBefore(int fd, std::string& payload, HMWireDeadline deadline, bool* timedOut) {
  *timedOut = false;
  unsigned char header[4];
  if (!readAllBefore(fd, reinterpret_cast<char*>(header), 4, deadline, timedOut)) return false;
  const uint32_t size = frameSize(header);
  if (size > kMaxFrame) return false;
  payload.resize(size);
  // Header and body share one deadline, so together they get no more time than the caller allowed.
  return readAllBefore(fd, payload.data(), size, deadline, timedOut);
}

// Returns a connected descriptor that the caller must close, or -1.
int HMConnectUnix(const std::string& path) {
  const std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!address) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (connect(fd, address->get(), address->length()) != 0) {
    if (errno == EINTR) continue;
    close(fd);
    return -1;
  }
  return fd;
}

// timedOut tells a server that is too slow from one that is absent: EAGAIN, which Linux gives when
// the send time-out ends the wait, sets it, while a refused connection or a missing socket file
// does not.
int HMConnectUnixBefore(const std::string& path, HMWireDeadline deadline, bool* timedOut) {
  *timedOut = false;
  const std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!address) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A local stream connect waits for room in the listener's queue for as
  // long as the send time-out says; a server that stopped never makes room.
  if (!HMLimitSocketCalls(fd, HMSocketCalls::sends,
                          std::chrono::duration_cast<std::chrono::microseconds>(
                              deadline - std::chrono::steady_clock::now()))) {
    close(fd);
    return -1;
  }
  while (connect(fd, address->get(), address->length()) != 0) {
    if (errno == EINTR && std::chrono::steady_clock::now() < deadline) continue;
    *timedOut = errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT;
    // Closed only after errno has been read, since close may change it.
    close(fd);
    return -1;
  }
  // The connect's time-out must not cut the connection's later sends short.
  if (!HMUnlimitSocketCalls(fd, HMSocketCalls::sends)) {
    close(fd);
    return -1;
  }
  return fd;
}
