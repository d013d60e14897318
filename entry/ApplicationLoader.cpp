/*
 * Finds the application part on disk, loads it at run time and hands control to it. The
 * executable's real path yields an ordered list of candidates; one that fails to load or has no
 * usable entry point adds its reason to a text and the next is tried. The reasons are printed only
 * when the list is exhausted.
 */
#include "entry/ApplicationLoader.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

#include "app/AppModule.h"

namespace {

constexpr const char kModuleName[] = "hollowmere-app.so";

}  // namespace

std::vector<std::string> HMApplicationModuleCandidates(const std::string& executablePath) {
  const std::filesystem::path directory = std::filesystem::path(executablePath).parent_path();
  // For /usr/bin/hollowmere this gives /usr/bin/hollowmere-app.so, then
  // /usr/lib/hollowmere/hollowmere-app.so.
  return {(directory / kModuleName).string(),
          (directory.parent_path() / "lib" / "hollowmere" / kModuleName).string()};
}

int HMRunApplicationModule(int argc, char** argv, int (*selfCheck)(),
                           const std::function<int(const std::string&)>& noDisplay) {
  std::error_code error;
  // The real path: a bundle is found by where the executable really is.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string reasons;
  for (const std::string& candidate : HMApplicationModuleCandidates(error ? std::string() : self.string())) {
    // Kept open for the life of the process: Qt's threads and handlers outlive main.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      reasons += "\n  ";
      // dlerror may return null, in which case the path itself stands as the reason.
      reasons += why ? why : candidate;
      continue;
    }
    auto entry = reinterpret_cast<HMApplicationModuleEntryFunction>(dlsym(module, kHMApplicationModuleEntry));
    if (const HMApplicationModule* part = entry ? entry() : nullptr) {
      // The first part that answers decides the result: a display problem ends the search instead
      // of moving on to the next candidate.
      if (std::optional<std::string> problem = part->displayProblem()) return noDisplay(*problem);
      return part->run(argc, argv, selfCheck);
    }
    reasons += "\n  " + candidate + ": no " + kHMApplicationModuleEntry;
  }
  std::fprintf(stderr, "hollowmere: cannot open the application part:%s\n", reasons.c_str());
  return 1;
}
