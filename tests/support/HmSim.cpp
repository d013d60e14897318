/*
 * Turns each call into one run of the hmsim program and reads the answer from its exit code and
 * output. The commands pass through run(), which keeps the error text of a failed one, and
 * RunHmsim(), which puts the program's path in front. Scenarios travel as scratch files named on
 * the command line. The object itself holds only whether a start was tried and the last error.
 */
#include "tests/support/HmSim.h"

#include <atomic>
#include <cstdlib>

#include <unistd.h>

namespace hmtest {

HmSim::~HmSim() { stop(); }

std::string HmSim::WriteScratchFile(const std::string& name, const std::string& text) {
  static std::atomic<int> sequence{0};
  const char* dir = std::getenv("HM_TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  // For example "4711-0-scenario.json": the pid keeps test processes running side by side apart,
  // and the atomic counter keeps calls within one process apart, across objects and threads.
  std::string path = base + "/" + std::to_string(getpid()) + "-" + std::to_string(sequence++) + "-" + name;
  WriteFile(path, text);
  return path;
}

ProcessResult RunHmsim(const std::vector<std::string>& args, double timeoutSeconds) {
  std::vector<std::string> argv = {HmsimExecutable()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, timeoutSeconds);
}

ProcessResult HmSim::run(const std::vector<std::string>& args, double timeoutSeconds) {
  ProcessResult result = RunHmsim(args, timeoutSeconds);
  // A later success does not clear the text, so lastError() means something only right after a
  // failure.
  if (result.exitCode != 0) lastError_ = result.err;
  return result;
}

pid_t HmSim::start(const std::string& scenarioJson) {
  std::string path = WriteScratchFile("scenario.json", scenarioJson);
  // Set before the command runs, so that stop() is also sent after a start that failed.
  started_ = true;
  ProcessResult result = run({"start", path});
  if (result.exitCode != 0) return 0;
  // On success the pid is read from the start of standard output; text that is no number gives 0,
  // the same as a failure.
  return static_cast<pid_t>(std::atoi(result.out.c_str()));
}

void HmSim::stop() {
  if (!started_) return;
  run({"stop"});
  started_ = false;
}

bool HmSim::load(const std::string& scenarioJson) {
  return run({"load", WriteScratchFile("load.json", scenarioJson)}).exitCode == 0;
}

nlohmann::json HmSim::state() {
  ProcessResult result = run({"state"});
  // With exceptions off, empty or broken output is "discarded" and becomes an empty object, so
  // callers can look up keys without a try block.
  auto doc = nlohmann::json::parse(result.out, nullptr, false);
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

nlohmann::json HmSim::tree() {
  ProcessResult result = run({"tree"});
  auto doc = nlohmann::json::parse(result.out, nullptr, false);
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

pid_t HmSim::ncPid() {
  auto s = state();
  return s.is_object() && s.contains("ncPid") ? s["ncPid"].get<pid_t>() : 0;
}

bool HmSim::trustGrant(const std::string& path) { return run({"trust", "grant", path}).exitCode == 0; }
bool HmSim::trustRevoke(const std::string& path) { return run({"trust", "revoke", path}).exitCode == 0; }

bool HmSim::post(const std::string& app, const std::string& title, const std::string& body, int count,
                 double afterSeconds, const std::string& bundle) {
  std::vector<std::string> args = {"post", "--app", app, "--count", std::to_string(count)};
  // Empty strings and a delay of zero leave their option out. A delay of 0.5 is passed as
  // "0.500000".
  if (!title.empty()) args.insert(args.end(), {"--title", title});
  if (!body.empty()) args.insert(args.end(), {"--body", body});
  if (!bundle.empty()) args.insert(args.end(), {"--bundle", bundle});
  if (afterSeconds > 0) args.insert(args.end(), {"--after", std::to_string(afterSeconds)});
  return run(args).exitCode == 0;
}

bool HmSim::postAlert(const std::string& app, const std::string& title, const std::string& body) {
  // Unlike post(), title and body are passed even when empty.
  return run({"post", "--app", app, "--title", title, "--body", body, "--style", "alert"}).exitCode == 0;
}

bool HmSim::killNc(const std::string& signal) { return run({"kill-nc", "--signal", signal}).exitCode == 0; }

}  // namespace hmtest
