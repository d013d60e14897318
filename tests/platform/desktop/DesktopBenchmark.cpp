// Figures for clearing a server's bubbles on a real desktop session (MATE
// unless the first argument names another: lxqt, plasma, xfce,
// notification-daemon, dunst, gnome), for 5, 20 and 50 bubbles asked for (MATE
// holds at most 21 at once): the run in this process (wall time, the bus
// batches waited for and messages sent, per visited element), and hollowmere
// --dismiss-now as a process (wall time). On GNOME Shell each round also
// holds three application notifications, and a minimal client clears the
// same by the same route (the practical floor). Prints one line per
// measurement; passes or fails nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "engine/DismissResult.h"
#include "engine/DismissRun.h"
#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/SavedNotifications.h"
#include "tests/platform/desktop/DesktopSession.h"

namespace {

using namespace hmtest;

// The sum of the numbers after each KEY in TEXT.
long sumAfter(const std::string& text, const std::string& key) {
  long sum = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    sum += std::strtol(text.c_str() + at + key.size(), nullptr, 10);
  return sum;
}

struct Server {
  const char* name;
  const NotificationServer* server;
  int windowsPerBubble;  // top-level windows per bubble shown; else fixed windows
  int fixedWindows;
};

const Server kServers[] = {
    {"mate", &kMate, 1, 0},
    {"xfce", &kXfce, 1, 0},
    {"notification-daemon", &kNotificationDaemon, 0, 1},
    {"lxqt", &kLxqt, 0, 1},
    {"plasma", &kPlasma, 0, 2},
    {"dunst", &kDunst, 0, -1},
    {"gnome", &kGnomeShell, 0, -1},
};

constexpr int kAppNotifications = 3;

bool postAppNotifications(DesktopSession& session, int round) {
  const std::string tag = std::to_string(round);
  return session.postAppNotification(kGnomeApps[0], "m1-" + tag, "Mail", true) &&
         session.postAppNotification(kGnomeApps[0], "m2-" + tag, "More mail") &&
         session.postAppNotification(kGnomeApps[1], "c1-" + tag, "Chat");
}

// The least a client does to clear GNOME Shell by the same route: post one
// notification through the proxy to learn the newest number, close every
// number from `from` up to it at the shell, pipelined, counting the shell's
// NotificationClosed; then remove the applications' notifications its saved
// list names, pipelined, and read the list again until they are gone.
struct Minimal {
  long closed = 0;
  long removed = 0;
  long messages = 0;
  uint32_t last = 0;
};

struct MinimalState {
  uint32_t from;
  uint32_t newest = 0;
  long closed = 0;
  long outstanding = 0;
};

int onClosed(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* state = static_cast<MinimalState*>(data);
  uint32_t id = 0;
  if (sd_bus_message_read(m, "u", &id) >= 0 && id >= state->from && id != state->newest) ++state->closed;
  return 0;
}

int onReply(sd_bus_message*, void* data, sd_bus_error*) {
  --static_cast<MinimalState*>(data)->outstanding;
  return 0;
}

void drain(sd_bus* bus, MinimalState& state) {
  while (state.outstanding > 0) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return;
    if (r == 0 && sd_bus_wait(bus, 5'000'000) <= 0) return;
  }
}

Minimal minimalGnomeClear(uint32_t from) {
  Minimal result;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return result;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* shell = nullptr;
  ++result.messages;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", &error, &reply, "s", "org.gnome.Shell") < 0 ||
      sd_bus_message_read(reply, "s", &shell) < 0) {
    sd_bus_unref(bus);
    return result;
  }
  const std::string owner = shell;
  sd_bus_message_unref(reply);
  MinimalState state{from};
  ++result.messages;
  sd_bus_match_signal(bus, nullptr, owner.c_str(), "/org/freedesktop/Notifications",
                      "org.freedesktop.Notifications", "NotificationClosed", onClosed, &state);
  ++result.messages;
  reply = nullptr;
  if (sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i", "bench",
                         0u, "", "bench", "", 0, 0, 1) < 0 ||
      sd_bus_message_read(reply, "u", &state.newest) < 0) {
    sd_bus_unref(bus);
    return result;
  }
  sd_bus_message_unref(reply);
  for (uint32_t id = from; id <= state.newest; ++id) {
    sd_bus_message* call = nullptr;
    sd_bus_message_new_method_call(bus, &call, owner.c_str(), "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", "CloseNotification");
    sd_bus_message_append(call, "u", id);
    if (sd_bus_call_async(bus, nullptr, call, onReply, &state, 0) >= 0)
      ++state.outstanding, ++result.messages;
    sd_bus_message_unref(call);
  }
  // Each answer comes after the signals the close sent.
  drain(bus, state);
  result.closed = state.closed;
  result.last = state.newest;

  const std::string path = hmdesktop::SavedNotificationsPath();
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, path.substr(0, path.rfind('/')).c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
  const hmdesktop::SavedList before = hmdesktop::ReadSavedNotifications(path);
  for (const auto& entry : before.entries) {
    sd_bus_message* call = nullptr;
    sd_bus_message_new_method_call(bus, &call, owner.c_str(), "/org/gtk/Notifications",
                                   "org.gtk.Notifications", "RemoveNotification");
    sd_bus_message_append(call, "ss", entry.app.c_str(), entry.id.c_str());
    if (sd_bus_call_async(bus, nullptr, call, onReply, &state, 0) >= 0)
      ++state.outstanding, ++result.messages;
    sd_bus_message_unref(call);
  }
  drain(bus, state);
  for (;;) {
    const hmdesktop::SavedList after = hmdesktop::ReadSavedNotifications(path);
    result.removed = long(std::count_if(before.entries.begin(), before.entries.end(), [&](const auto& e) {
      return std::find(after.entries.begin(), after.entries.end(), e) == after.entries.end();
    }));
    if (result.removed == long(before.entries.size())) break;
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 6000) <= 0) break;
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
  }
  close(watch);
  sd_bus_flush_close_unref(bus);
  return result;
}

