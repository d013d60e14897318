/*
 * Lets the application tests drive a real delegate in a process without a display. The waits are
 * built on SpinUntil, which keeps Qt's loop running so that queued results can arrive, and
 * DelegateFixture uses them to finish a run before tearing down. The log readers strip time
 * stamps, so tests can compare plain messages.
 */
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdlib>
#include <filesystem>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "platform/MainLoopDriver.h"
#include "tests/support/TestSupport.h"

namespace hmapptest {

QApplication& TestApplication() {
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "hm-app-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Must be set before the constructor, which picks the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* made = new QApplication(argc, argv);
    // Tests close windows, and closing the last one must not ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *app;
}

std::vector<std::string> StatusLogMessages() { return LogMessages(HMStatusLogPath()); }

std::vector<std::string> LogMessages(const std::string& path) {
  std::vector<std::string> messages;
  for (const std::string& line : hmtest::SplitLines(hmtest::ReadFile(path))) {
    // "yyyy-MM-dd HH:mm:ss.SSS +zzzz message": the message follows the third blank.
    size_t at = std::string::npos;
    for (size_t i = 0, blanks = 0; i < line.size(); ++i) {
      if (line[i] == ' ' && ++blanks == 3) {
        at = i;
        break;
      }
    }
    messages.push_back(at == std::string::npos ? line : line.substr(at + 1));
  }
  return messages;
}

std::vector<std::string> MessagesStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& message : StatusLogMessages()) {
    if (message.rfind(prefix, 0) == 0) found.push_back(message);
  }
  return found;
}

int CountMessagesStartingWith(const std::string& prefix) {
  return static_cast<int>(MessagesStartingWith(prefix).size());
}

bool SpinUntil(const std::function<bool()>& cond, double timeoutSeconds) {
  TestApplication();
  QElapsedTimer timer;
  timer.start();
  while (!cond()) {
    // Checked after cond, so a condition that already holds succeeds even with a timeout of 0.
    if (timer.elapsed() > timeoutSeconds * 1000.0) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

void SpinFor(double seconds) {
  QElapsedTimer timer;
  timer.start();
  // The extra second keeps the timeout from ending the wait before the condition does.
  SpinUntil([&] { return timer.elapsed() >= seconds * 1000.0; }, seconds + 1);
}

std::string SelfExecutable() { return std::filesystem::canonical("/proc/self/exe").string(); }

DelegateFixture::DelegateFixture() {
  TestApplication();
  driver = std::make_unique<HMMainLoopDriverInstallation>();
  delegate = std::make_unique<HMAppDelegate>();
  delegate->registerDefaultShortcut();
}

DelegateFixture::~DelegateFixture() {
  // A run in flight still reports to the delegate, so it must end before the delegate goes. Then
  // pool workers finish, leftover events are handled, and the driver goes last.
  if (delegate) WaitForDismissIdle(*delegate, 30);
  delegate.reset();
  QThreadPool::globalInstance()->waitForDone(30000);
  QCoreApplication::processEvents();
  driver.reset();
}

bool WaitForDismissIdle(HMAppDelegate& delegate, double timeoutSeconds) {
  return SpinUntil([&] { return !delegate.dismissInFlight(); }, timeoutSeconds);
}

}  // namespace hmapptest
