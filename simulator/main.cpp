// hmsim: the simulated system around Notification Center.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/Clock.h"
#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/Spool.h"
#include "platform/hmsim/Trust.h"
#include "simulator/Center.h"
#include "simulator/Processes.h"
#include "simulator/ProfileWords.h"
#include "simulator/Servers.h"

using json = nlohmann::ordered_json;

namespace {

// Exit status for wrong arguments or a refused scenario, as opposed to 1 from failure() for a
// request that was well formed but could not be carried out.
constexpr int kBadInput = 2;

// The commands and what they do: hmsim's usage text, and the README's table
// of them, which a test holds to this one.
struct Command {
  const char* synopsis;
  const char* summary;
};
// main also takes __supervisor, with which launchSupervisor runs this program again, and __nc;
// neither is listed here.
const Command kCommands[] = {
    {"hmsim start [SCENARIO.json]",
     "starts the system in the background, replacing a running one; prints Notification Center's pid once it "
     "serves"},
    {"hmsim stop", "ends the supervisor and Notification Center"},
    {"hmsim load SCENARIO.json", "delivers a scenario's notifications and windows into the running Notification Center"},
    {"hmsim post --app NAME [--bundle ID] [--title T] [--body B] [--after SECONDS] [--count N] "
     "[--style banner|alert]",
     "delivers N notifications, at once or SECONDS later (even after hmsim has exited); an alert stays until closed"},
    {"hmsim state", "prints the state JSON: pid, restarts, notification counts, the journal of presses, call counts"},
    {"hmsim tree", "prints the accessibility tree, in the element format of the scenario's windows"},
    {"hmsim kill-nc [--signal TERM|KILL]",
     "ends Notification Center as a crash would (KILL by default); the supervisor starts a new one"},
    {"hmsim trust grant|revoke PATH", "gives or takes the Accessibility permission of the executable at PATH"},
    {"hmsim trust list", "prints \"trusted PATH\" for each permission and \"prompted PATH\" for each request"},
    {"hmsim notifications allow|deny BUNDLE_ID", "lets the app post notifications, or makes its requests fail"},
    {"hmsim --help", "prints this text"},
};

std::string usageText() {
  std::string text = "usage: hmsim COMMAND [ARGUMENT...], in the root $HMSIM_ROOT\n";
  for (const Command& command : kCommands)
    text += std::string("  ") + command.synopsis + "\n      " + command.summary + "\n";
  return text;
}

int badInput(const std::string& message) {
  std::fprintf(stderr, "hmsim: %s\n", message.c_str());
  return kBadInput;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "hmsim: %s\n", message.c_str());
  return 1;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Signal 0 sends nothing and only tests for the process. Any error but ESRCH, such as EPERM, means
// that it still exists. Pids of 0 and below are caught first, because kill would take them as
// process groups.
bool processGone(int pid) { return pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH); }

// The supervisor goes first, since it would start a new Notification Center in place of one that
// ended. Each gets SIGTERM and time to leave, 500 x 10 ms for the supervisor and 300 x 10 ms for
// Notification Center, before SIGKILL. With nothing running this only removes the supervisor's
// file.
void stopSystem() {
  int supervisor = HMRunningSupervisor();
  int nc = HMRunningNotificationCenter();
  if (supervisor > 0) {
    kill(supervisor, SIGTERM);
    for (int i = 0; i < 500 && HMRunningSupervisor() == supervisor; ++i) sleepMs(10);
    if (HMRunningSupervisor() == supervisor) kill(supervisor, SIGKILL);
  }
  // Notification Center may have ended along with its supervisor, so the pid is looked up again
  // before it is signalled.
  if (nc > 0 && HMRunningNotificationCenter() == nc) {
    kill(nc, SIGTERM);
    for (int i = 0; i < 300 && HMRunningNotificationCenter() == nc; ++i) sleepMs(10);
    if (HMRunningNotificationCenter() == nc) kill(nc, SIGKILL);
  }
  unlink(HMSimFile("supervisor.json").c_str());
}

// Drops what earlier runs left waiting, such as notifications posted with --after, so that they do
// not turn up in the new system.
void clearSpool() {
  std::string dir = HMSpoolDirectory();
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
    }
    closedir(listing);
  }
}

