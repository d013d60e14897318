// The accessibility transport: where Notification Center's socket lives and
// how a message is framed on it. Shared by the client and hmsim's server.
//
// A message is a 4-byte little-endian length followed by that many bytes of
// JSON. Requests: {"op":"attr","e":H,"a":NAME}, {"op":"attrs","e":H,"a":[NAMES]}
// (answered with "v":[one value or {"x":CODE} per name]), {"op":"actions","e":H},
// {"op":"press","e":H,"a":NAME}, {"op":"obs-hello"}, {"op":"obs-add"|
// "obs-remove","o":TOKEN,"e":H,"n":NAME}. Answers: {"c":CODE[,"v":VALUE]}.
// Values: {"s":text} {"i":int} {"d":real} {"b":bool} {"l":[values]}
// {"e":handle} {"p":[x,y]} {"z":[w,h]}. Observer events on the observer's
// own connection: {"ev":NAME,"e":H,"r":REGISTERED_H}.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <sys/types.h>

// <root>/ax, a private directory holding one socket per serving process.
std::string HMAXSocketDirectory();
// <root>/ax/<pid>.sock
std::string HMAXSocketPath(pid_t pid);

// Whole-frame I/O on a blocking descriptor; false on EOF or error.
[[nodiscard]] bool HMWriteFrame(int fd, std::string_view payload);
[[nodiscard]] bool HMReadFrame(int fd, std::string& payload);

// The same, giving up at deadline (steady clock); *timedOut then says that
// the other side was too slow rather than gone.
using HMWireDeadline = std::chrono::steady_clock::time_point;
[[nodiscard]] bool HMWriteFrameBefore(int fd, std::string_view payload, HMWireDeadline deadline,
                                      bool* timedOut);
[[nodiscard]] bool HMReadFrameBefore(int fd, std::string& payload, HMWireDeadline deadline, bool* timedOut);

// A connected stream socket to path, or -1.
[[nodiscard]] int HMConnectUnix(const std::string& path);
// The same, waiting for room in a full listen queue only until deadline.
[[nodiscard]] int HMConnectUnixBefore(const std::string& path, HMWireDeadline deadline, bool* timedOut);
