#include "entry/OutcomeLine.h"

#include "logs/Format.h"

std::string HMOutcomeLine(const HMDismissResult& result) {
  return HMFormat("%s|%ld|%ld\n", HMStatusString(result.status), result.dismissed, result.remaining);
}
