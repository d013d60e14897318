// The local socket's wire format, shared by the trusted daemon and its
// client: the request commands, the one-line answer and the rules for
// reading it back. Pure functions, no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/DismissResult.h"

inline constexpr std::string_view kHMCommandDismiss = "dismiss";
inline constexpr std::string_view kHMCommandSelfCheck = "self-check";
inline constexpr std::string_view kHMCommandPing = "ping";
inline constexpr std::string_view kHMCommandQuitDaemon = "quit-daemon";

// The daemon stops reading a request once it holds more than this many
// bytes, so a request line is at most kHMRequestLineLimit + 1 bytes.
inline constexpr size_t kHMRequestLineLimit = 1024;

enum class HMDaemonCommand { dismiss, selfCheck, ping, quitDaemon, unknown };

// The command a trimmed request line names: exact, case-sensitive; anything
// else (the empty line included) is unknown.
HMDaemonCommand HMDaemonCommandForLine(std::string_view trimmedLine);

// "%@|%ld|%ld": the status name ("failed" for a status without a name of its
// own), the dismissed count and the remaining count. No line feed.
std::string HMResultWireString(const HMDismissResult& result);

// Reads a trimmed response line: at least three "|"-separated fields, the
// first one of the five status names exactly, the next two leading decimal
// integers (0 when a field does not begin with one). On success fills out and
// returns true; a malformed line returns false and leaves out untouched.
bool HMParseResultString(std::string_view trimmedLine, HMDismissResult& out);

// The text without white space and line breaks at either end: tab, the
// Unicode space separators, U+000A to U+000D, U+0085, U+2028 and U+2029.
// Bytes that are not valid UTF-8 count as text and stop the trim.
std::string HMTrimWhitespaceAndNewlines(std::string_view text);

// The value of a count field: white space skipped, an optional sign and the
// digits up to the first other character; 0 when there are none. Saturates
// at the 64-bit limits.
int64_t HMLeadingInteger(std::string_view field);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool HMIsValidUTF8(std::string_view bytes);

// The bytes as text: themselves when they are valid UTF-8, otherwise the
// empty string (how both ends decode what they receive).
std::string HMDecodeUTF8OrEmpty(std::string_view bytes);

// Adds one received byte to a request buffer by the reading rules. False once
// the line is complete: the byte was a line feed (not kept) or the buffer now
// holds more than kHMRequestLineLimit bytes.
bool HMAppendRequestByte(std::string& buffer, char byte);

// The request line a client's byte stream yields by the daemon's reading
// rules: bytes up to the first line feed (not kept), cut once more than
// kHMRequestLineLimit bytes are held, decoded with HMDecodeUTF8OrEmpty.
// HMReadClientLine applies the same rules to a socket.
std::string HMRequestLineFromBytes(std::string_view received);
