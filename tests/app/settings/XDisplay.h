// A private X server (Xvfb) for tests that need a display, and a helper
// process that holds a key grab as another X client would.
#pragma once

#include <memory>
#include <string>

#include "tests/support/TestSupport.h"

namespace hmtest {

// Starts Xvfb on a free display number and points DISPLAY at it for the
// life of the object (restored afterwards); the server is stopped then.
class XvfbServer {
 public:
  // screen: the screen's size and depth, "WxHxD".
  explicit XvfbServer(const std::string& screen = "1024x768x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return process_ != nullptr; }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
  bool hadDisplay_ = false;
  std::string savedDisplay_;
};

// Runs the grab helper holding keysym with the modifiers ("control+mod1+mod4")
// on the current DISPLAY; ok() once it reported the grab.
class KeyGrabber {
 public:
  KeyGrabber(const std::string& keysym, const std::string& modifiers);
  bool ok() const { return ok_; }

 private:
  ChildProcess process_;
  bool ok_ = false;
};

}  // namespace hmtest
