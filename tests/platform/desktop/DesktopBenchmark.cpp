// Figures for clearing a server's bubbles on a real desktop session (MATE
// unless the first argument names another: lxqt, plasma, xfce,
// notification-daemon, dunst, gnome), for 5, 20 and 50 bubbles asked for (MATE
// holds at most 21 at once): the run in this process (wall time, the bus
// batches waited for and messages sent, per visited element), and hollowmere
// --dismiss-now as a process (wall time), and a minimal client that clears
// the same by the same route, knowing the server (the practical floor): the
// close controls pressed straight from a walk of the tree, the numbers
// closed, or dunst's close-all. On GNOME Shell each round also holds three
// application notifications. Prints one line per measurement; passes or
// fails nothing.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <atspi/atspi-constants.h>
#include <poll.h>
#include <sys/inotify.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "engine/DismissResult.h"
#include "engine/DismissRun.h"
#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/AtspiTree.h"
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

// How the minimal client knows the server's close control.
enum class CloseBy { description, name, none };

struct Server {
  const char* name;
  const NotificationServer* server;
  int windowsPerBubble;  // top-level windows per bubble shown; else fixed windows
  int fixedWindows;
  CloseBy closeBy = CloseBy::none;
  const char* closeText = "";
  bool besideNotification = false;  // only buttons beside a notification object (Plasma's applet lists them too)
};

