#include "platform/Files.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool HMMakeDirectories(const std::string& dir, unsigned mode, unsigned parentMode) {
  if (dir.empty()) return false;
  for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
    const std::string parent = dir.substr(0, pos);
    if (mkdir(parent.c_str(), parentMode) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
  // EEXIST also comes from a plain file of that name, so the type is checked.
  struct stat info {};
  return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HMMakePrivateDirectory(const std::string& dir, unsigned mode) {
  // Only the last component gets the private mode.
  if (!HMMakeDirectories(dir, mode, 0755)) return false;
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}
