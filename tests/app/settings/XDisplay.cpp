#include "tests/app/settings/XDisplay.h"

#include <cstdlib>

#include <unistd.h>

namespace hmtest {

XvfbServer::XvfbServer(const std::string& screen) {
  const char* old = std::getenv("DISPLAY");
  hadDisplay_ = old != nullptr;
  savedDisplay_ = old ? old : "";
  for (int attempt = 0; attempt < 20 && !process_; ++attempt) {
    const int number = 100 + (getpid() * 7 + attempt * 13) % 800;
    if (FileExists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    const std::string display = ":" + std::to_string(number);
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", screen});
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (WaitFor([&] { return FileExists(socket) || !server->running(); }, 10) && server->running()) {
      display_ = display;
      process_ = std::move(server);
    }
  }
  if (process_) setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (hadDisplay_)
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
  process_.reset();
}

KeyGrabber::KeyGrabber(const std::string& keysym, const std::string& modifiers)
    : process_({HM_GRABKEY, keysym, modifiers}) {
  ok_ = WaitFor([this] { return process_.out().find("grabbed") != std::string::npos || !process_.running(); },
                10) &&
        process_.running();
}

}  // namespace hmtest
