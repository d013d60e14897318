/*
 * Runs programs for tests, each in its own process group with its output captured, and points the
 * environment at a scratch directory that they inherit. Both ways of launching fork, apply the
 * overrides in the child and exec. RunProcess reads pipes until they close or time runs out, while
 * ChildProcess writes to files and is polled. ScratchEnv changes the environment of the whole test
 * process, so it must exist before a child that needs it starts, and nested ones must end in
 * reverse order.
 */
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hmtest {
namespace fs = std::filesystem;

std::string SourceDir() { return HM_SOURCE_DIR; }
std::string BuildDir() { return HM_BUILD_DIR; }
std::string ProductExecutable() { return BuildDir() + "/Hollowmere.app/Contents/MacOS/hollowmere"; }
std::string PersonalExecutable() { return BuildDir() + "/HollowmerePersonal.app/Contents/MacOS/hollowmere"; }
std::string PlainExecutable() { return BuildDir() + "/entry/hollowmere"; }
std::string HmsimExecutable() { return BuildDir() + "/simulator/hmsim"; }

namespace {

// Every variable the constructor sets has to be listed here, since the destructor restores only
// these.
const char* const kScratchVariables[] = {
    "HOME",       "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
    "HMSIM_ROOT", "HM_TMPDIR",     "HM_PLATFORM",
};

// Called in the child after fork, so the test's own environment stays as it was.
void applyEnv(const EnvOverrides& env) {
  for (const auto& [name, value] : env) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
}

// The pointers borrow from argv, which must stay alive until execv replaces the process. execv
// does not search PATH, so argv[0] has to be a path. _exit keeps a failed child from running the
// parent's exit handlers or flushing its copied stdio buffers.
[[noreturn]] void execOrDie(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  std::fprintf(stderr, "exec %s failed: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

ScratchEnv::ScratchEnv() {
  std::string base = (fs::temp_directory_path() / "hmtest-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  dir_ = made ? made : base;
  for (const char* name : kScratchVariables) {
    const char* old = std::getenv(name);
    // The flag tells a variable that was unset from one set to an empty string, so each comes back
    // as it was.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
  }
  const std::pair<const char*, std::string> values[] = {
      {"HOME", path("home")},
      {"XDG_DATA_HOME", path("home/.local/share")},
      {"XDG_CONFIG_HOME", path("home/.config")},
      {"XDG_STATE_HOME", path("home/.local/state")},
      {"XDG_CACHE_HOME", path("home/.cache")},
      {"XDG_RUNTIME_DIR", path("runtime")},
      {"HMSIM_ROOT", path("simroot")},
      {"HM_TMPDIR", path("tmp")},
  };
  for (const auto& [name, value] : values) {
    fs::create_directories(value);
    setenv(name, value.c_str(), 1);
  }
  // Tests run against the simulated system even before it is started; the
  // desktop's own tests ask for the desktop.
  setenv("HM_PLATFORM", "hmsim", 1);
  // The modes of new directories depend on the umask; these two are narrowed to the owner
  // explicitly.
  chmod(path("runtime").c_str(), 0700);
  chmod(path("simroot").c_str(), 0700);
}

ScratchEnv::~ScratchEnv() {
  for (const auto& [name, value] : saved_) {
    if (value.first)
      setenv(name.c_str(), value.second.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds,
                         const std::string& stdinText, const EnvOverrides& env) {
  ProcessResult result;
  int in[2], out[2], err[2];
  // With O_CLOEXEC the child keeps only the copies dup2 makes on 0, 1 and 2. A leaked write end in
  // another program would hold back end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // The child leads a new group, so kill(-pid) on a time-out also reaches the processes it
    // started.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    applyEnv(env);
    execOrDie(argv);
  }
  // The parent must drop its copies of the child's ends, or its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!stdinText.empty()) {
    [[maybe_unused]] ssize_t n = write(in[1], stdinText.data(), stdinText.size());
  }
  close(in[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // Ends when both pipes reach end of file, not when the child exits: a descendant that keeps one
  // open holds the loop until the deadline. Output read before a time-out is kept.
  while (open > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    // Zero or an error, such as an interrupting signal, goes back to recompute the time left.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, n);
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // exitCode stays -1 unless the child exited by itself; a death by signal fills in signal
  // instead.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env) {
  char pattern[] = "/tmp/hmchild-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  outPath_ = std::string(pattern) + ".out";
  errPath_ = std::string(pattern) + ".err";
  unlink(pattern);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    int o = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    applyEnv(env);
    execOrDie(argv);
  }
}

ChildProcess::~ChildProcess() {
  stop();
  unlink(outPath_.c_str());
  unlink(errPath_.c_str());
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  // A successful waitpid releases the pid, which the system may then reuse. reaped_ therefore
  // blocks further calls and signals, and status_ keeps the result for wait().
  pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::wait(double timeoutSeconds) {
  WaitFor([this] { return !running(); }, timeoutSeconds);
  if (!reaped_) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ChildProcess::stop(int signal) {
  if (!running()) return;
  kill(pid_, signal);
  // wait() gives -1 both for a time-out and for a death by signal, so running() decides. A child
  // ended by SIGTERM returns -1 but is no longer running, and gets no SIGKILL.
  if (wait(5) == -1 && running()) {
    kill(-pid_, SIGKILL);
    // Covers a child that has not yet reached setpgid, when no group with its number exists.
    kill(pid_, SIGKILL);
    wait(5);
  }
}

std::string ChildProcess::out() const { return ReadFile(outPath_); }
std::string ChildProcess::err() const { return ReadFile(errPath_); }

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

void CopyExecutable(const std::string& source, const std::string& dest) {
  fs::create_directories(fs::path(dest).parent_path());
  fs::copy_file(source, dest, fs::copy_options::overwrite_existing);
  chmod(dest.c_str(), 0755);
  // The program's application part travels with it, as in a bundle.
  const fs::path part = fs::path(source).parent_path() / "hollowmere-app.so";
  if (fs::exists(part))
    fs::copy_file(part, fs::path(dest).parent_path() / part.filename(), fs::copy_options::overwrite_existing);
}

bool WaitFor(const std::function<bool()>& cond, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // Tested before the clock, so cond runs at least once even with a time-out of zero.
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool StopProcess(pid_t pid, double timeoutSeconds) {
  if (kill(pid, SIGSTOP) != 0) return false;
  // The signal takes effect when the process next runs: on a busy machine it
  // may still answer a request or two after kill() returned.
  return WaitFor(
      [&] {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The state letter follows the program name, which is in parentheses and may contain ")"
        // itself, hence the last one. In "12 (a) b) T 1" end is 8 and stat[10] is 'T'. A vanished
        // process reads as empty and never matches.
        const size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
      },
      timeoutSeconds);
}

// A final newline adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SelfHoldingPropertyList(size_t refs) {
  // Fills from the last byte backwards: 258 in 8 bytes is six zeros, then 1 and 2. width must not
  // exceed 8, or the shift would pass the 64 bits of value.
  auto bigEndian = [](uint64_t value, size_t width) {
    std::string out(width, '\0');
    for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  // An array marker with its count as an 8-byte integer, then refs times object 0.
  std::string body = "bplist00\xAF\x13" + bigEndian(refs, 8) + std::string(refs, '\0');
  const uint64_t table = body.size();
  // The offset table is one 8-byte entry, 8, because object 0 starts right after the 8-byte
  // header. The 32-byte trailer then gives the entry and reference sizes, the object count, the
  // top object and where the table starts: 18 + refs.
  return body + bigEndian(8, 8) + std::string(6, '\0') + "\x08\x01" + bigEndian(1, 8) + bigEndian(0, 8) +
         bigEndian(table, 8);
}

// env and prlimit each exec the next program, so the pid and exit status remain those of argv. The
// "--" keeps prlimit from reading argv's options as its own; 1024 megabytes becomes 1073741824
// bytes.
std::vector<std::string> WithAddressSpaceCap(std::vector<std::string> argv, size_t megabytes) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The cap counts reserved address space, and glibc reserves 64 MB for each
  // thread's malloc arena: a busy run's threads alone could reach it.
  argv.insert(argv.begin(), {"/usr/bin/env", "MALLOC_ARENA_MAX=2", "/usr/bin/prlimit",
                             "--as=" + std::to_string(megabytes << 20), "--"});
#else
  (void)megabytes;
#endif
  return argv;
}

}  // namespace hmtest
