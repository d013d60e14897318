/*
 * Turns scenario JSON into elements and back, and keeps the live tree in which handles and ids are
 * looked up. HMElementFromJson runs the readers in turn, and readLists calls it again for nested
 * elements, so one error string carries the full path of the first problem. The result stays
 * detached until addWindow or addChild registers it, giving each element in it a handle, a parent
 * and, if it has none, an id. Slots own their elements while byHandle_ and byId_ hold plain
 * pointers to them, so adding and removing must go through HMTree to keep the maps in step.
 */
#include "simulator/Tree.h"

#include <algorithm>

using json = nlohmann::ordered_json;

namespace {

// The index is the value of HMList and the position in HMElement::lists, so the order here must
// match both.
const char* const kListKeys[3] = {"children", "rows", "visibleChildren"};

// Returns false so that a reader can report and leave in one statement. A null error is accepted,
// for callers that only need to know whether parsing worked.
bool fail(std::string* error, const std::string& path, const std::string& problem) {
  if (error) *error = path + ": " + problem;
  return false;
}

bool readText(const json& object, const char* key, const std::string& path, std::string* out,
              std::string* error) {
  // An absent or null key succeeds and leaves the field as it was, which is empty for a new
  // element.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return fail(error, path + "." + key, "expected a string");
  *out = it->get<std::string>();
  return true;
}

// Ids may be written as strings or integers.
bool readId(const json& value, const std::string& path, std::string* out, std::string* error) {
  if (value.is_string()) {
    *out = value.get<std::string>();
    if (out->empty()) return fail(error, path, "expected a non-empty id");
    return true;
  }
  // The integer 7 becomes "7", so 7 and "7" in a scenario name the same element.
  if (value.is_number_integer()) {
    *out = std::to_string(value.get<int64_t>());
    return true;
  }
  return fail(error, path, "expected an id (string or integer)");
}

// A string selects one of the named effects and an integer becomes a result code. There is no name
// for clearApp, so a scenario cannot ask for it.
bool readEffect(const json& value, const std::string& path, HMEffect* out, std::string* error) {
  if (value.is_number_integer()) {
    int64_t code = value.get<int64_t>();
    // Checked while still 64 bits wide, because the code is narrowed to int below.
    if (code < INT32_MIN || code > INT32_MAX) return fail(error, path, "result code out of range");
    *out = {HMEffectKind::code, static_cast<int>(code)};
    return true;
  }
  if (value.is_string()) {
    const std::string& name = value.get_ref<const std::string&>();
    static const std::pair<const char*, HMEffectKind> kNames[] = {{"dismiss", HMEffectKind::dismiss},
                                                                  {"clear-all", HMEffectKind::clearAll},
                                                                  {"open", HMEffectKind::open},
                                                                  {"decoy", HMEffectKind::decoy},
                                                                  {"noop", HMEffectKind::noop},
                                                                  {"unreadable", HMEffectKind::unreadable}};
    for (auto& [text, kind] : kNames)
      if (name == text) {
        *out = {kind, 0};
        return true;
      }
  }
  return fail(error, path,
              "expected \"dismiss\", \"clear-all\", \"open\", \"decoy\", \"noop\", \"unreadable\" or an "
              "integer code");
}

// Lists may hold scalars of mixed kinds but no further lists: [1, "a"] and [] pass, while [[1]]
// and [null] are refused. Objects are refused at either level.
bool validValue(const json& value, bool nested) {
  if (value.is_string() || value.is_number() || value.is_boolean()) return true;
  if (value.is_array() && !nested)
    return std::all_of(value.begin(), value.end(), [](const json& v) { return validValue(v, true); });
  return false;
}

// A key set to null counts as absent. The iterator may be read only when this returns true, since
// it can otherwise be the end iterator.
bool present(const json& object, const char* key, json::const_iterator* out) {
  *out = object.find(key);
  return *out != object.end() && !(*out)->is_null();
}

// The id, the texts and the value.
bool readIdentity(const json& object, const std::string& path, HMElement* element, std::string* error) {
  json::const_iterator it;
  if (present(object, "id", &it) && !readId(*it, path + ".id", &element->id, error)) return false;
  struct TextField {
    const char* key;
    std::string HMElement::*field;
  };
  static const TextField kTexts[] = {{"role", &HMElement::role},
                                     {"subrole", &HMElement::subrole},
                                     {"roleDescription", &HMElement::roleDescription},
                                     {"title", &HMElement::title},
                                     {"description", &HMElement::description},
                                     {"identifier", &HMElement::identifier},
                                     {"help", &HMElement::help}};
  for (const auto& text : kTexts)
    if (!readText(object, text.key, path, &(element->*text.field), error)) return false;
  if (present(object, "value", &it)) {
    if (!validValue(*it, false))
      return fail(error, path + ".value", "expected a string, number, boolean or list of them");
    element->value = *it;
  }
  return true;
}

// "frame", or "position" and "size" alone.
bool readGeometry(const json& object, const std::string& path, HMElement* element, std::string* error) {
  json::const_iterator it;
  if (present(object, "frame", &it)) {
    if (!it->is_array() || it->size() != 4 ||
        !std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); }))
      return fail(error, path + ".frame", "expected [x, y, width, height] numbers");
    element->frame = std::array<double, 4>{(*it)[0].get<double>(), (*it)[1].get<double>(),
                                           (*it)[2].get<double>(), (*it)[3].get<double>()};
  }
  // These are read even beside a frame, but HMElementToJson then writes the frame alone.
  for (auto [key, field] :
       {std::pair{"position", &HMElement::position}, std::pair{"size", &HMElement::size}}) {
    if (!present(object, key, &it)) continue;
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      return fail(error, path + "." + key, "expected two numbers");
    element->*field = std::array<double, 2>{(*it)[0].get<double>(), (*it)[1].get<double>()};
  }
  return true;
}

