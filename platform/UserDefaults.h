// The platform's user defaults: values stored per domain (the bundle
// identifier) in a property-list file, $XDG_CONFIG_HOME/hollowmere/<domain>.plist,
// in front of an in-memory registration domain.
//
// Stored values are read from the file on every access, so a change made by
// another process is seen at once; every change rewrites the file atomically.
// Main thread only (one instance per domain is enough).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

using HMDefaultsValue = std::variant<int64_t, std::string, bool>;

class HMUserDefaults {
 public:
  // The defaults of this process: its bundle identifier, or the executable's
  // file name outside a bundle.
  static HMUserDefaults& standard();

  explicit HMUserDefaults(std::string domain) : domain_(std::move(domain)) {}

  const std::string& domain() const { return domain_; }
  // Computed afresh from the environment on every call.
  std::string filePath() const;

  // Adds to (and replaces in) the registration domain; never stored.
  void registerDefaults(const std::map<std::string, HMDefaultsValue>& values);

  // The stored value, else the registered one, else nullopt.
  std::optional<HMDefaultsValue> objectForKey(const std::string& key) const;
  // Numbers as is, booleans as 0/1, texts by their leading decimal integer; 0 otherwise.
  int64_t integerForKey(const std::string& key) const;
  // Texts as is, numbers as their decimal text; nullopt otherwise.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Booleans as is, numbers non-zero, texts "YES"/"true"/non-zero numbers; false otherwise.
  bool boolForKey(const std::string& key) const;

  // Each returns whether the file was written.
  bool setObject(const HMDefaultsValue& value, const std::string& key);
  bool setInteger(int64_t value, const std::string& key) { return setObject(value, key); }
  bool setString(const std::string& value, const std::string& key) { return setObject(value, key); }
  bool setBool(bool value, const std::string& key) { return setObject(value, key); }
  bool removeObjectForKey(const std::string& key);

  // Why the stored file is not used, read as if it held nothing (not a
  // regular file, too large, malformed, too deep, not a dictionary); nullopt
  // when it is usable or missing.
  std::optional<std::string> storedFileProblem() const;

 private:
  std::map<std::string, HMDefaultsValue> storedValues() const;
  bool writeStoredValues(const std::map<std::string, HMDefaultsValue>& values) const;

  std::string domain_;
  std::map<std::string, HMDefaultsValue> registered_;
};

// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::string HMConfigHomePath();
