// Notification Center's two sockets: the accessibility socket that every
// client of platform/Accessibility.h talks to (one thread per connection, trust
// checked on every call) and hmsim's control socket.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/hmsim/Trust.h"
#include "simulator/Center.h"

// Listens on <root>/ax/<pid>.sock (mode 600); -1 on failure.
[[nodiscard]] int HMListenAXSocket();
// Accepts connections forever, each served on its own thread.
void HMServeAX(int listener, HMCenter& center, HMSimCounters* counters);

[[nodiscard]] int HMListenControlSocket();
void HMServeControl(int listener, HMCenter& center);

// One request to the running Notification Center's control socket; nullopt
// when none answers within the timeout.
std::optional<nlohmann::ordered_json> HMControlRequest(const nlohmann::ordered_json& request,
                                                       double timeoutSeconds = 10);

// Removes sockets of processes that no longer run (left by a crash).
void HMRemoveStaleAXSockets();
