// Figures for clearing a server's bubbles on a real desktop session (MATE
// unless the first argument names another: lxqt, plasma, xfce,
// notification-daemon, dunst), for 5, 20 and 50 bubbles asked for (MATE
// holds at most 21 at once): the run in this process (wall time, the bus
// batches waited for and messages sent, per visited element), and hollowmere
// --dismiss-now as a process (wall time). Prints one line per measurement;
// passes or fails nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/DismissResult.h"
#include "engine/DismissRun.h"
#include "platform/desktop/AtspiBus.h"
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
};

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
  for (int n : sizes) {
    const int shown = postBubbles(session, *server, n);
    if (shown < 0) return 1;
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

    if (postBubbles(session, *server, n) != shown) return 1;
    start = std::chrono::steady_clock::now();
    ProcessResult run = session.hollowmere({"--dismiss-now"});
    const double processWall = millisSince(start);
    std::printf("process %s asked=%d bubbles=%d outcome=%s wall=%.0fms\n", server->name, n, shown,
                run.out.substr(0, run.out.find('\n')).c_str(), processWall);
    std::fflush(stdout);
  }
  return 0;
}
