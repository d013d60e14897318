// The application follows the desktop's light or dark preference as the
// settings portal tells it, at launch and when it changes; without a portal
// (or with "--appearance-dark") the launch options decide as before.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <memory>

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// A private session bus (no service of its own: nothing starts by itself)
// with the fake portal on it, when scheme is set.
class PortalSession {
 public:
  // Brings the session up in order: configuration, bus, preference file, portal. Any step that
  // fails leaves ok_ false, and the test asserts ok() before it starts the application.
  PortalSession(const hmtest::ScratchEnv& scratch, const char* scheme)
      : schemeFile_(scratch.path("color-scheme")) {
    const std::string config = scratch.path("bus.conf");
    address_ = "unix:path=" + scratch.path("bus.socket");
    // The bus listens on a socket inside the scratch directory, away from the real session bus.
    // The policy allows any name to be owned, which the portal needs to register its own.
    hmtest::WriteFile(config,
                      "<busconfig><type>session</type><listen>" + address_ +
                          "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                          "<allow own=\"*\"/></policy></busconfig>");
    bus_ = std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config});
    // The daemon prints its address once it listens, so any output means ready. The wait also ends
    // when the process has died, which is why running() is asked again afterwards.
    if (!hmtest::WaitFor([&] { return !bus_->out().empty() || !bus_->running(); }, 10) || !bus_->running())
      return;
    // Null means a bus without a portal, which counts as a complete session.
    if (!scheme) {
      ok_ = true;
      return;
    }
    // Written before the portal starts, because the portal reads the file on construction and sets
    // its watch on that path.
    hmtest::WriteFile(schemeFile_, scheme);
    portal_ =
        std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{HM_FAKE_PORTAL, schemeFile_}, env());
    ok_ = hmtest::WaitFor(
              [&] { return portal_->out().find("ready") != std::string::npos || !portal_->running(); }, 10) &&
          portal_->running();
  }
  bool ok() const { return ok_; }
  // Both the portal and the application take this address, which is how they meet on the same bus.
  hmtest::EnvOverrides env() const { return {{"DBUS_SESSION_BUS_ADDRESS", address_}}; }
  // The desktop's preference changes.
  void prefer(const char* scheme) { hmtest::WriteFile(schemeFile_, scheme); }
  // There is no portal process when no scheme was given or the bus did not come up.
  std::string portalErr() const { return portal_ ? portal_->err() : ""; }

 private:
  std::string schemeFile_;
  std::string address_;
  // Declared before the portal and so destroyed after it: the portal goes while its bus is still
  // there.
  std::unique_ptr<hmtest::ChildProcess> bus_;
  std::unique_ptr<hmtest::ChildProcess> portal_;
  bool ok_ = false;
};

// Mean lightness of a picture, 0 to 255.
double meanLightness(const std::string& path) {
  hmapptest::TestApplication();
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return -1;
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).lightness();
  return sum / (image.width() * image.height());
}

TEST(PortalAppearance, ApplicationFollowsTheDesktopsPreference) {
  struct Case {
    const char* name;
    const char* scheme;  // the portal's color-scheme; null: no portal
    bool option;         // "--appearance-dark"
    const char* launchLine;
    bool dark;
    const char* change;      // a later preference, or null
    const char* changeLine;  // what the application then says
  };
  const Case kCases[] = {
      {"portal prefers dark", "1", false, "appearance dark=true source=portal", true, "2",
       "appearance dark=false source=portal"},
      {"portal prefers light", "2", false, "appearance dark=false source=portal", false, "1",
       "appearance dark=true source=portal"},
      {"portal without preference", "0", false, "appearance dark=false source=portal", false, nullptr,
       nullptr},
      {"no portal", nullptr, false, "appearance dark=false source=none", false, nullptr, nullptr},
      {"option over the portal", "2", true, "appearance dark=true source=option", true, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // New for every case, so a line in the diagnostics log can only come from this run.
    hmtest::ScratchEnv env;
    PortalSession session(env, c.scheme);
    ASSERT_TRUE(session.ok()) << session.portalErr();
    const std::string snapshots = env.path("snapshots");
    std::filesystem::create_directories(snapshots);
    // The personal bundle opens only the settings window here, hence the index 00 in the picture's
    // name.
    std::vector<std::string> argv{hmtest::PersonalExecutable(), "--open-settings", "--snapshot-windows",
                                  snapshots};
    if (c.option) argv.push_back("--appearance-dark");
    hmtest::EnvOverrides vars = session.env();
    vars.push_back({"QT_QPA_PLATFORM", "offscreen"});
    vars.push_back({"HM_SNAPSHOT_DELAY_MS", "0"});
    hmtest::ChildProcess app(argv, vars);
    const std::string diagnostics = env.diagnosticsLog();
    // Compares whole lines and reads the log anew on every poll.
    auto logged = [&](const std::string& line) {
      for (const std::string& m : hmapptest::LogMessages(diagnostics))
        if (m == line) return true;
      return false;
    };
    ASSERT_TRUE(hmtest::WaitFor([&] { return logged(c.launchLine); }, 15)) << app.err();
    const std::string picture = snapshots + "/00-Hollowmere Personal Settings.png";
    ASSERT_TRUE(hmtest::WaitFor([&] { return hmtest::FileExists(picture); }, 15)) << app.err();
    const double lightness = meanLightness(picture);
    if (c.dark) {
      EXPECT_LT(lightness, 100);
    } else {
      EXPECT_GT(lightness, 170);
    }
    // The new value travels from the file through the portal's watcher and its SettingChanged
    // signal to the application. In each such case changeLine differs from launchLine, so the line
    // logged at launch cannot satisfy this wait.
    if (c.change) {
      session.prefer(c.change);
      EXPECT_TRUE(hmtest::WaitFor([&] { return logged(c.changeLine); }, 15)) << app.err();
    }
    EXPECT_TRUE(app.running());
  }
}

}  // namespace