bool readActions(const json& object, const std::string& path, HMElement* element, std::string* error) {
  json::const_iterator it;
  if (!present(object, "actions", &it)) return true;
  if (!it->is_object()) return fail(error, path + ".actions", "expected an object of action names");
  // The JSON type keeps its keys in file order, and so the actions keep the order in which the
  // scenario lists them.
  for (auto& [name, effect] : it->items()) {
    HMEffect parsed;
    if (!readEffect(effect, path + ".actions." + name, &parsed, error)) return false;
    element->actions.emplace_back(name, parsed);
  }
  return true;
}

// The ids of a window's buttons.
bool readButtons(const json& object, const std::string& path, HMElement* element, std::string* error) {
  json::const_iterator it;
  // Only the form of an id is checked here; whether an element with that id exists is not.
  for (auto [key, field] : {std::pair{"closeButton", &HMElement::closeButton},
                            std::pair{"cancelButton", &HMElement::cancelButton},
                            std::pair{"defaultButton", &HMElement::defaultButton}})
    if (present(object, key, &it) && !readId(*it, path + "." + key, &(element->*field), error)) return false;
  return true;
}

// "children", "rows" and "visibleChildren": elements owned there, or ids.
bool readLists(const json& object, const std::string& path, HMElement* element, std::string* error) {
  for (size_t list = 0; list < 3; ++list) {
    json::const_iterator it;
    if (!present(object, kListKeys[list], &it)) continue;
    const std::string listPath = path + "." + kListKeys[list];
    if (!it->is_array()) return fail(error, listPath, "expected a list");
    // The flags record that the key was given, even with an empty list, so HMElementToJson can
    // write "rows": [] back instead of dropping it.
    if (list == 1) element->hasRows = true;
    if (list == 2) element->hasVisibleChildren = true;
    for (size_t i = 0; i < it->size(); ++i) {
      const std::string entryPath = listPath + "[" + std::to_string(i) + "]";
      HMSlot slot;
      // An object is an element owned by this slot, read recursively with a path such as
      // "windows.children[0]". Anything else must be an id, which is kept as text and resolved
      // only when HMTree::entries is called, so it may name an element that is added later.
      if ((*it)[i].is_object()) {
        slot.owned = HMElementFromJson((*it)[i], entryPath, error);
        if (!slot.owned) return false;
      } else if (!readId((*it)[i], entryPath, &slot.ref, error)) {
        return false;
      }
      element->lists[list].push_back(std::move(slot));
    }
  }
  return true;
}

// "notification", "stack" and "readError".
bool readMarks(const json& object, const std::string& path, HMElement* element, std::string* error) {
  json::const_iterator it;
  for (auto [key, field] :
       {std::pair{"notification", &HMElement::notification}, std::pair{"stack", &HMElement::stack}}) {
    if (!present(object, key, &it)) continue;
    if (!it->is_boolean()) return fail(error, path + "." + key, "expected true or false");
    element->*field = it->get<bool>();
  }
  if (present(object, "readError", &it)) {
    // The range is checked before the cast to int; 0 is accepted and means that reads work.
    if (!it->is_number_integer() || it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX)
      return fail(error, path + ".readError", "expected an integer result code");
    element->readError = static_cast<int>(it->get<int64_t>());
  }
  return true;
}

}  // namespace

