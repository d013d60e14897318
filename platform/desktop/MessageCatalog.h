// Reading a program's own gettext translations without switching this
// process's locale (which would change how numbers are written in logs).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace hmdesktop {

using Environment = std::map<std::string, std::string>;

// The translation of msgid in a compiled catalog (.mo) file; none when the
// file is missing, malformed or has no (or an empty) translation for it.
std::optional<std::string> TranslationInCatalog(const std::string& path, std::string_view msgid);

// The languages gettext tries for a program with this environment, most
// wanted first, each already widened ("de_DE.UTF-8" gives "de_DE", "de").
// Empty for the C locale, where gettext translates nothing (LANGUAGE too).
std::vector<std::string> CatalogLanguages(const Environment& environment);

// The first translation of msgid in domain's catalog for those languages,
// looked up under each of the directories (<dir>/<lang>/LC_MESSAGES/<domain>.mo).
std::optional<std::string> Translate(const std::string& domain, std::string_view msgid,
                                     const std::vector<std::string>& languages,
                                     const std::vector<std::string>& directories);

// A process's environment (readable for the same user's processes); empty
// when it cannot be read.
Environment ProcessEnvironment(pid_t pid);
// This process's own environment.
Environment OwnEnvironment();

}  // namespace hmdesktop
