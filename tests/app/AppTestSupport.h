// Support for the application tests: one offscreen QApplication per test
// process, the status log as messages, and waiting while Qt's loop runs.
#pragma once

#include <QString>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/HmSim.h"

class QApplication;
class HMAppDelegate;
class HMMainLoopDriverInstallation;

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace hmapptest {

// The process's QApplication on the offscreen platform, made on first use.
QApplication& TestApplication();

// The status log's messages (time stamps removed), oldest first.
std::vector<std::string> StatusLogMessages();
// The same for the log file at path (another process's status log).
std::vector<std::string> LogMessages(const std::string& path);
// Messages that start with prefix.
std::vector<std::string> MessagesStartingWith(const std::string& prefix);
int CountMessagesStartingWith(const std::string& prefix);

// Runs Qt's event loop until cond holds or the time is up.
bool SpinUntil(const std::function<bool()>& cond, double timeoutSeconds);
// Runs Qt's event loop for the given seconds.
void SpinFor(double seconds);

// The real path of this test executable (the trust list's key for it).
std::string SelfExecutable();

// A delegate with the run-loop driver installed, as the application makes
// it, with the shortcut defaults registered as start-up does first; the
// delegate is destroyed first.
struct DelegateFixture {
  DelegateFixture();
  ~DelegateFixture();
  std::unique_ptr<HMMainLoopDriverInstallation> driver;
  std::unique_ptr<HMAppDelegate> delegate;
};

// Waits (spinning Qt) until the delegate's run in flight has reported.
bool WaitForDismissIdle(HMAppDelegate& delegate, double timeoutSeconds = 30);

}  // namespace hmapptest
