#include "daemon/TrustedDaemon.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "ax/AXHelpers.h"
#include "daemon/ServiceManagerSocket.h"
#include "daemon/SocketAddress.h"
#include "daemon/SocketClient.h"
#include "engine/DismissRun.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/SocketSend.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string trustReply() {
  HMDismissStatus status =
      HMIsAccessibilityTrusted(false) ? HMDismissStatusNothing : HMDismissStatusAccessDenied;
  return HMResultWireString(HMDismissResult{status, 0, 0});
}

// One accepted connection: first its request is read, then, once answered,
// what the client still sends is read away until it closes.
struct Connection {
  HMSocketHandle socket;
  Clock::time_point deadline;
  std::string request;
  bool answered = false;
  bool ended = false;  // the client sent end of stream (or failed)
  size_t drained = 0;
};

// Reads what is there without blocking. Returns true once the request is
// complete (line feed, end of stream, error or length limit).
bool readRequestBytes(Connection& connection) {
  while (true) {
    char byte = 0;
    ssize_t got = ::read(connection.socket.get(), &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) {
      connection.ended = true;
      return true;
    }
    if (!HMAppendRequestByte(connection.request, byte)) return true;
  }
}

// Reads away what is left after the answer; true when the connection can
// be closed without a reset (end of stream) or has used up its allowance.
bool drainRest(Connection& connection) {
  char buffer[4096];
  while (connection.drained < kHMRequestDrainLimit) {
    ssize_t got = ::read(connection.socket.get(), buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) return true;
    connection.drained += static_cast<size_t>(got);
  }
  return true;
}

class Server {
 public:
  explicit Server(HMSocketHandle listener) : listener_(std::move(listener)) {}

  // Serves until "quit-daemon".
  void run() {
    while (true) {
      while (!complete_.empty()) {
        uint64_t id = complete_.front();
        complete_.pop_front();
        if (answer(id)) return;
      }
      waitAndRead();
    }
  }

 private:
  // Answers one complete request; true after "quit-daemon".
  bool answer(uint64_t id) {
    auto found = open_.find(id);
    if (found == open_.end()) return false;
    Connection& connection = found->second;
    std::string request = HMTrimWhitespaceAndNewlines(HMDecodeUTF8OrEmpty(connection.request));
    HMDaemonReply reply = HMReplyForCommand(HMDaemonCommandForLine(request));
    HMWriteClientLine(connection.socket.get(), reply.line);
    connection.answered = true;
    if (connection.ended || reply.stop) {
      open_.erase(found);
    } else {
      // The answer is all there is: end it, then take in what the client
      // still sends so that the close does not reset the connection.
      (void)::shutdown(connection.socket.get(), SHUT_WR);
      connection.deadline = Clock::now() + HMRequestReadLimit();
      if (drainRest(connection)) open_.erase(found);
    }
    return reply.stop;
  }

  void waitAndRead() {
    std::vector<pollfd> entries;
    std::vector<uint64_t> ids;
    const bool roomForMore = open_.size() < kHMOpenConnectionLimit && !outOfDescriptors_;
    entries.push_back({listener_.get(), static_cast<short>(roomForMore ? POLLIN : 0), 0});
    Clock::time_point next = Clock::time_point::max();
    for (auto& [id, connection] : open_) {
      entries.push_back({connection.socket.get(), POLLIN, 0});
      ids.push_back(id);
      next = std::min(next, connection.deadline);
    }
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, HMRequestReadLimit().count()));
    }
    if (outOfDescriptors_) timeout = timeout < 0 ? 100 : std::min(timeout, 100);
    outOfDescriptors_ = false;
    int ready = ::poll(entries.data(), entries.size(), timeout);
    if (ready < 0 && errno != EINTR) return;

    if (ready > 0 && (entries[0].revents & POLLIN)) acceptWaiting();
    // Bytes that arrived are taken before any deadline is judged, so a client
    // that wrote while a dismiss ran is not cut off for the daemon's delay.
    for (size_t i = 1; i < entries.size(); ++i) {
      if (ready <= 0 || entries[i].revents == 0) continue;
      progress(ids[i - 1]);
    }
    const Clock::time_point now = Clock::now();
    for (uint64_t id : ids) {
      auto found = open_.find(id);
      if (found == open_.end() || found->second.deadline > now) continue;
      if (found->second.answered) {
        open_.erase(found);
      } else if (std::find(complete_.begin(), complete_.end(), id) == complete_.end()) {
        complete_.push_back(id);  // what arrived in time is the request
      }
    }
  }

  void progress(uint64_t id) {
    auto found = open_.find(id);
    if (found == open_.end()) return;
    Connection& connection = found->second;
    if (connection.answered) {
      if (drainRest(connection)) open_.erase(found);
      return;
    }
    if (std::find(complete_.begin(), complete_.end(), id) != complete_.end()) return;
    if (readRequestBytes(connection)) complete_.push_back(id);
  }

  void acceptWaiting() {
    while (open_.size() < kHMOpenConnectionLimit) {
      HMSocketHandle socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!socket) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          outOfDescriptors_ = true;  // wait a moment instead of spinning
        }
        return;
      }
      // Only the daemon's own user may have notifications dismissed through it.
      if (!HMPeerIsSameUser(socket.get())) continue;
      Connection connection;
      connection.socket = std::move(socket);
      connection.deadline = Clock::now() + HMRequestReadLimit();
      uint64_t id = nextId_++;
      Connection& stored = open_.emplace(id, std::move(connection)).first->second;
      if (readRequestBytes(stored)) complete_.push_back(id);
    }
  }

  HMSocketHandle listener_;
  std::map<uint64_t, Connection> open_;  // by acceptance order
  std::deque<uint64_t> complete_;        // in the order the requests completed
  uint64_t nextId_ = 0;
  bool outOfDescriptors_ = false;
};

