// Calls to the process that owns an accessibility tree: one request, one
// answer, on a pooled connection, so calls from several threads run at once.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "platform/Accessibility.h"
#include "platform/hmsim/Wire.h"

// Sends request to pid's server and fills reply. The result is the answer's
// code, or the code a caller sees when no server answers: -25211 for an
// untrusted process, -25202 (the element's process is gone) otherwise.
AXError HMAXCall(pid_t pid, const nlohmann::json& request, nlohmann::json* reply);

// Now plus the messaging time limit: when a call gives up waiting.
HMWireDeadline HMAXCallDeadline();

// The code for a process that no server answers for.
AXError HMAXUnreachableCode();

// Turns a wire value into a new platform value (null for a malformed one).
CFTypeRef HMDecodeValue(const nlohmann::json& value, pid_t pid);
