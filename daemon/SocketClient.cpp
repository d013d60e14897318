/*
 * Sends one command to the daemon over a Unix stream socket and turns the one-line answer into a
 * result. HMRunLocalSocketCommand builds on HMExchangeLocalSocketCommand, which connects, checks
 * the peer's user, writes the request and reads to the end of the stream. The peer check has to
 * come before the request, so that a listener of another user never receives the command. The
 * dismiss entry point takes this route only when its own process is not trusted.
 */
#include "daemon/SocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "ax/AXHelpers.h"
#include "daemon/SocketAddress.h"
#include "daemon/SocketProtocol.h"
#include "engine/DismissRun.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/Clock.h"
#include "platform/SocketSend.h"

namespace {

// The self-check answer, or nullopt when the exchange failed.
std::optional<HMDismissResult> selfCheckAnswer() {
  HMDismissResult result{};
  if (!HMRunLocalSocketCommand(kHMCommandSelfCheck, result)) return std::nullopt;
  return result;
}

// A daemon that runs without the Accessibility permission could not dismiss anything, so its
// accessDenied counts as unreachable although the exchange worked.
bool isReachable(const std::optional<HMDismissResult>& answer) {
  return answer && answer->status != HMDismissStatusAccessDenied;
}

using Clock = std::chrono::steady_clock;

}  // namespace

bool HMWriteSocketRequest(int socket, std::string_view command) {
  if (!HMIsValidUTF8(command)) return false;
  std::string line(command);
  line.push_back('\n');
  if (HMSendAll(socket, line) != HMSendStatus::sent) return false;
  // The half-close gives the daemon its end of stream: after answering it reads the connection
  // until then, and can close it at once.
  return ::shutdown(socket, SHUT_WR) == 0;
}

bool HMReadSocketResponse(int socket, std::string& out, Clock::time_point deadline) {
  std::string buffer;
  char chunk[kHMResponseChunk];
  // The size is tested before each read, so the buffer can end up to one chunk over: at most 16384
  // + 1024 = 17408 bytes. Leaving the loop this way still counts as success.
  while (buffer.size() <= kHMResponseLimit) {
    pollfd entry{socket, POLLIN, 0};
    // The time-out is worked out anew from the deadline on each pass, so neither signals nor an
    // answer that trickles in can extend the wait.
    int ready = ::poll(&entry, 1, HMPollTimeoutUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) return false;  // the daemon did not finish in time
    ssize_t got = ::read(socket, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  // Decoded only when complete, because a character of several bytes may be split between two
  // reads.
  out = HMDecodeUTF8OrEmpty(buffer);
  return true;
}

std::chrono::milliseconds HMAnswerLimitForCommand(std::string_view command) {
  return command == kHMCommandDismiss ? kHMDismissAnswerLimit : kHMSelfCheckLimit;
}

std::optional<std::string> HMExchangeLocalSocketCommand(std::string_view command,
                                                        std::chrono::milliseconds limit) {
  // Set before connecting, so connecting and sending use up reading time: with a limit of 2000 ms,
  // 500 ms spent there leaves 1500 ms for the answer.
  const Clock::time_point deadline = Clock::now() + limit;
  HMSocketHandle socket = HMMakeLocalSocket();
  if (!socket) return std::nullopt;
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(HMLocalSocketPath());
  if (!address) return std::nullopt;
  // A blocking connect on a Unix socket waits for room in a full backlog as
  // long as the send time-out allows, and the send of the request as well:
  // without it a stopped daemon would hold the client past its limit.
  if (!HMLimitSocketCalls(socket.get(), HMSocketCalls::sends, std::min(limit, kHMConnectLimit)))
    return std::nullopt;
  if (::connect(socket.get(), address->get(), address->length()) != 0) return std::nullopt;
  // Anyone who can write to the state directory can listen at the path: the
  // answer of a listener of another user means nothing.
  if (!HMPeerIsSameUser(socket.get())) {
    HMAppendDiagnostics("socket client refused a daemon of another user command=%@", command);
    return std::nullopt;
  }
  if (!HMWriteSocketRequest(socket.get(), command)) return std::nullopt;
  std::string response;
  if (!HMReadSocketResponse(socket.get(), response, deadline)) return std::nullopt;
  return response;
}

bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out) {
  return HMRunLocalSocketCommand(command, out, HMAnswerLimitForCommand(command));
}

bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out,
                             std::chrono::milliseconds limit) {
  std::optional<std::string> response = HMExchangeLocalSocketCommand(command, limit);
  if (!response) return false;
  // The daemon ends its answer with a line feed, while the parser takes a trimmed line.
  std::string trimmed = HMTrimWhitespaceAndNewlines(*response);
  HMAppendDiagnostics("socket client command=%@ response=%@", command, trimmed);
  return HMParseResultString(trimmed, out);
}

bool HMLocalDaemonReachable() { return isReachable(selfCheckAnswer()); }

HMDismissResult HMDismissNotificationsPreferTrustedDaemon() {
  if (HMIsAccessibilityTrusted(false)) {
    HMAppendDiagnostics("dismiss using in-process trusted path %@", HMLaunchContextSummary());
    return HMDismissNotificationsNow();
  }
  HMDismissResult result{};
  // An answer that parses is final whatever its status, accessDenied included; only a failed
  // exchange goes on to the fallback below.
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

// Both printed fields come from a single exchange, so they describe the same moment. An
// accessDenied answer prints reachable=false with that status; "unreachable" means that no answer
// was obtained.
int HMLocalDaemonSelfCheck() {
  std::optional<HMDismissResult> answer = selfCheckAnswer();
  bool reachable = isReachable(answer);
  std::string line = HMFormat("reachable=%s status=%s\n", reachable ? "true" : "false",
                              answer ? HMStatusString(answer->status) : "unreachable");
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  return reachable ? 0 : 1;
}
