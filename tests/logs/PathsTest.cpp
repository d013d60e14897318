/*
 * Checks how the program picks its flavor and file locations from the Info.plist beside its
 * executable. The log tool is copied into throwaway bundles, run with "paths", and its key=value
 * output is parsed and compared with paths inside the scratch directory. A copy is needed because
 * the answer depends on where the executable lies. Other tests look at the bundles the build made
 * and at a plist in binary form.
 */
#include <gtest/gtest.h>

#include <map>

#include <plist/plist.h>

#include "tests/support/TestSupport.h"

namespace {

// Splits each line at its first "=", so "state=/a=b" gives the value "/a=b". Lines without "=" are
// dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> parsePaths(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const auto& line : hmtest::SplitLines(out)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The entries go in as they are, so callers must pass well-formed XML.
std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

TEST(Paths, FlavorAndPathsFromEachKindOfBundle) {
  struct Case {
    const char* name;
    std::string plist;  // empty: no bundle at all
    const char* flavor;
    const char* stateDir;  // relative to the scratch dir
    const char* statusLog;
  };
  const std::string id = "<key>CFBundleIdentifier</key><string>org.example.Thing</string>";
  // Only the exact string "product" selects the product flavor; other case, another type, no key
  // or no bundle all end in personal. Product keeps its status log in a state directory named
  // after the identifier, or "dismiss" without one, while personal puts the status log in tmp,
  // apart from its state.
  const Case cases[] = {
      {"product", infoPlist(id + "<key>HMProductFlavor</key><string>product</string>"), "product",
       "home/.local/share/org.example.Thing", "home/.local/share/org.example.Thing/status.log"},
      {"product without identifier", infoPlist("<key>HMProductFlavor</key><string>product</string>"),
       "product", "home/.local/share/dismiss", "home/.local/share/dismiss/status.log"},
      {"personal", infoPlist(id + "<key>HMProductFlavor</key><string>personal</string>"), "personal",
       "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
      {"letter case differs", infoPlist(id + "<key>HMProductFlavor</key><string>Product</string>"),
       "personal", "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
      {"key missing", infoPlist(id), "personal", "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
      {"not a string", infoPlist(id + "<key>HMProductFlavor</key><integer>1</integer>"), "personal",
       "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
      {"outside a bundle", "", "personal", "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
      {"an array holding itself a million times", hmtest::SelfHoldingPropertyList(), "personal",
       "home/.local/state/hollowmere", "tmp/hollowmere-status.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::string exe = env.path("plain/hm_log_tool");
    // A bundle here is just the layout: executable in Contents/MacOS, Info.plist one level up.
    // With an empty plist the tool goes to a plain directory instead.
    if (!c.plist.empty()) {
      exe = env.path("Thing.app/Contents/MacOS/hm_log_tool");
      hmtest::WriteFile(env.path("Thing.app/Contents/Info.plist"), c.plist);
    }
    hmtest::CopyExecutable(HM_LOG_TOOL, exe);
    auto r = hmtest::RunProcess(hmtest::WithAddressSpaceCap({exe, "paths"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto values = parsePaths(r.out);
    std::string state = env.path(c.stateDir);
    // Indexing the map yields an empty string for a key the tool did not print, so a missing line
    // shows as a mismatch.
    EXPECT_EQ(values["flavor"], c.flavor);
    EXPECT_EQ(values["state"], state);
    EXPECT_EQ(values["status"], env.path(c.statusLog));
    EXPECT_EQ(values["diagnostics"], state + "/hollowmere_detailed_diagnostics.log");
    EXPECT_EQ(values["socket"], state + "/daemon.sock");
  }
}

TEST(Paths, PersonalStatusLogDefaultsToTmp) {
  hmtest::ScratchEnv env;
  // An empty HM_TMPDIR counts as not set, so the path falls back to /tmp and not to the root
  // directory.
  auto r = hmtest::RunProcess({HM_LOG_TOOL, "paths"}, 10, "", {{"HM_TMPDIR", ""}});
  EXPECT_EQ(parsePaths(r.out)["status"], "/tmp/hollowmere-status.log");
}

TEST(Paths, BuiltBundlesCarryTheirFlavors) {
  struct Case {
    std::string executable;
    const char* flavor;
  };
  const Case cases[] = {{hmtest::ProductExecutable(), "product"}, {hmtest::PersonalExecutable(), "personal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    // Drops "/MacOS/" and the name: "X.app/Contents/MacOS/x" becomes "X.app/Contents/Info.plist".
    // The checks below are text searches, so the built plist has to be XML.
    std::string plist =
        hmtest::ReadFile(c.executable.substr(0, c.executable.rfind("/MacOS/")) + "/Info.plist");
    EXPECT_NE(plist.find(std::string("<string>") + c.flavor + "</string>"), std::string::npos);
    for (const char* key :
         {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion"}) {
      EXPECT_NE(plist.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    }
    // The bundled copy is the same program as the build output.
    EXPECT_EQ(hmtest::ReadFile(c.executable), hmtest::ReadFile(hmtest::PlainExecutable()));
  }
}

TEST(Paths, BinaryInfoPlistIsRead) {
  hmtest::ScratchEnv env;
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("b.id"));
  plist_dict_set_item(dict, "HMProductFlavor", plist_new_string("product"));
  char* data = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &data, &length);
  // The length is passed because a binary plist contains NUL bytes, which would otherwise end the
  // string early.
  hmtest::WriteFile(env.path("B.app/Contents/Info.plist"), std::string(data, length));
  plist_to_bin_free(data);
  // Frees the string nodes too: the dictionary took ownership of them when they were set.
  plist_free(dict);
  hmtest::CopyExecutable(HM_LOG_TOOL, env.path("B.app/Contents/MacOS/tool"));
  auto values = parsePaths(hmtest::RunProcess({env.path("B.app/Contents/MacOS/tool"), "paths"}).out);
  EXPECT_EQ(values["flavor"], "product");
  EXPECT_EQ(values["state"], env.path("home/.local/share/b.id"));
}

}  // namespace
