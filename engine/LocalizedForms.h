// The forms one text takes in every language of a system translation table.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/TranslationTable.h"

// The lower-cased fallback plus, for every language dictionary of the table at
// path (XML or binary property list), its non-empty string for key, lower-cased.
// An unreadable file or a top level that is not a dictionary gives just the
// fallback. A system path is looked up inside the simulated system's root first.
std::unordered_set<std::string> HMLocalizedForms(const std::string& path, const std::string& key,
                                                 const std::string& fallback);

// The same over a table already read; null (an unreadable table) gives just
// the fallback.
std::unordered_set<std::string> HMLocalizedForms(const HMTranslationTable* table, const std::string& key,
                                                 const std::string& fallback);
