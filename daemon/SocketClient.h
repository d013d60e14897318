// The client end of the local socket and the choice of where a dismiss runs:
// in this process when it holds the Accessibility permission, otherwise in
// the trusted daemon. Every call opens and closes its own connection.
#pragma once

#include <string>
#include <string_view>

#include "engine/DismissResult.h"

// The response is read in chunks of this size and no more is read once the
// buffer holds more than kHMResponseLimit bytes.
inline constexpr size_t kHMResponseChunk = 1024;
inline constexpr size_t kHMResponseLimit = 16384;

// One exchange with the daemon. True only when the connection was made, the
// request sent, the response read to its end and parsed; only then is out
// written. A path that does not fit the address record fails the exchange.
bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out);

// Sends command and a line feed, all of it, then half-closes. False when the
// command is not valid UTF-8 or a write fails.
bool HMWriteSocketRequest(int socket, std::string_view command);

// Reads until the daemon closes (or past kHMResponseLimit bytes). False on a
// read error; text that is not valid UTF-8 reads as the empty string.
bool HMReadSocketResponse(int socket, std::string& out);

// The daemon answered "self-check" with any status but accessDenied.
bool HMLocalDaemonReachable();

// This process holds the permission, or else the daemon is reachable. A
// trusted process never opens the socket here.
bool HMAccessibilityAvailable();

// The dismiss run in this process when it is trusted, else in the daemon
// (its answer as it came), else ("accessDenied", 0, 0).
HMDismissResult HMDismissNotificationsPreferTrustedDaemon();

// The "--daemon-self-check" mode: prints "reachable=%s status=%s\n"; 0 when
// reachable, 1 otherwise.
int HMLocalDaemonSelfCheck();
