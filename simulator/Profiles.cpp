/*
 * Turns a stored notification into accessibility elements arranged as the chosen profile lays them
 * out, and takes such elements out again. HMPresentNotification finds or builds the containers,
 * picks a free slot in the column and attaches the new element; HMRemoveWithPruning walks upward
 * from a removed element and drops what it leaves empty. Both append to the caller's event list in
 * the order the tree changes. They share state only through the tree: ids find containers, while
 * the app, stack and prunable fields tie headings and stacks to their notifications.
 */
#include "simulator/Profiles.h"

#include <cmath>
#include <memory>
#include <set>

using json = nlohmann::ordered_json;

namespace {

// Slots are kPitch apart and kHeight tall, which leaves a gap of 8. Slot 2 starts at 35 + 2 * 80 =
// 195.
constexpr double kColumnX = 1080, kWidth = 344, kHeight = 72, kPitch = 80, kTop = 35;
constexpr double kPanelX = 1064, kPanelY = 25, kPanelW = 376, kPanelH = 875;

std::unique_ptr<HMElement> make(const std::string& id, const std::string& role,
                                const std::string& roleDescription, std::array<double, 4> frame) {
  auto e = std::make_unique<HMElement>();
  e->id = id;
  e->role = role;
  e->roleDescription = roleDescription;
  e->frame = frame;
  return e;
}

std::unique_ptr<HMElement> staticText(const std::string& id, const std::string& text,
                                      std::array<double, 4> frame) {
  auto e = make(id, "AXStaticText", "text", frame);
  e->value = text;
  return e;
}

// Empty parts leave no stray separator: app "Mail", no title and body "Hi" give "Mail, Hi".
std::string joinedDescription(const HMStoredNotification& n) {
  std::string out;
  for (const std::string* part : {&n.app, &n.title, &n.body}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ", ";
    out += *part;
  }
  return out;
}

// Call this after the element is attached, since its parent decides the events: a window gets
// AXWindowCreated before AXCreated, a child gets AXCreated and then AXChildrenChanged on its
// parent.
void created(HMElement* element, HMTreeEvents& events) {
  if (!element->parent) events.push_back({element->handle, "AXWindowCreated"});
  events.push_back({element->handle, "AXCreated"});
  if (element->parent) events.push_back({element->parent->handle, "AXChildrenChanged"});
}

// The chain of profile containers below the window, made on first use.
struct Level {
  const char* id;
  const char* role;
  const char* roleDescription;
};

// Sonoma: window > group > scroll area > group; Sequoia and Tahoe:
// window > group > group > scroll area.
const std::vector<Level> kSonomaChain = {{"nc-window", "AXWindow", "system dialog"},
                                         {"nc-group", "AXGroup", "group"},
                                         {"nc-scroll", "AXScrollArea", "scroll area"},
                                         {"nc-list", "AXGroup", "group"}};
const std::vector<Level> kDeepChain = {{"nc-window", "AXWindow", "system dialog"},
                                       {"nc-group", "AXGroup", "group"},
                                       {"nc-inner", "AXGroup", "group"},
                                       {"nc-scroll", "AXScrollArea", "scroll area"}};

// Walks the levels from the window inward and returns the innermost container, where notifications
// go. Levels are looked up by id, so later notifications reuse them and only newly made ones add
// events.
HMElement* ensureChain(HMTree& tree, const std::vector<Level>& levels, const HMProfileWords& words,
                       HMTreeEvents& events) {
  HMElement* parent = nullptr;
  for (size_t i = 0; i < levels.size(); ++i) {
    HMElement* found = tree.byId(levels[i].id);
    if (!found) {
      auto e =
          make(levels[i].id, levels[i].role, levels[i].roleDescription, {kPanelX, kPanelY, kPanelW, kPanelH});
      // Lets HMRemoveWithPruning take the container away once no notification is left below it.
      e->prunable = true;
      if (i == 0) {
        e->title = words.text("Notification Center");
        e->subrole = "AXSystemDialog";
      }
      found = parent ? tree.addChild(parent, std::move(e)) : tree.addWindow(std::move(e));
      created(found, events);
    }
    parent = found;
  }
  return parent;
}

double slotY(int index) { return kTop + index * kPitch; }

// The first slot no drawn element of the column uses, so two live
// notifications never share a frame.
int freeSlot(const std::vector<HMElement*>& roots) {
  std::set<int> used;
  for (HMElement* root : roots)
    HMForEachInSubtree(*root, [&](HMElement& e) {
      // Only elements at the column's left edge take a slot. A heading does, as it has an app and
      // sits at kColumnX; its close button at x 1400 does not, nor do icons and texts, which are
      // inset. The y is turned back into an index: frames at 35 and 195 use slots 0 and 2, so the
      // result is 1.
      if (e.frame && (*e.frame)[0] == kColumnX && (e.notification || e.stack || !e.app.empty()))
        used.insert(static_cast<int>(std::lround(((*e.frame)[1] - kTop) / kPitch)));
    });
  int slot = 0;
  while (used.count(slot)) ++slot;
  return slot;
}

// The effect of a notification's own close control.
HMEffect closeEffect(const HMStoredNotification& n) {
  // The optional is tested, not its value, so a stored result of 0 also replaces the dismissal.
  if (n.closeResult) return {HMEffectKind::code, *n.closeResult};
  return {HMEffectKind::dismiss, 0};
}

// Builds the alert without attaching it; the caller adds it and reports its events. The three
// actions belong to the group itself, with no button elements.
std::unique_ptr<HMElement> alertGroup(HMTree& tree, const HMProfileWords& words,
                                      const HMStoredNotification& n, int index, bool withImage) {
  double y = slotY(index);
  std::string id = tree.freshId("n" + std::to_string(n.uid));
  auto e = make(id, "AXGroup", "group", {kColumnX, y, kWidth, kHeight});
  e->subrole = "AXNotificationCenterAlert";
  e->description = joinedDescription(n);
  e->notification = true;
  e->notificationUid = n.uid;
  e->app = n.app;
  e->actions = {{"AXPress", {HMEffectKind::open, 0}},
                {HMCustomActionName(words.text("Close")), closeEffect(n)},
                {HMCustomActionName(words.text("Show Details")), {HMEffectKind::decoy, 0}}};
  if (withImage) {
    auto icon = make(id + "-icon", "AXImage", "image", {kColumnX + 10, y + 14, 32, 32});
    icon->description = n.app;
    e->list(HMList::children).push_back({std::move(icon), {}});
  }
  double x = kColumnX + 52;
  int line = 0;
  // line advances only for texts that are drawn, so an empty one leaves no gap: without a title,
  // the app is at y + 8 and the body at y + 26. The texts keep their x when there is no icon.
  for (auto [suffix, text] :
       {std::pair{"-app", &n.app}, std::pair{"-title", &n.title}, std::pair{"-body", &n.body}}) {
    if (text->empty()) continue;
    e->list(HMList::children)
        .push_back({staticText(id + suffix, *text, {x, y + 8 + 18 * line++, kWidth - 62, 16}), {}});
  }
  return e;
}

// Here every notification is a window of its own, with real buttons in place of custom actions.
// The app name appears in the description but not as a text line. The window is not prunable, as
// it is the notification and goes when that is removed.
std::unique_ptr<HMElement> catalinaWindow(HMTree& tree, const HMProfileWords& words,
                                          const HMStoredNotification& n, int index) {
  double y = slotY(index);
  std::string id = tree.freshId("n" + std::to_string(n.uid));
  auto w = make(id, "AXWindow", "system dialog", {kColumnX, y, kWidth, kHeight});
  w->subrole = n.alert ? "AXNotificationCenterAlert" : "AXNotificationCenterBanner";
  w->description = joinedDescription(n);
  w->notification = true;
  w->notificationUid = n.uid;
  w->app = n.app;
  auto& children = w->list(HMList::children);
  int line = 0;
  for (auto [suffix, text] : {std::pair{"-title", &n.title}, std::pair{"-body", &n.body}}) {
    if (text->empty()) continue;
    // The width of 204 ends the text at x 1336, just before the right-hand buttons at 1344.
    children.push_back(
        {staticText(id + suffix, *text, {kColumnX + 52, y + 10 + 20 * line++, kWidth - 140, 16}), {}});
  }
  auto close = make(id + "-close", "AXButton", "button", {kColumnX - 6, y - 6, 18, 18});
  close->description = words.text("Close");
  close->actions = {{"AXPress", closeEffect(n)}};
  children.push_back({std::move(close), {}});
  auto options = make(id + "-options", "AXButton", "button", {kColumnX + kWidth - 80, y + 8, 72, 24});
  options->description = words.text("Options");
  options->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
  children.push_back({std::move(options), {}});
  if (n.app == "Messages") {
    auto reply = make(id + "-reply", "AXButton", "button", {kColumnX + kWidth - 80, y + 40, 72, 24});
    reply->description = words.text("Reply");
    reply->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
    children.push_back({std::move(reply), {}});
  }
  return w;
}

// The app's stack in a list container, made on first use.
HMElement* ensureStack(HMTree& tree, const HMProfileWords& words, HMElement* list, const std::string& app,
                       HMTreeEvents& events) {
  // Both flags are needed for a match: a stack that is not marked prunable is passed over and a
  // new one is made beside it.
  for (HMElement* child : tree.entries(*list, HMList::children))
    if (child->stack && child->prunable && child->app == app) return child;
  int index = freeSlot({list});
  auto s = make(tree.freshId("stack-" + app), "AXGroup", "group", {kColumnX, slotY(index), kWidth, kHeight});
  s->subrole = "AXNotificationCenterAlertStack";
  s->description = app;
  s->stack = true;
  s->prunable = true;
  s->app = app;
  s->actions = {{"AXPress", {HMEffectKind::decoy, 0}},
                {HMCustomActionName(words.text("Clear All")), {HMEffectKind::clearAll, 0}}};
  HMElement* added = tree.addChild(list, std::move(s));
  created(added, events);
  return added;
}

HMElement* presentInList(HMTree& tree, const HMProfileWords& words, HMElement* list,
                         const HMStoredNotification& n, bool withImage, HMTreeEvents& events) {
  // The stack must exist before the slot is chosen, because it takes a slot too. In an empty list
  // the stack gets slot 0 (y 35) and its first notification slot 1 (y 115).
  HMElement* parent = n.stack ? ensureStack(tree, words, list, n.app, events) : list;
  int index = freeSlot({list});
  return tree.addChild(parent, alertGroup(tree, words, n, index, withImage));
}

// Sequoia: per app a heading and a small close button, then its notifications.
HMElement* presentInSections(HMTree& tree, const HMProfileWords& words, HMElement* scroll,
                             const HMStoredNotification& n, HMTreeEvents& events) {
  auto& children = scroll->list(HMList::children);
  // SIZE_MAX means that the app has no section yet. Otherwise the new notification goes right
  // after the last owned child of that app: with heading A, close A, A1, heading B, close B, B1, a
  // new one for A goes in at index 3.
  size_t insertAt = SIZE_MAX;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].owned && children[i].owned->app == n.app) insertAt = i + 1;
  if (insertAt == SIZE_MAX) {
    // Heading and close button share this one slot. The notification's slot is looked up again
    // below, once the heading is in the tree, so the two do not overlap.
    double y = slotY(freeSlot({scroll}));
    auto heading = make(tree.freshId("heading-" + n.app), "AXHeading", "heading", {kColumnX, y, 200, 20});
    heading->title = n.app;
    heading->app = n.app;
    auto close =
        make(tree.freshId("clear-" + n.app), "AXButton", "button", {kColumnX + kWidth - 24, y, 20, 20});
    close->description = words.text("Close");
    close->app = n.app;
    close->actions = {{"AXPress", {HMEffectKind::clearApp, 0}}};
    created(tree.addChild(scroll, std::move(heading)), events);
    created(tree.addChild(scroll, std::move(close)), events);
    // children refers to the live list, so its size now counts the heading and button just added.
    insertAt = children.size();
  }
  return tree.addChild(scroll, alertGroup(tree, words, n, freeSlot({scroll}), true), HMList::children,
                       insertAt);
}

