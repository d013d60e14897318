#include "simulator/Servers.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/SocketSend.h"
#include "platform/UnixAddress.h"
#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/Wire.h"

using json = nlohmann::ordered_json;

namespace {

int listenAt(const std::string& path) {
  const std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!address) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  unlink(path.c_str());
  // Born private: no moment in which another user could connect.
  mode_t old = umask(0177);
  int bound = bind(fd, address->get(), address->length());
  // The umask belongs to the whole process, so it is put back right after bind, before the result
  // is looked at. With 0177 masked out, 0777 leaves 0600.
  umask(old);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 128) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void sleepSeconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Peer {
  pid_t pid = 0;
  uid_t uid = static_cast<uid_t>(-1);
  std::string executable;
};

Peer peerOf(int fd) {
  Peer peer;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.executable = HMExecutablePathOfProcess(credentials.pid);
  }
  return peer;
}

HMTrustCache& trustCache() {
  // Allocated once and not destroyed: detached connection threads may still ask it while the
  // process is exiting and static objects are being torn down.
  static auto* cache = new HMTrustCache();
  return *cache;
}

json reply(AXError code) { return {{"c", code}}; }

// Fields of a frame from a client, which may hold anything: the wrong type
// reads as absent, never as an exception that would end Notification Center.
std::string textField(const json& request, const char* key) {
  if (!request.is_object()) return {};
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only unsigned JSON integers count; a negative number, a fraction or a string gives 0, a handle
// that HMTree gives to no element.
uint64_t handleField(const json& request, const char* key) {
  if (!request.is_object()) return 0;
  auto it = request.find(key);
  return it != request.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

// Texts from a scenario or a client need not be UTF-8: replaced, not thrown over.
std::string frameText(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// One client's connection to the accessibility socket.
struct AXConnection {
  int fd;
  HMCenter& center;
  HMSimCounters* counters;
  Peer peer;
  uint64_t observerToken = 0;

  bool answer(const json& frame) { return HMWriteFrame(fd, frameText(frame)); }
  // An answer with a value, sent only when the call succeeded.
  bool answer(AXError code, json value) {
    json frame = reply(code);
    if (code == kAXErrorSuccess) frame["v"] = std::move(value);
    return answer(frame);
  }
};

// Each returns false when the connection is to end.
bool copyAttribute(AXConnection& c, const json& request) {
  sleepSeconds(c.center.settings().readLatency);
  json value;
  AXError code = c.center.copyAttribute(handleField(request, "e"), textField(request, "a"), &value);
  return c.answer(code, std::move(value));
}

bool copyAttributes(AXConnection& c, const json& request) {
  // One round trip costs one read's latency, however many names it carries.
  sleepSeconds(c.center.settings().readLatency);
  std::vector<std::string> names;
  auto list = request.find("a");
  bool valid = list != request.end() && list->is_array() && !list->empty() && list->size() <= 64;
  if (valid)
    for (const auto& name : *list) {
      if (!name.is_string() || name.get_ref<const std::string&>().empty())
        valid = false;
      else
        names.push_back(name.get<std::string>());
    }
  json values;
  AXError code =
      valid ? c.center.copyAttributes(handleField(request, "e"), names, &values) : kAXErrorIllegalArgument;
  return c.answer(code, std::move(values));
}

bool copyActionNames(AXConnection& c, const json& request) {
  sleepSeconds(c.center.settings().readLatency);
  json names;
  AXError code = c.center.copyActionNames(handleField(request, "e"), &names);
  return c.answer(code, std::move(names));
}

bool performAction(AXConnection& c, const json& request) {
  sleepSeconds(c.center.settings().actionLatency);
  return c.answer(reply(c.center.performAction(handleField(request, "e"), textField(request, "a"))));
}

bool observerHello(AXConnection& c, const json&) {
  if (c.observerToken != 0) return c.answer(reply(kAXErrorIllegalArgument));
  // Events may go out on this connection from other threads, so the answer
  // is written before the observer can receive any.
  // Without a send time-out a client that stops reading would hold back
  // every other observer's events.
  if (!HMLimitSocketCalls(c.fd, HMSocketCalls::sends, std::chrono::seconds(1)))
    return c.answer(reply(kAXErrorCannotComplete));
  bool written = false;
  c.observerToken = c.center.addObserver(c.fd, [&](uint64_t token) {
    written = c.answer(json{{"c", 0}, {"o", token}});
  });
  return written;
}

bool observe(AXConnection& c, const json& request, bool add) {
  return c.answer(reply(
      c.center.observe(handleField(request, "o"), handleField(request, "e"), textField(request, "n"), add)));
}

bool observerAdd(AXConnection& c, const json& request) { return observe(c, request, true); }
bool observerRemove(AXConnection& c, const json& request) { return observe(c, request, false); }

struct AXOperation {
  const char* op;
  std::atomic<int64_t> HMSimCounters::*calls;
  // The first trusted call of its kind is timed; null: not timed.
  std::atomic<int64_t> HMSimCounters::*first;
  bool (*serve)(AXConnection&, const json&);
};

const AXOperation kAXOperations[] = {
    {"attr", &HMSimCounters::copyAttribute, &HMSimCounters::firstReadMicros, copyAttribute},
    {"attrs", &HMSimCounters::copyMultipleAttributes, &HMSimCounters::firstReadMicros, copyAttributes},
    {"actions", &HMSimCounters::copyActionNames, &HMSimCounters::firstReadMicros, copyActionNames},
    {"press", &HMSimCounters::performAction, &HMSimCounters::firstPressMicros, performAction},
    {"obs-hello", &HMSimCounters::observer, nullptr, observerHello},
    {"obs-add", &HMSimCounters::observer, nullptr, observerAdd},
    {"obs-remove", &HMSimCounters::observer, nullptr, observerRemove},
};

const AXOperation* axOperation(const std::string& op) {
  for (const AXOperation& entry : kAXOperations)
    if (op == entry.op) return &entry;
  return nullptr;
}

// One request: counted, its trust checked, served; false ends the connection.
bool serveAXRequest(AXConnection& c, const std::string& frame) {
  json request = json::parse(frame, nullptr, false);
  const std::string op = textField(request, "op");
  const AXOperation* operation = axOperation(op);
  if (operation)
    (c.counters->*operation->calls).fetch_add(1);
  else if (op.starts_with("obs-"))
    c.counters->observer.fetch_add(1);
  // The permission can change while a client runs: checked on every call.
  if (c.peer.uid != geteuid() || !trustCache().isTrusted(c.peer.executable)) {
    c.counters->refusedUntrusted.fetch_add(1);
    return c.answer(reply(kAXErrorAPIDisabled));
  }
  if (!operation) return c.answer(reply(kAXErrorIllegalArgument));
  if (operation->first) {
    int64_t unset = 0;
    (c.counters->*operation->first)
        .compare_exchange_strong(unset, static_cast<int64_t>(HMSteadyClockSeconds() * 1e6));
  }
  return operation->serve(c, request);
}

void serveAXConnection(int fd, HMCenter& center, HMSimCounters* counters) {
  AXConnection connection{fd, center, counters, peerOf(fd)};
  std::string frame;
  // Whatever a frame holds, it ends this connection at worst.
  try {
    while (HMReadFrame(fd, frame) && serveAXRequest(connection, frame)) {
    }
  } catch (const std::exception& problem) {
    // A request the center cannot read ends its connection, and says why.
    std::fprintf(stderr, "hmsim: accessibility connection closed: %s\n", problem.what());
  }
  if (connection.observerToken) center.dropObserver(connection.observerToken);
  close(fd);
}

// The answer to one control request.
json controlAnswer(HMCenter& center, const json& request) {
  const std::string op = textField(request, "op");
  if (op == "ping") return {{"ok", true}, {"pid", static_cast<int64_t>(getpid())}};
  if (op == "state") return {{"ok", true}, {"state", center.state()}};
  if (op == "tree") return {{"ok", true}, {"tree", center.tree()}};
  if (op == "flush") {
    center.flush();
    return {{"ok", true}};
  }
  if ((op == "load" || op == "post") && request.contains("scenario")) {
    std::string error;
    auto scenario =
        HMParseScenario(frameText(request["scenario"]), op == "load" ? "scenario" : "post", &error);
    if (scenario && op == "load") error = center.load(*scenario);
    if (scenario && op == "post") center.deliver(scenario->notifications);
    if (!error.empty()) return {{"ok", false}, {"error", error}};
    return {{"ok", true}};
  }
  return {{"ok", false}, {"error", "unknown request"}};
}

void serveControlConnection(int fd, HMCenter& center) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const bool sameUser =
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
  std::string frame;
  try {
    if (sameUser && HMReadFrame(fd, frame) &&
        !HMWriteFrame(fd, frameText(controlAnswer(center, json::parse(frame, nullptr, false)))))
      std::fprintf(stderr, "hmsim: a control answer could not be sent\n");
  } catch (const std::exception& problem) {
    // A malformed request closes its connection and nothing else, and says why.
    std::fprintf(stderr, "hmsim: control connection closed: %s\n", problem.what());
  }
  close(fd);
}

}  // namespace

int HMListenAXSocket() {
  if (!HMMakeSimDirectory("ax")) return -1;
  return listenAt(HMAXSocketPath(getpid()));
}

void HMServeAX(int listener, HMCenter& center, HMSimCounters* counters) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        // When descriptors run out, accept would fail again at once; the pause keeps the loop from
        // spinning until another connection closes.
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    // Detached: a connection lasts as long as its client, and the center it
    // refers to lives until the process ends.
    std::thread(serveAXConnection, fd, std::ref(center), counters).detach();
  }
}

