#include "daemon/SocketClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "ax/AXHelpers.h"
#include "daemon/SocketAddress.h"
#include "daemon/SocketProtocol.h"
#include "engine/DismissRun.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"

namespace {

// The self-check answer, or nullopt when the exchange failed.
std::optional<HMDismissResult> selfCheckAnswer() {
  HMDismissResult result{};
  if (!HMRunLocalSocketCommand(kHMCommandSelfCheck, result)) return std::nullopt;
  return result;
}

bool isReachable(const std::optional<HMDismissResult>& answer) {
  return answer && answer->status != HMDismissStatusAccessDenied;
}

}  // namespace

bool HMWriteSocketRequest(int socket, std::string_view command) {
  if (!HMIsValidUTF8(command)) return false;
  std::string line(command);
  line.push_back('\n');
  size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL: a daemon that hangs up must not end the caller.
    ssize_t wrote = ::send(socket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<size_t>(wrote);
  }
  return ::shutdown(socket, SHUT_WR) == 0;
}

bool HMReadSocketResponse(int socket, std::string& out) {
  std::string buffer;
  char chunk[kHMResponseChunk];
  while (buffer.size() <= kHMResponseLimit) {
    ssize_t got = ::read(socket, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  out = HMDecodeUTF8OrEmpty(buffer);
  return true;
}

bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out) {
  std::string response;
  {
    HMSocketHandle socket = HMMakeLocalSocket();
    if (!socket) return false;
    std::optional<HMSocketAddress> address = HMSocketAddressForPath(HMLocalSocketPath());
    if (!address) return false;
    if (::connect(socket.get(), address->get(), address->length()) != 0) return false;
    if (!HMWriteSocketRequest(socket.get(), command)) return false;
    if (!HMReadSocketResponse(socket.get(), response)) return false;
  }
  std::string trimmed = HMTrimWhitespaceAndNewlines(response);
  HMAppendDiagnostics("socket client command=%@ response=%@", command, trimmed);
  return HMParseResultString(trimmed, out);
}

bool HMLocalDaemonReachable() { return isReachable(selfCheckAnswer()); }

bool HMAccessibilityAvailable() {
  if (HMIsAccessibilityTrusted(false)) return true;
  return HMLocalDaemonReachable();
}

HMDismissResult HMDismissNotificationsPreferTrustedDaemon() {
  if (HMIsAccessibilityTrusted(false)) {
    HMAppendDiagnostics("dismiss using in-process trusted path %@", HMLaunchContextSummary());
    return HMDismissNotificationsNow();
  }
  HMDismissResult result{};
  if (HMRunLocalSocketCommand(kHMCommandDismiss, result)) {
    HMAppendDiagnostics("dismiss using trusted daemon status=%@ dismissed=%ld remaining=%ld %@",
                        HMStatusString(result.status), result.dismissed, result.remaining,
                        HMLaunchContextSummary());
    return result;
  }
  HMAppendDiagnostics("dismiss failed because neither process nor daemon is trusted %@",
                      HMLaunchContextSummary());
  return HMDismissResult{HMDismissStatusAccessDenied, 0, 0};
}

int HMLocalDaemonSelfCheck() {
  std::optional<HMDismissResult> answer = selfCheckAnswer();
  bool reachable = isReachable(answer);
  std::string line = HMFormat("reachable=%s status=%s\n", reachable ? "true" : "false",
                              answer ? HMStatusString(answer->status) : "unreachable");
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  return reachable ? 0 : 1;
}