// Recognizes the heading and close button of presentInSections by their fields, since their ids
// vary by app. The other tests keep notifications, stacks and containers from being taken for
// orphans.
bool isSectionItem(const HMElement& e) {
  return !e.app.empty() && !e.notification && !e.stack && !e.prunable && e.notificationUid == 0 &&
         (e.role == "AXHeading" || e.role == "AXButton");
}

}  // namespace

json HMStoredNotification::toJson() const {
  json out = {{"uid", uid},     {"app", app},    {"bundle", bundle},
              {"title", title}, {"body", body},  {"identifier", identifier},
              {"stack", stack}, {"alert", alert}};
  // Written only when set, so that fromJson can tell "no result" from a result of 0.
  if (closeResult) out["closeResult"] = *closeResult;
  return out;
}

// Missing keys take the defaults given here. A key of the wrong type makes value() throw, except
// closeResult, which is ignored unless it is an integer.
HMStoredNotification HMStoredNotification::fromJson(const json& j) {
  HMStoredNotification n;
  n.uid = j.value("uid", uint64_t{0});
  n.app = j.value("app", std::string("App"));
  n.bundle = j.value("bundle", std::string());
  n.title = j.value("title", std::string());
  n.body = j.value("body", std::string());
  n.identifier = j.value("identifier", std::string());
  n.stack = j.value("stack", false);
  n.alert = j.value("alert", false);
  if (auto it = j.find("closeResult"); it != j.end() && it->is_number_integer())
    n.closeResult = it->get<int>();
  return n;
}

