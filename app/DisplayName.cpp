/*
 * Looks up the user-visible name in the main bundle, with a fixed fallback text.
 */
#include "app/DisplayName.h"

#include "platform/Bundle.h"

std::string HMAppDisplayName() {
  if (const HMBundle* bundle = HMMainBundle()) {
    std::optional<std::string> name = bundle->infoString("CFBundleDisplayName");
    if (name && !name->empty()) return *name;
  }
  return "Hollowmere";
}
