/*
 * Works out the root from the environment and builds paths under it. Nothing is cached: each call
 * reads the variables again, so changing them moves later paths.
 */
#include "platform/hmsim/SimRoot.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/Files.h"

std::string HMSimRoot() {
  std::string root;
  if (const char* env = std::getenv("HMSIM_ROOT"); env && *env) {
    root = env;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    root = std::string(runtime) + "/hmsim";
  } else {
    root = "/tmp/hmsim-" + std::to_string(geteuid());
  }
  // root is not empty here, since empty variables are passed over above. With "sim" and a current
  // directory of /work it becomes /work/sim.
  if (root.front() != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string HMSimPath(const std::string& relative) { return HMSimRoot() + "/" + relative; }

bool HMMakeSimDirectory(const std::string& relative) {
  // The root goes first, because the inner directory is made inside it.
  if (!HMMakePrivateDirectory(HMSimRoot(), 0700)) return false;
  return relative.empty() || HMMakePrivateDirectory(HMSimPath(relative), 0700);
}
