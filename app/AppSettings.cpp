/*
 * Works out each setting at the call, without caching: an environment variable that passes its
 * check wins, otherwise the default from hm_settings applies.
 */
#include "app/AppSettings.h"

#include <cstdlib>
#include <string_view>

namespace {

// A variable set to nothing counts as unset.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string TRNUpdateFeedURL() {
  // Only another https address: the check never goes out in the clear.
  if (auto url = environment("HM_UPDATE_FEED_URL"); url && url->rfind("https://", 0) == 0) {
    return *url;
  }
  return hm_settings::kUpdateFeedURL;
}

std::string TRNDownloadURL() { return hm_settings::kDownloadURL; }

std::string TRNProductPageURL() { return hm_settings::kProductPageURL; }

int64_t TRNUpdateTimeoutMilliseconds() {
  if (auto text = environment("HM_UPDATE_TIMEOUT_MS")) {
    // Parsing stops at the first non-digit: "250ms" gives 250, while "abc" gives 0 and so the
    // default.
    long long value = std::strtoll(text->c_str(), nullptr, 10);
    if (value > 0) return value;
  }
  return hm_settings::kUpdateTimeoutMilliseconds;
}

std::optional<std::string> TRNUpdateExtraCAFile() { return environment("HM_UPDATE_EXTRA_CA_FILE"); }

std::optional<int> HMAlertAutoAnswer() {
  auto text = environment("HM_ALERT_AUTO_ANSWER");
  if (text == "1") return 1;
  if (text == "2") return 2;
  return std::nullopt;
}

int HMSnapshotDelayMilliseconds() {
  if (auto text = environment("HM_SNAPSHOT_DELAY_MS")) {
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    // Stricter than the time-out: the whole text must be a number, so "250ms" is refused, as is
    // 60001.
    if (end != text->c_str() && *end == '\0' && value >= 0 && value <= 60000) return static_cast<int>(value);
  }
  return hm_settings::kSnapshotDelayMilliseconds;
}
