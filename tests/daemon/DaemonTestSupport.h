// Socket-level helpers for the daemon tests: raw exchanges that bypass the
// program's client, a scripted stand-in daemon, and a real daemon process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace hmdaemontest {

// A connected client socket on path (never connected when the path does not
// fit the address record), closed when the object goes away.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::string& bytes);
  void halfClose();
  // Everything until end of stream, a reset or the time-out.
  std::string readAll(double timeoutSeconds = 10);
  void close();

 private:
  int fd_ = -1;
};

// Connects, sends bytes, half-closes when asked and reads the whole answer;
// nullopt when no connection could be made.
std::optional<std::string> RawExchange(const std::string& path, const std::string& bytes,
                                       bool halfClose = true, double timeoutSeconds = 10);

// A stand-in daemon on a path: reads each request to its line feed or end of
// stream, writes the scripted answer and closes (or holds the connection
// until released).
class FakeDaemon {
 public:
  explicit FakeDaemon(const std::string& path, std::string answer = "nothing|0|0\n");
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  bool listening() const { return listener_ >= 0; }
  void setAnswer(std::string answer);
  // Keeps each connection open after the answer until release().
  void holdAfterAnswer();
  void release();
  // A held connection's client has read the whole answer.
  bool answerTaken() const;
  int connections() const { return connections_.load(); }
  // The requests as received, each with whatever followed up to end of stream.
  std::vector<std::string> requests();

 private:
  void serve();
  std::string path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::atomic<int> held_{-1};  // the connection kept open after its answer
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_ = false;
  bool open_ = false;
  std::string answer_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The trusted daemon as a process of executable, waited for until it answers.
class DaemonProcess {
 public:
  explicit DaemonProcess(const std::string& executable, const hmtest::EnvOverrides& env = {});
  bool serving() const { return serving_; }
  hmtest::ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<hmtest::ChildProcess> process_;
  bool serving_ = false;
};

// The socket path the program computes in this environment.
std::string SocketPath();
// The diagnostics log's lines that contain text.
std::vector<std::string> DiagnosticsLinesWith(const std::string& text);

}  // namespace hmdaemontest
