// One copy of the menu-bar application per bundle. The first copy holds an
// advisory lock on a file in the state directory and listens on a socket
// beside it; a later copy finds the lock held, asks the first one over the
// socket to show itself and leaves. The kernel drops the lock with the
// process that held it, so a copy that crashed blocks nobody: the next one
// takes the lock and replaces the socket it left behind.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HMRunLoopSource;

class HMAppInstance {
 public:
  ~HMAppInstance();
  HMAppInstance(const HMAppInstance&) = delete;
  HMAppInstance& operator=(const HMAppInstance&) = delete;

  // Becomes the one copy for name (a file name part: the bundle identifier)
  // in directory: nullptr when another live copy holds the lock, or when the
  // lock or the socket cannot be set up (then *error says why).
  static std::unique_ptr<HMAppInstance> Claim(const std::string& directory, const std::string& name,
                                              std::string* error = nullptr);

  // Called on the main thread for each later copy that hands over, once
  // setOnHandOver has been given a handler (earlier requests wait in the
  // socket's queue). Serves the socket on the main run loop; each client is
  // read as its bytes come, never waited for, and dropped after a short
  // deadline, so a silent one stalls nothing.
  void setOnHandOver(std::function<void()> handler);

 private:
  struct Client;
  HMAppInstance() = default;
  void accept();
  void read(Client& client);
  void finish(Client& client, bool answer);
  void dropExpired();
  void armTimer();

  int lockFd_ = -1;
  int listenFd_ = -1;
  int timerFd_ = -1;
  std::string socketPath_;
  std::function<void()> onHandOver_;
  std::shared_ptr<HMRunLoopSource> source_;
  std::shared_ptr<HMRunLoopSource> timerSource_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// Asks the copy that holds the lock to show itself; true once it answered.
// A copy that is still starting up is waited for, up to limit.
[[nodiscard]] bool HMHandOverToRunningInstance(
    const std::string& directory, const std::string& name,
    std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The paths of the lock and the socket.
std::string HMAppInstanceLockPath(const std::string& directory, const std::string& name);
std::string HMAppInstanceSocketPath(const std::string& directory, const std::string& name);
