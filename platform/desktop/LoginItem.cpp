/*
 * Makes the program start at login by keeping a desktop entry in the autostart directory under the
 * configuration home. That file is the only record of the registration: registering writes it, the
 * status reads it back and compares its program with this executable, and unregistering deletes
 * it. The path is quoted and escaped on the way out and decoded in two steps on the way in, so a
 * change to one direction needs the matching change in the other, or a registered program would no
 * longer be recognised.
 */
#include "platform/LoginItem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/BoundedFile.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"

namespace {

// One of these characters anywhere in a path makes HMDesktopExecForPath put the whole path in
// quotes.
constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr size_t kEntrySizeLimit = 1 << 20;

// The value of "Exec=" in the [Desktop Entry] group, string escapes undone.
std::optional<std::string> execValue(const std::string& path) {
  // An entry is a few lines: anything but a small regular file is no entry
  // of ours (a link to /dev/zero would be read for ever).
  std::optional<std::string> bytes = HMReadBoundedFile(path, kEntrySizeLimit);
  if (!bytes) return std::nullopt;
  std::istringstream in(*bytes);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    // A group header ends the previous group, so an Exec line under another heading, such as an
    // action's, is passed over.
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.rfind("Exec", 0) != 0) continue;
    size_t pos = 4;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // The prefix test also lets longer keys such as "ExecStart=" through; they stop here, while
    // "Exec = x" is accepted.
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string value;
    for (size_t i = pos; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 == line.size()) {
        value += line[i];
        continue;
      }
      char next = line[++i];
      // An unlisted escape stands for the character itself, which turns a doubled backslash into
      // one. The branch above keeps a lone backslash at the end of the line.
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return value;
  }
  return std::nullopt;
}

std::string errnoText(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

// Escaping happens in two layers, quoting first and the file format second. For /opt/a$b the first
// gives "/opt/a\$b" and the second "/opt/a\\$b". Reversing the order would leave the backslashes
// added by quoting without their file-level escape.
std::string HMDesktopExecForPath(const std::string& path) {
  std::string arg;
  if (path.find_first_of(kReserved) == std::string::npos) {
    arg = path;
  } else {
    arg = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
      arg += c;
    }
    arg += "\"";
  }
  std::string value;
  for (char c : arg) {
    // A single percent sign would begin a field code in an Exec value.
    if (c == '%')
      value += "%%";
    else if (c == '\\')
      value += "\\\\";  // the string-level escape of the file format
    else
      value += c;
  }
  return value;
}

// Expects a value whose file-level escapes execValue has already undone, and returns only the
// first argument: "/opt/My App/run" --quiet gives /opt/My App/run. An unclosed quote or an empty
// program gives nothing.
std::optional<std::string> HMDesktopExecProgram(const std::string& exec) {
  size_t i = 0;
  while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
  std::string program;
  if (i < exec.size() && exec[i] == '"') {
    bool closed = false;
    for (++i; i < exec.size(); ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) {
        program += exec[++i];
      } else if (exec[i] == '"') {
        closed = true;
        break;
      } else {
        program += exec[i];
      }
    }
    if (!closed) return std::nullopt;
  } else {
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') program += exec[i++];
  }
  std::string unpercent;
  for (size_t k = 0; k < program.size(); ++k) {
    unpercent += program[k];
    // Skips the second sign of a pair, so 100%% becomes 100%; a single sign stays as it is.
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
  }
  if (unpercent.empty()) return std::nullopt;
  return unpercent;
}

HMLoginItemService HMLoginItemService::mainApp() {
  const HMBundle* bundle = HMMainBundle();
  std::optional<std::string> identifier = bundle ? bundle->identifier() : std::nullopt;
  std::optional<std::string> name = bundle ? bundle->infoString("CFBundleDisplayName") : std::nullopt;
  return HMLoginItemService(identifier, HMExecutablePath(), name && !name->empty() ? *name : "Hollowmere");
}

HMLoginItemService::HMLoginItemService(std::optional<std::string> bundleIdentifier,
                                       std::string executablePath, std::string displayName)
    : identifier_(std::move(bundleIdentifier)),
      executablePath_(std::move(executablePath)),
      displayName_(std::move(displayName)) {
  // An empty identifier counts as none, so the other methods need to test only for presence.
  if (identifier_ && identifier_->empty()) identifier_.reset();
}

std::string HMLoginItemService::entryPath() const {
  if (!identifier_) return {};
  return HMConfigHomePath() + "/autostart/" + *identifier_ + ".desktop";
}

long HMLoginItemService::status() const {
  if (!identifier_) return kHMLoginItemNotFound;
  std::optional<std::string> exec = execValue(entryPath());
  if (!exec) return kHMLoginItemNotRegistered;
  std::optional<std::string> program = HMDesktopExecProgram(*exec);
  // An entry that starts a different path, for instance after the program was moved, counts as not
  // registered; registering again overwrites it.
  return program && *program == executablePath_ ? kHMLoginItemEnabled : kHMLoginItemNotRegistered;
}

bool HMLoginItemService::registerAndReturnError(std::string* error) const {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (!identifier_) return fail("The application has no bundle identifier.");
  if (executablePath_.empty()) return fail("The application's executable is unknown.");
  const std::string directory = HMConfigHomePath() + "/autostart";
  if (!HMMakePrivateDirectory(directory, 0755)) {
    return fail(errnoText(("cannot create " + directory).c_str(), errno));
  }
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << displayName_ << "\n"
        << "Exec=" << HMDesktopExecForPath(executablePath_) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
  const std::string path = entryPath();
  // The temporary file sits beside the entry so that the rename stays within one directory and
  // replaces the old entry in a single step. The process number keeps two running copies from
  // writing to the same file.
  const std::string temp = path + ".tmp-" + std::to_string(getpid());
  FILE* out = std::fopen(temp.c_str(), "w");
  if (!out) return fail(errnoText(("cannot write " + temp).c_str(), errno));
  const std::string text = entry.str();
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered bytes may fail to reach the disk only at closing, so that result counts too. The
  // close stands first in the condition because it must run even after a short write.
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved before the cleanup, which may overwrite errno.
    int saved = errno;
    std::remove(temp.c_str());
    return fail(errnoText(("cannot write " + path).c_str(), saved));
  }
  return true;
}

bool HMLoginItemService::unregisterAndReturnError(std::string* error) const {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (!identifier_) return fail("The application has no bundle identifier.");
  if (::unlink(entryPath().c_str()) != 0) {
    // Removing an entry that is not there is reported as an error with its own message, so a
    // second call in a row fails.
    if (errno == ENOENT) return fail("The login item is not registered.");
    return fail(errnoText(("cannot remove " + entryPath()).c_str(), errno));
  }
  return true;
}