// True when a daemon already answers at the socket path: a second one must
// not take the path from a live one.
bool anotherDaemonAnswers() {
  std::optional<std::string> response = HMExchangeLocalSocketCommand(kHMCommandPing, kHMSelfCheckLimit);
  HMDismissResult ignored{};
  return response && HMParseResultString(HMTrimWhitespaceAndNewlines(*response), ignored);
}

int setupFailure(const char* what, const std::string& path, int error) {
  std::fprintf(stderr, "hollowmere: %s %s: %s\n", what, path.c_str(), std::strerror(error));
  return 1;
}

}  // namespace

std::chrono::milliseconds HMRequestReadLimit() {
  static const std::chrono::milliseconds limit = [] {
    const char* set = std::getenv("HM_REQUEST_READ_LIMIT_MS");
    const std::string_view text = set ? set : "";
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 60000) {
      return kHMRequestReadLimit;
    }
    return std::chrono::milliseconds(value);
  }();
  return limit;
}

std::string HMReadClientLine(int socket, std::chrono::milliseconds limit) {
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

namespace {

// How long a reply waits for room in a client's socket buffer.
constexpr auto kReplySendLimit = std::chrono::milliseconds(250);

}  // namespace

void HMWriteClientLine(int socket, std::string_view text) {
  if (!HMIsValidUTF8(text)) return;
  std::string line(text);
  line.push_back('\n');
  // The socket is non-blocking: a line the buffer takes only in part gets the
  // rest as room appears, for a short while; a client that reads nothing
  // gets no more of the loop's time.
  if (HMSendAllBefore(socket, line, std::chrono::steady_clock::now() + kReplySendLimit) != HMSendStatus::sent)
    HMAppendDiagnostics("trusted daemon reply not delivered");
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
  if (std::string why; !HMEnsureStateDirectory(&why)) {
    std::fprintf(stderr, "hollowmere: not serving: %s\n", why.c_str());
    return 1;
  }

  const std::string path = HMLocalSocketPath();
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!address) {
    std::fprintf(stderr,
                 "hollowmere: the socket path is %zu bytes, longer than the %zu an address "
                 "holds; not serving: %s\n",
                 path.size(), kHMSocketPathCapacity, path.c_str());
    return 1;
  }

  // Under socket activation the service manager owns the socket file: it is
  // neither replaced at start nor removed at quit, so the next request starts
  // a new daemon on it.
  std::optional<HMPassedListener> passed = HMTakePassedListener(path);
  HMSocketHandle listener;
  if (passed) {
    if (passed->fd < 0) {
      std::fprintf(stderr, "hollowmere: not serving: %s\n", passed->error.c_str());
      return 1;
    }
    listener = HMSocketHandle(passed->fd);
  } else {
    if (anotherDaemonAnswers()) {
      std::fprintf(stderr, "hollowmere: a daemon already serves %s; not starting a second one\n",
                   path.c_str());
      return 1;
    }
    // A socket left by an earlier run, or by a daemon that no longer answers.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return setupFailure("cannot remove what is at the socket path", path, errno);
    }
    listener = HMMakeLocalSocket();
    if (!listener) return setupFailure("cannot create a socket for", path, errno);
    if (::bind(listener.get(), address->get(), address->length()) != 0) {
      return setupFailure("cannot bind the socket", path, errno);
    }
    if (::chmod(path.c_str(), 0600) != 0) {
      int error = errno;
      ::unlink(path.c_str());
      return setupFailure("cannot make the socket private", path, error);
    }
    if (::listen(listener.get(), 8) != 0) {
      int error = errno;
      ::unlink(path.c_str());
      return setupFailure("cannot listen on the socket", path, error);
    }
  }
  // accept must never block the loop that reads everyone else.
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    int error = errno;
    if (!passed) ::unlink(path.c_str());
    return setupFailure("cannot make the socket non-blocking", path, error);
  }
  HMAppendDiagnostics("trusted daemon starting trusted=%@ %@",
                      HMIsAccessibilityTrusted(false) ? "true" : "false", HMLaunchContextSummary());

  Server(std::move(listener)).run();
  if (!passed) ::unlink(path.c_str());
  return 0;
}
