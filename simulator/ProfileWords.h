// The words Notification Center draws (window titles, button descriptions,
// custom action names) in the scenario's language, from the translation
// table in the simulated system's root, as the system reads its own.
#pragma once

#include <map>
#include <string>
#include <string_view>

class HMProfileWords {
 public:
  HMProfileWords() = default;
  explicit HMProfileWords(std::map<std::string, std::string, std::less<>> strings)
      : strings_(std::move(strings)) {}

  // The translation of key, or key itself (the English string).
  std::string text(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> strings_;
};

// <root>/System/Library/CoreServices/NotificationCenter.app/Contents/Resources/Localizable.loctable
std::string HMProfileTablePath();

// Writes hmsim's own table (every built-in language) when the root has
// none; a table already there, readable or not, is left as it stands.
// False only when a missing table cannot be written.
[[nodiscard]] bool HMInstallProfileTable();

// The words of language ("de", "pt-BR", "pt_BR"; a region falls back to its
// language): each from the root's table when it has it, else from hmsim's
// built-in strings, else English.
HMProfileWords HMProfileWordsFor(const std::string& language);
