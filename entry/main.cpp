// The process entry: one executable plays every role; the arguments pick it.
#include <string>
#include <vector>

#include "entry/Dispatch.h"
#include "entry/Modes.h"
#include "platform/NotificationHost.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // The system to work against is picked once, before any mode looks at it.
  HMPlatformInUse();
  return HMRunMode(HMDispatchForArguments(arguments), argc, argv);
}
