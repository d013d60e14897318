// Shared test support: scratch environments, built-binary paths and
// processes that are always stopped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hmtest {

std::string SourceDir();
std::string BuildDir();
// The executable inside the "product" and "personal" bundles, and the plain
// build output (outside any bundle).
std::string ProductExecutable();
std::string PersonalExecutable();
std::string PlainExecutable();
std::string HmsimExecutable();

// A scratch directory that HOME, the XDG directories, HMSIM_ROOT and
// HM_TMPDIR point into (and HM_PLATFORM=hmsim) for the life of the object (restored afterwards, the
// directory removed). Child processes inherit it.
class ScratchEnv {
 public:
  ScratchEnv();
  ~ScratchEnv();
  ScratchEnv(const ScratchEnv&) = delete;
  ScratchEnv& operator=(const ScratchEnv&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string simRoot() const { return path("simroot"); }
  std::string home() const { return path("home"); }
  // The logs of the personal flavor run in this environment.
  std::string statusLog() const { return path("tmp/hollowmere-status.log"); }
  std::string diagnosticsLog() const {
    return path("home/.local/state/hollowmere/hollowmere_detailed_diagnostics.log");
  }

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal or not started
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// Runs argv to its end (killed after timeoutSeconds) with stdin from
// stdinText; env entries are set (an empty value unsets).
ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds = 60,
                         const std::string& stdinText = "", const EnvOverrides& env = {});

// A background process whose output goes to files; killed (SIGKILL after
// SIGTERM) when the object goes away.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the exit; the exit code, or -1 on a signal or time-out.
  int wait(double timeoutSeconds = 30);
  void stop(int signal = 15);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outPath_;
  std::string errPath_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// Copies an executable (mode 755) to dest, creating its directory, and the
// application part beside it when the source has one.
void CopyExecutable(const std::string& source, const std::string& dest);
// Polls cond every 20 ms until it holds or the time is up.
bool WaitFor(const std::function<bool()>& cond, double timeoutSeconds);
std::vector<std::string> SplitLines(const std::string& text);
// Sends SIGSTOP and waits until the process shows as stopped; false when it
// never does.
bool StopProcess(pid_t pid, double timeoutSeconds = 10);

// A binary property list whose one object, an array, holds itself refs times
// (one byte per reference): a reader that follows every reference before
// checking anything needs memory and time far beyond the file's size.
std::string SelfHoldingPropertyList(size_t refs = 1000000);

// argv run with its address space capped (prlimit), except in a sanitized
// build, whose shadow memory needs more than any cap.
std::vector<std::string> WithAddressSpaceCap(std::vector<std::string> argv, size_t megabytes = 1024);

}  // namespace hmtest
