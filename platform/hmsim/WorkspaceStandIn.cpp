#include "platform/Workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/hmsim/SimRoot.h"

namespace {

constexpr const char* kSettingsScheme = "x-apple.systempreferences:";

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool settingsStandInAccepts(const std::string& workspace, const std::string& url) {
  if (url.rfind(kSettingsScheme, 0) != 0) return false;
  std::ifstream accepts(workspace + "/accepts");
  if (!accepts) return true;
  std::string prefix;
  while (std::getline(accepts, prefix)) {
    if (!prefix.empty() && url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool appendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = line + "\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

}  // namespace

std::optional<bool> HMWorkspaceStandInOpenURL(const std::string& url) {
  std::string workspace = HMSimPath("workspace");
  if (!isDirectory(workspace)) return std::nullopt;
  return settingsStandInAccepts(workspace, url) && appendLine(workspace + "/opened", url);
}
