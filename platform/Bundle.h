// The main bundle: Name.app/Contents/MacOS/<executable> beside
// Name.app/Contents/Info.plist. An executable outside a bundle has none.
#pragma once

#include <optional>
#include <string>

class HMBundle {
 public:
  const std::string& bundlePath() const { return bundlePath_; }
  const std::string& executablePath() const { return executablePath_; }
  // The string value of an Info.plist key; nullopt when missing or not a string.
  std::optional<std::string> infoString(const std::string& key) const;
  // "CFBundleIdentifier", when present.
  std::optional<std::string> identifier() const { return infoString("CFBundleIdentifier"); }

 private:
  friend const HMBundle* HMMainBundle();
  friend std::optional<HMBundle> HMBundleForExecutable(const std::string&);
  std::string bundlePath_;
  std::string executablePath_;
  std::string infoPlistPath_;
};

// The bundle holding an executable path, or nullopt when it sits in none.
std::optional<HMBundle> HMBundleForExecutable(const std::string& executablePath);
// The bundle of this process's executable (the real path of /proc/self/exe),
// found once; null outside a bundle.
const HMBundle* HMMainBundle();
// The real path of this process's executable.
std::string HMExecutablePath();
