// Feeds arbitrary bytes, read as a JSON answer, to the accessibility
// client's wire value decoder: a value or none, never a crash, and whatever
// it made is released again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/hmsim/Transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
  if (value.is_discarded()) return 0;
  if (CFTypeRef decoded = HMDecodeValue(value, 1)) {
    (void)CFGetTypeID(decoded);
    CFRelease(decoded);
  }
  return 0;
}
