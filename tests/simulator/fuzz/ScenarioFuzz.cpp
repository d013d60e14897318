// Feeds arbitrary bytes to hmsim's scenario reader: it must refuse or accept
// without throwing, and a refusal names its source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulator/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<HMScenario> scenario = HMParseScenario(text, "fuzz.json", &error);
  if (!scenario && error.rfind("fuzz.json: ", 0) != 0) std::abort();
  if (scenario)
    (void)HMScenarioSettingsJson(*scenario).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
