// Prints what the word checks of one scored element cost with the English
// lists alone and with every language's words, and what building the sets
// costs once per process.
//
//   words_benchmark [rounds]      (default 20000)
//
// Then translation tables of 1 MB up to the cap, read from XML files, and the
// sets built from them.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/DismissWords.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "platform/PropertyList.h"
#include "platform/TranslationTable.h"
#include "tests/engine/ManyLanguages.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Own texts and contexts as the scan builds them: a close button, a decoy,
// a banner with its body, and a deep context.
const std::vector<std::string> kOwnTexts = {
    "axbutton button close",
    "axbutton button reply",
    "axgroup axnotificationcenteralert group mail, lunch, see you at noon in the usual place",
    "axbutton button ปิด",
    "axgroup group slack, #build, pipeline green after the third retry of the nightly job",
};
const std::string kContext =
    "axwindow axsystemdialog system dialog notification center axgroup group axgroup group axscrollarea "
    "scroll "
    "area axgroup axnotificationcenteralert group mail, lunch, see you at noon in the usual place";

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

  const Clock::time_point built = Clock::now();
  const HMDismissWordSets& words = HMDismissWords();
  const double buildMs = since(built) * 1000;

  size_t hits = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& own : kOwnTexts) {
      hits += HMStringContainsAny(own, kHMCloseWords) || HMStringContainsAny(kContext, kHMDismissWords);
      hits += HMStringContainsAny(own, kHMNegativeWords);
      hits += HMStringContainsAny(kContext, kHMNotificationContextWords);
    }
  }
  const double englishNs = since(start) * 1e9 / (rounds * kOwnTexts.size());

  start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& own : kOwnTexts) {
      hits += words.close().matches(own) || words.dismiss().matches(kContext);
      hits += words.negative().matches(own);
      hits += words.notificationContext().matches(kContext);
    }
  }
  const double allNs = since(start) * 1e9 / (rounds * kOwnTexts.size());

  std::printf("word sets: close=%zu dismiss=%zu negative=%zu clear=%zu context=%zu, built in %.2f ms (%s)\n",
              words.close().words().size(), words.dismiss().words().size(), words.negative().words().size(),
              words.clear().words().size(), words.notificationContext().words().size(), buildMs,
              HMDismissWordsSummary().c_str());
  std::printf("word checks per scored element: english lists %.0f ns, every language %.0f ns (%zu hits)\n",
              englishNs, allNs, hits);
  std::printf("for a full scan of 1400 scored elements: english %.2f ms, every language %.2f ms\n",
              englishNs * 1400 / 1e6, allNs * 1400 / 1e6);
  // Reading tables of many languages as XML files and building the sets
  // from them: time in proportion to size. The largest is just under the cap.
  const std::string path = std::filesystem::temp_directory_path() /
                           ("hm-words-benchmark-" + std::to_string(::getpid()) + ".loctable");
  // The file's size over the size asked for, from the first table: the last
  // one is asked for so that its file comes to a megabyte under the cap.
  double ratio = 1;
  for (size_t bytes :
       {size_t{1} << 20, size_t{2} << 20, size_t{4} << 20, size_t{8} << 20, size_t{16} << 20, size_t{0}}) {
    if (bytes == 0)
      bytes = static_cast<size_t>(static_cast<double>(kHMTranslationTableSizeLimit - (1 << 20)) / ratio);
    const HMTranslationTable made = hmtest::ManyLanguagesTable(bytes);
    if (!HMWriteTranslationTable(path, made)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    const auto fileBytes = std::filesystem::file_size(path);
    if (bytes == size_t{1} << 20) ratio = static_cast<double>(fileBytes) / static_cast<double>(bytes);
    start = Clock::now();
    const std::optional<HMTranslationTable> table = HMReadTranslationTable(path);
    const double readMs = since(start) * 1000;
    if (!table) {
      std::fprintf(stderr, "%s: %ju bytes, not read back\n", path.c_str(), static_cast<uintmax_t>(fileBytes));
      return 1;
    }
    start = Clock::now();
    const HMDismissWordSets sets = HMBuildDismissWords(&*table, HMBuiltInNotificationCenterStrings());
    std::printf("a %.1f MB table of %zu languages: read in %.1f ms; %zu close words, sets built in %.1f ms\n",
                static_cast<double>(fileBytes) / (1 << 20), table->size(), readMs,
                sets.close().words().size(), since(start) * 1000);
  }
  std::filesystem::remove(path);
  return 0;
}
