// Property lists (XML or binary) through libplist, with RAII ownership.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <plist/plist.h>

struct HMPlistDeleter {
  void operator()(plist_t node) const {
    if (node) plist_free(node);
  }
};
// Owns a root node; child nodes reached from it are borrowed.
using HMPlist = std::unique_ptr<std::remove_pointer_t<plist_t>, HMPlistDeleter>;

// Files larger than these are not read: settings and bundle information,
// and the system's translation tables (which hold every language).
inline constexpr size_t kHMPropertyListSizeLimit = 1 << 20;
inline constexpr size_t kHMTranslationTableSizeLimit = 32 << 20;
// Containers nested deeper than this are refused: the parser recurses.
inline constexpr int kHMPropertyListDepthLimit = 64;

// The file's root node (XML or binary form), or null when there is none or
// it is refused: not a regular file, over limit, malformed, too deep, or a
// string holding a NUL (the library asserts on reading one). The reason for
// a refused file is put into problem (left empty for a missing one).
HMPlist HMReadPropertyListFile(const std::string& path, size_t limit = kHMPropertyListSizeLimit,
                               std::string* problem = nullptr);

// The same for bytes already read.
HMPlist HMParsePropertyList(std::string_view bytes, std::string* problem = nullptr);

// Why bytes must not be handed to the parser (nesting past the depth limit,
// a NUL, a binary form whose tables point outside it or refer in a circle),
// or nullopt when they may be. Cheap and never recursive.
std::optional<std::string> HMPropertyListShapeProblem(std::string_view bytes);
// Writes node as an XML property list: to a temporary file, then renamed into place.
[[nodiscard]] bool HMWritePropertyListFileAtomically(const std::string& path, plist_t node);

// Borrowed entry of a dictionary node, or null (also when node is not a dictionary).
plist_t HMPlistDictItem(plist_t dict, const std::string& key);
// Calls visit with each key and borrowed value of a dictionary node, in the
// dictionary's order; nothing for any other node.
void HMPlistForEachEntry(plist_t dict,
                         const std::function<void(const std::string& key, plist_t value)>& visit);
// The text of a string node; nullopt for any other node.
std::optional<std::string> HMPlistString(plist_t node);
// The value of an integer or real node (reals truncated); nullopt otherwise.
std::optional<int64_t> HMPlistInteger(plist_t node);
