/*
 * Takes over a listening socket that was opened before this process started, once it has passed a
 * series of checks. HMTakePassedListener reads the announcing environment variables, clears them,
 * then tests the count, the kind of descriptor and the bound path; the first test to fail decides
 * the error text. Because the variables are gone afterwards, a second call reports that no socket
 * was passed.
 */
#include "daemon/ServiceManagerSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int kFirstPassedFd = 3;

// The whole text must be a number: "3" gives 3, while "3x", " 3" and a value too large for long
// give nullopt.
std::optional<long> wholeNumber(const char* text) {
  if (!text) return std::nullopt;
  std::string_view view(text);
  long value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

// A failed query gives -1, which equals none of the values the caller compares with, so it reads
// as the wrong kind of socket.
int intOption(int fd, int name) {
  int value = -1;
  socklen_t length = sizeof(value);
  if (::getsockopt(fd, SOL_SOCKET, name, &value, &length) != 0) return -1;
  return value;
}

std::optional<std::string> boundPath(int fd) {
  sockaddr_un address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  // An unbound socket reports a length that ends before sun_path, and an abstract Linux name
  // starts with a zero byte; neither is a file path.
  if (length <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] == '\0') return std::nullopt;
  return std::string(address.sun_path, strnlen(address.sun_path, length - offsetof(sockaddr_un, sun_path)));
}

HMPassedListener unusable(std::string why) { return HMPassedListener{-1, std::move(why)}; }

}  // namespace

std::optional<HMPassedListener> HMTakePassedListener(const std::string& expectedPath) {
  std::optional<long> pid = wholeNumber(std::getenv("LISTEN_PID"));
  std::optional<long> count = wholeNumber(std::getenv("LISTEN_FDS"));
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  // Variables meant for another process (a parent that was activated) are not ours.
  if (!pid || *pid != ::getpid()) return std::nullopt;
  if (!count || *count != 1) {
    std::string passed = count ? std::to_string(*count) : "an unreadable count of";
    return unusable("the service manager passed " + passed + " sockets; the daemon listens on exactly one");
  }
  const int fd = kFirstPassedFd;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) || intOption(fd, SO_DOMAIN) != AF_UNIX ||
      intOption(fd, SO_TYPE) != SOCK_STREAM || intOption(fd, SO_ACCEPTCONN) != 1) {
    return unusable("the passed descriptor 3 is not a listening Unix stream socket");
  }
  std::optional<std::string> path = boundPath(fd);
  // The paths are compared as text, so another spelling of the same file is refused too.
  if (!path || *path != expectedPath) {
    return unusable("the passed socket is bound to " + path.value_or("no path") + " but clients connect to " +
                    expectedPath);
  }
  // Passed without it, the listener would live on in every process the daemon starts.
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
    return unusable(std::string("the passed socket cannot be closed on exec: ") + std::strerror(errno));
  return HMPassedListener{fd, {}};
}
