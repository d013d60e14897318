/*
 * Builds a Unix socket address from a path, refusing one over the capacity and zeroing the bytes
 * after it.
 */
#include "platform/UnixAddress.h"

#include <cstring>

std::optional<HMSocketAddress> HMSocketAddressForPath(std::string_view path) {
  if (path.size() > kHMSocketPathCapacity) return std::nullopt;
  sockaddr_un record;
  std::memset(&record, 0, sizeof(record));
  record.sun_family = AF_UNIX;
  std::memcpy(record.sun_path, path.data(), path.size());
  return HMSocketAddress(record);
}
