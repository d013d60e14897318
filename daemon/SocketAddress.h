// The Unix-domain address of the local socket, built the same way by the
// daemon and its client, the owned socket descriptor and the peer check
// both ends use.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

// The longest path the address record holds with its terminating NUL.
inline constexpr size_t kHMSocketPathCapacity = sizeof(sockaddr_un::sun_path) - 1;

class HMSocketAddress {
 public:
  explicit HMSocketAddress(const sockaddr_un& record) : record_(record) {}
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&record_); }
  // The full size of the record, as both ends pass it.
  socklen_t length() const { return sizeof(record_); }

 private:
  sockaddr_un record_;
};

// The zero-filled AF_UNIX record holding path, or nullopt when path is longer
// than kHMSocketPathCapacity: a cut path would name another file.
std::optional<HMSocketAddress> HMSocketAddressForPath(std::string_view path);

// Owns a socket descriptor and closes it when it goes away.
class HMSocketHandle {
 public:
  HMSocketHandle() = default;
  explicit HMSocketHandle(int fd) : fd_(fd) {}
  HMSocketHandle(HMSocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HMSocketHandle& operator=(HMSocketHandle&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HMSocketHandle(const HMSocketHandle&) = delete;
  HMSocketHandle& operator=(const HMSocketHandle&) = delete;
  ~HMSocketHandle() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// A new AF_UNIX stream socket, closed on exec; empty on failure.
HMSocketHandle HMMakeLocalSocket();

// True when the peer of a connected socket runs as this process's user (its
// credentials as the kernel recorded them at connect or listen).
bool HMPeerIsSameUser(int socket);
