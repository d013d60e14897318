// The address of a Unix-domain socket, built one way for every socket of
// ours (the daemon, its client, the simulated system's servers and clients).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string_view>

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
