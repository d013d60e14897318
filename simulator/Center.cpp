/*
 * Keeps a store of delivered notifications and a tree of elements drawn from them, and answers
 * attribute reads and presses against that tree. A change runs under mutex_, which methods ending
 * in Locked expect to be held already, and collects its events in a list. Once mutex_ is let go,
 * dispatch sends that list to the registered observers under observerMutex_. Changes to the store
 * set storeChanged_, and persist writes a snapshot from which start rebuilds everything. Work that
 * waits for its time (late removals, expiry, drawing again after a restart, spooled requests)
 * advances only when tick is called.
 */
#include "simulator/Center.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/hmsim/Wire.h"

using json = nlohmann::ordered_json;

namespace {

// The most notifications one tick draws after a restart. With 12 waiting and room for them all,
// three groups of 5, 5 and 2 appear, and the next, empty pass ends the re-presentation.
constexpr int kRepresentGroup = 5;

json text(const std::string& s) { return {{"s", s}}; }

// Wraps a value in an object whose key names its type, recursively for lists: 3 becomes {"i": 3}
// and 0.5 becomes {"d": 0.5}. The integer test must come before is_number, which is true for
// integers too. What is none of these types is walked as a list, so a null would come out as an
// empty one; elementAttribute turns null away first.
json encodeValue(const json& v) {
  if (v.is_string()) return {{"s", v}};
  if (v.is_boolean()) return {{"b", v}};
  if (v.is_number_integer()) return {{"i", v}};
  if (v.is_number()) return {{"d", v}};
  json list = json::array();
  for (const auto& entry : v) list.push_back(encodeValue(entry));
  return {{"l", list}};
}

// The search begins at e itself, so a caller that wants a true ancestor passes e->parent. A null e
// gives null.
HMElement* enclosing(HMElement* e, bool HMElement::*flag) {
  for (; e; e = e->parent)
    if (e->*flag) return e;
  return nullptr;
}

// The outermost element drawn for a delivered notification, if it is in the tree.
HMElement* drawnFor(HMTree& tree, uint64_t uid) {
  // The walk does not stop at a match, so the !found test keeps the first element visited.
  HMElement* found = nullptr;
  for (auto& w : tree.windows()) {
    HMForEachInSubtree(*w, [&](HMElement& e) {
      if (!found && e.notificationUid == uid) found = &e;
    });
    if (found) return found;
  }
  return nullptr;
}

// Counts the notification elements without a uid, which have no entry in store_. state adds this
// number to the store's size, so an element with a uid must stay out or it would count twice.
// Those being dismissed are still in the tree during the removal latency but no longer count.
int64_t explicitNotifications(HMTree& tree) {
  int64_t count = 0;
  tree.forEach([&](HMElement& e) {
    if (e.notification && !e.dismissing && e.notificationUid == 0) ++count;
  });
  return count;
}

// Adds the counters to a state built by the caller, the same way for a running center and for
// HMOfflineState. Each counter is loaded by itself, so numbers that change meanwhile may be
// slightly apart. Times are kept in microseconds and reported in seconds: 2500000 becomes 2.5.
json journalAndCalls(HMSimCounters* c, json state) {
  state["restarts"] = c->restarts.load();
  state["journal"] = {{"dismissed", c->dismissed.load()},
                      {"opened", c->opened.load()},
                      {"decoys", c->decoys.load()},
                      {"noops", c->noops.load()},
                      {"errors", c->errors.load()}};
  state["calls"] = {{"copyAttribute", c->copyAttribute.load()},
                    {"copyActionNames", c->copyActionNames.load()},
                    {"performAction", c->performAction.load()},
                    {"observer", c->observer.load()},
                    {"copyMultipleAttributes", c->copyMultipleAttributes.load()}};
  state["refusedUntrusted"] = c->refusedUntrusted.load();
  state["timing"] = {{"firstRead", static_cast<double>(c->firstReadMicros.load()) / 1e6},
                     {"firstPress", static_cast<double>(c->firstPressMicros.load()) / 1e6}};
  return state;
}

}  // namespace

// settings is moved from first, so the other members read settings_. That works because settings_
// is declared before words_ and random_, and members are initialized in the order of their
// declaration. The fixed seed makes the same sequence of fault draws repeat from run to run.
HMCenter::HMCenter(HMScenario settings, HMSimCounters* counters, bool restarted)
    : settings_(std::move(settings)),
      words_(HMProfileWordsFor(settings_.language)),
      storePath_(HMSimFile("store.json")),
      spoolPath_(HMSpoolDirectory()),
      counters_(counters),
      representing_(restarted),
      random_(settings_.faultSeed) {}

