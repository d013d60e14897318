// Feeds arbitrary bytes as the update feed's body: always a verdict, kind 0,
// 1 or 3, and a usable one carries a version of 1 to 32 UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  TRNUpdateVerdict verdict = TRNReadUpdateFeed(body, "1.0.0", 100);
  switch (verdict.kind()) {
    case 0:
    case 1: {
      if (!verdict.version()) std::abort();
      size_t length = TRNUTF16Length(*verdict.version());
      if (length < 1 || length > 32 || verdict.build() <= 0) std::abort();
      if ((verdict.kind() == 1) != (verdict.build() > 100)) std::abort();
      break;
    }
    case 3:
      if (verdict.build() != 0 || verdict.offersDownload()) std::abort();
      break;
    default:
      std::abort();
  }
  return 0;
}
