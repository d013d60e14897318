#include "daemon/TrustedDaemon.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "ax/AXHelpers.h"
#include "daemon/SocketAddress.h"
#include "engine/DismissRun.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"

namespace {

std::string trustReply() {
  HMDismissStatus status =
      HMIsAccessibilityTrusted(false) ? HMDismissStatusNothing : HMDismissStatusAccessDenied;
  return HMResultWireString(HMDismissResult{status, 0, 0});
}

// Serves one accepted connection; true after "quit-daemon".
bool serveConnection(int connection) {
  // Only the daemon's own user may have notifications dismissed through it.
  if (!HMPeerIsSameUser(connection)) return false;
  std::string request = HMTrimWhitespaceAndNewlines(HMReadClientLine(connection));
  HMDaemonReply reply = HMReplyForCommand(HMDaemonCommandForLine(request));
  HMWriteClientLine(connection, reply.line);
  return reply.stop;
}

}  // namespace

std::string HMReadClientLine(int socket, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  std::string buffer;
  while (true) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd entry{socket, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char byte = 0;
    ssize_t got = ::read(socket, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!HMAppendRequestByte(buffer, byte)) break;
  }
  return HMDecodeUTF8OrEmpty(buffer);
}

void HMWriteClientLine(int socket, std::string_view text) {
  if (!HMIsValidUTF8(text)) return;
  std::string line(text);
  line.push_back('\n');
  // MSG_NOSIGNAL: a client that is gone must not end the daemon.
  (void)::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
}

bool HMPeerIsSameUser(int socket) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return length == sizeof(peer) && peer.uid == ::geteuid();
}

HMDaemonReply HMReplyForCommand(HMDaemonCommand command) {
  switch (command) {
    case HMDaemonCommand::dismiss:
      return {HMResultWireString(HMDismissNotificationsNow()), false};
    case HMDaemonCommand::selfCheck:
    case HMDaemonCommand::ping:
      return {trustReply(), false};
    case HMDaemonCommand::quitDaemon:
      return {HMResultWireString(HMDismissResult{HMDismissStatusSuccess, 0, 0}), true};
    case HMDaemonCommand::unknown:
      break;
  }
  return {HMResultWireString(HMDismissResult{HMDismissStatusFailed, 0, 0}), false};
}

int HMRunTrustedDaemon() {
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  HMEnsureStateDirectory();

  const std::string path = HMLocalSocketPath();
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!address) {
    std::fprintf(stderr,
                 "hollowmere: the socket path is %zu bytes, longer than the %zu an address "
                 "holds; not serving: %s\n",
                 path.size(), kHMSocketPathCapacity, path.c_str());
    return 1;
  }

  ::unlink(path.c_str());
  HMSocketHandle listener = HMMakeLocalSocket();
  if (!listener) return 1;
  if (::bind(listener.get(), address->get(), address->length()) != 0) return 1;
  (void)::chmod(path.c_str(), 0600);
  if (::listen(listener.get(), 8) != 0) {
    ::unlink(path.c_str());
    return 1;
  }
  HMAppendDiagnostics("trusted daemon starting trusted=%@ %@",
                      HMIsAccessibilityTrusted(false) ? "true" : "false",
                      HMLaunchContextSummary());

  while (true) {
    HMSocketHandle connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    if (serveConnection(connection.get())) break;
  }
  listener.reset();
  ::unlink(path.c_str());
  return 0;
}
