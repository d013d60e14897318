// The update feed: reading its JSON body into the verdict the alert shows.
// Pure: no network, no user interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The product page shown in the "Couldn't check" message (a setting; this is
// its default, AppSettings keeps the registry).
inline constexpr std::string_view kTRNDefaultProductPageURL = "https://hollowmere.org";

// Verdict kinds as the status log shows them.
inline constexpr int64_t kTRNVerdictUpToDate = 0;
inline constexpr int64_t kTRNVerdictAvailable = 1;
inline constexpr int64_t kTRNVerdictUnusable = 3;

class TRNUpdateVerdict {
 public:
  int64_t kind() const { return kind_; }
  void setKind(int64_t value) { kind_ = value; }
  // The feed's version; nullopt when the feed was not usable.
  const std::optional<std::string>& version() const { return version_; }
  void setVersion(std::optional<std::string> value) { version_ = std::move(value); }
  // The feed's build; 0 when the feed was not usable.
  int64_t build() const { return build_; }
  void setBuild(int64_t value) { build_ = value; }
  // The alert's message text and informative text.
  const std::string& title() const { return title_; }
  void setTitle(std::string value) { title_ = std::move(value); }
  const std::string& message() const { return message_; }
  void setMessage(std::string value) { message_ = std::move(value); }

  // True exactly for kind 1: the alert offers "Download" and "Later".
  bool offersDownload() const { return kind_ == kTRNVerdictAvailable; }

 private:
  int64_t kind_ = 0;
  std::optional<std::string> version_;
  int64_t build_ = 0;
  std::string title_;
  std::string message_;
};

// Whom the texts name and how a new version is put in place.
struct TRNUpdateWording {
  std::string productName = "Hollowmere";
  // A Linux desktop installs a package; elsewhere the application is dragged
  // into Applications.
  bool installsPackage = false;
};

// The verdict for a feed body (nullopt: no body) against the running version
// text and build number. Only build numbers are compared.
TRNUpdateVerdict TRNReadUpdateFeed(const std::optional<std::string>& body, std::string_view runningVersion,
                                   int64_t runningBuild,
                                   std::string_view productPageURL = kTRNDefaultProductPageURL,
                                   const TRNUpdateWording& wording = {});

// Length of UTF-8 text in UTF-16 code units (a code point above U+FFFF counts two).
size_t TRNUTF16Length(std::string_view utf8);
