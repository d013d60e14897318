// The local socket's pieces both ends use: the owned socket descriptor and
// the peer check (the address is platform/UnixAddress.h's).
#pragma once

#include <utility>

#include "platform/UnixAddress.h"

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
