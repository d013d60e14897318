/*
 * Talks to the daemon's Unix socket without the program's own client, plays a scripted daemon on
 * such a socket and starts a real one. RawExchange strings together RawConnection's steps:
 * connect, send, optional half-close, read to the end. FakeDaemon runs serve() on its own thread,
 * one connection at a time; tests steer it through answer_, hold_ and open_ under mutex_, and the
 * destructor ends it with a byte on the wake_ pipe. DaemonProcess launches the executable and
 * polls the path until the peer credentials there name its own child.
 */
#include "tests/daemon/DaemonTestSupport.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "logs/StatePaths.h"

namespace hmdaemontest {

namespace {

// A path that does not fit gives an empty record, which connects nowhere.
sockaddr_un addressFor(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison keeps a zero after the path: Linux has 108 bytes here, so 107 characters
  // fit and 108 leave the record empty.
  if (path.size() < sizeof(address.sun_path)) {
    std::memcpy(address.sun_path, path.data(), path.size());
  }
  return address;
}

}  // namespace

RawConnection::RawConnection(const std::string& path) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_un address = addressFor(path);
  // An empty first byte must be caught here, since Linux would read it as an abstract address
  // rather than refuse it. close() sets fd_ to -1, which is how connected() tells.
  if (address.sun_path[0] == '\0' ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    close();
}

RawConnection::~RawConnection() { close(); }

bool RawConnection::send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a daemon that has hung up into a failed send; a SIGPIPE would by default
    // end the test process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void RawConnection::halfClose() { ::shutdown(fd_, SHUT_WR); }

std::string RawConnection::readAll(double timeoutSeconds) {
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (fd_ >= 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof(buffer));
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> RawExchange(const std::string& path, const std::string& bytes, bool halfClose,
                                       double timeoutSeconds) {
  RawConnection connection(path);
  if (!connection.connected()) return std::nullopt;
  connection.send(bytes);
  if (halfClose) connection.halfClose();
  return connection.readAll(timeoutSeconds);
}

FakeDaemon::FakeDaemon(const std::string& path, std::string answer)
    : path_(path), answer_(std::move(answer)) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ::unlink(path.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = addressFor(path);
  if (listener_ < 0 || address.sun_path[0] == '\0' ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    return;
  }
  // Started last, because serve() reads listener_ and wake_ without a lock.
  thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
  if (thread_.joinable()) {
    // The order matters: serve() may be waiting on released_, where the wake byte cannot reach it,
    // so it is released first. The descriptors are closed only after the join, as the thread still
    // uses them.
    release();
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
    thread_.join();
  }
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

void FakeDaemon::setAnswer(std::string answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = std::move(answer);
}

void FakeDaemon::holdAfterAnswer() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = true;
  open_ = false;
}

void FakeDaemon::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stays true, so later connections are not held either until holdAfterAnswer() clears it.
  open_ = true;
  released_.notify_all();
}

bool FakeDaemon::answerTaken() const {
  const int connection = held_.load();
  int unread = -1;
  // What this end sent that the other end has not read yet.
  return connection >= 0 && ::ioctl(connection, SIOCOUTQ, &unread) == 0 && unread == 0;
}

std::vector<std::string> FakeDaemon::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeDaemon::serve() {
  while (true) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    if (entries[1].revents) return;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++connections_;
    // The whole request up to end of stream shows whether the client half-closed.
    std::string request;
    // A line feed does not end the request: a client that keeps its sending side open waits the
    // full 5 seconds for its answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{connection, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t n = ::read(connection, buffer, sizeof(buffer));
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer goes out, so a client that has its answer finds its request in
      // requests().
      requests_.push_back(request);
      answer = answer_;
    }
    size_t sent = 0;
    while (sent < answer.size()) {
      ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Set only after the send loop, so answerTaken() cannot mistake an answer not yet sent for
      // one already read.
      held_ = connection;
      released_.wait(lock, [this] { return !hold_ || open_; });
      held_ = -1;
    }
    ::close(connection);
  }
}

namespace {

// The process that listens on path, read from the connection's peer
// credentials; 0 when nobody answers.
pid_t listenerPid(const std::string& path) {
  RawConnection connection(path);
  if (!connection.connected()) return 0;
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(connection.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  // A connection alone proves little, since the kernel completes it as soon as the socket listens;
  // only an answer shows the process serving.
  connection.send("ping\n");
  connection.halfClose();
  return connection.readAll(10).empty() ? 0 : peer.pid;
}

}  // namespace

DaemonProcess::DaemonProcess(const std::string& executable, const hmtest::EnvOverrides& env)
    : process_(
          std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{executable, "--daemon"}, env)) {
  // Served by this process, not by a daemon that held the path before.
  const std::string path = SocketPath();
  // Another process at the path gives a different pid and nobody gives 0, so both keep the polling
  // going; after 15 seconds serving_ stays false.
  serving_ = hmtest::WaitFor([&] { return listenerPid(path) == process_->pid(); }, 15);
}

std::string SocketPath() { return HMLocalSocketPath(); }

std::vector<std::string> DiagnosticsLinesWith(const std::string& text) {
  std::vector<std::string> found;
  // Rereads the log on each call, so two calls around an action show what it added.
  for (const std::string& line : hmtest::SplitLines(hmtest::ReadFile(HMDiagnosticsLogPath()))) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace hmdaemontest