std::string HMCustomActionName(const std::string& name) {
  return "Name:" + name + "\nTarget:0x0\nSelector:(null)";
}

// A notification being dismissed is still in the tree. Pruning counts it, so its containers stay
// until it is really removed; a caller that wants only the live ones passes false.
int HMCountNotifications(HMElement& element, bool includeDismissing) {
  int count = 0;
  HMForEachInSubtree(element, [&](HMElement& e) {
    if (e.notification && (includeDismissing || !e.dismissing)) ++count;
  });
  return count;
}

HMElement* HMPresentNotification(HMTree& tree, const std::string& profile, const HMProfileWords& words,
                                 const HMStoredNotification& n, HMTreeEvents& events) {
  HMElement* element = nullptr;
  if (profile == "catalina") {
    // Each window is its own root here, so the slot search spans all windows that carry a
    // notification uid. Other windows do not take up slots.
    std::vector<HMElement*> windows;
    for (auto& w : tree.windows())
      if (w->notificationUid != 0) windows.push_back(w.get());
    element = tree.addWindow(catalinaWindow(tree, words, n, freeSlot(windows)));
  } else if (profile == "sonoma") {
    element = presentInList(tree, words, ensureChain(tree, kSonomaChain, words, events), n, true, events);
  } else if (profile == "sequoia") {
    element = presentInSections(tree, words, ensureChain(tree, kDeepChain, words, events), n, events);
  } else {
    // Any other profile name ends here too, so names must be checked before the call.
    element = presentInList(tree, words, ensureChain(tree, kDeepChain, words, events), n, false, events);
  }
  // Events for new containers, stacks and headings are already in the list, so a parent is
  // announced before its child. AXLayoutChanged closes the sequence.
  created(element, events);
  events.push_back({element->handle, "AXLayoutChanged"});
  return element;
}

