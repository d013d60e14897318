// The client end of the local socket and the choice of where a dismiss runs:
// in this process when it holds the Accessibility permission, otherwise in
// the trusted daemon. Every call opens and closes its own connection.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/DismissResult.h"

// The response is read in chunks of this size and no more is read once the
// buffer holds more than kHMResponseLimit bytes.
inline constexpr size_t kHMResponseChunk = 1024;
inline constexpr size_t kHMResponseLimit = 16384;

// A stopped or stuck daemon must not hold its caller: connecting and a
// self-check answer take at most kHMSelfCheckLimit. A dismiss may take as
// long as a whole run can: 64 iterations with 0.4 s of verification each,
// the overflow drain's restart and re-presentation waits and a second pass
// (about a minute), doubled for one run the daemon may be busy with first.
inline constexpr std::chrono::milliseconds kHMConnectLimit{2000};
inline constexpr std::chrono::milliseconds kHMSelfCheckLimit{2000};
inline constexpr std::chrono::milliseconds kHMDismissAnswerLimit{120000};

// The time an exchange of command may take: kHMDismissAnswerLimit for
// "dismiss", kHMSelfCheckLimit for everything else.
std::chrono::milliseconds HMAnswerLimitForCommand(std::string_view command);

// One exchange with the daemon, within HMAnswerLimitForCommand. True only
// when the connection was made to a daemon of this process's own user, the
// request sent, the response read to its end in time and parsed; only then
// is out written. A path that does not fit the address record, a listener of
// another user and a daemon that does not finish its answer in time fail the
// exchange.
[[nodiscard]] bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out);
[[nodiscard]] bool HMRunLocalSocketCommand(std::string_view command, HMDismissResult& out,
                                           std::chrono::milliseconds limit);

// The raw exchange behind HMRunLocalSocketCommand: the response as read
// (not trimmed), or nullopt when connecting, the peer check, sending or
// reading failed or the limit passed. Writes no log line.
std::optional<std::string> HMExchangeLocalSocketCommand(std::string_view command,
                                                        std::chrono::milliseconds limit);

// Sends command and a line feed, all of it, then half-closes. False when the
// command is not valid UTF-8 or a write fails.
[[nodiscard]] bool HMWriteSocketRequest(int socket, std::string_view command);

// Reads until the daemon closes (or past kHMResponseLimit bytes). False on a
// read error or when deadline passes first; text that is not valid UTF-8
// reads as the empty string.
[[nodiscard]] bool HMReadSocketResponse(
    int socket, std::string& out,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The daemon answered "self-check" with any status but accessDenied.
bool HMLocalDaemonReachable();


// The dismiss run in this process when it is trusted, else in the daemon
// (its answer as it came), else ("accessDenied", 0, 0).
HMDismissResult HMDismissNotificationsPreferTrustedDaemon();

// The "--daemon-self-check" mode: prints "reachable=%s status=%s\n"; 0 when
// reachable, 1 otherwise.
int HMLocalDaemonSelfCheck();
