/*
 * Redirects an absolute path to its copy under the simulated root when a regular file exists
 * there; otherwise the path comes back unchanged.
 */
#include "platform/SystemFiles.h"

#include <sys/stat.h>

#include "platform/hmsim/SimRoot.h"

namespace {

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string HMSystemFilePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') {
    std::string simulated = HMSimPath(path.substr(1));
    if (isRegularFile(simulated)) return simulated;
  }
  return path;
}
