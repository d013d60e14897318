/*
 * Keeps settings in one property list per domain, with registered defaults held in memory behind
 * it. Each lookup goes through objectForKey, which parses the file again, so a change made by
 * another process is seen at the next read. Setting and removing load the stored values, change
 * one and write the whole dictionary back; registered values are not written with it.
 */
#include "platform/UserDefaults.h"

#include <cstdlib>
#include <cstring>

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Files.h"

namespace {

// Adds the node's value under key; nodes of other types are skipped.
void addNodeValue(std::map<std::string, HMDefaultsValue>& values, const std::string& key, plist_t node) {
  if (!node) return;
  if (plist_get_node_type(node) == PLIST_BOOLEAN) {
    uint8_t flag = 0;
    plist_get_bool_val(node, &flag);
    // Naming the alternative keeps the variant from picking one by conversion. A key met twice
    // keeps its last value.
    values.insert_or_assign(key, HMDefaultsValue(std::in_place_type<bool>, flag != 0));
  } else if (std::optional<std::string> text = HMPlistString(node)) {
    values.insert_or_assign(key, HMDefaultsValue(std::in_place_type<std::string>, std::move(*text)));
  } else if (std::optional<int64_t> number = HMPlistInteger(node)) {
    values.insert_or_assign(key, HMDefaultsValue(std::in_place_type<int64_t>, *number));
  }
}

plist_t nodeOfValue(const HMDefaultsValue& value) {
  if (auto* number = std::get_if<int64_t>(&value)) {
    return plist_new_uint(static_cast<uint64_t>(*number));  // libplist keeps the sign bits
  }
  if (auto* text = std::get_if<std::string>(&value)) return plist_new_string(text->c_str());
  return plist_new_bool(std::get<bool>(value) ? 1 : 0);
}

// The part after the last slash: "/usr/bin/tool" gives "tool", and a path without a slash is
// returned whole.
std::string executableName() {
  std::string path = HMExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string HMConfigHomePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG base directory rules ask; $HOME/.config then serves.
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

HMUserDefaults& HMUserDefaults::standard() {
  // Built once, on first use, and never destroyed, so code running during process exit can still
  // use it.
  static HMUserDefaults* defaults = [] {
    const HMBundle* bundle = HMMainBundle();
    std::optional<std::string> identifier = bundle ? bundle->identifier() : std::nullopt;
    return new HMUserDefaults(identifier && !identifier->empty() ? *identifier : executableName());
  }();
  return *defaults;
}

std::string HMUserDefaults::filePath() const {
  return HMConfigHomePath() + "/hollowmere/" + domain_ + ".plist";
}

void HMUserDefaults::registerDefaults(const std::map<std::string, HMDefaultsValue>& values) {
  for (const auto& [key, value] : values) registered_[key] = value;
}

std::map<std::string, HMDefaultsValue> HMUserDefaults::storedValues() const {
  std::map<std::string, HMDefaultsValue> values;
  HMPlist root = HMReadPropertyListFile(filePath());
  // A file that gives no root and a root that is not a dictionary both read as no values, so
  // lookups fall through to the registered defaults.
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return values;
  HMPlistForEachEntry(root.get(),
                      [&](const std::string& key, plist_t node) { addNodeValue(values, key, node); });
  return values;
}

std::optional<std::string> HMUserDefaults::storedFileProblem() const {
  std::string problem;
  HMPlist root = HMReadPropertyListFile(filePath(), kHMPropertyListSizeLimit, &problem);
  if (!problem.empty()) return problem;
  if (root && plist_get_node_type(root.get()) != PLIST_DICT) return "does not hold a dictionary";
  return std::nullopt;
}

bool HMUserDefaults::writeStoredValues(const std::map<std::string, HMDefaultsValue>& values) const {
  if (!HMMakePrivateDirectory(HMConfigHomePath() + "/hollowmere")) return false;
  HMPlist root(plist_new_dict());
  // The dictionary takes ownership of each new node, so none is freed here.
  for (const auto& [key, value] : values) plist_dict_set_item(root.get(), key.c_str(), nodeOfValue(value));
  return HMWritePropertyListFileAtomically(filePath(), root.get());
}

std::optional<HMDefaultsValue> HMUserDefaults::objectForKey(const std::string& key) const {
  auto stored = storedValues();
  if (auto it = stored.find(key); it != stored.end()) return it->second;
  if (auto it = registered_.find(key); it != registered_.end()) return it->second;
  return std::nullopt;
}

int64_t HMUserDefaults::integerForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  if (auto* number = std::get_if<int64_t>(&*value)) return *number;
  if (auto* flag = std::get_if<bool>(&*value)) return *flag ? 1 : 0;
  // Reads the leading decimal digits: "12px" gives 12, "abc" gives 0, and a number out of range
  // stops at the nearest limit of the type.
  return std::strtoll(std::get<std::string>(*value).c_str(), nullptr, 10);
}

std::optional<std::string> HMUserDefaults::stringForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*value)) return *text;
  if (auto* number = std::get_if<int64_t>(&*value)) return std::to_string(*number);
  // A stored boolean has no text form here and answers like an absent key.
  return std::nullopt;
}

bool HMUserDefaults::boolForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return false;
  if (auto* flag = std::get_if<bool>(&*value)) return *flag;
  if (auto* number = std::get_if<int64_t>(&*value)) return *number != 0;
  const std::string& text = std::get<std::string>(*value);
  // Matching is exact: "YES", "true" and "2" are true, while "yes", "True" and "0" are false.
  return text == "YES" || text == "true" || std::strtoll(text.c_str(), nullptr, 10) != 0;
}

bool HMUserDefaults::setObject(const HMDefaultsValue& value, const std::string& key) {
  auto values = storedValues();
  values[key] = value;
  return writeStoredValues(values);
}

bool HMUserDefaults::removeObjectForKey(const std::string& key) {
  auto values = storedValues();
  // Nothing stored under the key counts as success and leaves the file alone. After a removal a
  // registered default shows through again.
  if (values.erase(key) == 0) return true;
  return writeStoredValues(values);
}
