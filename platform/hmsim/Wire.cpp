#include "platform/hmsim/Wire.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/UnixAddress.h"
#include "platform/hmsim/SimRoot.h"

namespace {

constexpr uint32_t kMaxFrame = 64u << 20;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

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

}  // namespace

std::string HMAXSocketDirectory() {
  std::string dir = HMSimPath("ax");
  HMMakePrivateDirectory(dir, 0700);
  return dir;
}

std::string HMAXSocketPath(pid_t pid) {
  return HMAXSocketDirectory() + "/" + std::to_string(pid) + ".sock";
}

bool HMWriteFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  // One buffer, one send: small requests must not be split into two segments.
  std::string frame(4 + payload.size(), '\0');
  uint32_t size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xff);
  std::memcpy(frame.data() + 4, payload.data(), payload.size());
  return writeAll(fd, frame.data(), frame.size());
}

bool HMReadFrame(int fd, std::string& payload) {
  unsigned char header[4];
  if (!readAll(fd, reinterpret_cast<char*>(header), 4)) return false;
  uint32_t size = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                  uint32_t(header[3]) << 24;
  if (size > kMaxFrame) return false;
  payload.resize(size);
  return readAll(fd, payload.data(), size);
}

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
