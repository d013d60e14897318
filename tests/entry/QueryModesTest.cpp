// "--version" and "--help" only answer: on a machine without a simulator
// they leave no file or directory behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesBelow(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    found.push_back(it->path().string());
  return found;
}

TEST(QueryModes, CreateNothing) {
  struct Case {
    const char* name;
    std::string executable;
    const char* argument;
    const char* platform;  // "" lets the probe choose
  };
  const Case kCases[] = {
      {"version, chosen by the probe", hmtest::ProductExecutable(), "--version", ""},
      {"help, chosen by the probe", hmtest::ProductExecutable(), "--help", ""},
      {"version on the desktop", hmtest::PlainExecutable(), "--version", "desktop"},
      {"help on hmsim", hmtest::PlainExecutable(), "--help", "hmsim"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv scratch;
    const std::string runtime = scratch.path("runtime");
    // No simulator: the default root under the runtime directory, never made.
    const std::vector<std::string> before = entriesBelow(scratch.dir());
    hmtest::ProcessResult result = hmtest::RunProcess({c.executable, c.argument}, 30, "",
                                                      {{"HMSIM_ROOT", ""}, {"HM_PLATFORM", c.platform}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(entriesBelow(scratch.dir()), before);
    EXPECT_FALSE(fs::exists(runtime + "/hmsim"));
  }
}

}  // namespace
