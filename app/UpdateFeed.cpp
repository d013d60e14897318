#include "app/UpdateFeed.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "logs/Format.h"

namespace {

using Json = nlohmann::json;

constexpr size_t kMaxVersionLength = 32;

std::optional<std::string> feedVersion(const Json& object) {
  auto it = object.find("version");
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  size_t length = TRNUTF16Length(text);
  if (length < 1 || length > kMaxVersionLength) return std::nullopt;
  return text;
}

// The integer value of a JSON number, fraction dropped; booleans and texts are
// not numbers. Values beyond 64 bits saturate.
std::optional<int64_t> integerValue(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
  }
  if (it->is_number_float()) {
    double value = std::trunc(it->get<double>());
    if (std::isnan(value)) return std::nullopt;
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(value);
  }
  return std::nullopt;
}

}  // namespace

size_t TRNUTF16Length(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

TRNUpdateVerdict TRNReadUpdateFeed(const std::optional<std::string>& body, std::string_view runningVersion,
                                   int64_t runningBuild, std::string_view productPageURL,
                                   const TRNUpdateWording& wording) {
  TRNUpdateVerdict verdict;
  Json root;
  if (body && !body->empty()) root = Json::parse(*body, nullptr, /*allow_exceptions=*/false);

  std::optional<std::string> version;
  std::optional<int64_t> build;
  std::optional<int64_t> released;
  if (root.is_object()) {
    version = feedVersion(root);
    build = integerValue(root, "build");
    released = integerValue(root, "released");
  }
  if (!version || !build || *build <= 0 || !released || *released <= 0) {
    verdict.setKind(kTRNVerdictUnusable);
    verdict.setTitle("Couldn't check for updates.");
    verdict.setMessage(HMFormat("Try again later, or get the newest version at %@.", productPageURL));
    return verdict;
  }

  verdict.setVersion(*version);
  verdict.setBuild(*build);
  if (*build > runningBuild) {
    verdict.setKind(kTRNVerdictAvailable);
    verdict.setTitle(HMFormat("%@ %@ is available.", wording.productName, *version));
    verdict.setMessage(
        wording.installsPackage
            ? HMFormat(
                  "You have %@. Download the new package and install it; your settings stay as they are.",
                  runningVersion)
            : HMFormat("You have %@. Open the download and drag %@ to Applications to replace it; "
                       "your settings stay as they are.",
                       runningVersion, wording.productName));
  } else {
    verdict.setKind(kTRNVerdictUpToDate);
    verdict.setTitle(HMFormat("%@ is up to date.", wording.productName));
    verdict.setMessage(HMFormat("You have version %@ (%ld), the newest one.", runningVersion, runningBuild));
  }
  return verdict;
}
