#include "entry/Modes.h"

#include <cstdio>

#include "entry/Format.h"

std::string HMOutcomeLine(const HMDismissResult& result) {
  return HMFormat("%s|%ld|%ld\n", HMStatusString(result.status), result.dismissed, result.remaining);
}

namespace {

int printOutcome(const HMDismissResult& result) {
  std::fputs(HMOutcomeLine(result).c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

int notBuilt() {
  std::fputs("hollowmere: this mode is not part of this build\n", stderr);
  return 2;
}

}  // namespace

int HMRunMode(const HMDispatch& dispatch, int argc, char** argv) {
  (void)argc;
  (void)argv;
  switch (dispatch.mode) {
    default:
      (void)printOutcome;
      return notBuilt();
  }
}