// All or nothing: the first reader that fails stops the chain, and the partly filled element is
// freed with its children. On success the handle is still 0 and the parent null, even for nested
// elements, until a tree registers them.
std::unique_ptr<HMElement> HMElementFromJson(const json& object, const std::string& path,
                                             std::string* error) {
  if (!object.is_object()) {
    fail(error, path, "expected an element object");
    return nullptr;
  }
  auto element = std::make_unique<HMElement>();
  if (!readIdentity(object, path, element.get(), error) ||
      !readGeometry(object, path, element.get(), error) || !readActions(object, path, element.get(), error) ||
      !readButtons(object, path, element.get(), error) || !readLists(object, path, element.get(), error) ||
      !readMarks(object, path, element.get(), error))
    return nullptr;
  return element;
}

// The name readEffect would accept, except that clearApp shares "clear-all" with clearAll and so
// reads back as clearAll, and that a code comes out as digits in a string.
std::string HMEffectName(const HMEffect& effect) {
  switch (effect.kind) {
    case HMEffectKind::dismiss:
      return "dismiss";
    case HMEffectKind::clearAll:
    case HMEffectKind::clearApp:
      return "clear-all";
    case HMEffectKind::open:
      return "open";
    case HMEffectKind::decoy:
      return "decoy";
    case HMEffectKind::noop:
      return "noop";
    case HMEffectKind::unreadable:
      return "unreadable";
    case HMEffectKind::code:
      return std::to_string(effect.code);
  }
  // The cases above cover every enumerator, so this serves only a value outside the enum.
  return "noop";
}

// Writes the format HMElementFromJson reads, leaving out fields at their defaults. With
// skipDismissing, owned descendants that are on their way out are dropped with their subtrees; the
// element passed in is written whatever its own state.
json HMElementToJson(const HMElement& element, bool skipDismissing) {
  json out = json::object();
  out["id"] = element.id;
  auto text = [&](const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
  };
  text("role", element.role);
  text("subrole", element.subrole);
  text("roleDescription", element.roleDescription);
  text("title", element.title);
  text("description", element.description);
  text("help", element.help);
  if (!element.value.is_null()) out["value"] = element.value;
  text("identifier", element.identifier);
  if (element.frame) out["frame"] = *element.frame;
  if (element.position && !element.frame) out["position"] = *element.position;
  if (element.size && !element.frame) out["size"] = *element.size;
  if (!element.actions.empty()) {
    json actions = json::object();
    for (auto& [name, effect] : element.actions) {
      // A code must go out as a number: readEffect takes 5 as a code but refuses the string "5".
      if (effect.kind == HMEffectKind::code)
        actions[name] = effect.code;
      else
        actions[name] = HMEffectName(effect);
    }
    out["actions"] = actions;
  }
  text("closeButton", element.closeButton);
  text("cancelButton", element.cancelButton);
  text("defaultButton", element.defaultButton);
  for (size_t list = 0; list < 3; ++list) {
    // Children are written when there are some, the other two lists when they were declared, even
    // if empty. A list whose entries are all skipped below still appears, as [].
    bool declared =
        list == 0 ? !element.lists[0].empty() : (list == 1 ? element.hasRows : element.hasVisibleChildren);
    if (!declared) continue;
    json entries = json::array();
    for (const HMSlot& slot : element.lists[list]) {
      if (slot.owned) {
        if (skipDismissing && slot.owned->dismissing) continue;
        entries.push_back(HMElementToJson(*slot.owned, skipDismissing));
      } else {
        entries.push_back(slot.ref);
      }
    }
    out[kListKeys[list]] = entries;
  }
  if (element.notification) out["notification"] = true;
  if (element.stack) out["stack"] = true;
  if (element.readError != 0) out["readError"] = element.readError;
  return out;
}

// Parents come before their children, and references are not followed, so an element listed by id
// elsewhere is visited only where it is owned. The visitor must not add or remove entries in a
// list being walked, as that would invalidate the loop's iterators.
void HMForEachInSubtree(HMElement& element, const std::function<void(HMElement&)>& visit) {
  visit(element);
  for (auto& list : element.lists)
    for (auto& slot : list)
      if (slot.owned) HMForEachInSubtree(*slot.owned, visit);
}

// Handles start at 1 and are not reused, so 0 and the handle of a removed element both give null.
HMElement* HMTree::byHandle(uint64_t handle) const {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : it->second;
}

