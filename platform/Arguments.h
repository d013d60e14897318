// Tests over the process's argument list, as the platform's process info
// hands it over (program path first). Options match whole elements exactly.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// True when some element equals option.
inline bool HMHasArgument(const std::vector<std::string>& arguments, const std::string& option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// The element after the first one equal to option; nullopt when absent or last.
inline std::optional<std::string> HMArgumentValue(const std::vector<std::string>& arguments,
                                                  const std::string& option) {
  auto it = std::find(arguments.begin(), arguments.end(), option);
  if (it == arguments.end() || std::next(it) == arguments.end()) return std::nullopt;
  return *std::next(it);
}
