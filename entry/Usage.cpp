/*
 * Holds the command-line help, the version line and the message shown when the application cannot
 * start for want of a display. One table of options feeds the help text, the check for unexpected
 * arguments and the list of modes in that message. A new mode therefore needs a row here as well
 * as one in the dispatch, or the check will report its option as unknown.
 */
#include "entry/Usage.h"

#include <algorithm>
#include <iterator>

#ifndef HM_VERSION
// Used when the build passes no version; with both fallbacks the version line reads "Hollowmere 0
// (build 0)".
#define HM_VERSION "0"
#endif
#ifndef HM_BUILD_NUMBER
#define HM_BUILD_NUMBER "0"
#endif

namespace {

// The option must be spelled exactly as on the command line, because arguments are compared with
// it. The other texts are printed, and the argument is also tested by takesText.
struct UsageRow {
  const char* option;
  const char* argument;  // empty when the option takes none
  const char* output;
  const char* exitStatus;
};

// In dispatch order: the first option that matches picks the mode.
constexpr UsageRow kRows[] = {
    {"--request-accessibility", "", "two log lines; asks for the permission", "0 trusted, 1 not"},
    {"--daemon", "", "serves daemon.sock until \"quit-daemon\"", "0, 1 when the socket cannot be set up"},
    {"--daemon-dismiss", "", "outcome line; done here if trusted, else by the daemon", "0"},
    {"--daemon-self-check", "", "reachable=true|false status=NAME", "0 when a trusted daemon answered"},
    {"--auto-close-match", "TEXT", "match or no", "0"},
    {"--close-matching", "TEXT", "closed_matching=N", "0, 1 without Notification Center or text"},
    {"--auto-close-probe", "[SECONDS]", "watching, later closed=N", "0, 1 when watching cannot start"},
    {"--observe-nc", "[SECONDS]", "one line per accessibility event", "0, 1 on failure"},
    {"--self-check", "", "trusted=... notificationCenterPid=... targets=N ...", "0 trusted, 1 not"},
    {"--send-test-notifications", "", "log lines; three notifications 1, 2 and 3 s later", "0"},
    {"--dismiss-now", "", "outcome line", "0"},
    {"--help", "", "this table", "0"},
    {"--version", "", "the version and build number", "0"},
};

// Options that the application reads itself. They pick no mode, but the check must not report them
// as unknown.
constexpr const char* kLaunchOptions[] = {"--appearance-dark", "--open-settings", "--snapshot-windows"};
constexpr const char* kSnapshotOption = "--snapshot-windows";

// Pads to the width and then adds two blanks. A text longer than the width is kept whole, so it
// shifts the columns of its row but never runs into the next one.
std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

std::string optionWithArgument(const UsageRow& row) {
  std::string text = row.option;
  // An empty argument adds nothing, not even the blank.
  if (*row.argument) text.append(" ").append(row.argument);
  return text;
}

// Compares with the exact word in the table, so changing "TEXT" in a row also changes what the
// check below reports. "[SECONDS]" does not match, as its value is optional.
bool takesText(const UsageRow& row) { return std::string(row.argument) == "TEXT"; }

}  // namespace

std::string HMUsageText() {
  // Wide enough for the longest entry, "--auto-close-probe [SECONDS]" with 28 characters.
  constexpr size_t kOptionWidth = 29;
  constexpr size_t kOutputWidth = 55;
  std::string text =
      "Usage: hollowmere [OPTION]\n"
      "Clears notification banners. The first option that matches (whole arguments, exact case)\n"
      "picks the mode; with none of them the menu-bar application starts.\n\n";
  text += padded("Option", kOptionWidth) + padded("Output", kOutputWidth) + "Exit status\n";
  for (const UsageRow& row : kRows) {
    text += padded(optionWithArgument(row), kOptionWidth) + padded(row.output, kOutputWidth) +
            row.exitStatus + "\n";
  }
  text += padded("anything else", kOptionWidth) + padded("the menu-bar application", kOutputWidth) +
          "0, 1 without a display\n\n";
  text +=
      "The outcome line is STATUS|DISMISSED|REMAINING, STATUS one of success, nothing,\n"
      "accessDenied, notificationCenterUnavailable, failed. SECONDS default to 10.\n"
      "The menu-bar application also reads --appearance-dark, --open-settings and\n"
      "--snapshot-windows DIR.\n";
  return text;
}

std::string HMVersionLine() {
  return std::string("Hollowmere ") + HM_VERSION + " (build " + HM_BUILD_NUMBER + ")\n";
}

// Lists the arguments that neither the mode table nor the application knows, in their given order
// and with repeats kept. For "hollowmere --snapshot-windows out --foo" the result is just "--foo".
std::vector<std::string> HMUnexpectedArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> unexpected;
  // Element 0 is the program path.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kSnapshotOption) {
      // Skipped unchecked, whatever it looks like; if the option comes last, the loop simply ends.
      ++i;  // its directory
      continue;
    }
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const UsageRow& r) { return argument == r.option; });
    if (row != std::end(kRows)) {
      // Only a text-taking option can reach the application: it had no text.
      if (takesText(*row) && i + 1 == arguments.size())
        unexpected.push_back(argument + " without " + row->argument);
      continue;
    }
    if (std::find(std::begin(kLaunchOptions), std::end(kLaunchOptions), argument) != std::end(kLaunchOptions))
      continue;
    unexpected.push_back(argument);
  }
  return unexpected;
}

std::string HMNoDisplayMessage(const std::vector<std::string>& arguments, const std::string& displayProblem) {
  std::string line = "hollowmere: ";
  const std::vector<std::string> unexpected = HMUnexpectedArguments(arguments);
  // Unknown options come first because a mistyped mode is a likely reason for ending up in the
  // application at all.
  if (!unexpected.empty()) {
    line += unexpected.size() == 1 ? "unknown option " : "unknown options ";
    // Two entries read "--foo", "--bar", each in its own quotes with a comma between them.
    for (size_t i = 0; i < unexpected.size(); ++i) line += (i ? ", " : "") + ("\"" + unexpected[i] + "\"");
    line += "; ";
  }
  line += "no display for the menu-bar application (" + displayProblem + "); command-line modes:";
  // The first separator is a blank, as it follows the colon; the later ones are commas.
  for (size_t i = 0; i < std::size(kRows); ++i) line += (i ? ", " : " ") + optionWithArgument(kRows[i]);
  return line + "\n";
}