// Posts up to N bubbles and waits until they show; the number posted (MATE
// refuses more than it holds at once), or -1.
int postBubbles(DesktopSession& session, const Server& server, int n) {
  int posted = 0;
  for (; posted < n; ++posted) {
    if (!session.post("Bubble " + std::to_string(posted), "Body " + std::to_string(posted))) {
      std::fprintf(stderr, "post %d of %d refused: %s\n", posted + 1, n, session.error().c_str());
      break;
    }
  }
  const int windows = server.windowsPerBubble * posted + server.fixedWindows;
  if (posted > 0 && WaitFor([&] { return session.bubbles() == windows; }, 120)) return posted;
  std::fprintf(stderr, "%d windows show of %d posted\n", session.bubbles(), posted);
  return -1;
}

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The server, then the sizes, from the arguments; else MATE and 5, 20 and 50.
  const Server* server = &kServers[0];
  int first = 1;
  for (const Server& known : kServers)
    if (argc > 1 && std::string(argv[1]) == known.name) server = &known, first = 2;
  std::vector<int> sizes;
  for (int i = first; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {5, 20, 50};
  ScratchEnv scratch;
  DesktopSession session(scratch);
  if (!session.error().empty() || !session.startServer(*server->server)) {
    std::fprintf(stderr, "no session: %s\n", session.error().c_str());
    return 1;
  }
  // This process joins the session: the platform is chosen at the first call.
  session.join();
  const std::string diagnostics =
      scratch.path("home/.local/state/hollowmere/hollowmere_detailed_diagnostics.log");
  const bool gnome = server->server == &kGnomeShell;
  int round = 0;
  uint32_t minimalFrom = 1;
  for (int n : sizes) {
    const int shown = postBubbles(session, *server, n);
    if (shown < 0 || (gnome && !postAppNotifications(session, ++round))) return 1;
    const size_t logBefore = ReadFile(diagnostics).size();
    const hmdesktop::CallCounters before = hmdesktop::Counters();
    auto start = std::chrono::steady_clock::now();
    HMDismissResult result = HMDismissNotificationsNow();
    const double wall = millisSince(start);
    const hmdesktop::CallCounters after = hmdesktop::Counters();
    const std::string log = ReadFile(diagnostics).substr(logBefore);
    const long visited = sumAfter(log, " visited=");
    const double batches = double(after.batches - before.batches);
    const double messages = double(after.messages - before.messages);
    std::printf(
        "in-process %s asked=%d bubbles=%d outcome=%ld|%ld wall=%.0fms visited=%ld batches=%.0f "
        "messages=%.0f "
        "batches/element=%.2f messages/element=%.2f\n",
        server->name, n, shown, long(result.dismissed), long(result.remaining), wall, visited, batches, messages,
        visited ? batches / double(visited) : 0.0, visited ? messages / double(visited) : 0.0);

    if (postBubbles(session, *server, n) != shown || (gnome && !postAppNotifications(session, ++round)))
      return 1;
    start = std::chrono::steady_clock::now();
    ProcessResult run = session.hollowmere({"--dismiss-now"});
    const double processWall = millisSince(start);
    std::printf("process %s asked=%d bubbles=%d outcome=%s wall=%.0fms\n", server->name, n, shown,
                run.out.substr(0, run.out.find('\n')).c_str(), processWall);
    if (gnome) {
      // The numbers the runs above closed are behind the client's first.
      const std::string numbers = ReadFile(scratch.path("home/.local/state/hollowmere/notification-numbers"));
      minimalFrom = uint32_t(std::strtoul(numbers.c_str() + numbers.find(' ') + 1, nullptr, 10)) + 1;
      if (postBubbles(session, *server, n) != shown || !postAppNotifications(session, ++round)) return 1;
      start = std::chrono::steady_clock::now();
      const Minimal minimal = minimalGnomeClear(minimalFrom);
      std::printf("minimal %s asked=%d apps=%d closed=%ld removed=%ld wall=%.1fms messages=%ld\n",
                  server->name, n, kAppNotifications, minimal.closed, minimal.removed, millisSince(start),
                  minimal.messages);
    }
    std::fflush(stdout);
  }
  return 0;
}