int HMListenControlSocket() { return listenAt(HMControlSocketPath()); }

void HMServeControl(int listener, HMCenter& center) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Detached, as the accessibility connections are.
    std::thread(serveControlConnection, fd, std::ref(center)).detach();
  }
}

std::optional<json> HMControlRequest(const json& request, double timeoutSeconds) {
  int fd = HMConnectUnix(HMControlSocketPath());
  if (fd < 0) return std::nullopt;
  const auto limit =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeoutSeconds));
  std::string answer;
  // Without the time-outs a hung Notification Center would hang its caller.
  bool ok = HMLimitSocketCalls(fd, HMSocketCalls::receives, limit) &&
            HMLimitSocketCalls(fd, HMSocketCalls::sends, limit) && HMWriteFrame(fd, frameText(request)) &&
            HMReadFrame(fd, answer);
  close(fd);
  if (!ok) return std::nullopt;
  json doc = json::parse(answer, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

void HMRemoveStaleAXSockets() {
  std::string dir = HMAXSocketDirectory();
  DIR* listing = opendir(dir.c_str());
  if (!listing) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    // atol stops at the dot, so 4242.sock gives 4242. A name without a leading number gives 0 and
    // skips the process check.
    pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to another
    // user, so its socket stays.
    if (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM)) continue;
    unlink((dir + "/" + name).c_str());
  }
  closedir(listing);
}
