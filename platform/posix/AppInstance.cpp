#include "platform/AppInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/SocketSend.h"
#include "platform/UnixAddress.h"

namespace {

constexpr const char* kRequest = "show\n";
constexpr const char* kAnswer = "ok\n";
constexpr int kAnswerWaitMs = 1000;  // what a serving copy allows a client to send its line
constexpr size_t kClientsKept = 32;  // past this many unanswered clients the oldest is dropped
constexpr size_t kLineLimit = 256;

using Clock = std::chrono::steady_clock;

bool samePeerUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof(peer) &&
         peer.uid == ::geteuid();
}

// Reads up to a line feed until the deadline; the text read.
std::string readLine(int fd, Clock::time_point deadline) {
  std::string text;
  char chunk[64];
  // The length is tested before each read of up to 64 bytes, so at most 255 + 64 = 319 bytes are
  // returned. Bytes after the line feed in the same chunk stay in the text, so "show\nx" does not
  // equal the request.
  while (text.find('\n') == std::string::npos && text.size() < 256) {
    // Recomputed each turn, so interruptions or a peer sending byte by byte cannot stretch the
    // total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

}  // namespace

std::string HMAppInstanceLockPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name + ".instance.lock";
}

std::string HMAppInstanceSocketPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name + ".instance.sock";
}

std::unique_ptr<HMAppInstance> HMAppInstance::Claim(const std::string& directory, const std::string& name,
                                                    std::string* error) {
  auto fail = [error](const std::string& why) -> std::unique_ptr<HMAppInstance> {
    if (error) *error = why;
    return nullptr;
  };
  if (error) error->clear();
  std::unique_ptr<HMAppInstance> instance(new HMAppInstance());
  const std::string lockPath = HMAppInstanceLockPath(directory, name);
  // Close-on-exec: a program the application starts must not keep the lock.
  instance->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (instance->lockFd_ < 0) return fail("cannot open " + lockPath + ": " + std::strerror(errno));
  if (::flock(instance->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;  // another copy runs
    return fail("cannot lock " + lockPath + ": " + std::strerror(errno));
  }

  instance->socketPath_ = HMAppInstanceSocketPath(directory, name);
  const std::optional<HMSocketAddress> address = HMSocketAddressForPath(instance->socketPath_);
  if (!address) return fail("socket path too long: " + instance->socketPath_);
  // Holding the lock, whatever socket is there belongs to a copy that is gone.
  ::unlink(instance->socketPath_.c_str());
  instance->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (instance->listenFd_ < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  const mode_t oldMask = ::umask(0177);
  const int bound = ::bind(instance->listenFd_, address->get(), address->length());
  ::umask(oldMask);
  if (bound != 0 || ::listen(instance->listenFd_, 64) != 0) {
    return fail("cannot listen on " + instance->socketPath_ + ": " + std::strerror(errno));
  }
  return instance;
}

struct HMAppInstance::Client {
  int fd = -1;
  Clock::time_point deadline;
  std::string text;
  std::shared_ptr<HMRunLoopSource> source;
  bool done = false;
};

HMAppInstance::~HMAppInstance() {
  for (auto& client : clients_) {
    if (client->source)
      CFRunLoopRemoveSource(CFRunLoopGetMain(), client->source.get(), kCFRunLoopDefaultMode);
    ::close(client->fd);
  }
  if (timerSource_) CFRunLoopRemoveSource(CFRunLoopGetMain(), timerSource_.get(), kCFRunLoopDefaultMode);
  if (timerFd_ >= 0) ::close(timerFd_);
  if (source_) CFRunLoopRemoveSource(CFRunLoopGetMain(), source_.get(), kCFRunLoopDefaultMode);
  if (listenFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

void HMAppInstance::setOnHandOver(std::function<void()> handler) {
  onHandOver_ = std::move(handler);
  if (source_ || listenFd_ < 0) return;
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    timerSource_ = HMRunLoopSourceCreate(timerFd_, [this] {
      uint64_t expirations = 0;
      while (::read(timerFd_, &expirations, sizeof expirations) > 0) {
      }
      dropExpired();
    });
    CFRunLoopAddSource(CFRunLoopGetMain(), timerSource_.get(), kCFRunLoopDefaultMode);
  }
  source_ = HMRunLoopSourceCreate(listenFd_, [this] { accept(); });
  CFRunLoopAddSource(CFRunLoopGetMain(), source_.get(), kCFRunLoopDefaultMode);
}

void HMAppInstance::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: the queue is empty
    }
    // Another user's process may not pull this one's windows up.
    if (!samePeerUser(fd)) {
      ::close(fd);
      continue;
    }
    if (clients_.size() >= kClientsKept) finish(*clients_.front(), false);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    Client* raw = client.get();
    client->source = HMRunLoopSourceCreate(fd, [this, raw] { read(*raw); });
    clients_.push_back(std::move(client));
    CFRunLoopAddSource(CFRunLoopGetMain(), raw->source.get(), kCFRunLoopDefaultMode);
  }
  dropExpired();
}

void HMAppInstance::read(Client& client) {
  if (client.done) return;
  char chunk[64];
  for (;;) {
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    if (got <= 0) return finish(client, false);                        // closed before a line
    client.text.append(chunk, static_cast<size_t>(got));
    if (client.text.find('\n') != std::string::npos || client.text.size() >= kLineLimit)
      return finish(client, client.text == kRequest);
  }
}

// Answers (or not) and closes; the client's source goes when the loop is
// done with its handler.
void HMAppInstance::finish(Client& client, bool answer) {
  if (client.done) return;
  client.done = true;
  const bool handedOver = answer && HMSendAll(client.fd, kAnswer) == HMSendStatus::sent;
  CFRunLoopRemoveSource(CFRunLoopGetMain(), client.source.get(), kCFRunLoopDefaultMode);
  ::close(client.fd);
  client.fd = -1;
  Client* gone = &client;
  // Held until the loop has left the handler that may be running now.
  auto it = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.get() == gone; });
  if (it != clients_.end()) {
    std::shared_ptr<Client> kept(std::move(*it));
    clients_.erase(it);
    HMRunLoopPerform(CFRunLoopGetMain(), [kept] {});
  }
  armTimer();
  if (handedOver && onHandOver_) onHandOver_();
}

void HMAppInstance::dropExpired() {
  const Clock::time_point now = Clock::now();
  while (!clients_.empty() && clients_.front()->deadline <= now) finish(*clients_.front(), false);
  armTimer();
}

// The timer fires at the oldest client's deadline (clients come in deadline order).
void HMAppInstance::armTimer() {
  if (timerFd_ < 0) return;
  itimerspec due{};
  if (!clients_.empty()) {
    auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clients_.front()->deadline - Clock::now());
    if (left.count() < 1) left = std::chrono::nanoseconds(1);
    due.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000000);
    due.it_value.tv_nsec = static_cast<long>(left.count() % 1000000000);
  }
  ::timerfd_settime(timerFd_, 0, &due, nullptr);
}

bool HMHandOverToRunningInstance(const std::string& directory, const std::string& name,
                                 std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const std::optional<HMSocketAddress> address =
      HMSocketAddressForPath(HMAppInstanceSocketPath(directory, name));
  if (!address) return false;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, address->get(), address->length()) == 0) {
      const bool answered = samePeerUser(fd) && HMSendAll(fd, kRequest) == HMSendStatus::sent &&
                            readLine(fd, deadline) == kAnswer;
      ::close(fd);
      return answered;
    }
    const int failure = errno;
    ::close(fd);
    // The copy holding the lock may not have made its socket yet.
    if ((failure != ENOENT && failure != ECONNREFUSED) || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
