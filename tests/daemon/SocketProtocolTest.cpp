// The wire format on its own: commands, the answer line, trimming, the
// response reader and the request reading rules.
#include "daemon/SocketProtocol.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Matching is exact and trimming is a step before it: " dismiss" with a carriage return becomes a
// command, while "dismiss now" keeps its inner blank and stays unknown.
TEST(SocketProtocol, CommandsMatchExactlyAfterTrim) {
  struct Case {
    const char* name;
    std::string request;
    HMDaemonCommand command;
  };
  // The case with a NUL passes its length of 8, since a string built from the bare literal would
  // end after "dism" and test something else.
  const Case kCases[] = {
      {"dismiss", "dismiss", HMDaemonCommand::dismiss},
      {"self-check", "self-check", HMDaemonCommand::selfCheck},
      {"ping", "ping", HMDaemonCommand::ping},
      {"quit", "quit-daemon", HMDaemonCommand::quitDaemon},
      {"blanks and CR around", " dismiss\r", HMDaemonCommand::dismiss},
      {"no-break space and tab", "\u00a0\tping\u2028", HMDaemonCommand::ping},
      {"other letter case", "Dismiss", HMDaemonCommand::unknown},
      {"a word after it", "dismiss now", HMDaemonCommand::unknown},
      {"empty line", "", HMDaemonCommand::unknown},
      {"only blanks", " \t\r", HMDaemonCommand::unknown},
      {"NUL inside", std::string("dism\0iss", 8), HMDaemonCommand::unknown},
      {"prefix", "dismis", HMDaemonCommand::unknown},
      {"quit alone", "quit", HMDaemonCommand::unknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMDaemonCommandForLine(HMTrimWhitespaceAndNewlines(c.request)), c.command);
  }
}

