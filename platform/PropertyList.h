// Property lists (XML or binary) through libplist, with RAII ownership.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <plist/plist.h>

struct HMPlistDeleter {
  void operator()(plist_t node) const {
    if (node) plist_free(node);
  }
};
// Owns a root node; child nodes reached from it are borrowed.
using HMPlist = std::unique_ptr<std::remove_pointer_t<plist_t>, HMPlistDeleter>;

// The file's root node (XML or binary form), or null when it cannot be read or parsed.
HMPlist HMReadPropertyListFile(const std::string& path);
// Writes node as an XML property list: to a temporary file, then renamed into place.
bool HMWritePropertyListFileAtomically(const std::string& path, plist_t node);

// Borrowed entry of a dictionary node, or null (also when node is not a dictionary).
plist_t HMPlistDictItem(plist_t dict, const std::string& key);
// The text of a string node; nullopt for any other node.
std::optional<std::string> HMPlistString(plist_t node);
// The value of an integer or real node (reals truncated); nullopt otherwise.
std::optional<int64_t> HMPlistInteger(plist_t node);
std::optional<bool> HMPlistBool(plist_t node);
