// The messaging time limit the user set: HM_AX_MESSAGING_TIMEOUT, positive
// seconds up to 600. Read by the accessibility layer and by backends whose
// calls start before the first accessibility call applies it.
#pragma once

#include <cstdlib>
#include <optional>

inline std::optional<double> HMMessagingLimitSetting() {
  const char* text = std::getenv("HM_AX_MESSAGING_TIMEOUT");
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (!end || *end != '\0' || !(seconds > 0) || seconds > 600) return std::nullopt;
  return seconds;
}
