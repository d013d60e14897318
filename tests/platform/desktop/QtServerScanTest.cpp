// Qt 5 notification servers end their process on requests their toolkit
// cannot take: the backend's full scans of their trees must leave them running.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

constexpr int kScans = 20;

struct Case {
  const char* name;
  const NotificationServer* server;
  const char* targets;  // what every scan finds: each bubble's close control
};

const Case kCases[] = {
    {"lxqt", &kLxqt, "targets=5 "},
    // One popup at a time.
    {"plasma", &kPlasma, "targets=1 "},
};

TEST(QtServerScan, ServerLivesThroughEveryFullScan) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(*c.server)) << session.error();
    ASSERT_TRUE(session.postFive()) << session.error();
    ASSERT_TRUE(WaitFor(
        [&] {
          return session.hollowmere({"--self-check"}).out.find(c.targets) != std::string::npos ||
                 !session.serverAnswers();
        },
        60))
        << session.serverOutput();
    for (int scan = 0; scan < kScans; ++scan) {
      SCOPED_TRACE(scan);
      ProcessResult check = session.hollowmere({"--self-check"});
      EXPECT_NE(check.out.find(c.targets), std::string::npos) << check.out << check.err;
      ASSERT_TRUE(session.serverAnswers()) << session.serverOutput();
    }
  }
}

}  // namespace
}  // namespace hmtest
