#include "tests/app/settings/XDisplay.h"

#include <cstdlib>

#include <unistd.h>

namespace hmtest {

XvfbServer::XvfbServer(const std::string& screen) {
  const char* old = std::getenv("DISPLAY");
  hadDisplay_ = old != nullptr;
  savedDisplay_ = old ? old : "";
  // Xvfb picks a free display itself and writes its number once it accepts
  // clients: a number chosen here could meet another test's server, or a
  // stale socket that reads as ready before the new server listens. Without
  // -noreset it resets each time its last client leaves, refusing the
  // clients that come meanwhile: a poll of the tree made a tray host that
  // started just then find no display.
  auto server = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen});
  if (WaitFor([&] { return server->out().find('\n') != std::string::npos || !server->running(); }, 20) &&
      server->running()) {
    const std::string out = server->out();
    display_ = ":" + out.substr(0, out.find('\n'));
    process_ = std::move(server);
  }
  if (process_) setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  // hadDisplay_ tells an unset DISPLAY from an empty one; savedDisplay_ is empty for both.
  if (hadDisplay_)
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
  process_.reset();
}

KeyGrabber::KeyGrabber(const std::string& keysym, const std::string& modifiers)
    : process_({HM_GRABKEY, keysym, modifiers}) {
  // A helper that reported the grab and then exited no longer holds it, hence the second running()
  // check.
  ok_ = WaitFor([this] { return process_.out().find("grabbed") != std::string::npos || !process_.running(); },
                10) &&
        process_.running();
}

}  // namespace hmtest
