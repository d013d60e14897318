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
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Clock.h"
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

uint64_t handleField(const json& request, const char* key) {
  if (!request.is_object()) return 0;
  auto it = request.find(key);
  return it != request.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

// Texts from a scenario or a client need not be UTF-8: replaced, not thrown over.
std::string frameText(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void serveAXConnection(int fd, HMCenter& center, HMSimCounters* counters) {
  Peer peer = peerOf(fd);
  uint64_t observerToken = 0;
  std::string frame;
  // Whatever a frame holds, it ends this connection at worst.
  try {
    while (HMReadFrame(fd, frame)) {
      json request = json::parse(frame, nullptr, false);
      std::string op = textField(request, "op");
      if (op == "attr")
        counters->copyAttribute.fetch_add(1);
      else if (op == "attrs")
        counters->copyMultipleAttributes.fetch_add(1);
      else if (op == "actions")
        counters->copyActionNames.fetch_add(1);
      else if (op == "press")
        counters->performAction.fetch_add(1);
      else if (op.rfind("obs-", 0) == 0)
        counters->observer.fetch_add(1);
      // The permission can change while a client runs: checked on every call.
      bool trusted = peer.uid == geteuid() && trustCache().isTrusted(peer.executable);
      if (!trusted) {
        counters->refusedUntrusted.fetch_add(1);
        if (!HMWriteFrame(fd, frameText(reply(kAXErrorAPIDisabled)))) break;
        continue;
      }
      if (op == "attr" || op == "attrs" || op == "actions" || op == "press") {
        std::atomic<int64_t>& first = op == "press" ? counters->firstPressMicros : counters->firstReadMicros;
        int64_t unset = 0;
        first.compare_exchange_strong(unset, static_cast<int64_t>(HMWallClockSeconds() * 1e6));
      }
      uint64_t handle = handleField(request, "e");
      json answer;
      if (op == "attr") {
        sleepSeconds(center.settings().readLatency);
        json value;
        AXError code = center.copyAttribute(handle, textField(request, "a"), &value);
        answer = reply(code);
        if (code == kAXErrorSuccess) answer["v"] = std::move(value);
      } else if (op == "attrs") {
        // One round trip costs one read's latency, however many names it carries.
        sleepSeconds(center.settings().readLatency);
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
        AXError code = valid ? center.copyAttributes(handle, names, &values) : kAXErrorIllegalArgument;
        answer = reply(code);
        if (code == kAXErrorSuccess) answer["v"] = std::move(values);
      } else if (op == "actions") {
        sleepSeconds(center.settings().readLatency);
        json names;
        AXError code = center.copyActionNames(handle, &names);
        answer = reply(code);
        if (code == kAXErrorSuccess) answer["v"] = std::move(names);
      } else if (op == "press") {
        sleepSeconds(center.settings().actionLatency);
        answer = reply(center.performAction(handle, textField(request, "a")));
      } else if (op == "obs-hello" && observerToken == 0) {
        // Events may go out on this connection from other threads, so the
        // answer is written before the observer can receive any.
        timeval timeout{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        bool written = false;
        observerToken = center.addObserver(fd, [&](uint64_t token) {
          written = HMWriteFrame(fd, frameText(json{{"c", 0}, {"o", token}}));
        });
        if (!written) break;
        continue;
      } else if (op == "obs-add" || op == "obs-remove") {
        answer = reply(
            center.observe(handleField(request, "o"), handle, textField(request, "n"), op == "obs-add"));
      } else {
        answer = reply(kAXErrorIllegalArgument);
      }
      if (!HMWriteFrame(fd, frameText(answer))) break;
    }
  } catch (const std::exception& problem) {
    // A request the center cannot read ends its connection, and says why.
    std::fprintf(stderr, "hmsim: accessibility connection closed: %s\n", problem.what());
  }
  if (observerToken) center.dropObserver(observerToken);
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
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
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
    std::thread([fd, &center] {
      std::string frame;
      ucred credentials{};
      socklen_t size = sizeof credentials;
      bool sameUser =
          getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
      try {
        if (sameUser && HMReadFrame(fd, frame)) {
          json request = json::parse(frame, nullptr, false);
          std::string op = textField(request, "op");
          json answer = {{"ok", true}};
          if (op == "ping") {
            answer["pid"] = static_cast<int64_t>(getpid());
          } else if (op == "state") {
            answer["state"] = center.state();
          } else if (op == "flush") {
            center.flush();
          } else if (op == "tree") {
            answer["tree"] = center.tree();
          } else if (op == "load" && request.contains("scenario")) {
            std::string error;
            auto scenario = HMParseScenario(frameText(request["scenario"]), "scenario", &error);
            if (scenario) error = center.load(*scenario);
            if (!error.empty()) answer = {{"ok", false}, {"error", error}};
          } else if (op == "post" && request.contains("scenario")) {
            std::string error;
            auto scenario = HMParseScenario(frameText(request["scenario"]), "post", &error);
            if (scenario)
              center.deliver(scenario->notifications);
            else
              answer = {{"ok", false}, {"error", error}};
          } else {
            answer = {{"ok", false}, {"error", "unknown request"}};
          }
          HMWriteFrame(fd, frameText(answer));
        }
      } catch (...) {
        // A malformed request closes its connection and nothing else.
      }
      close(fd);
    }).detach();
  }
}

std::optional<json> HMControlRequest(const json& request, double timeoutSeconds) {
  int fd = HMConnectUnix(HMControlSocketPath());
  if (fd < 0) return std::nullopt;
  timeval timeout{static_cast<time_t>(timeoutSeconds),
                  static_cast<suseconds_t>((timeoutSeconds - static_cast<time_t>(timeoutSeconds)) * 1e6)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::string answer;
  bool ok = HMWriteFrame(fd, frameText(request)) && HMReadFrame(fd, answer);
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
    pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM)) continue;
    unlink((dir + "/" + name).c_str());
  }
  closedir(listing);
}
