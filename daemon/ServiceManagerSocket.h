// The listening socket a service manager (systemd socket activation) hands
// to the daemon: descriptor 3, announced by LISTEN_FDS and LISTEN_PID.
#pragma once

#include <optional>
#include <string>

struct HMPassedListener {
  int fd = -1;        // the listening socket, or -1 when it cannot be used
  std::string error;  // why it cannot be used; empty when fd is set
};

// nullopt when no socket was passed to this process (no LISTEN_PID naming
// it); otherwise the one passed socket when it is a listening AF_UNIX stream
// socket bound to expectedPath, or the reason it is not. Clears the LISTEN_*
// variables either way, so programs started later do not take them as theirs.
[[nodiscard]] std::optional<HMPassedListener> HMTakePassedListener(const std::string& expectedPath);
