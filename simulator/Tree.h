// Notification Center's accessibility tree inside hmsim: elements in the
// element format of the scenario files, with stable handles for the wire.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

enum class HMEffectKind { dismiss, clearAll, clearApp, open, decoy, noop, unreadable, code };

struct HMEffect {
  HMEffectKind kind = HMEffectKind::noop;
  int code = 0;
};

struct HMElement;

// One entry of "children", "rows" or "visibleChildren": an element owned
// there, or the id of an element that lives elsewhere in the tree.
struct HMSlot {
  std::unique_ptr<HMElement> owned;
  std::string ref;
};

enum class HMList { children = 0, rows = 1, visibleChildren = 2 };

struct HMElement {
  uint64_t handle = 0;  // 0 until adopted into a tree
  std::string id;
  std::string role, subrole, roleDescription, title, description, identifier, help;
  nlohmann::ordered_json value;  // null when absent
  std::optional<std::array<double, 4>> frame;
  // Either half alone, for elements that report only one of them.
  std::optional<std::array<double, 2>> position, size;
  std::vector<std::pair<std::string, HMEffect>> actions;  // in the element's order
  std::string closeButton, cancelButton, defaultButton;   // ids, empty when absent
  std::array<std::vector<HMSlot>, 3> lists;               // by HMList
  bool hasRows = false, hasVisibleChildren = false;
  bool notification = false;
  bool stack = false;
  // Every attribute read of it answers this code (0: reads work); its
  // actions are still listed and performed.
  int readError = 0;

  // hmsim's own bookkeeping, not part of the element format.
  HMElement* parent = nullptr;
  uint64_t notificationUid = 0;  // a delivered notification drawn by a profile
  std::string app;               // the app a profile element belongs to
  bool prunable = false;         // a profile container: leaves with its last notification
  bool dismissing = false;       // pressed away, leaving after the removal delay

  std::vector<HMSlot>& list(HMList which) { return lists[static_cast<size_t>(which)]; }
  const std::vector<HMSlot>& list(HMList which) const { return lists[static_cast<size_t>(which)]; }
};

// Reads one element (and its subtree) in the element format; on a wrong
// field sets error to "<path>.<field>: <problem>" and returns null.
std::unique_ptr<HMElement> HMElementFromJson(const nlohmann::ordered_json& json, const std::string& path,
                                             std::string* error);
nlohmann::ordered_json HMElementToJson(const HMElement& element, bool skipDismissing = false);

std::string HMEffectName(const HMEffect& effect);

class HMTree {
 public:
  const std::vector<std::unique_ptr<HMElement>>& windows() const { return windows_; }

  HMElement* byHandle(uint64_t handle) const;
  HMElement* byId(const std::string& id) const;
  // The ids used in a subtree that the tree already holds; empty when none.
  std::string firstClash(const HMElement& subtree) const;

  // Takes the subtree into the tree, as a window or into one of parent's
  // lists at index (appended when index is past the end).
  HMElement* addWindow(std::unique_ptr<HMElement> window);
  HMElement* addChild(HMElement* parent, std::unique_ptr<HMElement> child, HMList which = HMList::children,
                      size_t index = SIZE_MAX);
  // Takes the element and its subtree out; the handles are gone afterwards.
  void remove(HMElement* element);

  // The live entries of one list (references resolved, gone ones skipped).
  std::vector<HMElement*> entries(const HMElement& element, HMList which) const;
  // Calls visit for every element of the tree (windows first, depth first).
  void forEach(const std::function<void(HMElement&)>& visit) const;
  // The ids that generated elements take.
  std::string freshId(const std::string& stem);

 private:
  void registerSubtree(HMElement* element, HMElement* parent);
  void unregisterSubtree(HMElement* element);

  std::vector<std::unique_ptr<HMElement>> windows_;
  std::unordered_map<uint64_t, HMElement*> byHandle_;
  std::unordered_map<std::string, HMElement*> byId_;
  uint64_t nextHandle_ = 1;
  uint64_t nextId_ = 1;
};

void HMForEachInSubtree(HMElement& element, const std::function<void(HMElement&)>& visit);