void HMCenter::start() {
  // The drawing calls need a list to fill, but it is not dispatched: what start draws is not
  // announced to observers.
  HMTreeEvents events;
  std::lock_guard lock(mutex_);
  auto stored = HMReadJsonFile(storePath_);
  // Without a readable store object, the center starts empty and uids begin at 1.
  if (stored && stored->is_object()) {
    nextUid_ = stored->value("nextUid", uint64_t{1});
    if (auto it = stored->find("notifications"); it != stored->end() && it->is_array())
      for (const auto& entry : *it)
        if (entry.is_object()) store_.push_back(HMStoredNotification::fromJson(entry));
    if (auto it = stored->find("windows"); it != stored->end() && it->is_array())
      for (size_t i = 0; i < it->size(); ++i) {
        auto window = HMElementFromJson((*it)[i], "windows", nullptr);
        // A window whose id is already in the tree is dropped, since buttons are looked up by id.
        if (window && tree_.firstClash(*window).empty()) tree_.addWindow(std::move(window));
      }
  }
  // Raises nextUid_ above every stored uid, so that none is given out twice: a stored nextUid of 4
  // beside a notification with uid 9 gives 10.
  for (const auto& n : store_) nextUid_ = std::max(nextUid_, n.uid + 1);
  if (settings_.widgets) HMPresentWidgets(tree_, words_, events);
  // After a restart nothing from store_ is drawn here; tick draws it in groups once the first
  // delay has passed.
  if (representing_) {
    nextGroupAt_ = HMSteadyClockSeconds() + settings_.representDelay;
  } else {
    for (const auto& n : store_)
      if (presentable(n.app) > 0) presentLocked(n, events);
  }
}

// How many more notifications of this app may be drawn: a limit of 3 with 2 drawn gives 1. Callers
// draw only when the result is above 0. The lookup uses find, so asking about an unknown app adds
// no entry.
int HMCenter::presentable(const std::string& app) const {
  auto it = presentedPerApp_.find(app);
  int shown = it == presentedPerApp_.end() ? 0 : it->second;
  return static_cast<int>(settings_.overflowLimit) - shown;
}

// The tree, presented_ and presentedPerApp_ must change together here, because forgetStored lowers
// the app's count only for a uid found in presented_.
void HMCenter::presentLocked(const HMStoredNotification& n, HMTreeEvents& events) {
  HMPresentNotification(tree_, settings_.profile, words_, n, events);
  presented_.insert(n.uid);
  ++presentedPerApp_[n.app];
}

