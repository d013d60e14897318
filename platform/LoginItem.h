// The application's own login item, as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<bundle id>.desktop.
//
// Status 1 (enabled) when the entry exists and its Exec starts this
// executable; 0 (not registered) otherwise; 3 (not found) for an executable
// without a bundle identifier. Failures come back as text.
#pragma once

#include <optional>
#include <string>

inline constexpr long kHMLoginItemNotRegistered = 0;
inline constexpr long kHMLoginItemEnabled = 1;
inline constexpr long kHMLoginItemRequiresApproval = 2;
inline constexpr long kHMLoginItemNotFound = 3;

class HMLoginItemService {
 public:
  // The service of this process's bundle and executable.
  static HMLoginItemService mainApp();

  HMLoginItemService(std::optional<std::string> bundleIdentifier, std::string executablePath,
                     std::string displayName);

  // Empty without a bundle identifier. Computed from the environment.
  std::string entryPath() const;
  long status() const;
  // Writes the entry atomically. false with *error set on failure.
  bool registerAndReturnError(std::string* error) const;
  // Removes the entry; it not being there is an error, as on the platform.
  bool unregisterAndReturnError(std::string* error) const;

 private:
  std::optional<std::string> identifier_;
  std::string executablePath_;
  std::string displayName_;
};

// The Exec value for one program path: quoted and escaped as the desktop
// entry format requires.
std::string HMDesktopExecForPath(const std::string& path);
// The program (first argument) of an Exec value; nullopt when malformed.
std::optional<std::string> HMDesktopExecProgram(const std::string& exec);
