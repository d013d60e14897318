// The product bundle's own process draws the settings window: light and dark
// snapshots through its launch options, offscreen.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The product flavor's status log under the scratch XDG_DATA_HOME.
std::string productStatusLog(const hmtest::ScratchEnv& env) {
  return env.path("home/.local/share/org.hollowmere.Hollowmere/status.log");
}

std::string snapshotLine(const std::string& log) {
  for (const std::string& message : hmapptest::LogMessages(log)) {
    if (message.rfind("snapshot window=Hollowmere Settings ", 0) == 0) return message;
  }
  return {};
}

struct Look {
  const char* name;
  bool dark;
};

TEST(SettingsLaunch, SnapshotsInLightAndDark) {
  const Look kLooks[] = {{"light", false}, {"dark", true}};
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    hmtest::ScratchEnv env;
    const std::string dir = env.path("snapshots");
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<std::string> argv{hmtest::ProductExecutable()};
    if (look.dark) argv.push_back("--appearance-dark");
    argv.insert(argv.end(), {"--open-settings", "--snapshot-windows", dir});
    hmtest::ChildProcess app(argv, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
    ASSERT_TRUE(hmtest::WaitFor([&] { return !snapshotLine(productStatusLog(env)).empty(); }, 30))
        << app.err();
    const std::string line = snapshotLine(productStatusLog(env));
    EXPECT_EQ(line.rfind("snapshot window=Hollowmere Settings size=420x", 0), 0u) << line;
    EXPECT_NE(line.find(" wrote=1"), std::string::npos) << line;

    // The setup window opens first (no permission), the settings window last.
    QImage image(QString::fromStdString(dir + "/01-Hollowmere Settings.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 420);
    const QColor background = image.pixelColor(image.width() - 4, image.height() - 4);
    EXPECT_EQ(background.lightness() < 128, look.dark) << background.name().toStdString();
  }
}

}  // namespace
