// Prints what the word checks of one scored element cost with the English
// lists alone and with every language's words, and what building the sets
// costs once per process.
//
//   words_benchmark [rounds]      (default 20000)
//
// Then the sets built from translation tables of 1 to 32 MB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/DismissWords.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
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
  // Building the sets from tables of many languages: time in proportion to size.
  for (size_t megabytes : {1, 2, 4, 8, 16, 32}) {
    const HMTranslationTable table = hmtest::ManyLanguagesTable(megabytes << 20);
    start = Clock::now();
    const HMDismissWordSets sets = HMBuildDismissWords(&table, HMBuiltInNotificationCenterStrings());
    std::printf("sets from a %zu MB table of %zu languages: %zu close words, built in %.1f ms\n", megabytes,
                table.size(), sets.close().words().size(), since(start) * 1000);
  }
  return 0;
}
