/*
 * Turns the body of an update feed into a verdict: unusable, available or up to date.
 * TRNReadUpdateFeed parses the body as JSON and reads its members through feedVersion and
 * integerValue, which give nullopt for a missing or wrongly typed one, so that bad input of
 * different kinds ends in the same unusable verdict. The build numbers alone decide whether there
 * is an update; the version text is only for display.
 */
#include "app/UpdateFeed.h"

#include <QCoreApplication>
#include <QString>

#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr size_t kMaxVersionLength = 32;

std::optional<std::string> feedVersion(const Json& object) {
  auto it = object.find("version");
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  // The limit counts UTF-16 units, not bytes: 32 two-byte letters take 64 bytes and pass, while 17
  // four-byte characters count as 34 and are refused.
  size_t length = TRNUTF16Length(text);
  if (length < 1 || length > kMaxVersionLength) return std::nullopt;
  return text;
}

// The integer value of a JSON number, fraction dropped; booleans and texts are
// not numbers. Values beyond 64 bits saturate.
std::optional<int64_t> integerValue(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // is_number_integer() is true for unsigned numbers too, so those are left to the next test. The
  // parser stores integers without a minus sign as unsigned.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
  }
  if (it->is_number_float()) {
    double value = std::trunc(it->get<double>());
    if (std::isnan(value)) return std::nullopt;
    // The bound is 2 to the power 63, one past INT64_MAX; casting a double that large would be
    // undefined behaviour. So 1e30 gives INT64_MAX, while 12.9 was cut to 12 above and is cast.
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
    // A character is counted at its lead byte. From 0xF0 on it has four bytes and needs a
    // surrogate pair: "é" (C3 A9) adds 1, an emoji (F0 9F 98 80) adds 2.
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

TRNUpdateVerdict TRNReadUpdateFeed(const std::optional<std::string>& body, std::string_view runningVersion,
                                   int64_t runningBuild, std::string_view productPageURL,
                                   const TRNUpdateWording& wording) {
  TRNUpdateVerdict verdict;
  Json root;
  // With exceptions off, a parse error gives a discarded value, and an absent or empty body leaves
  // root null. is_object() is false for both, so the three members stay unset.
  if (body && !body->empty()) root = Json::parse(*body, nullptr, /*allow_exceptions=*/false);

  std::optional<std::string> version;
  std::optional<int64_t> build;
  std::optional<int64_t> released;
  if (root.is_object()) {
    version = feedVersion(root);
    build = integerValue(root, "build");
    released = integerValue(root, "released");
  }
  // Numbers of 0 or below count as missing, and so does a build of 0.9, which is cut to 0. The
  // value of released is only tested here and does not enter the verdict.
  if (!version || !build || *build <= 0 || !released || *released <= 0) {
    verdict.setKind(kTRNVerdictUnusable);
    verdict.setTitle(
        QCoreApplication::translate("HMAppDelegate", "Couldn't check for updates.").toStdString());
    verdict.setMessage(
        QCoreApplication::translate("HMAppDelegate", "Try again later, or get the newest version at %1.")
            .arg(q(productPageURL))
            .toStdString());
    return verdict;
  }

  verdict.setVersion(*version);
  verdict.setBuild(*build);
  // Equal builds are up to date: with 41 running, a feed build of 42 offers the update, 41 and 40
  // do not. A running build of 0 makes each usable feed newer.
  if (*build > runningBuild) {
    verdict.setKind(kTRNVerdictAvailable);
    verdict.setTitle(QCoreApplication::translate("HMAppDelegate", "%1 %2 is available.")
                         .arg(q(wording.productName), q(*version))
                         .toStdString());
    const QString message =
        wording.installsPackage
            ? QCoreApplication::translate(
                  "HMAppDelegate",
                  "You have %1. Download the new package and install it; your settings stay as they are.")
                  .arg(q(runningVersion))
            : QCoreApplication::translate("HMAppDelegate",
                                          "You have %1. Open the download and drag %2 to Applications to "
                                          "replace it; your settings stay "
                                          "as they are.")
                  .arg(q(runningVersion), q(wording.productName));
    verdict.setMessage(message.toStdString());
  } else {
    verdict.setKind(kTRNVerdictUpToDate);
    verdict.setTitle(QCoreApplication::translate("HMAppDelegate", "%1 is up to date.")
                         .arg(q(wording.productName))
                         .toStdString());
    verdict.setMessage(
        QCoreApplication::translate("HMAppDelegate", "You have version %1 (%2), the newest one.")
            .arg(q(runningVersion), QString::number(static_cast<qlonglong>(runningBuild)))
            .toStdString());
  }
  return verdict;
}
