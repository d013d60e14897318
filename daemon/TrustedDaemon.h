// The trusted daemon: serves one-line requests from processes of the same
// user on the local socket, one connection at a time, so that a copy of the
// program holding the Accessibility permission dismisses for one that lacks it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "daemon/SocketProtocol.h"

// How long a client may take to send its whole request line. A client that
// sends neither a line feed nor end of stream would otherwise hold the
// single-threaded daemon for everyone.
inline constexpr std::chrono::milliseconds kHMRequestReadLimit{3000};

// One request line from a connected socket, one byte per read, by the rules
// of HMAppendRequestByte: ends at a line feed, end of stream, a read error,
// past the length limit, or when limit has passed (what arrived is the
// request). Invalid UTF-8 gives the empty string. Never fails.
std::string HMReadClientLine(int socket, std::chrono::milliseconds limit = kHMRequestReadLimit);

// Writes text and one line feed in a single write; the result is ignored.
// Text that is not valid UTF-8 is not written.
void HMWriteClientLine(int socket, std::string_view text);

// True when the peer of a connected socket runs as this process's user.
bool HMPeerIsSameUser(int socket);

// The answer line to a request and whether the daemon stops after it.
struct HMDaemonReply {
  std::string line;
  bool stop = false;
};

// Acts on one command (a "dismiss" runs the whole dismiss run first).
HMDaemonReply HMReplyForCommand(HMDaemonCommand command);

// Runs the daemon until a "quit-daemon" request: 0 then, 1 when the socket
// cannot be set up (its path does not fit the address record, or socket,
// bind or listen fails).
int HMRunTrustedDaemon();
