/*
 * Works out where state, logs and the socket live, and makes the state directory private. The
 * flavor and identifier come from the bundle once and are then cached, while the environment is
 * consulted again whenever a path is built. The diagnostics log and the socket hang off
 * HMStateDirectoryPath, so they move together with the flavor. Building a path touches no
 * directory; HMEnsureStateDirectory does that.
 */
#include "logs/StatePaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Bundle.h"
#include "platform/Files.h"

namespace {

// An empty HOME counts as unset; the password entry of the effective user comes next, then the
// root directory.
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// The platform's per-user application-support location.
std::string applicationSupportDirectory() {
  // A relative value is ignored, as it would make the path depend on the working directory.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
  return homeDirectory() + "/.local/share";
}

// Where the fixed-name "personal" status log lives; tests point it elsewhere.
std::string temporaryDirectory() {
  if (const char* dir = std::getenv("HM_TMPDIR"); dir && dir[0] == '/') return dir;
  return "/tmp";
}

}  // namespace

namespace {

// What the bundle says about the state directory, read once: every log line
// asks for that directory, and one process keeps one directory.
struct BundleFacts {
  // Without a main bundle these defaults stay, which means the personal flavor.
  bool product = false;
  std::optional<std::string> identifier;
};

const BundleFacts& bundleFacts() {
  static std::once_flag once;
  static BundleFacts facts;
  std::call_once(once, [] {
    const HMBundle* bundle = HMMainBundle();
    if (!bundle) return;
    // A missing key is an empty optional and compares unequal, so it gives false.
    facts.product = bundle->infoString("HMProductFlavor") == std::optional<std::string>("product");
    facts.identifier = bundle->identifier();
  });
  return facts;
}

}  // namespace

bool HMIsProductFlavor() { return bundleFacts().product; }

const char* HMFlavorName() { return HMIsProductFlavor() ? "product" : "personal"; }

std::string HMStateDirectoryPath() {
  if (HMIsProductFlavor()) {
    const std::optional<std::string>& identifier = bundleFacts().identifier;
    return applicationSupportDirectory() + "/" +
           (identifier && !identifier->empty() ? *identifier : "dismiss");
  }
  return homeDirectory() + "/.local/state/hollowmere";
}

// The personal log lies in the temporary directory, by default outside the state directory, so
// writing it does not depend on that directory being private.
std::string HMStatusLogPath() {
  if (HMIsProductFlavor()) return HMStateDirectoryPath() + "/status.log";
  return temporaryDirectory() + "/hollowmere-status.log";
}

std::string HMDiagnosticsLogPath() { return HMStateDirectoryPath() + "/hollowmere_detailed_diagnostics.log"; }

std::string HMLocalSocketPath() { return HMStateDirectoryPath() + "/daemon.sock"; }

bool HMEnsureStateDirectory(std::string* why) {
  std::string socket = HMLocalSocketPath();
  std::string dir = socket.substr(0, socket.rfind('/'));
  const auto refuse = [&](const std::string& reason) {
    if (why) *why = "the state directory " + dir + " " + reason;
    return false;
  };
  // The outcome is not taken from this call: the lstat below judges what is really there.
  HMMakeDirectories(dir, 0700, 0700);  // an existing directory is fine; checked below
  struct stat info {};
  // lstat does not follow a link in the last component, so the link itself is seen and refused;
  // stat would report its target.
  if (lstat(dir.c_str(), &info) != 0) return refuse(std::string("cannot be made: ") + std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return refuse("is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return refuse("is not a directory");
  if (info.st_uid != geteuid()) return refuse("belongs to uid " + std::to_string(info.st_uid));
  // The mask includes the setuid, setgid and sticky bits, so 02700 is reset to 0700 too. Ownership
  // is settled first, so a directory of another user is never changed.
  if ((info.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
    return refuse(std::string("cannot be made private: ") + std::strerror(errno));
  }
  return true;
}