HMElement* HMTree::byId(const std::string& id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// Also reports an id used twice inside the subtree itself. Empty ids are passed over, because
// registerSubtree generates those. Ask before adding: registering does not refuse a duplicate but
// points byId_ at the newer element.
std::string HMTree::firstClash(const HMElement& subtree) const {
  std::string clash;
  std::unordered_map<std::string, int> seen;
  HMForEachInSubtree(const_cast<HMElement&>(subtree), [&](HMElement& e) {
    // The walk cannot be stopped early, so once a clash is found the remaining visits do nothing
    // and the first one is kept.
    if (!clash.empty() || e.id.empty()) return;
    if (byId_.count(e.id) || ++seen[e.id] > 1) clash = e.id;
  });
  return clash;
}

// Gives the stem itself when it is free, otherwise the stem with a number. The number is shared by
// all stems: with "a" and "b" taken, the first call may give "a-1" and the next "b-2". The id is
// not reserved until an element carrying it is registered.
std::string HMTree::freshId(const std::string& stem) {
  std::string id = stem;
  while (byId_.count(id)) id = stem + "-" + std::to_string(nextId_++);
  return id;
}

void HMTree::registerSubtree(HMElement* element, HMElement* parent) {
  element->parent = parent;
  element->handle = nextHandle_++;
  // The handle is assigned first because the generated id is built from it: an element without an
  // id that gets handle 7 becomes "e7", or "e7" with a suffix when that is taken.
  if (element->id.empty()) element->id = freshId("e" + std::to_string(element->handle));
  byHandle_[element->handle] = element;
  byId_[element->id] = element;
  for (auto& list : element->lists)
    for (auto& slot : list)
      if (slot.owned) registerSubtree(slot.owned.get(), element);
}

void HMTree::unregisterSubtree(HMElement* element) {
  byHandle_.erase(element->handle);
  // The id may by now belong to a newer element with the same id; its entry must survive the
  // removal of the older one.
  if (auto it = byId_.find(element->id); it != byId_.end() && it->second == element) byId_.erase(it);
  for (auto& list : element->lists)
    for (auto& slot : list)
      if (slot.owned) unregisterSubtree(slot.owned.get());
}

// The returned pointer stays valid when windows_ grows, since the vector moves only the owning
// pointers and not the elements.
HMElement* HMTree::addWindow(std::unique_ptr<HMElement> window) {
  HMElement* raw = window.get();
  registerSubtree(raw, nullptr);
  windows_.push_back(std::move(window));
  return raw;
}

HMElement* HMTree::addChild(HMElement* parent, std::unique_ptr<HMElement> child, HMList which, size_t index) {
  HMElement* raw = child.get();
  registerSubtree(raw, parent);
  auto& list = parent->list(which);
  HMSlot slot;
  slot.owned = std::move(child);
  // Clamping makes the default SIZE_MAX append: in a list of two, it inserts at position 2, while
  // 0 puts the child first.
  list.insert(list.begin() + static_cast<long>(std::min(index, list.size())), std::move(slot));
  return raw;
}

// The maps are cleaned first, while the subtree still exists; erasing the owner then frees it, and
// the caller's pointer dangles. Ids that other slots hold for it are left in place, and entries
// skips them while nothing carries that id.
void HMTree::remove(HMElement* element) {
  unregisterSubtree(element);
  if (!element->parent) {
    auto it =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == element; });
    if (it != windows_.end()) windows_.erase(it);
    return;
  }
  // The element does not record which list owns it, so all three are searched. References have a
  // null owned pointer and never match.
  for (auto& list : element->parent->lists) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const HMSlot& s) { return s.owned.get() == element; });
    if (it != list.end()) {
      list.erase(it);
      return;
    }
  }
}

// Keeps list order. Elements marked dismissing are still included, as they belong to the tree
// until removed. The pointers are good only until their elements are removed.
std::vector<HMElement*> HMTree::entries(const HMElement& element, HMList which) const {
  std::vector<HMElement*> out;
  for (const HMSlot& slot : element.list(which)) {
    if (slot.owned)
      out.push_back(slot.owned.get());
    else if (HMElement* target = byId(slot.ref))
      out.push_back(target);
  }
  return out;
}

// The visitor must not add or remove windows during the walk; collect the elements first and
// change the tree afterwards.
void HMTree::forEach(const std::function<void(HMElement&)>& visit) const {
  for (auto& window : windows_) HMForEachInSubtree(*window, visit);
}
