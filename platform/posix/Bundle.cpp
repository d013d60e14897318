/*
 * Finds the application bundle around the running executable from its path alone and reads strings
 * from the bundle's Info.plist; HMMainBundle works the bundle out once and keeps it.
 */
#include "platform/Bundle.h"

#include <climits>
#include <cstdlib>
#include <mutex>

#include <sys/stat.h>

#include "platform/PropertyList.h"

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string HMExecutablePath() {
  char buffer[PATH_MAX];
  if (realpath("/proc/self/exe", buffer)) return buffer;
  return {};
}

// Three steps up must give the bundle: /opt/A.app/Contents/MacOS/A yields /opt/A.app, while
// /usr/bin/A yields nothing. Only the text of the path is checked, not the disk.
std::optional<HMBundle> HMBundleForExecutable(const std::string& executablePath) {
  std::string macos = parentOf(executablePath);
  std::string contents = parentOf(macos);
  std::string bundle = parentOf(contents);
  if (!endsWith(macos, "/MacOS") || !endsWith(contents, "/Contents") || !endsWith(bundle, ".app")) {
    return std::nullopt;
  }
  HMBundle result;
  result.bundlePath_ = bundle;
  result.executablePath_ = executablePath;
  result.infoPlistPath_ = contents + "/Info.plist";
  return result;
}

std::optional<std::string> HMBundle::infoString(const std::string& key) const {
  // Read afresh: callers that must see one value for the process cache it.
  HMPlist info = HMReadPropertyListFile(infoPlistPath_);
  return HMPlistString(HMPlistDictItem(info.get(), key));
}

const HMBundle* HMMainBundle() {
  static std::once_flag once;
  static std::optional<HMBundle> bundle;
  // call_once makes threads that arrive together wait for the one result; being outside a bundle
  // is remembered too, as null.
  std::call_once(once, [] { bundle = HMBundleForExecutable(HMExecutablePath()); });
  return bundle ? &*bundle : nullptr;
}
