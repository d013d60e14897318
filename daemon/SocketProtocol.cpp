/*
 * Carries requests and answers between raw bytes and typed values. A request is gathered byte by
 * byte through HMAppendRequestByte, decoded as UTF-8, trimmed and matched against the command
 * words; an answer is joined with bars on one side and split at them on the other. Nothing is kept
 * between calls, but the command and result readers expect text that has already been trimmed.
 */
#include "daemon/SocketProtocol.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <limits>
#include <vector>

#include "logs/Format.h"

namespace {

// HMParseResultString tries these statuses alone, so a status missing here can be written to the
// wire but not read back.
constexpr std::array<HMDismissStatus, 5> kNamedStatuses = {
    HMDismissStatusSuccess, HMDismissStatusNothing, HMDismissStatusAccessDenied,
    HMDismissStatusNotificationCenterUnavailable, HMDismissStatusFailed};

bool isTrimmedCodePoint(UChar32 c) {
  // These are control characters and the line and paragraph separators, which the space separator
  // category tested below does not cover.
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
    return true;
  }
  return u_charType(c) == U_SPACE_SEPARATOR;
}

// The byte length of the trimmable prefix of text.
size_t leadingTrimLength(std::string_view text) {
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past the code point and gives a negative c for ill-formed bytes, so start is
    // what still marks where the text begins.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    if (c < 0 || !isTrimmedCodePoint(c)) return static_cast<size_t>(start);
  }
  return text.size();
}

// The byte length of text without its trimmable suffix.
size_t trailingTrimEnd(std::string_view text) {
  int32_t i = static_cast<int32_t>(text.size());
  while (i > 0) {
    int32_t end = i;
    UChar32 c;
    // U8_PREV moves i to the start of the preceding code point while end stays just past it. For
    // "ab \n" end goes 4, 3, 2 and the "b" returns 2.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
    if (c < 0 || !isTrimmedCodePoint(c)) return static_cast<size_t>(end);
  }
  return 0;
}

std::vector<std::string_view> splitAtBars(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      // What follows the last bar is a field even when empty: "a|" gives two fields and an empty
      // line gives one.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace

HMDaemonCommand HMDaemonCommandForLine(std::string_view trimmedLine) {
  if (trimmedLine == kHMCommandDismiss) return HMDaemonCommand::dismiss;
  if (trimmedLine == kHMCommandSelfCheck) return HMDaemonCommand::selfCheck;
  if (trimmedLine == kHMCommandPing) return HMDaemonCommand::ping;
  if (trimmedLine == kHMCommandQuitDaemon) return HMDaemonCommand::quitDaemon;
  return HMDaemonCommand::unknown;
}

std::string HMResultWireString(const HMDismissResult& result) {
  return HMFormat("%@|%ld|%ld", HMStatusString(result.status), result.dismissed, result.remaining);
}

bool HMParseResultString(std::string_view trimmedLine, HMDismissResult& out) {
  std::vector<std::string_view> fields = splitAtBars(trimmedLine);
  if (fields.size() < 3) return false;
  for (HMDismissStatus status : kNamedStatuses) {
    // The name is compared as it stands, whereas HMLeadingInteger skips white space, so a space is
    // tolerated before a count but not around the status.
    if (fields[0] == HMStatusString(status)) {
      out = HMDismissResult{status, HMLeadingInteger(fields[1]), HMLeadingInteger(fields[2])};
      return true;
    }
  }
  return false;
}

std::string HMTrimWhitespaceAndNewlines(std::string_view text) {
  size_t start = leadingTrimLength(text);
  if (start == text.size()) return std::string();
  size_t end = trailingTrimEnd(text);
  return std::string(text.substr(start, end - start));
}

int64_t HMLeadingInteger(std::string_view field) {
  std::string_view rest = field.substr(leadingTrimLength(field));
  size_t i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
    negative = rest[i] == '-';
    ++i;
  }
  // Accumulate towards the sign so that the 64-bit minimum is reachable.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    int digit = rest[i] - '0';
    if (negative) {
      // The test is rearranged so that it cannot overflow itself. From -922337203685477580 the
      // digit 8 passes and gives exactly kMin, while 9 makes the bound -922337203685477579 and
      // saturates.
      if (value < (kMin + digit) / 10) return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

bool HMIsValidUTF8(std::string_view bytes) {
  int32_t length = static_cast<int32_t>(bytes.size());
  // The ICU macros index with int32_t; a size that does not survive the cast is refused instead of
  // being checked in part.
  if (static_cast<size_t>(length) != bytes.size()) return false;
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string HMDecodeUTF8OrEmpty(std::string_view bytes) {
  return HMIsValidUTF8(bytes) ? std::string(bytes) : std::string();
}

bool HMAppendRequestByte(std::string& buffer, char byte) {
  if (byte == '\n') return false;
  // The byte is stored before the size is tested, so byte 1025 is kept and ends the line.
  buffer.push_back(byte);
  return buffer.size() <= kHMRequestLineLimit;
}

std::string HMRequestLineFromBytes(std::string_view received) {
  std::string buffer;
  for (char byte : received) {
    if (!HMAppendRequestByte(buffer, byte)) break;
  }
  // Decoding waits for the whole buffer, so a length cut inside a multi-byte character empties the
  // entire request.
  return HMDecodeUTF8OrEmpty(buffer);
}
