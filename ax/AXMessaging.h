// The messaging time limit of accessibility calls, and the processes that
// let a call run out of it. A hung process answers nothing: each call to it
// would wait the whole limit, so after one has run out the others give up at
// once, and a run that meets a hung Notification Center ends within about
// one limit instead of one per call.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "ax/AXInterface.h"

// Seconds every call waits for the owning process's answer: 6, or the
// positive number in HM_AX_MESSAGING_TIMEOUT (read once).
double HMMessagingTimeLimit();

// Runs call, an accessibility call to pid, under the limit (applied to the
// platform before the first call). A call to a process that let one run out
// of time within the last limit is not sent: it gives kAXErrorCannotComplete
// at once. Any answer that is not kAXErrorCannotComplete clears the mark.
template <typename Call>
AXError HMLimitedCall(pid_t pid, Call&& call);

// True when a call to pid ran out of time within the last limit and none has
// been answered since.
bool HMProcessIsUnresponsive(pid_t pid);

// ---- internals of HMLimitedCall ----
namespace hmax {
using Clock = std::chrono::steady_clock;
// False when pid is marked: the call is not to be sent.
bool BeginCall(pid_t pid);
void EndCall(pid_t pid, AXError code, Clock::time_point started);
}  // namespace hmax

template <typename Call>
AXError HMLimitedCall(pid_t pid, Call&& call) {
  if (!hmax::BeginCall(pid)) return kAXErrorCannotComplete;
  const hmax::Clock::time_point started = hmax::Clock::now();
  const AXError code = call();
  hmax::EndCall(pid, code, started);
  return code;
}
