// Feeds arbitrary bytes to the property-list readers: the shape check and
// parser, the translation-table reader on the parsed root, and the settings
// reader on a file holding the bytes, as the application reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/PropertyList.h"
#include "platform/TranslationTable.h"
#include "platform/UserDefaults.h"

namespace {

// A private config home for the settings file, made once per process.
const std::string& settingsFile() {
  static const std::string path = [] {
    // Memory-backed when the machine has it: every input is written once.
    char pattern[] = "/dev/shm/hm-plist-fuzz.XXXXXX";
    if (::access("/dev/shm", W_OK) != 0) std::memcpy(pattern, "/tmp/hm-plist-fuzz.XXXXXX", 26);
    if (!::mkdtemp(pattern)) std::abort();
    std::string dir = pattern;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    if (::mkdir((dir + "/hollowmere").c_str(), 0700) != 0) std::abort();
    static std::string made = dir;
    std::atexit([] {
      std::remove(HMUserDefaults("fuzz").filePath().c_str());
      ::rmdir((made + "/hollowmere").c_str());
      ::rmdir(made.c_str());
    });
    return HMUserDefaults("fuzz").filePath();
  }();
  return path;
}

void walkValues(plist_t node) {
  // What the settings do with each stored value.
  (void)HMPlistString(node);
  (void)HMPlistInteger(node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  HMPlist root = HMParsePropertyList(bytes, &problem);
  if (!root && problem.empty()) std::abort();  // a refusal always says why
  if (root) {
    if (std::optional<HMTranslationTable> table = HMTranslationTableFromPropertyList(root.get())) {
      for (const HMTranslationLanguage& language : *table) (void)language.find("Close");
    }
    walkValues(root.get());
    walkValues(HMPlistDictItem(root.get(), "HMHotKeyCode"));
  }

  { std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size()); }
  HMUserDefaults defaults("fuzz");
  (void)defaults.storedFileProblem();
  (void)defaults.stringForKey("HMHotKeyKeyLabel");
  return 0;
}
