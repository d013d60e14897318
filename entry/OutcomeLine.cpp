#include "entry/OutcomeLine.h"

#include "entry/Format.h"

std::string HMOutcomeLine(const HMDismissResult& result) {
  return HMFormat("%s|%ld|%ld\n", HMStatusString(result.status), result.dismissed, result.remaining);
}
