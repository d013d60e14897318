/*
 * Reads a whole regular file into memory, refusing one beyond the caller's limit; no value with an
 * empty problem means the file does not exist.
 */
#include "platform/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> HMReadBoundedFile(const std::string& path, size_t limit, std::string* problem) {
  const auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
    if (problem) *problem = reason;
    return std::nullopt;
  };
  if (problem) problem->clear();
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer, so that fstat can then
  // refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return refuse(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse("is not a regular file");
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return refuse("is larger than " + std::to_string(limit) + " bytes");
  }
  // The size may change while it is read: the cap holds for what is read.
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved because close may overwrite errno.
      int error = errno;
      ::close(fd);
      return refuse(std::string("cannot be read: ") + std::strerror(error));
    }
    if (got == 0) break;
    // A file of exactly limit bytes passes: with limit 10 and 8 bytes held, 2 more are kept and 3
    // more are refused.
    if (bytes.size() + static_cast<size_t>(got) > limit) {
      ::close(fd);
      return refuse("is larger than " + std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}
