// The trusted daemon: serves one-line requests from processes of the same
// user on the local socket, so that a copy of the program holding the
// Accessibility permission dismisses for one that lacks it. It reads the
// requests of every waiting connection at once and answers each complete one
// in the order it completed; a dismiss runs one at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "daemon/SocketProtocol.h"

// How long a client may take to send its whole request line, counted from
// when the daemon accepted it; what arrived by then is the request.
inline constexpr std::chrono::milliseconds kHMRequestReadLimit{3000};

// The read limit the daemon applies: kHMRequestReadLimit, or the test hook
// HM_REQUEST_READ_LIMIT_MS when it holds a whole number from 1 to 60000.
std::chrono::milliseconds HMRequestReadLimit();

// After the answer, what is left of a request (past its line feed or its
// length limit) is read away, up to this many bytes or until the read
// limit, so that closing does not reset the connection under the answer.
inline constexpr size_t kHMRequestDrainLimit = 65536;

// At most this many connections are read at once; more wait in the backlog.
inline constexpr size_t kHMOpenConnectionLimit = 256;

// One request line from a connected socket, one byte per read, by the rules
// of HMAppendRequestByte: ends at a line feed, end of stream, a read error,
// past the length limit, or when limit has passed (what arrived is the
// request). Invalid UTF-8 gives the empty string. Never fails.
std::string HMReadClientLine(int socket, std::chrono::milliseconds limit = kHMRequestReadLimit);

// Writes text and one line feed in a single write; the result is ignored.
// Text that is not valid UTF-8 is not written.
void HMWriteClientLine(int socket, std::string_view text);

// The answer line to a request and whether the daemon stops after it.
struct HMDaemonReply {
  std::string line;
  bool stop = false;
};

// Acts on one command (a "dismiss" runs the whole dismiss run first).
HMDaemonReply HMReplyForCommand(HMDaemonCommand command);

// Runs the daemon until a "quit-daemon" request: 0 then; 1, with a message
// on standard error, when the state directory or the socket cannot be set
// up or another daemon already answers on the socket path.
int HMRunTrustedDaemon();
