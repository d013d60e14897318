// The menu-bar application: an accessory process (a tray icon, no main
// window) with one delegate, run on Qt's event loop.
#pragma once

#include <functional>

// Runs the application until it quits; 0 when the loop returns. selfCheck
// is what the menu's "Run Self-Check" runs.
int HMRunApplication(int argc, char** argv, std::function<int()> selfCheck = {});
