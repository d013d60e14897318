/*
 * Builds the accessibility elements of a notification column in several layouts, chosen by profile
 * name, and takes them apart again. Presenting a notification makes any missing containers, finds
 * a free slot, adds the element with its texts and actions, and appends events to the caller's
 * list. Removal climbs from the element and drops the containers, stacks and headings that no
 * longer hold a notification. Presenting and pruning depend on the same flags (notification,
 * stack, prunable, app), so a new kind of element must set them to fit both. Stored notifications
 * are also converted to and from JSON here.
 */
#include "simulator/Profiles.h"

#include <cmath>
#include <memory>
#include <set>

using json = nlohmann::ordered_json;

namespace {

// Slots repeat every kPitch; with a height of 72 that leaves a gap of 8 between neighbours. The
// column spans x 1080 to 1424, inside the panel's 1064 to 1440.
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

// The text goes into the value, where notification groups carry theirs in the description.
std::unique_ptr<HMElement> staticText(const std::string& id, const std::string& text,
                                      std::array<double, 4> frame) {
  auto e = make(id, "AXStaticText", "text", frame);
  e->value = text;
  return e;
}

// An empty part is left out together with its separator: app "Mail", no title and body "Hi" give
// "Mail, Hi".
std::string joinedDescription(const HMStoredNotification& n) {
  std::string out;
  for (const std::string* part : {&n.app, &n.title, &n.body}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ", ";
    out += *part;
  }
  return out;
}

// Call it only after the element is in the tree, because a null parent is what marks a window. A
// window reports AXWindowCreated first; anything else ends with a change of its parent's children.
void created(HMElement* element, HMTreeEvents& events) {
  if (!element->parent) events.push_back({element->handle, "AXWindowCreated"});
  events.push_back({element->handle, "AXCreated"});
  if (element->parent) events.push_back({element->parent->handle, "AXChildrenChanged"});
}

// The chain of profile containers below the window, made on first use.
struct Level {
  // A fixed id, by which ensureChain finds the container again instead of making a second one.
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

// Walks down from the window, makes only the levels that are missing, and returns the deepest one,
// which takes the notifications. The new levels are prunable, so HMRemoveWithPruning can take the
// chain down once it is empty.
HMElement* ensureChain(HMTree& tree, const std::vector<Level>& levels, const HMProfileWords& words,
                       HMTreeEvents& events) {
  HMElement* parent = nullptr;
  for (size_t i = 0; i < levels.size(); ++i) {
    HMElement* found = tree.byId(levels[i].id);
    if (!found) {
      auto e =
          make(levels[i].id, levels[i].role, levels[i].roleDescription, {kPanelX, kPanelY, kPanelW, kPanelH});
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

// Slot 0 starts at 35 and slot 2 at 35 + 2 * 80 = 195.
double slotY(int index) { return kTop + index * kPitch; }

// The first slot no drawn element of the column uses, so two live
// notifications never share a frame.
int freeSlot(const std::vector<HMElement*>& roots) {
  std::set<int> used;
  for (HMElement* root : roots)
    HMForEachInSubtree(*root, [&](HMElement& e) {
      // An element takes a slot only if its x is exactly the column's. Layers of a collapsed stack
      // are inset by 4, so their stack alone counts. The y is turned back into an index: 115 gives
      // (115 - 35) / 80 = 1.
      if (e.frame && (*e.frame)[0] == kColumnX && (e.notification || e.stack || !e.app.empty()))
        used.insert(static_cast<int>(std::lround(((*e.frame)[1] - kTop) / kPitch)));
    });
  // Gaps are filled from the top: with slots 0 and 2 in use the result is 1.
  int slot = 0;
  while (used.count(slot)) ++slot;
  return slot;
}

// The effect of a notification's own close control.
HMEffect closeEffect(const HMStoredNotification& n) {
  // Only the presence of closeResult is tested, so a stored 0 also replaces the dismissal by a
  // code effect.
  if (n.closeResult) return {HMEffectKind::code, *n.closeResult};
  return {HMEffectKind::dismiss, 0};
}

// The app's own custom actions, each a decoy when performed.
void addAppActions(HMElement& e, const HMStoredNotification& n) {
  for (const std::string& name : n.actions) e.actions.push_back({HMCustomActionName(name), {HMEffectKind::decoy, 0}});
}

// The app's own labelled controls, small, along the notification's bottom right.
void addAppButtons(HMElement& e, const std::string& id, const HMStoredNotification& n, double y) {
  // Placed from right to left, 48 wide on a step of 52: the first button starts at 1080 + 344 - 8
  // - 52 = 1364, the second at 1312.
  double x = kColumnX + kWidth - 8;
  for (size_t i = 0; i < n.buttons.size(); ++i) {
    x -= 52;
    auto b = make(id + "-app" + std::to_string(i), n.buttons[i].role,
                  n.buttons[i].role == "AXButton" ? "button" : "control", {x, y + kHeight - 26, 48, 20});
    b->description = n.buttons[i].label;
    if (n.buttons[i].role == "AXCheckBox") b->value = 0;
    b->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
    e.list(HMList::children).push_back({std::move(b), {}});
  }
}

// Returns a detached element that the caller must add. index is a slot from freeSlot, and the ids
// of the children are built from the group's own id. In the action list the app's actions stand
// between the press and the system's Close and Show Details.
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
  e->actions = {{"AXPress", {HMEffectKind::open, 0}}};
  addAppActions(*e, n);
  // The system's action names are translated, while the app's own go in as stored.
  e->actions.push_back({HMCustomActionName(words.text("Close")), closeEffect(n)});
  e->actions.push_back({HMCustomActionName(words.text("Show Details")), {HMEffectKind::decoy, 0}});
  if (withImage) {
    auto icon = make(id + "-icon", "AXImage", "image", {kColumnX + 10, y + 14, 32, 32});
    icon->description = n.app;
    e->list(HMList::children).push_back({std::move(icon), {}});
  }
  double x = kColumnX + 52;
  int line = 0;
  for (auto [suffix, text] :
       {std::pair{"-app", &n.app}, std::pair{"-title", &n.title}, std::pair{"-body", &n.body}}) {
    // line moves on only for a text that exists, so a missing title leaves no hole: app and body
    // then sit at y + 8 and y + 26.
    if (text->empty()) continue;
    e->list(HMList::children)
        .push_back({staticText(id + suffix, *text, {x, y + 8 + 18 * line++, kWidth - 62, 16}), {}});
  }
  addAppButtons(*e, id, n, y);
  return e;
}

// Here each notification is a window of its own. Closing is a real button rather than a custom
// action, and the window itself has no AXPress. The app's name appears only in the joined
// description, not as a text of its own.
std::unique_ptr<HMElement> catalinaWindow(HMTree& tree, const HMProfileWords& words,
                                          const HMStoredNotification& n, int index) {
  double y = slotY(index);
  std::string id = tree.freshId("n" + std::to_string(n.uid));
  auto w = make(id, "AXWindow", "system dialog", {kColumnX, y, kWidth, kHeight});
  // The alert flag changes nothing but this subrole.
  w->subrole = n.alert ? "AXNotificationCenterAlert" : "AXNotificationCenterBanner";
  w->description = joinedDescription(n);
  w->notification = true;
  w->notificationUid = n.uid;
  w->app = n.app;
  addAppActions(*w, n);
  auto& children = w->list(HMList::children);
  int line = 0;
  for (auto [suffix, text] : {std::pair{"-title", &n.title}, std::pair{"-body", &n.body}}) {
    if (text->empty()) continue;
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
  // The test is on the app's exact display name, not on its bundle.
  if (n.app == "Messages") {
    auto reply = make(id + "-reply", "AXButton", "button", {kColumnX + kWidth - 80, y + 40, 72, 24});
    reply->description = words.text("Reply");
    reply->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
    children.push_back({std::move(reply), {}});
  }
  addAppButtons(*w, id, n, y);
  return w;
}

// Stacks drawn in another style than the usual one say so in their identifier.
std::string stackIdentifier(const std::string& style) { return style == "expanded" ? "" : "stack-" + style; }

// The app's stack in a list container, made on first use.
HMElement* ensureStack(HMTree& tree, const HMProfileWords& words, HMElement* list, const std::string& app,
                       const std::string& style, HMTreeEvents& events) {
  for (HMElement* child : tree.entries(*list, HMList::children))
    if (child->stack && child->prunable && child->app == app && child->identifier == stackIdentifier(style))
      return child;
  // The whole list is searched, since stacks and loose notifications share one column. An app can
  // hold one stack per style, because the lookup above compares the identifier too.
  int index = freeSlot({list});
  auto s = make(tree.freshId("stack-" + app), "AXGroup", "group", {kColumnX, slotY(index), kWidth, kHeight});
  s->subrole = "AXNotificationCenterAlertStack";
  s->description = app;
  s->stack = true;
  s->prunable = true;
  s->app = app;
  s->identifier = stackIdentifier(style);
  // Clear All is the only action here with a real effect; the press is a decoy.
  s->actions = {{"AXPress", {HMEffectKind::decoy, 0}},
                {HMCustomActionName(words.text("Clear All")), {HMEffectKind::clearAll, 0}}};
  HMElement* added = tree.addChild(list, std::move(s));
  created(added, events);
  return added;
}

// One notification of a collapsed stack: a layer without controls (the top
// one shows the texts), or in a described stack one line of its summary.
std::unique_ptr<HMElement> stackLayer(HMTree& tree, const HMStoredNotification& n, HMElement& stack) {
  // The stack must have a frame, as ensureStack gives it.
  const std::array<double, 4> frame = *stack.frame;
  // Counted before this layer is added, so only the first one in gets the texts. Notifications
  // still being dismissed count as present.
  const bool top = HMCountNotifications(stack, true) == 0;
  std::string id = tree.freshId("n" + std::to_string(n.uid));
  std::unique_ptr<HMElement> e;
  if (n.stackStyle == "described") {
    // This line of text is itself marked as the notification below, so it is counted and removed
    // like a full group.
    e = staticText(id, n.title, {frame[0] + 52, frame[1] + 28, kWidth - 62, 16});
  } else {
    e = make(id, "AXGroup", "group", {frame[0] + 4, frame[1] + 4, frame[2] - 8, frame[3]});
    if (top)
      for (auto [suffix, text] : {std::pair{"-title", &n.title}, std::pair{"-body", &n.body}})
        if (!text->empty())
          e->list(HMList::children).push_back({staticText(id + suffix, *text, {frame[0] + 52, frame[1] + 8, 200, 16}), {}});
  }
  e->notification = true;
  e->notificationUid = n.uid;
  e->app = n.app;
  return e;
}

HMElement* presentInList(HMTree& tree, const HMProfileWords& words, HMElement* list,
                         const HMStoredNotification& n, bool withImage, HMTreeEvents& events) {
  // A style other than expanded has no effect unless the notification also asks for a stack.
  if (n.stack && n.stackStyle != "expanded") {
    HMElement* stack = ensureStack(tree, words, list, n.app, n.stackStyle, events);
    HMElement* added = tree.addChild(stack, stackLayer(tree, n, *stack));
    // Counted after the addition, so a second notification from Mail gives "Mail, 2
    // notifications".
    if (n.stackStyle == "described")
      stack->description = n.app + ", " + std::to_string(HMCountNotifications(*stack, true)) + " notifications";
    return added;
  }
  HMElement* parent = n.stack ? ensureStack(tree, words, list, n.app, "expanded", events) : list;
  // Must follow ensureStack, because an expanded stack takes a slot itself: in an empty column the
  // stack gets slot 0 and its first notification slot 1.
  int index = freeSlot({list});
  return tree.addChild(parent, alertGroup(tree, words, n, index, withImage));
}

// Sequoia: per app a heading and a small close button, then its notifications.
HMElement* presentInSections(HMTree& tree, const HMProfileWords& words, HMElement* scroll,
                             const HMStoredNotification& n, HMTreeEvents& events) {
  auto& children = scroll->list(HMList::children);
  // SIZE_MAX stands for an app that has no section yet. The last match wins, so a new notification
  // goes behind the earlier ones of its app: with the heading at 0, the button at 1 and one
  // notification at 2, it is inserted at 3.
  size_t insertAt = SIZE_MAX;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].owned && children[i].owned->app == n.app) insertAt = i + 1;
  if (insertAt == SIZE_MAX) {
    // Heading and close button share one row, but only the heading lies at the column's x and so
    // holds the slot. Both carry the app's name, by which later notifications find this section.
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
    // Both new items are in the list by now, so its size is the place right behind them.
    insertAt = children.size();
  }
  return tree.addChild(scroll, alertGroup(tree, words, n, freeSlot({scroll}), true), HMList::children,
                       insertAt);
}

// Recognised by what it is not: it has an app but is no notification, stack or container. Buttons
// from addAppButtons leave app empty and so do not pass. Setting app on another kind of button
// would make pruning treat it as part of a section.
bool isSectionItem(const HMElement& e) {
  return !e.app.empty() && !e.notification && !e.stack && !e.prunable && e.notificationUid == 0 &&
         (e.role == "AXHeading" || e.role == "AXButton");
}

}  // namespace

// The conditional fields are left out at their defaults, and fromJson puts the same defaults back:
// no closeResult, no expiry, empty lists and the "expanded" style.
json HMStoredNotification::toJson() const {
  json out = {{"uid", uid},     {"app", app},    {"bundle", bundle},
              {"title", title}, {"body", body},  {"identifier", identifier},
              {"stack", stack}, {"alert", alert}};
  if (closeResult) out["closeResult"] = *closeResult;
  if (expiresAt > 0) out["expiresAt"] = expiresAt;
  if (!buttons.empty()) {
    json list = json::array();
    for (const HMAppControl& b : buttons) list.push_back({{"label", b.label}, {"role", b.role}});
    out["buttons"] = list;
  }
  if (!actions.empty()) out["actions"] = actions;
  if (stackStyle != "expanded") out["stackStyle"] = stackStyle;
  return out;
}

// Missing keys take defaults, a closeResult that is not an integer is ignored, and list entries of
// the wrong type are skipped. The plain fields are stricter: value() throws if j is not an object
// or a key that is present has the wrong type.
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
  n.expiresAt = j.value("expiresAt", 0.0);
  if (auto it = j.find("buttons"); it != j.end() && it->is_array())
    for (const auto& b : *it)
      if (b.is_object()) n.buttons.push_back({b.value("label", std::string()), b.value("role", std::string("AXButton"))});
  if (auto it = j.find("actions"); it != j.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_string()) n.actions.push_back(a.get<std::string>());
  n.stackStyle = j.value("stackStyle", std::string("expanded"));
  return n;
}

// The name has three lines; for "Close" the first is "Name:Close". Target and selector are fixed
// text.
std::string HMCustomActionName(const std::string& name) {
  return "Name:" + name + "\nTarget:0x0\nSelector:(null)";
}

// Pruning passes true, so a container stays until the last notification on its way out has really
// been removed.
int HMCountNotifications(HMElement& element, bool includeDismissing) {
  int count = 0;
  HMForEachInSubtree(element, [&](HMElement& e) {
    if (e.notification && (includeDismissing || !e.dismissing)) ++count;
  });
  return count;
}

// The containers are made before the notification, so their creation events come first in the
// list. A profile name not listed here gets the last layout: the deep chain, without app icons.
HMElement* HMPresentNotification(HMTree& tree, const std::string& profile, const HMProfileWords& words,
                                 const HMStoredNotification& n, HMTreeEvents& events) {
  HMElement* element = nullptr;
  if (profile == "catalina") {
    std::vector<HMElement*> windows;
    // Uid 0 marks a window that is no notification, such as the widgets, so a notification needs
    // another uid to hold its slot.
    for (auto& w : tree.windows())
      if (w->notificationUid != 0) windows.push_back(w.get());
    element = tree.addWindow(catalinaWindow(tree, words, n, freeSlot(windows)));
  } else if (profile == "sonoma") {
    element = presentInList(tree, words, ensureChain(tree, kSonomaChain, words, events), n, true, events);
  } else if (profile == "sequoia") {
    element = presentInSections(tree, words, ensureChain(tree, kDeepChain, words, events), n, events);
  } else {
    element = presentInList(tree, words, ensureChain(tree, kDeepChain, words, events), n, false, events);
  }
  created(element, events);
  events.push_back({element->handle, "AXLayoutChanged"});
  return element;
}

void HMPresentWidgets(HMTree& tree, const HMProfileWords& words, HMTreeEvents& events) {
  // Found by its fixed id, so a second call changes nothing.
  if (tree.byId("nc-widgets")) return;
  // The window is 20 wider than its widgets and spans 700 to 1064, ending where the notification
  // panel begins.
  constexpr double x = 700, w = 344;
  auto window = make("nc-widgets", "AXWindow", "window", {x, kPanelY, w + 20, 500});
  window->identifier = "com.apple.notificationcenter.widgets";
  window->title = words.text("Notification Center");
  window->prunable = true;  // drawn at every start, never kept in the store
  // Widgets set neither notification nor app, so they are not counted and take no slot. Their
  // texts are fixed English; only the window's title is translated.
  auto widget = [&](const std::string& id, const std::string& description, double y) {
    auto g = make(id, "AXGroup", "widget", {x + 10, y, w, 150});
    g->description = description;
    g->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
    return g;
  };
  auto control = [&](const std::string& id, const std::string& role, const std::string& label,
                     std::array<double, 4> frame) {
    auto c = make(id, role, role == "AXButton" ? "button" : "check box", frame);
    c->title = label;
    if (role == "AXCheckBox") c->value = 0;
    c->actions = {{"AXPress", {HMEffectKind::decoy, 0}}};
    return c;
  };
  auto weather = widget("widget-weather", "Weather, Clear, 21°", 40);
  weather->list(HMList::children).push_back({staticText("widget-weather-sky", "Clear", {x + 20, 60, 100, 16}), {}});
  auto calendar = widget("widget-calendar", "Calendar, Office closed", 200);
  calendar->list(HMList::children)
      .push_back({staticText("widget-calendar-day", "Office closed", {x + 20, 220, 200, 16}), {}});
  auto todo = widget("widget-todo", "Reminders, 2 items", 360);
  auto& items = todo->list(HMList::children);
  items.push_back({control("widget-todo-desk", "AXCheckBox", "Clear the desk", {x + 20, 380, 16, 16}), {}});
  items.push_back({control("widget-todo-windows", "AXCheckBox", "Close the windows", {x + 20, 400, 16, 16}), {}});
  items.push_back({control("widget-todo-clear", "AXButton", "Clear", {x + 300, 380, 40, 20}), {}});
  auto& children = window->list(HMList::children);
  children.push_back({std::move(weather), {}});
  children.push_back({std::move(calendar), {}});
  children.push_back({std::move(todo), {}});
  children.push_back({control("widget-edit", "AXButton", "Edit Widgets", {x + 120, 515, 100, 20}), {}});
  // The tree is complete before it is added, so events are recorded for the window alone.
  created(tree.addWindow(std::move(window)), events);
}

// The parent is read and the handle recorded before tree.remove, because the element must not be
// used afterwards. Callers must also drop pointers to its ancestors and section items, which may
// go in the same call.
void HMRemoveWithPruning(HMTree& tree, HMElement* element, HMTreeEvents& events) {
  HMElement* parent = element->parent;
  events.push_back({element->handle, "AXUIElementDestroyed"});
  tree.remove(element);
  while (parent) {
    events.push_back({parent->handle, "AXChildrenChanged"});
    // App headings whose app has no notification left beside them.
    std::vector<HMElement*> orphans;
    // Orphans are collected first and removed in a second loop, so the children do not change
    // while they are being compared.
    for (HMElement* child : tree.entries(*parent, HMList::children)) {
      if (!isSectionItem(*child)) continue;
      // A notification still being dismissed keeps its app's heading, since only the flag and the
      // app are compared.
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
    // Reached only when the container holds no notification. After the last one in Sequoia's
    // layout the heading and button go first, then scroll area, inner group, group and window in
    // turn, until there is no parent left.
    HMElement* up = parent->parent;
    events.push_back({parent->handle, "AXUIElementDestroyed"});
    tree.remove(parent);
    parent = up;
  }
}
