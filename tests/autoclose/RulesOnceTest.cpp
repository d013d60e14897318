// The built-in rule is built once even when many threads ask first at the
// same moment. A binary of its own, so this really is the first use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "autoclose/AutoCloseRules.h"
#include "tests/autoclose/LocTables.h"
#include "tests/support/TestSupport.h"

TEST(AutoCloseRulesOnce, ConcurrentFirstUseSeesOneFinishedRule) {
  hmtest::ScratchEnv env;
  hmtest::InstallShortcutsTables(env.simRoot(), hmtest::PlistForm::binary, hmtest::PlistForm::xml);
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::vector<const HMAutoCloseRule*> seen(kThreads);
  std::vector<size_t> appNameCounts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      HMAutoCloseRuleList rules = HMAutoCloseRules(std::nullopt);
      seen[i] = rules[0].get();
      appNameCounts[i] = rules[0]->appNames().size();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(appNameCounts[i], 4u);  // shortcuts, kurzbefehle, ショートカット, kestirmeler
  }
  // Tables removed later are not read again.
  hmtest::ScratchEnv other;
  EXPECT_EQ(HMAutoCloseRules(std::nullopt)[0].get(), seen[0]);
  EXPECT_TRUE(HMAlertDescriptionMatchesAutoClose("Kurzbefehle, Deine Automation wird ausgeführt",
                                                 HMAutoCloseRules(std::nullopt)));
}