void HMRemoveWithPruning(HMTree& tree, HMElement* element, HMTreeEvents& events) {
  // The parent and the handle are read before tree.remove, as element must not be used after it.
  HMElement* parent = element->parent;
  events.push_back({element->handle, "AXUIElementDestroyed"});
  tree.remove(element);
  while (parent) {
    events.push_back({parent->handle, "AXChildrenChanged"});
    // App headings whose app has no notification left beside them.
    std::vector<HMElement*> orphans;
    // A notification of the same app directly beside the heading keeps it, even one being
    // dismissed. Orphans are collected first and removed afterwards, so the list is not changed
    // while it is walked.
    for (HMElement* child : tree.entries(*parent, HMList::children)) {
      if (!isSectionItem(*child)) continue;
      bool used = false;
      for (HMElement* sibling : tree.entries(*parent, HMList::children))
        used = used || (sibling->notification && sibling->app == child->app);
      if (!used) orphans.push_back(child);
    }
    for (HMElement* orphan : orphans) {
      events.push_back({orphan->handle, "AXUIElementDestroyed"});
      tree.remove(orphan);
    }
    // A stack whose last notification left goes with its controls, however it was emptied.
    if (!(parent->prunable || parent->stack) || HMCountNotifications(*parent, true) > 0) break;
    // Reached only for a stack or prunable container with no notification left. The next round
    // reports the change on its parent. Removing the last Sonoma notification thus takes nc-list,
    // nc-scroll, nc-group and nc-window in that order, and the window's null parent ends the loop.
    HMElement* up = parent->parent;
    events.push_back({parent->handle, "AXUIElementDestroyed"});
    tree.remove(parent);
    parent = up;
  }
}