// Starts the supervisor detached from us: its own session, no inherited
// descriptors, so a caller reading our output sees its end.
bool launchSupervisor(const std::string& self) {
  // Forks twice: the middle process starts a new session and exits at once, so the waitpid below
  // returns promptly and leaves no zombie. The supervisor is not a session leader and so cannot
  // acquire a controlling terminal. The result true means only that the first fork worked;
  // waitUntilServing finds out whether the system came up.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    if (fork() != 0) _exit(0);
    int null = open("/dev/null", O_RDONLY);
    int log = open(HMSimFile("hmsim.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null, 0);
    dup2(log >= 0 ? log : null, 1);
    dup2(log >= 0 ? log : null, 2);
    // Must follow the dup2 calls, as it also closes the original descriptors of the log and
    // /dev/null.
    close_range(3, ~0U, 0);
    const char* argv[] = {"hmsim", "__supervisor", nullptr};
    execv(self.c_str(), const_cast<char* const*>(argv));
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return true;
}

// Returns the pid once Notification Center answers a ping, or 0 when time runs out. The deadline
// is tested between attempts, so a last ping with its own 2 second timeout can run past it.
int waitUntilServing(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int nc = HMRunningNotificationCenter();
    if (nc > 0) {
      auto pong = HMControlRequest({{"op", "ping"}}, 2);
      // A recorded pid alone does not show that the control socket is served, and an answer with
      // another pid comes from a different process; both must agree.
      if (pong && pong->value("pid", 0) == nc) return nc;
    }
    sleepMs(10);
  }
  return 0;
}

// The scenario is read before anything is stopped, so a wrong file leaves the running system
// alone. After that the order matters: end the old processes, clear their leftovers, write the new
// files, and only then launch the supervisor.
int commandStart(const std::vector<std::string>& args, const std::string& self) {
  if (args.size() > 1) return badInput("start takes at most one scenario file");
  HMScenario scenario;
  if (!args.empty()) {
    std::string error;
    auto parsed = HMReadScenarioFile(args[0], &error);
    if (!parsed) return badInput(error);
    scenario = *parsed;
  }
  stopSystem();
  HMRemoveStaleAXSockets();
  clearSpool();
  json notifications = json::array();
  uint64_t uid = 1;
  int64_t delivered = 0;
  // Each entry is expanded into count stored notifications with consecutive uids. Counts of 2 and
  // 3 give uids 1 to 5, leave nextUid at 6 and make delivered 5.
  for (const auto& wanted : scenario.notifications)
    for (int64_t i = 0; i < wanted.count; ++i, ++delivered) {
      notifications.push_back(HMStoredNotificationFrom(uid++, wanted).toJson());
    }
  // The elements are built only to count the notifications inside them and are then dropped; the
  // store gets the windows as raw JSON.
  for (const auto& window : scenario.windows)
    if (auto element = HMElementFromJson(window, "windows", nullptr))
      delivered += HMCountNotifications(*element, false);
  // Zeroed only after the old processes have been stopped, so that they cannot add to the new
  // system's figures.
  HMSimCounters* counters = HMMapCounters(true);
  if (!counters) return failure("cannot write " + HMSimFile("counters"));
  counters->delivered.store(delivered);
  if (!HMWriteJsonFile(HMSimFile("scenario.json"), HMScenarioSettingsJson(scenario)) ||
      !HMWriteJsonFile(HMSimFile("store.json"),
                       {{"nextUid", uid}, {"notifications", notifications}, {"windows", scenario.windows}}))
    return failure("cannot write the simulated system's files in " + HMSimDirectory());
  // Notification Center draws its words from the root's table, as the system does.
  if (!HMInstallProfileTable()) return failure("cannot write " + HMProfileTablePath());
  if (!launchSupervisor(self)) return failure("cannot start the supervisor");
  int nc = waitUntilServing(10);
  // Also ends a supervisor that did start, so that a failed start does not leave one running in
  // the background.
  if (nc <= 0) {
    stopSystem();
    return failure("Notification Center did not start (see " + HMSimFile("hmsim.log") + ")");
  }
  std::printf("%d\n", nc);
  return 0;
}

// The state JSON with its keys in their documented order.
std::string stateText(const json& s) {
  nlohmann::ordered_json out;
  out["ncPid"] = s.value("ncPid", 0);
  out["restarts"] = s.value("restarts", 0);
  // The three sections fetched with at() are required, and a missing one throws; single counters
  // inside them fall back to 0.
  const json& n = s.at("notifications");
  for (const char* key : {"delivered", "presented", "hidden", "remaining"})
    out["notifications"][key] = n.value(key, 0);
  const json& journal = s.at("journal");
  for (const char* key : {"dismissed", "opened", "decoys", "noops", "errors"})
    out["journal"][key] = journal.value(key, 0);
  const json& calls = s.at("calls");
  for (const char* key :
       {"copyAttribute", "copyActionNames", "performAction", "observer", "copyMultipleAttributes"})
    out["calls"][key] = calls.value(key, 0);
  out["refusedUntrusted"] = s.value("refusedUntrusted", 0);
  // Unlike the sections above, timing may be missing, and both of its figures are then printed as
  // 0.0.
  const json timing = s.value("timing", json::object());
  for (const char* key : {"firstRead", "firstPress"}) out["timing"][key] = timing.value(key, 0.0);
  return out.dump();
}

// When Notification Center is not running or gives no good answer, the state is built from the
// shared counters instead, mapped without a reset so that the counts survive. The exit status is 0
// either way, and the output has the same keys.
int commandState() {
  if (HMRunningNotificationCenter() > 0)
    if (auto answer = HMControlRequest({{"op", "state"}}); answer && answer->value("ok", false)) {
      std::printf("%s\n", stateText((*answer)["state"]).c_str());
      return 0;
    }
  std::printf("%s\n", stateText(HMOfflineState(HMMapCounters(false))).c_str());
  return 0;
}

int commandTree() {
  if (HMRunningNotificationCenter() > 0)
    if (auto answer = HMControlRequest({{"op", "tree"}}); answer && answer->value("ok", false)) {
      std::printf("%s\n", (*answer)["tree"].dump(2).c_str());
      return 0;
    }
  // Without an answer the tree is printed as empty with pid 0, so callers get valid JSON in both
  // cases.
  std::printf("%s\n", json{{"pid", 0}, {"windows", json::array()}}.dump(2).c_str());
  return 0;
}

int commandLoad(const std::vector<std::string>& args) {
  if (args.size() != 1) return badInput("load takes one scenario file");
  std::string error;
  auto scenario = HMReadScenarioFile(args[0], &error);
  if (!scenario) return badInput(error);
  if (HMRunningNotificationCenter() <= 0) return failure("Notification Center is not running");
  // The first read validated the file and gave the error text; this one fetches the raw lists to
  // send. Other settings in the scenario are not passed on by load.
  auto doc = HMReadJsonFile(args[0]);
  json request = {{"op", "load"},
                  {"scenario",
                   {{"notifications", doc->value("notifications", json::array())},
                    {"windows", doc->value("windows", json::array())}}}};
  auto answer = HMControlRequest(request);
  if (!answer) return failure("Notification Center did not answer");
  // A refusal by Notification Center counts as wrong input, with exit status 2, and its message is
  // prefixed with the file's name.
  if (!answer->value("ok", false)) return badInput(args[0] + ": " + answer->value("error", std::string()));
  return 0;
}

// The whole text must be a finite number: "5s", "", "inf" and "1e999" are refused, and out then
// keeps its old value.
bool parseNumber(const std::string& text, double* out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Texts go out as JSON, which holds UTF-8 only.
bool isUTF8(const std::string& text) {
  // dump() throws type_error on invalid UTF-8, so the test uses the same serializer that later
  // writes the text.
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

int commandPost(const std::vector<std::string>& args) {
  json entry = json::object();
  double after = 0;
  bool haveApp = false;
  // Options come in pairs of name and value, hence the step of 2. A repeated option replaces the
  // earlier value.
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) return badInput("post: " + option + " needs a value");
    const std::string& value = args[i + 1];
    const bool text = option == "--app" || option == "--bundle" || option == "--title" || option == "--body";
    // Checked here because the dump of the finished list would otherwise throw further down, where
    // the option at fault is no longer known.
    if (text && !isUTF8(value)) return badInput("post: " + option + ": expected UTF-8 text");
    if (option == "--app") {
      entry["app"] = value;
      haveApp = true;
    } else if (option == "--bundle") {
      entry["bundle"] = value;
    } else if (option == "--title") {
      entry["title"] = value;
    } else if (option == "--body") {
      entry["body"] = value;
    } else if (option == "--after") {
      if (!parseNumber(value, &after) || after < 0)
        return badInput("post: --after: expected a non-negative number of seconds");
    } else if (option == "--count") {
      double count = 0;
      // The number is parsed as a double, so "1e3" is accepted as 1000 while 2.5 is refused for
      // differing from its integer part. The range tests come first and keep the cast within
      // int64_t.
      if (!parseNumber(value, &count) || count < 1 || count > 100000 || count != static_cast<int64_t>(count))
        return badInput("post: --count: expected a positive integer");
      entry["count"] = static_cast<int64_t>(count);
    } else if (option == "--style") {
      // An alert stays until it is closed; where the layout tells them apart, its subrole does.
      if (value != "banner" && value != "alert") return badInput("post: --style: expected banner or alert");
      entry["alert"] = value == "alert";
    } else {
      return badInput("post: unknown option " + option);
    }
  }
  if (!haveApp) return badInput("post: --app NAME is required");
  // One entry is sent whatever the count, which travels inside it.
  json list = json::array({entry});
  // A delayed post is stored with an absolute wall-clock time, now plus the delay, and returns
  // before the check for a running Notification Center, so it can be made while none is running. A
  // delay of 0 takes the direct path below.
  if (after > 0) {
    if (!HMSpoolNotifications(HMWallClockSeconds() + after, list.dump()))
      return failure("cannot write to " + HMSpoolDirectory());
    return 0;
  }
  if (HMRunningNotificationCenter() <= 0) return failure("Notification Center is not running");
  auto answer = HMControlRequest({{"op", "post"}, {"scenario", {{"notifications", list}}}});
  if (!answer || !answer->value("ok", false))
    return failure("Notification Center did not take the notification");
  return 0;
}

int commandKillNc(const std::vector<std::string>& args) {
  int signal = SIGKILL;
  if (args.size() == 2 && args[0] == "--signal" && (args[1] == "TERM" || args[1] == "KILL"))
    signal = args[1] == "TERM" ? SIGTERM : SIGKILL;
  else if (!args.empty())
    return badInput("kill-nc takes [--signal TERM|KILL]");
  int nc = HMRunningNotificationCenter();
  if (nc <= 0) return failure("Notification Center is not running");
  // The store is written on Notification Center's tick; a crash right after
  // a press must not bring the pressed notification back.
  HMControlRequest({{"op", "flush"}});
  // The answer to the flush is not examined, so an unresponsive Notification Center is still
  // killed once the request gives up. The signal goes to the pid found before the flush.
  kill(nc, signal);
  // Waits up to 300 x 5 ms until the process is gone or another pid is recorded, so that a
  // following command does not normally meet the old one. Running out of time is not reported.
  for (int i = 0; i < 300 && !processGone(nc) && HMRunningNotificationCenter() == nc; ++i) sleepMs(5);
  return 0;
}

int commandTrust(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "list") {
    HMTrustList list = HMReadTrustList();
    for (const auto& path : list.trusted) std::printf("trusted %s\n", path.c_str());
    for (const auto& path : list.prompted) std::printf("prompted %s\n", path.c_str());
    return 0;
  }
  if (args.size() == 2 && (args[0] == "grant" || args[0] == "revoke")) {
    // Grant and revoke convert the path in the same way, so that revoke looks for the form that
    // grant stored.
    std::string path = HMCanonicalPath(args[1]);
    bool ok = args[0] == "grant" ? HMTrustGrant(path) : HMTrustRevoke(path);
    return ok ? 0 : failure("cannot write " + HMTrustListPath());
  }
  return badInput("trust takes grant PATH, revoke PATH or list");
}