const Server kServers[] = {
    {"mate", &kMate, 1, 0, CloseBy::description, "Closes the notification."},
    {"xfce", &kXfce, 1, 0},
    {"notification-daemon", &kNotificationDaemon, 0, 1, CloseBy::description, "Closes the notification."},
    {"lxqt", &kLxqt, 0, 1, CloseBy::name, "x"},
    {"plasma", &kPlasma, 0, 2, CloseBy::name, "Close", true},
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

// The notification protocol's closes by number alone: at the shell's own
// connection on GNOME, at the server itself elsewhere.
Minimal minimalClearByNumber(uint32_t from, bool gnome) {
  Minimal result;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return result;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* shell = nullptr;
  ++result.messages;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", &error, &reply, "s",
                         gnome ? "org.gnome.Shell" : "org.freedesktop.Notifications") < 0 ||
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
  if (!gnome) {
    sd_bus_flush_close_unref(bus);
    return result;
  }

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

// dunst's own close-all, then its count read back.
Minimal minimalCloseAll() {
  Minimal result;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return result;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  ++result.messages;
  if (sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.dunstproject.cmd0", "NotificationCloseAll", &error, &reply, "") >= 0) {
    sd_bus_message_unref(reply);
    uint32_t displayed = 1;
    ++result.messages;
    if (sd_bus_get_property_trivial(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.dunstproject.cmd0", "displayedLength", &error, 'u', &displayed) >= 0 &&
        displayed == 0)
      result.closed = -1;  // all
  }
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return result;
}

// The tree route with nothing but what it needs: the server's application
// found by its process, its tree walked level by level (each level's
// children, then their roles, pipelined), the buttons' texts read in one
// batch, the close controls pressed in one batch, and the server's
// NotificationClosed counted. Servers that show one bubble at a time are
// walked again after each close until all N are closed.
struct MinimalTree {
  long closed = 0;  // distinct numbers: a server may confirm one twice
  long walks = 0;
  std::set<uint32_t> numbers;
};

int onAnyClose(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* result = static_cast<MinimalTree*>(data);
  uint32_t id = 0;
  if (sd_bus_message_read(m, "u", &id) > 0) result->numbers.insert(id);
  result->closed = long(result->numbers.size());
  return 0;
}

// A (so) list off a reply; empty when it is not one.
std::vector<hmdesktop::ObjectRef> refsOf(const hmdesktop::Answer& answer) {
  std::vector<hmdesktop::ObjectRef> refs;
  sd_bus_message* m = answer.reply.get();
  if (!m || sd_bus_message_enter_container(m, 'a', "(so)") <= 0) return refs;
  const char* bus = nullptr;
  const char* path = nullptr;
  while (sd_bus_message_read(m, "(so)", &bus, &path) > 0) refs.push_back({bus, path});
  return refs;
}

MinimalTree minimalTreeClear(const Server& server, int n) {
  using hmdesktop::Bus;
  using hmdesktop::Call;
  using hmdesktop::CallBatch;
  using hmdesktop::ObjectRef;
  MinimalTree result;
  sd_bus* watch = nullptr;
  if (sd_bus_open_user(&watch) < 0) return result;
  if (sd_bus_match_signal(watch, nullptr, nullptr, "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications", "NotificationClosed", onAnyClose, &result) < 0) {
    sd_bus_flush_close_unref(watch);
    return result;
  }
  // The server's process, and its application among the registry's.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  uint32_t pid = 0;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(watch, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", &error, &reply, "s", "org.freedesktop.Notifications") < 0 ||
      sd_bus_message_read(reply, "u", &pid) <= 0) {
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(watch);
    return result;
  }
  sd_bus_message_unref(reply);
  const std::vector<ObjectRef> apps = refsOf(hmdesktop::CallOne(
      Bus::accessibility,
      {"org.a11y.atspi.Registry", hmdesktop::kApplicationPath, "org.a11y.atspi.Accessible", "GetChildren", {}}));
  std::vector<Call> pids;
  for (const ObjectRef& app : apps)
    pids.push_back({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID",
                    [bus = app.bus](sd_bus_message* m) { return sd_bus_message_append(m, "s", bus.c_str()); }});
  std::vector<hmdesktop::Answer> pidAnswers = CallBatch(Bus::accessibility, pids);
  std::optional<ObjectRef> root;
  for (size_t i = 0; i < apps.size(); ++i) {
    uint32_t appPid = 0;
    if (pidAnswers[i].reply && sd_bus_message_read(pidAnswers[i].reply.get(), "u", &appPid) > 0 && appPid == pid)
      root = apps[i];
  }
  auto call = [](const ObjectRef& o, const char* interface, const char* member,
                 std::function<int(sd_bus_message*)> args = {}) {
    return Call{o.bus, o.path, interface, member, std::move(args)};
  };
  constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
  std::set<std::string> pressed;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (root && result.closed < n && std::chrono::steady_clock::now() < giveUp) {
    ++result.walks;
    std::vector<ObjectRef> level = {*root};
    std::vector<ObjectRef> buttons;
    while (!level.empty()) {
      std::vector<Call> listing;
      for (const ObjectRef& o : level) listing.push_back(call(o, kAccessible, "GetChildren"));
      std::vector<ObjectRef> children;
      std::vector<size_t> parents;
      std::vector<hmdesktop::Answer> lists = CallBatch(Bus::accessibility, listing);
      for (size_t p = 0; p < lists.size(); ++p)
        for (const ObjectRef& child : refsOf(lists[p])) children.push_back(child), parents.push_back(p);
      std::vector<Call> roles;
      for (const ObjectRef& o : children) roles.push_back(call(o, kAccessible, "GetRole"));
      std::vector<hmdesktop::Answer> roleAnswers = CallBatch(Bus::accessibility, roles);
      std::vector<uint32_t> role(children.size(), 0);
      std::vector<bool> holdsNotification(level.size(), false);
      for (size_t i = 0; i < children.size(); ++i) {
        if (!roleAnswers[i].reply || sd_bus_message_read(roleAnswers[i].reply.get(), "u", &role[i]) <= 0) continue;
        if (role[i] == ATSPI_ROLE_NOTIFICATION) holdsNotification[parents[i]] = true;
      }
      level.clear();
      for (size_t i = 0; i < children.size(); ++i) {
        if (role[i] == ATSPI_ROLE_PUSH_BUTTON) {
          if (!server.besideNotification || holdsNotification[parents[i]]) buttons.push_back(children[i]);
        } else if (role[i] != 0 && role[i] != ATSPI_ROLE_LABEL && role[i] != ATSPI_ROLE_ICON &&
                   role[i] != ATSPI_ROLE_IMAGE) {
          level.push_back(children[i]);
        }
      }
    }
    // Each button's text and states: a bubble on its way out is no longer showing.
    std::vector<Call> texts;
    for (const ObjectRef& b : buttons) {
      texts.push_back(hmdesktop::PropertyCall(b.bus, b.path, kAccessible,
                                              server.closeBy == CloseBy::name ? "Name" : "Description"));
      texts.push_back(call(b, kAccessible, "GetState"));
    }
    std::vector<hmdesktop::Answer> textAnswers = CallBatch(Bus::accessibility, texts);
    std::vector<Call> presses;
    for (size_t i = 0; i < buttons.size(); ++i) {
      const char* text = nullptr;
      uint32_t states = 0;
      sd_bus_message* state = textAnswers[2 * i + 1].reply.get();
      const bool showing = state && sd_bus_message_enter_container(state, 'a', "u") > 0 &&
                           sd_bus_message_read(state, "u", &states) > 0 && (states >> ATSPI_STATE_SHOWING) & 1;
      if (showing && !pressed.count(buttons[i].path) && textAnswers[2 * i].reply &&
          sd_bus_message_read(textAnswers[2 * i].reply.get(), "v", "s", &text) > 0 && text &&
          std::string(text) == server.closeText)
      {
        // A popup still on its way out closes nothing more when pressed again.
        pressed.insert(buttons[i].path);
        presses.push_back(call(buttons[i], "org.a11y.atspi.Action", "DoAction",
                               [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); }));
      }
    }
    const long before = result.closed;
    CallBatch(Bus::accessibility, presses);
    // Each press's confirmation, or (nothing pressed) a moment for the next bubble.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (result.closed < before + long(presses.size()) && std::chrono::steady_clock::now() < until) {
      int r = sd_bus_process(watch, nullptr);
      if (r < 0) break;
      if (r == 0 && sd_bus_wait(watch, presses.empty() ? 5'000 : 100'000) < 0) break;
      if (presses.empty()) break;
    }
  }
  sd_bus_flush_close_unref(watch);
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
  const std::string diagnostics = scratch.diagnosticsLog();
  const bool gnome = server->server == &kGnomeShell;
  const bool byNumber = server->server == &kXfce;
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
    if (gnome || byNumber) {
      // The numbers the runs above closed are behind the client's first.
      const std::string numbers = ReadFile(scratch.path("home/.local/state/hollowmere/notification-numbers"));
      minimalFrom = uint32_t(std::strtoul(numbers.c_str() + numbers.find(' ') + 1, nullptr, 10)) + 1;
      if (postBubbles(session, *server, n) != shown || (gnome && !postAppNotifications(session, ++round)))
        return 1;
      start = std::chrono::steady_clock::now();
      const Minimal minimal = minimalClearByNumber(minimalFrom, gnome);
      std::printf("minimal %s asked=%d apps=%d closed=%ld removed=%ld wall=%.1fms messages=%ld\n",
                  server->name, n, gnome ? kAppNotifications : 0, minimal.closed, minimal.removed,
                  millisSince(start), minimal.messages);
    } else if (server->closeBy == CloseBy::none) {
      if (postBubbles(session, *server, n) != shown) return 1;
      start = std::chrono::steady_clock::now();
      const Minimal minimal = minimalCloseAll();
      std::printf("minimal %s asked=%d closed=%s wall=%.1fms messages=%ld\n", server->name, n,
                  minimal.closed < 0 ? "all" : "not all", millisSince(start), minimal.messages);
    } else {
      if (postBubbles(session, *server, n) != shown) return 1;
      const hmdesktop::CallCounters floorBefore = hmdesktop::Counters();
      start = std::chrono::steady_clock::now();
      const MinimalTree minimal = minimalTreeClear(*server, shown);
      const double floorWall = millisSince(start);
      const hmdesktop::CallCounters floorAfter = hmdesktop::Counters();
      std::printf("minimal %s asked=%d closed=%ld wall=%.1fms walks=%ld batches=%llu messages=%llu\n",
                  server->name, n, minimal.closed, floorWall, minimal.walks,
                  (unsigned long long)(floorAfter.batches - floorBefore.batches),
                  (unsigned long long)(floorAfter.messages - floorBefore.messages + 1));
    }
    std::fflush(stdout);
  }
  return 0;
}