TEST(SocketProtocol, WireStringNamesStatusAndCounts) {
  struct Case {
    const char* name;
    HMDismissResult result;
    const char* wire;
  };
  // A status outside the named ones, such as 17 or -1, is written as failed with its counts kept,
  // so the line always has a status word the reader knows. The smallest count is spelled as a
  // subtraction because 9223372036854775808 does not fit the type before the minus sign is
  // applied.
  const Case kCases[] = {
      {"success", {HMDismissStatusSuccess, 3, 0}, "success|3|0"},
      {"nothing", {HMDismissStatusNothing, 0, 0}, "nothing|0|0"},
      {"denied", {HMDismissStatusAccessDenied, 0, 0}, "accessDenied|0|0"},
      {"no center",
       {HMDismissStatusNotificationCenterUnavailable, 0, 0},
       "notificationCenterUnavailable|0|0"},
      {"failed", {HMDismissStatusFailed, 2, 5}, "failed|2|5"},
      {"status without a name", {17, 4, 1}, "failed|4|1"},
      {"negative status", {-1, 0, 0}, "failed|0|0"},
      {"negative counts",
       {HMDismissStatusSuccess, -3, -9223372036854775807LL - 1},
       "success|-3|-9223372036854775808"},
      {"largest count", {HMDismissStatusSuccess, 9223372036854775807LL, 0}, "success|9223372036854775807|0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMResultWireString(c.result), c.wire);
  }
}

TEST(SocketProtocol, ParsesWhatTheDaemonWrites) {
  // Walks the status values as plain integers. One without a name of its own would be written as
  // failed and could not come back equal, so a new status needs both its wire name and a wider
  // range here.
  for (HMDismissStatus status = 0; status <= 4; ++status) {
    SCOPED_TRACE(status);
    // The counts differ from each other and from the zeros in read, so swapped or unwritten fields
    // would show.
    HMDismissResult sent{status, 12, -4};
    HMDismissResult read{};
    ASSERT_TRUE(HMParseResultString(HMResultWireString(sent), read));
    EXPECT_EQ(read, sent);
  }
}

TEST(SocketProtocol, ReadsResponseLines) {
  struct Case {
    const char* name;
    std::string line;  // as received; trimmed first, as the client does
    bool parses;
    HMDismissResult result;
  };
  // The status must match exactly, but counts are read leniently: leading blanks, a sign, then
  // digits up to the first other character. So "12abc" gives 12, "3.9" gives 3 and "x1" gives 0,
  // while a count too large for 64 bits stops at the nearest limit. Three fields are required and
  // further ones are ignored.
  const Case kCases[] = {
      {"plain", "success|3|0", true, {HMDismissStatusSuccess, 3, 0}},
      {"line feed and blanks around", "  nothing|0|0\n", true, {HMDismissStatusNothing, 0, 0}},
      {"CRLF", "failed|1|2\r\n", true, {HMDismissStatusFailed, 1, 2}},
      {"fourth field ignored", "success|1|2|extra", true, {HMDismissStatusSuccess, 1, 2}},
      {"empty fourth field", "success|1|2|", true, {HMDismissStatusSuccess, 1, 2}},
      {"count x1 reads 0", "success|x1|2", true, {HMDismissStatusSuccess, 0, 2}},
      {"empty counts read 0", "nothing||", true, {HMDismissStatusNothing, 0, 0}},
      {"digits then text", "success|12abc|3.9", true, {HMDismissStatusSuccess, 12, 3}},
      {"blanks and signs", "success| +7|\t-2", true, {HMDismissStatusSuccess, 7, -2}},
      {"sign without digits", "success|-|+", true, {HMDismissStatusSuccess, 0, 0}},
      {"count past 64 bits saturates",
       "success|99999999999999999999|-99999999999999999999",
       true,
       {HMDismissStatusSuccess, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}},
      {"two fields", "success|3", false, {}},
      {"one field", "success", false, {}},
      {"empty", "", false, {}},
      {"other letter case", "Success|3|0", false, {}},
      {"unknown status", "done|3|0", false, {}},
      {"status with blank inside field", "success |3|0", false, {}},
      {"status as number", "0|3|0", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Distinct from every expected result, so a line that fails to parse must be seen to leave the
    // output as it was.
    const HMDismissResult untouched{HMDismissStatusNotificationCenterUnavailable, 77, 88};
    HMDismissResult read = untouched;
    EXPECT_EQ(HMParseResultString(HMTrimWhitespaceAndNewlines(c.line), read), c.parses);
    EXPECT_EQ(read, c.parses ? c.result : untouched);
  }
}

TEST(SocketProtocol, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
  };
  // Trimming works on whole characters, as U+0085 takes two bytes in UTF-8. U+200B is not white
  // space in Unicode and stays. An invalid byte counts as text: blanks on both sides of 0xFF go
  // and the byte remains.
  const Case kCases[] = {
      {"ASCII blanks", " \t a b \r\n", "a b"},
      {"vertical tab and form feed", "\v\fx\v\f", "x"},
      {"next line U+0085", "\u0085x\u0085", "x"},
      {"line and paragraph separators", "\u2028x\u2029", "x"},
      {"em space and ideographic space", "\u2003x\u3000", "x"},
      {"only white space", " \u00a0\n", ""},
      {"zero-width space is not trimmed", "\u200bx", "\u200bx"},
      {"other controls stay", "\x01x\x1f", "\x01x\x1f"},
      {"inner white space stays", "a \n b", "a \n b"},
      {"invalid byte stops the trim", " \xff ", "\xff"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMTrimWhitespaceAndNewlines(c.text), c.trimmed);
  }
}

TEST(SocketProtocol, ValidatesUTF8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The malformed forms look well built but break a rule of UTF-8. C0 AF spells the slash, 0x2F,
  // in two bytes where one is enough; ED A0 80 works out to the surrogate U+D800; F4 90 80 80
  // works out to U+110000, one past the last code point. E2 82 lacks its third byte.
  const Case kCases[] = {
      {"ASCII", "dismiss", true},
      {"two to four byte forms", "\u00e9\u20ac\U0001f600", true},
      {"NUL is text", std::string("a\0b", 3), true},
      {"stray continuation", "\x80", false},
      {"truncated sequence", "\xe2\x82", false},
      {"overlong slash", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"0xFF", "ping\xff", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMIsValidUTF8(c.bytes), c.valid);
    // Decoding is all or nothing: "ping" followed by 0xFF gives the empty string, not the valid
    // part before the bad byte.
    EXPECT_EQ(HMDecodeUTF8OrEmpty(c.bytes), c.valid ? c.bytes : std::string());
  }
}

TEST(SocketProtocol, RequestReadingRules) {
  struct Case {
    const char* name;
    std::string received;
    std::string line;
  };
  const std::string longRun(2000, 'a');
  // At most 1025 bytes are looked at. After 1024 bytes of text the line feed is the 1025th and
  // still ends the line; after 1025 it is the 1026th and goes unseen. The line is cut out before
  // it is validated, so a bad byte behind the line feed does no harm, but a two-byte character
  // starting at the 1025th byte loses its second half and empties the whole line.
  const Case kCases[] = {
      {"line feed ends the line", "ping\nquit-daemon\n", "ping"},
      {"end of stream ends the line", "ping", "ping"},
      {"CR kept for the trim", " dismiss\r\n", " dismiss\r"},
      {"empty line", "\n", ""},
      {"nothing sent", "", ""},
      {"cut after 1025 bytes", longRun, std::string(1025, 'a')},
      {"line feed at byte 1025 is never read", std::string(1025, 'b') + "\n", std::string(1025, 'b')},
      {"line of exactly 1024 bytes", std::string(1024, 'c') + "\nx", std::string(1024, 'c')},
      {"invalid UTF-8 is the empty line", "pi\xffng\n", ""},
      {"invalid UTF-8 after the line feed is not read", "ping\n\xff", "ping"},
      {"a sequence cut at the limit is invalid", std::string(1024, 'd') + "\u00e9", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMRequestLineFromBytes(c.received), c.line);
  }
}

}  // namespace