// A probability of 0 or less returns before a number is drawn, so a fault that is switched off
// does not shift the sequence for the others. Draws lie below 1, so a probability of 1 hits each
// time. random_ has its own mutex because reads come here without holding mutex_.
bool HMCenter::fault(double probability) {
  if (probability <= 0) return false;
  std::lock_guard lock(faultMutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

// With readErrorAfterPress set, reads succeed until performAction has been called once, whatever
// came of that press.
bool HMCenter::readFault() {
  if (settings_.readErrorAfterPress && !pressed_.load()) return false;
  return fault(settings_.readError);
}

json HMCenter::elementList(const std::vector<HMElement*>& elements) const {
  json list = json::array();
  for (HMElement* e : elements) list.push_back({{"e", e->handle}});
  return {{"l", list}};
}

// Handle 0 stands for the application, other handles for elements in the tree. An element's own
// readError outranks the attribute asked for, so even an unknown name answers with that error.
AXError HMCenter::copyAttribute(uint64_t handle, const std::string& name, json* value) {
  if (readFault()) return kAXErrorCannotComplete;
  std::lock_guard lock(mutex_);
  if (handle == 0) return applicationAttribute(name, value);
  HMElement* e = tree_.byHandle(handle);
  if (!e) return kAXErrorInvalidUIElement;
  if (e->readError != 0) return e->readError;
  return elementAttribute(*e, name, value);
}

AXError HMCenter::applicationAttribute(const std::string& name, json* value) {
  if (name == "AXRole")
    *value = text("AXApplication");
  else if (name == "AXRoleDescription")
    *value = text("application");
  else if (name == "AXTitle")
    *value = text(words_.text("Notification Center"));
  else if (name == "AXWindows" || name == "AXChildren") {
    // The application's children are just its windows, so both names give the same list.
    std::vector<HMElement*> windows;
    for (auto& w : tree_.windows()) windows.push_back(w.get());
    *value = elementList(windows);
  } else if (name == "AXSubrole" || name == "AXDescription" || name == "AXValue" || name == "AXIdentifier")
    return kAXErrorNoValue;
  else
    return kAXErrorAttributeUnsupported;
  return kAXErrorSuccess;
}

AXError HMCenter::copyAttributes(uint64_t handle, const std::vector<std::string>& names, json* values) {
  // One round trip: one chance of a failed read, one look at the tree.
  if (readFault()) return kAXErrorCannotComplete;
  std::lock_guard lock(mutex_);
  HMElement* e = handle == 0 ? nullptr : tree_.byHandle(handle);
  if (handle != 0 && !e) return kAXErrorInvalidUIElement;
  if (e && e->readError != 0) return e->readError;
  *values = json::array();
  // Each name fills one slot, so values keeps the length and order of names. A failing name puts
  // its code in its slot and the call as a whole still succeeds: for the application, AXRole and
  // AXValue give [{"s": "AXApplication"}, {"x": kAXErrorNoValue}].
  for (const std::string& name : names) {
    json value;
    AXError code = e ? elementAttribute(*e, name, &value) : applicationAttribute(name, &value);
    values->push_back(code == kAXErrorSuccess ? std::move(value) : json{{"x", code}});
  }
  return kAXErrorSuccess;
}

AXError HMCenter::elementAttribute(const HMElement& e, const std::string& name, json* value) {
  // An empty string counts as an attribute that exists but has no value, and leaves *value
  // untouched.
  auto textAttribute = [&](const std::string& s) {
    if (s.empty()) return kAXErrorNoValue;
    *value = text(s);
    return kAXErrorSuccess;
  };
  if (name == "AXRole") return textAttribute(e.role);
  if (name == "AXSubrole") return textAttribute(e.subrole);
  if (name == "AXRoleDescription") return textAttribute(e.roleDescription);
  if (name == "AXTitle") return textAttribute(e.title);
  if (name == "AXDescription") return textAttribute(e.description);
  if (name == "AXIdentifier") return textAttribute(e.identifier);
  // Unlike the other texts, an empty help text means that the element does not have the attribute
  // at all.
  if (name == "AXHelp") return e.help.empty() ? kAXErrorAttributeUnsupported : textAttribute(e.help);
  if (name == "AXValue") {
    if (e.value.is_null()) return kAXErrorNoValue;
    *value = encodeValue(e.value);
    return kAXErrorSuccess;
  }
  if (name == "AXPosition" || name == "AXSize") {
    // A frame wins over separate position and size fields. It holds x, y, width and height, so a
    // frame of 10, 20, 300, 80 answers AXPosition with 10, 20 and AXSize with 300, 80.
    bool position = name == "AXPosition";
    std::optional<std::array<double, 2>> pair = position ? e.position : e.size;
    if (e.frame)
      pair = position ? std::array<double, 2>{(*e.frame)[0], (*e.frame)[1]}
                      : std::array<double, 2>{(*e.frame)[2], (*e.frame)[3]};
    if (!pair) return kAXErrorNoValue;
    *value = json{{position ? "p" : "z", {(*pair)[0], (*pair)[1]}}};
    return kAXErrorSuccess;
  }
  if (name == "AXChildren") {
    *value = elementList(tree_.entries(e, HMList::children));
    return kAXErrorSuccess;
  }
  if (name == "AXRows" || name == "AXVisibleChildren") {
    bool rows = name == "AXRows";
    // The flag, not the number of entries, decides whether the attribute exists: with the flag
    // set, an empty list is still a success.
    if (!(rows ? e.hasRows : e.hasVisibleChildren)) return kAXErrorAttributeUnsupported;
    *value = elementList(tree_.entries(e, rows ? HMList::rows : HMList::visibleChildren));
    return kAXErrorSuccess;
  }
  // A window has no parent element and answers 0, the application's handle.
  if (name == "AXParent") {
    *value = {{"e", e.parent ? e.parent->handle : 0}};
    return kAXErrorSuccess;
  }
  for (auto [attribute, field] : {std::pair{"AXCloseButton", &HMElement::closeButton},
                                  std::pair{"AXCancelButton", &HMElement::cancelButton},
                                  std::pair{"AXDefaultButton", &HMElement::defaultButton}}) {
    if (name != attribute) continue;
    const std::string& id = e.*field;
    // Windows have these buttons, even when empty; other elements do not.
    if (id.empty()) return e.role == "AXWindow" ? kAXErrorNoValue : kAXErrorAttributeUnsupported;
    // The id is resolved on each read, so a button that has left the tree gives no value instead
    // of a stale handle.
    HMElement* target = tree_.byId(id);
    if (!target) return kAXErrorNoValue;
    *value = {{"e", target->handle}};
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

// The element's readError is not consulted here: an element whose attributes cannot be read still
// lists its actions. The application has none, which is an empty list and a success.
AXError HMCenter::copyActionNames(uint64_t handle, json* names) {
  if (readFault()) return kAXErrorCannotComplete;
  std::lock_guard lock(mutex_);
  *names = json::array();
  if (handle == 0) return kAXErrorSuccess;
  HMElement* e = tree_.byHandle(handle);
  if (!e) return kAXErrorInvalidUIElement;
  for (auto& [name, effect] : e->actions) names->push_back(name);
  return kAXErrorSuccess;
}

// Takes a notification out of the store and gives its place back to the app's limit. Uid 0 marks
// elements without a stored entry, and a uid already forgotten is ignored, so calling this twice
// for one notification does no harm.
void HMCenter::forgetStored(uint64_t uid) {
  if (uid == 0) return;
  auto it = std::find_if(store_.begin(), store_.end(), [&](auto& n) { return n.uid == uid; });
  if (it == store_.end()) return;
  // Only a notification that was drawn lowers the count; one hidden by the limit never raised it.
  // This must come before the erase below, which ends the life of it->app.
  if (presented_.erase(uid)) --presentedPerApp_[it->app];
  store_.erase(it);
}

// The store entries of the element and of all inside it go at once, even when the drawn element
// stays for the removal latency. So state stops counting them right after the press, and the
// dismissing marks turn a second press into a noop.
void HMCenter::scheduleRemoval(HMElement* element, HMTreeEvents& events) {
  storeChanged_ = true;
  element->dismissing = true;
  forgetStored(element->notificationUid);
  HMForEachInSubtree(*element, [&](HMElement& inner) {
    inner.dismissing = true;
    forgetStored(inner.notificationUid);
  });
  // Without a latency the element leaves the tree here, so callers must not use the pointer after
  // this call.
  if (settings_.removalLatency <= 0) {
    HMRemoveWithPruning(tree_, element, events);
    return;
  }
  // The handle is kept and not the pointer, because the element may leave the tree with something
  // else before its time comes.
  removals_.emplace_back(HMSteadyClockSeconds() + settings_.removalLatency, element->handle);
}

void HMCenter::expireLocked(HMTreeEvents& events) {
  const double now = HMWallClockSeconds();
  std::vector<uint64_t> due;
  // The uids are collected first, since forgetStored erases from store_ and would upset a loop
  // over it. An expiresAt of 0 means that the notification does not expire.
  for (const auto& n : store_)
    if (n.expiresAt > 0 && n.expiresAt <= now) due.push_back(n.uid);
  for (uint64_t uid : due) {
    storeChanged_ = true;
    HMElement* drawn = drawnFor(tree_, uid);
    forgetStored(uid);
    // A notification hidden by the limit has no element, so dropping it from the store was all
    // there was to do.
    if (!drawn || drawn->dismissing) continue;
    // Gone at once and not journaled: nobody dismissed it.
    HMForEachInSubtree(*drawn, [&](HMElement& inner) {
      inner.dismissing = true;
      forgetStored(inner.notificationUid);
    });
    HMRemoveWithPruning(tree_, drawn, events);
  }
}

// The journal counts the dismissal at the press, not when the element leaves the tree after the
// latency.
void HMCenter::dismissLocked(HMElement* notification, HMTreeEvents& events) {
  counters_->dismissed.fetch_add(1);
  scheduleRemoval(notification, events);
}

AXError HMCenter::performAction(uint64_t handle, const std::string& action) {
  // Set before any check, so a press that fails also starts the read faults that wait for one.
  pressed_.store(true);
  HMTreeEvents events;
  AXError result = kAXErrorSuccess;
  {
    // The block ends before dispatch, so mutex_ is not held while frames are written to observers.
    std::lock_guard lock(mutex_);
    HMElement* e = handle == 0 ? nullptr : tree_.byHandle(handle);
    if (handle != 0 && !e) return kAXErrorInvalidUIElement;
    const HMEffect* effect = nullptr;
    if (e)
      for (auto& [name, candidate] : e->actions)
        if (name == action) effect = &candidate;
    // The application has no actions, so a press on handle 0 ends here too. The faults below are
    // drawn only for a press that names a real action.
    if (!effect) return kAXErrorActionUnsupported;
    if (fault(settings_.actionError)) {
      counters_->errors.fetch_add(1);
      return kAXErrorCannotComplete;
    }
    // The press reports success but changes nothing, so a caller learns of it only by reading the
    // tree again.
    if (fault(settings_.ignoreAction)) {
      counters_->noops.fetch_add(1);
      return kAXErrorSuccess;
    }
    result = applyLocked(*effect, e, events);
  }
  // The store is written on the next tick, off the press path.
  dispatch(events);
  return result;
}

// effect lies in e's own actions, and without a removal latency both can be gone once
// scheduleRemoval returns. No case may therefore read effect or e after a removal; clearLocked
// gets the kind by value.
AXError HMCenter::applyLocked(const HMEffect& effect, HMElement* e, HMTreeEvents& events) {
  switch (effect.kind) {
    case HMEffectKind::dismiss:
      // The press may come from a control inside the notification, so the enclosing one is
      // dismissed. Outside any notification, or on one already leaving, it counts as a noop.
      if (HMElement* n = enclosing(e, &HMElement::notification); n && !n->dismissing)
        dismissLocked(n, events);
      else
        counters_->noops.fetch_add(1);
      break;
    case HMEffectKind::clearAll:
    case HMEffectKind::clearApp:
      clearLocked(effect.kind, e, events);
      break;
    case HMEffectKind::open: {
      HMElement* n = enclosing(e, &HMElement::notification);
      // Outside a notification the pressed element itself is opened, and so removed.
      HMElement* target = n ? n : e;
      if (target->dismissing) {
        counters_->noops.fetch_add(1);
      } else {
        counters_->opened.fetch_add(1);
        scheduleRemoval(target, events);
      }
      break;
    }
    case HMEffectKind::decoy:
      counters_->decoys.fetch_add(1);
      break;
    case HMEffectKind::noop:
      counters_->noops.fetch_add(1);
      break;
    case HMEffectKind::unreadable: {
      // It stays, but can no longer be read: a scan sees it no more.
      counters_->noops.fetch_add(1);
      HMElement* n = enclosing(e, &HMElement::notification);
      (n ? n : e)->readError = kAXErrorCannotComplete;
      break;
    }
    case HMEffectKind::code:
      // Code 0 is success without an effect and is journaled as a noop; any other code counts as
      // an error and goes back to the caller.
      if (effect.code == 0)
        counters_->noops.fetch_add(1);
      else
        counters_->errors.fetch_add(1);
      return effect.code;
  }
  return kAXErrorSuccess;
}

void HMCenter::clearLocked(HMEffectKind kind, HMElement* e, HMTreeEvents& events) {
  // Targets are collected before the first dismissal, because a removal without latency would
  // change the lists being walked.
  std::vector<HMElement*> targets;
  HMElement* stack = kind == HMEffectKind::clearAll ? enclosing(e, &HMElement::stack) : nullptr;
  if (stack) {
    HMForEachInSubtree(*stack, [&](HMElement& inner) {
      // Only outermost notifications become targets, as those nested inside leave with them. The
      // search starts at the parent, or each would find itself. A stack holding A and B, with C
      // inside B, gives A and B and raises dismissed by 2.
      if (inner.notification && !inner.dismissing && !enclosing(inner.parent, &HMElement::notification))
        targets.push_back(&inner);
    });
  } else if (kind == HMEffectKind::clearApp && e->parent) {
    // Only the children of e's own parent are looked at, so the same app's notifications elsewhere
    // in the tree stay.
    for (HMElement* sibling : tree_.entries(*e->parent, HMList::children))
      if (sibling->notification && !sibling->dismissing && sibling->app == e->app) targets.push_back(sibling);
  }
  if (targets.empty()) counters_->noops.fetch_add(1);
  // Taken while the stack surely exists: dismissing the last target may remove it and leave the
  // pointer dangling.
  const uint64_t stackHandle = stack ? stack->handle : 0;
  for (HMElement* target : targets) dismissLocked(target, events);
  // The emptied stack leaves too, with its own controls (unless its last
  // notification already took it along).
  if (HMElement* emptied = stackHandle ? tree_.byHandle(stackHandle) : nullptr;
      emptied && !targets.empty() && !emptied->dismissing)
    scheduleRemoval(emptied, events);
}

// announce runs under observerMutex_, which dispatch needs as well, so no event can overtake the
// token. For the same reason announce must not call back into the observer methods: the mutex is
// not recursive and would deadlock.
uint64_t HMCenter::addObserver(int fd, const std::function<void(uint64_t)>& announce) {
  std::lock_guard lock(observerMutex_);
  uint64_t token = nextObserver_++;
  announce(token);
  observers_[token] = Observer{fd, {}};
  return token;
}

void HMCenter::dropObserver(uint64_t token) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(token);
}

// The two mutexes are taken one after the other, never nested. The handle is checked for removals
// too, so a registration on an element that has left the tree answers with an invalid element and
// stays until its observer is dropped.
AXError HMCenter::observe(uint64_t token, uint64_t handle, const std::string& name, bool add) {
  if (name.empty()) return kAXErrorIllegalArgument;
  {
    std::lock_guard lock(mutex_);
    if (handle != 0 && !tree_.byHandle(handle)) return kAXErrorInvalidUIElement;
  }
  std::lock_guard lock(observerMutex_);
  auto it = observers_.find(token);
  if (it == observers_.end()) return kAXErrorIllegalArgument;
  auto key = std::make_pair(handle, name);
  if (add)
    return it->second.registrations.insert(key).second ? kAXErrorSuccess
                                                       : kAXErrorNotificationAlreadyRegistered;
  return it->second.registrations.erase(key) ? kAXErrorSuccess : kAXErrorNotificationNotRegistered;
}

void HMCenter::dispatch(const HMTreeEvents& events) {
  if (events.empty()) return;
  std::lock_guard lock(observerMutex_);
  // Erasing yields the next iterator, so the loop advances in its body.
  for (auto it = observers_.begin(); it != observers_.end();) {
    bool alive = true;
    for (const HMTreeEvent& event : events) {
      // An event is tried for its own element and then for the application, handle 0. An observer
      // registered on both gets two frames, told apart by "r".
      for (uint64_t registered : {event.handle, uint64_t{0}}) {
        if (!alive || !it->second.registrations.count({registered, event.name})) continue;
        json frame = {{"ev", event.name}, {"e", event.handle}, {"r", registered}};
        // The replace handler turns invalid UTF-8 into a replacement character; the default one
        // would throw.
        alive = HMWriteFrame(it->second.fd, frame.dump(-1, ' ', false, json::error_handler_t::replace));
        // For an event of the application itself both handles are 0, and going on would send the
        // same frame twice.
        if (event.handle == 0) break;
      }
    }
    if (!alive) {
      // The reader thread of that connection sees the end and lets it go.
      shutdown(it->second.fd, SHUT_RDWR);
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
}

json HMCenter::state() {
  std::lock_guard lock(mutex_);
  int64_t explicitCount = explicitNotifications(tree_);
  // Elements without a uid are always drawn, so they add to both numbers and cancel out in hidden.
  // With 7 stored, 5 of them drawn, and 2 such elements, presented is 7, remaining 9 and hidden 2.
  int64_t presented = static_cast<int64_t>(presented_.size()) + explicitCount;
  int64_t remaining = static_cast<int64_t>(store_.size()) + explicitCount;
  json state = {{"ncPid", static_cast<int64_t>(getpid())},
                {"notifications",
                 {{"delivered", counters_->delivered.load()},
                  {"presented", presented},
                  {"hidden", remaining - presented},
                  {"remaining", remaining}}}};
  return journalAndCalls(counters_, state);
}

json HMCenter::tree() {
  std::lock_guard lock(mutex_);
  json windows = json::array();
  for (auto& w : tree_.windows()) windows.push_back(HMElementToJson(*w));
  return {{"pid", static_cast<int64_t>(getpid())}, {"windows", windows}};
}

std::string HMCenter::load(const HMScenario& scenario) {
  HMTreeEvents events;
  {
    std::lock_guard lock(mutex_);
    // Every window is parsed and checked before the tree is touched, so an early return leaves it
    // unchanged. tree_ finds clashes with what is there, and probe finds ids used twice within the
    // scenario.
    std::vector<std::unique_ptr<HMElement>> windows;
    HMTree probe;
    for (const auto& entry : scenario.windows) {
      auto window = HMElementFromJson(entry, "windows", nullptr);
      if (!window) return "windows: invalid element";
      if (std::string clash = tree_.firstClash(*window); !clash.empty())
        return "windows: id \"" + clash + "\" is already in the tree";
      if (std::string clash = probe.firstClash(*window); !clash.empty())
        return "windows: duplicate id \"" + clash + "\"";
      // Parsed a second time, because probe takes ownership of the first element.
      windows.push_back(HMElementFromJson(entry, "windows", nullptr));
      probe.addWindow(std::move(window));
    }
    for (auto& window : windows) {
      // Counted before the move empties window; after it, only the pointer from addWindow is
      // usable.
      int64_t notifications = HMCountNotifications(*window, false);
      HMElement* added = tree_.addWindow(std::move(window));
      counters_->delivered.fetch_add(notifications);
      events.push_back({added->handle, "AXWindowCreated"});
      events.push_back({added->handle, "AXCreated"});
      // Alerts inside are announced the way new ones are.
      HMForEachInSubtree(*added, [&](HMElement& e) {
        if (e.notification) events.push_back({e.handle, "AXLayoutChanged"});
      });
    }
    deliverLocked(scenario.notifications, events);
    storeChanged_ = true;
  }
  persist();
  dispatch(events);
  return {};
}

void HMCenter::deliver(const std::vector<HMScenarioNotification>& notifications) {
  HMTreeEvents events;
  {
    // persist and dispatch take locks of their own, and persist takes mutex_ again, so both must
    // wait until this block ends.
    std::lock_guard lock(mutex_);
    deliverLocked(notifications, events);
    storeChanged_ = true;
  }
  persist();
  dispatch(events);
}

void HMCenter::deliverLocked(const std::vector<HMScenarioNotification>& notifications, HMTreeEvents& events) {
  for (const auto& wanted : notifications) {
    // Each copy gets its own uid: a count of 3 with nextUid_ at 7 stores 7, 8 and 9. A count of 0
    // stores nothing.
    for (int64_t i = 0; i < wanted.count; ++i) {
      HMStoredNotification n = HMStoredNotificationFrom(nextUid_++, wanted);
      store_.push_back(n);
      counters_->delivered.fetch_add(1);
      // During re-presentation a new notification is only stored, and tick draws it in its turn
      // after the older ones.
      if (!representing_ && presentable(n.app) > 0) presentLocked(n, events);
    }
  }
}

void HMCenter::persist() {
  // One writer at a time, and each writes the newest store: a snapshot taken
  // under the tree's lock, written after it is let go.
  std::lock_guard writing(persistMutex_);
  json store;
  {
    std::lock_guard lock(mutex_);
    if (!storeChanged_) return;
    // Cleared under the same lock as the snapshot, so a change made during the write sets it again
    // and is written next time.
    storeChanged_ = false;
    json notifications = json::array();
    for (const auto& n : store_) notifications.push_back(n.toJson());
    json windows = json::array();
    for (auto& w : tree_.windows()) {
      // A window with a uid is drawn anew from its stored notification at start, and saving it as
      // well would bring it back twice. One being dismissed must not return after a restart.
      if (w->prunable || w->notificationUid != 0 || w->dismissing) continue;
      windows.push_back(HMElementToJson(*w, true));
    }
    // nextUid is saved by itself, because the notifications with the highest uids may already be
    // gone.
    store = {{"nextUid", nextUid_}, {"notifications", notifications}, {"windows", windows}};
  }
  // The next change writes it again; until then a restart would lose it.
  if (!HMWriteJsonFile(storePath_, store))
    std::fprintf(stderr, "hmsim: cannot write %s\n", storePath_.c_str());
}

void HMCenter::tick() {
  HMTreeEvents events;
  const double now = HMSteadyClockSeconds();
  {
    std::lock_guard lock(mutex_);
    for (auto it = removals_.begin(); it != removals_.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      // The element may have left earlier; then only the entry is dropped.
      if (HMElement* e = tree_.byHandle(it->second)) HMRemoveWithPruning(tree_, e, events);
      it = removals_.erase(it);
    }
    expireLocked(events);
    if (representing_ && now >= nextGroupAt_) {
      int shown = 0;
      for (const auto& n : store_) {
        if (shown == kRepresentGroup) break;
        // Those already drawn or over their app's limit are passed over without using up the
        // group.
        if (presented_.count(n.uid) || presentable(n.app) <= 0) continue;
        presentLocked(n, events);
        ++shown;
      }
      // A pass that draws nothing ends the re-presentation, even if some stay hidden by the limit.
      // From then on deliveries are drawn at once.
      if (shown == 0) representing_ = false;
      nextGroupAt_ = now + settings_.representDelay;
    }
  }
  dispatch(events);
  persist();
  // Looks into the spool at most every 0.05 seconds. nextSpoolScan_ is used outside mutex_, so
  // tick must not run on two threads at once.
  if (now >= nextSpoolScan_) {
    nextSpoolScan_ = now + 0.05;
    takeSpool();
  }
}

// Requests that other processes left in <root>/spool, delivered when due
// (also when the process that made them has ended long ago).
void HMCenter::takeSpool() {
  const std::string& dir = spoolPath_;
  DIR* listing = opendir(dir.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    // A name needs something before the ending. Files renamed to .json.taken no longer match, so
    // they are not picked up again.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
  }
  closedir(listing);
  // readdir promises no order. Sorting is by characters, so 10.json comes before 9.json.
  std::sort(names.begin(), names.end());
  double now = HMWallClockSeconds();
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    auto request = HMReadJsonFile(path);
    if (!request || !request->is_object()) {
      unlink(path.c_str());
      continue;
    }
    // Without a deliverAt the request is due at once; one that is not yet due stays for a later
    // scan.
    if (request->value("deliverAt", 0.0) > now) continue;
    std::string taken = path + ".taken";
    // The rename claims the request: if it fails, for instance because another process took the
    // file first, the request is skipped. A process that ends after this point leaves the .taken
    // file behind, so the request is not delivered twice.
    if (rename(path.c_str(), taken.c_str()) != 0) continue;
    std::vector<HMScenarioNotification> batch;
    if (auto it = request->find("notifications"); it != request->end() && it->is_array())
      for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        HMScenarioNotification wanted;
        wanted.app = entry.value("app", std::string("App"));
        wanted.bundle = entry.value("bundle", std::string());
        wanted.title = entry.value("title", std::string());
        wanted.body = entry.value("body", std::string());
        // Limits what one entry can add: -4 becomes 0 and delivers nothing, 250000 becomes 100000.
        wanted.count = std::clamp<int64_t>(entry.value("count", int64_t{1}), 0, 100000);
        wanted.stack = entry.value("stack", false);
        batch.push_back(wanted);
      }
    deliver(batch);
    unlink(taken.c_str());
  }
}

// count is not carried over, since deliverLocked calls this once per copy. Without expireAfter,
// expiresAt keeps its default. The lower bound of 1e-9 keeps a set time above 0, which
// expireLocked would take for no expiry; even a hugely negative expireAfter is thus due at the
// next tick.
HMStoredNotification HMStoredNotificationFrom(uint64_t uid, const HMScenarioNotification& wanted) {
  HMStoredNotification n;
  n.uid = uid;
  n.app = wanted.app;
  n.bundle = wanted.bundle;
  n.title = wanted.title;
  n.body = wanted.body;
  n.stack = wanted.stack;
  n.alert = wanted.alert;
  n.closeResult = wanted.closeResult;
  // Wall clock from delivery: the time it leaves holds across restarts.
  if (wanted.expireAfter) n.expiresAt = std::max(HMWallClockSeconds() + *wanted.expireAfter, 1e-9);
  n.buttons = wanted.buttons;
  n.actions = wanted.actions;
  n.stackStyle = wanted.stackStyle;
  return n;
}

// With no center running nothing is drawn, so presented is 0 and all that remains is hidden: 4
// stored notifications and a saved window holding 2 give 6 for both. A missing or unusable store
// counts as 0, and window entries that do not parse are skipped.
json HMOfflineState(HMSimCounters* c) {
  int64_t remaining = 0;
  if (auto stored = HMReadJsonFile(HMSimFile("store.json")); stored && stored->is_object()) {
    if (auto it = stored->find("notifications"); it != stored->end() && it->is_array())
      remaining += static_cast<int64_t>(it->size());
    if (auto it = stored->find("windows"); it != stored->end() && it->is_array())
      for (const auto& entry : *it)
        if (auto window = HMElementFromJson(entry, "windows", nullptr))
          remaining += HMCountNotifications(*window, false);
  }
  json state = {{"ncPid", 0},
                {"notifications",
                 {{"delivered", c ? c->delivered.load() : 0},
                  {"presented", 0},
                  {"hidden", remaining},
                  {"remaining", remaining}}}};
  // Without counters the state has no journal, calls or timing, and delivered is 0.
  if (!c) return state;
  return journalAndCalls(c, state);
}