int commandNotifications(const std::vector<std::string>& args) {
  // An empty bundle id is refused as wrong input, before anything is written.
  if (args.size() != 2 || (args[0] != "allow" && args[0] != "deny") || args[1].empty())
    return badInput("notifications takes allow BUNDLE_ID or deny BUNDLE_ID");
  return HMSetNotificationsAllowed(args[1], args[0] == "allow") ? 0 : failure("cannot write the permission");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A bare hmsim is an error, with the usage on stderr and status 2; --help prints the same text
  // on stdout and succeeds.
  if (args.empty()) {
    std::fputs(usageText().c_str(), stderr);
    return kBadInput;
  }
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  std::string command = args.front();
  args.erase(args.begin());
  // Taken from the running process and not from argv[0], which may be a bare name found through
  // PATH that execv could not open.
  std::string self = HMExecutablePathOfProcess(getpid());
  if (command == "__supervisor") return HMRunSupervisor(self);
  // The flag tells a Notification Center that replaces an earlier one from the first of a system.
  if (command == "__nc") return HMRunNotificationCenter(!args.empty() && args[0] == "--restarted");
  if (command == "start") return commandStart(args, self);
  if (command == "stop") {
    if (!args.empty()) return badInput("stop takes no arguments");
    stopSystem();
    return 0;
  }
  if (command == "load") return commandLoad(args);
  if (command == "post") return commandPost(args);
  if (command == "state") return args.empty() ? commandState() : badInput("state takes no arguments");
  if (command == "tree") return args.empty() ? commandTree() : badInput("tree takes no arguments");
  if (command == "kill-nc") return commandKillNc(args);
  if (command == "trust") return commandTrust(args);
  if (command == "notifications") return commandNotifications(args);
  std::fprintf(stderr, "hmsim: unknown command \"%s\"\n%s", command.c_str(), usageText().c_str());
  return kBadInput;
}
