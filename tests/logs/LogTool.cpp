// Test tool: prints this process's flavor and paths, or appends log lines.
//   log_tool paths
//   log_tool append status|diag COUNT TAG      (COUNT lines "TAG i")
//   log_tool line status|diag MESSAGE
//   log_tool torn LIMIT MESSAGE                (a status line cut after LIMIT bytes)
//   log_tool summary | timestamp | ensure-state
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "logs/Log.h"
#include "logs/StatePaths.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "paths") {
    std::printf("flavor=%s\nstate=%s\nstatus=%s\ndiagnostics=%s\nsocket=%s\n", HMFlavorName(),
                HMStateDirectoryPath().c_str(), HMStatusLogPath().c_str(), HMDiagnosticsLogPath().c_str(),
                HMLocalSocketPath().c_str());
    return 0;
  }
  if ((command == "append" && argc == 5) || (command == "line" && argc == 4)) {
    bool status = std::string(argv[2]) == "status";
    long count = command == "append" ? std::strtol(argv[3], nullptr, 10) : 1;
    for (long i = 0; i < count; ++i) {
      if (command == "line") {
        status ? HMAppendLog("%@", argv[3]) : HMAppendDiagnostics("%@", argv[3]);
      } else {
        status ? HMAppendLog("%@ %ld", argv[4], i) : HMAppendDiagnostics("%@ %ld", argv[4], i);
      }
    }
    return 0;
  }
  if (command == "summary") {
    std::printf("%s\n", HMLaunchContextSummary().c_str());
    return 0;
  }
  if (command == "timestamp") {
    std::printf("%s\n", HMLogTimestamp().c_str());
    return 0;
  }
  if (command == "ensure-state") {
    std::string why;
    if (HMEnsureStateDirectory(&why)) return 0;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (command == "torn" && argc == 4) {
    // The next write may grow the file by at most LIMIT bytes, as a full disk
    // would allow: the line is cut short.
    struct stat info {};
    off_t size = ::stat(HMStatusLogPath().c_str(), &info) == 0 ? info.st_size : 0;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(size + std::strtol(argv[2], nullptr, 10)), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    HMAppendLog("%@", argv[3]);
    return 0;
  }
  std::fprintf(stderr, "usage: log_tool paths|append|line|summary|timestamp|ensure-state\n");
  return 2;
}
