/*
 * Offers the display check and the run function through one constant table, which stays valid
 * while the library is loaded.
 */
#include "app/AppModule.h"

#include <functional>

#include "app/Application.h"
#include "platform/Display.h"

namespace {

int runApplication(int argc, char** argv, int (*selfCheck)()) {
  std::function<int()> command;
  if (selfCheck) command = selfCheck;
  return HMRunApplication(argc, argv, std::move(command));
}

constexpr HMApplicationModule kModule = {&HMDisplayProblem, &runApplication};

}  // namespace

// Default visibility keeps the name exported even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const HMApplicationModule* HMApplicationModuleEntry() {
  return &kModule;
}
