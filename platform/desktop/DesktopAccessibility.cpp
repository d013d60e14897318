#include "platform/desktop/DesktopAccessibility.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <atspi/atspi-constants.h>

#include "platform/NotificationCenterStrings.h"
#include "platform/RunningApplications.h"
#include "platform/values/Objects.h"
#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/AtspiTree.h"
#include "platform/desktop/MessageCatalog.h"
#include "platform/desktop/NotificationServer.h"
#include "platform/desktop/ServerShape.h"

namespace hmdesktop {

namespace {

using Clock = std::chrono::steady_clock;

// Facts read for one visit serve the reads that follow it: the engine asks
// for an element's attributes one by one, AT-SPI answers them in one batch.
// Short-lived, so a later scan always reads the tree afresh.
constexpr auto kFactsLifetime = std::chrono::milliseconds(50);
// Bounds the cache's memory; store() sweeps when this count is reached.
constexpr size_t kFactsKept = 8192;

// Doubles as the message looked up in the server's catalog, so even a change of case or the full
// stop changes what is looked up.
constexpr const char* kCloseDescription = "Closes the notification.";

// Ordered by pid first, so one process's entries sit side by side and forgetProcess() can erase
// them as a single range.
struct Key {
  pid_t pid;
  uint64_t handle;
  bool operator<(const Key& o) const { return pid != o.pid ? pid < o.pid : handle < o.handle; }
};

// Two-way mapping between AT-SPI objects and numeric handles. Handle n lives at refs_[n - 1], and
// 0 is reserved for an application's root, which is kept per pid in buses_. Object entries are
// never removed, so a handle keeps naming the same object even after that object is gone.
class ObjectTable {
 public:
  // The handle of an object of pid's application (0 for its root).
  uint64_t handleOf(pid_t pid, const ObjectRef& ref) {
    // A root gets no table entry: its bus name is recorded for the pid, replacing an earlier one,
    // and refOf() rebuilds the reference from it.
    if (ref.path == kApplicationPath) {
      std::lock_guard lock(mutex_);
      buses_[pid] = ref.bus;
      return 0;
    }
    // Neither a pid nor a D-Bus name or path contains a newline, so the joined key cannot be
    // ambiguous.
    std::string key = std::to_string(pid) + '\n' + ref.bus + '\n' + ref.path;
    std::lock_guard lock(mutex_);
    // The candidate handle is the size after the push: the first object gets 1 and lands in
    // refs_[0]. For a known object emplace changes nothing and the old handle is returned, so both
    // containers must grow under the same lock.
    auto [it, inserted] = handles_.emplace(key, refs_.size() + 1);
    if (inserted) refs_.push_back(ref);
    return it->second;
  }

  // Empty for a handle never given out, or for a root whose process the registry does not list.
  // The lock is dropped before the registry is asked, so a slow bus does not block other threads'
  // lookups.
  std::optional<ObjectRef> refOf(pid_t pid, uint64_t handle) {
    {
      std::lock_guard lock(mutex_);
      if (handle != 0) {
        if (handle > refs_.size()) return std::nullopt;
        return refs_[handle - 1];
      }
      if (auto it = buses_.find(pid); it != buses_.end()) return ObjectRef{it->second, kApplicationPath};
    }
    // The application's root: found through the registry by its process.
    auto apps = ReadApplications();
    std::optional<ObjectRef> found;
    std::lock_guard lock(mutex_);
    // Remembers the bus name of each listed application with a known pid, not just the wanted one,
    // which spares later root lookups a registry call.
    for (const auto& app : apps.applications) {
      if (app.pid <= 0) continue;
      buses_[app.pid] = app.root.bus;
      if (app.pid == pid) found = app.root;
    }
    return found;
  }

  // Drops only the root's bus name, so the next lookup of handle 0 asks the registry again; object
  // handles stay.
  void forgetApplication(pid_t pid) {
    std::lock_guard lock(mutex_);
    buses_.erase(pid);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, uint64_t> handles_;
  std::vector<ObjectRef> refs_;
  std::map<pid_t, std::string> buses_;
};

// Created on first use and never deleted, so calls made while the program exits still find it.
ObjectTable& objects() {
  static auto* table = new ObjectTable();
  return *table;
}

// What was read of each element a moment ago, per process.
template <typename Value>
class ReadCache {
 public:
  std::optional<Value> fresh(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || Clock::now() - it->second.second > kFactsLifetime) return std::nullopt;
    return it->second.first;
  }
  void store(const Key& key, const Value& value) {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    if (entries_.size() >= kFactsKept) {
      for (auto it = entries_.begin(); it != entries_.end();)
        it = now - it->second.second > kFactsLifetime ? entries_.erase(it) : std::next(it);
      if (entries_.size() >= kFactsKept) entries_.clear();
    }
    entries_[key] = {value, now};
  }
  void forgetProcess(pid_t pid) {
    std::lock_guard lock(mutex_);
    entries_.erase(entries_.lower_bound({pid, 0}), entries_.lower_bound({pid + 1, 0}));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<Key, std::pair<Value, Clock::time_point>> entries_;
};

using FactsCache = ReadCache<ObjectFacts>;

FactsCache& cache() {
  static auto* c = new FactsCache();
  return *c;
}

// A missing bus and a timeout both become "cannot complete", as neither says anything about the
// element itself, whereas a vanished object makes the element invalid. PerformAction replaces the
// "unsupported" code with its own.
AXError codeOf(CallStatus status) {
  switch (status) {
    case CallStatus::ok:
      return kAXErrorSuccess;
    case CallStatus::gone:
      return kAXErrorInvalidUIElement;
    case CallStatus::timeout:
    case CallStatus::noBus:
      return kAXErrorCannotComplete;
    case CallStatus::unsupported:
      return kAXErrorAttributeUnsupported;
    case CallStatus::failed:
      return kAXErrorFailure;
  }
  return kAXErrorFailure;
}

bool isElement(AXUIElementRef element) { return element && element->type == kHMTypeElement; }

// The reference and facts are meaningful only when code is success.
struct Resolved {
  AXError code = kAXErrorSuccess;
  ObjectRef ref;
  ObjectFacts facts;
};

// The element's object and its facts, from the cache when just read.
Resolved resolve(AXUIElementRef element) {
  Resolved out;
  auto ref = objects().refOf(element->pid, element->handle);
  if (!ref) {
    // No application of that process on the bus (or no bus at all).
    out.code = AccessibilityBusAnswers() ? kAXErrorInvalidUIElement : kAXErrorCannotComplete;
    return out;
  }
  out.ref = *ref;
  Key key{element->pid, element->handle};
  if (auto facts = cache().fresh(key)) {
    out.facts = std::move(*facts);
    return out;
  }
  // One object in, one result out, so front() is that object's result.
  FactsResult read = std::move(ReadFacts({*ref}).front());
  if (read.status != CallStatus::ok) {
    // A root that is gone means the remembered bus name is stale; forgetting it lets the next call
    // find the application through the registry.
    if (element->handle == 0 && read.status == CallStatus::gone) objects().forgetApplication(element->pid);
    out.code = codeOf(read.status);
    return out;
  }
  // Only successful reads are cached, so a failed one is tried again on the next call.
  cache().store(key, read.facts);
  out.facts = std::move(read.facts);
  return out;
}

// The notification server and how it draws, asked again now and then: a
// scan asks for it at every element.
constexpr auto kServerLifetime = std::chrono::milliseconds(500);

struct ServerContext {
  pid_t pid = 0;
  ServerShape shape;
  std::vector<std::string> closeNames;  // the close control's text, in English and the server's language
};

std::optional<ServerContext> serverContext() {
  static std::mutex mutex;
  static auto* known = new ServerContext();  // pid 0: none
  static Clock::time_point read;
  std::lock_guard lock(mutex);
  if (read != Clock::time_point() && Clock::now() - read < kServerLifetime) {
    if (known->pid <= 0) return std::nullopt;
    return *known;
  }
  auto server = CurrentNotificationServer();
  read = Clock::now();
  if (!server || server->pid <= 0) {
    *known = ServerContext();
    return std::nullopt;
  }
  if (known->pid == server->pid) return *known;
  ServerContext context{server->pid, ShapeOfServer(ProgramName(server->executable)), {}};
  context.closeNames.push_back(context.shape.closeText);
  Environment environment = ProcessEnvironment(server->pid);
  if (environment.empty()) environment = OwnEnvironment();
  if (!context.shape.domain.empty()) {
    auto translated = Translate(context.shape.domain, context.shape.closeText, CatalogLanguages(environment),
                                {"/usr/share/locale", "/usr/local/share/locale"});
    if (translated && !translated->empty()) context.closeNames.push_back(*translated);
  }
  *known = context;
  return context;
}

// An object's children with their facts, read once for the reads that
// follow: whether it is a bubble, which child is its close control.
using ListingCache = ReadCache<Listing>;

ListingCache& listings() {
  static auto* c = new ListingCache();
  return *c;
}

// The object's children and their facts; a failed read of the list is its
// code. Fresh asks the bus whatever was read before: a children list read
// for the engine always shows the tree as it is now.
AXError listingOf(pid_t pid, uint64_t handle, const ObjectRef& ref, const ObjectFacts& facts, Listing* out,
                  bool fresh = false) {
  if (auto listing = fresh ? std::nullopt : listings().fresh({pid, handle})) {
    *out = std::move(*listing);
    return kAXErrorSuccess;
  }
  Listing listing;
  listing.object = facts;
  listing.topLevel = facts.parent && facts.parent->path == kApplicationPath;
  // The application's count comes with its facts, which may be older than
  // its newest window.
  if (facts.childCount != 0 || handle == 0) {
    ChildrenResult listed = ReadChildren(ref);
    if (listed.status != CallStatus::ok) return codeOf(listed.status);
    listing.facts = ReadFacts(listed.children);
    listing.children = std::move(listed.children);
  }
  for (size_t i = 0; i < listing.children.size(); ++i)
    if (listing.facts[i].status == CallStatus::ok)
      cache().store({pid, objects().handleOf(pid, listing.children[i])}, listing.facts[i].facts);
  listings().store({pid, handle}, listing);
  *out = std::move(listing);
  return kAXErrorSuccess;
}

bool isBubble(const ServerContext& server, AXUIElementRef element, const Resolved& r) {
  if (element->pid != server.pid || element->handle == 0) return false;
  if (server.shape.bubble == BubbleForm::topLevelWindow) {
    Listing alone;
    alone.object = r.facts;
    alone.topLevel = r.facts.parent && r.facts.parent->path == kApplicationPath;
    return IsBubble(server.shape, alone, server.closeNames);
  }
  Listing listing;
  if (listingOf(element->pid, element->handle, r.ref, r.facts, &listing) != kAXErrorSuccess) return false;
  return IsBubble(server.shape, listing, server.closeNames);
}

// Whether the object is the server's own close control of its bubble,
// judged by what the server draws around it, never by its name alone.
bool isServerClose(const ServerContext& server, AXUIElementRef element, const Resolved& r) {
  if (element->pid != server.pid || r.facts.role != ATSPI_ROLE_PUSH_BUTTON) return false;
  if (server.shape.close == CloseForm::byDescription)
    return DescribedAsClose(server.shape, r.facts, server.closeNames);
  if (!r.facts.parent) return false;
  const uint64_t parent = objects().handleOf(element->pid, *r.facts.parent);
  ObjectFacts parentFacts;
  if (auto cached = cache().fresh({element->pid, parent})) {
    parentFacts = std::move(*cached);
  } else {
    FactsResult read = std::move(ReadFacts({*r.facts.parent}).front());
    if (read.status != CallStatus::ok) return false;
    parentFacts = std::move(read.facts);
    cache().store({element->pid, parent}, parentFacts);
  }
  Listing bubble;
  if (listingOf(element->pid, parent, *r.facts.parent, parentFacts, &bubble) != kAXErrorSuccess) return false;
  const std::optional<size_t> close = CloseControlAmong(server.shape, bubble, server.closeNames);
  return close && bubble.children[*close] == r.ref;
}

// Whether the element is the server's close control drawn as a glyph.
bool isGlyphClose(AXUIElementRef element, const Resolved& r) {
  auto server = serverContext();
  return server && server->shape.close == CloseForm::byNameBesideLabels && element->pid == server->pid &&
         isServerClose(*server, element, r);
}

// On the server's bubbles only its own close control is pressed: every
// other button there answers the sending application.
bool pressWithheld(AXUIElementRef element, const Resolved& r) {
  auto server = serverContext();
  return server && element->pid == server->pid && !isServerClose(*server, element, r);
}

// Shared by roleOf() and the subrole check, so a role added here becomes an AXWindow and can also
// count as a notification bubble.
bool isWindowRole(uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_DIALOG:
      return true;
    default:
      return false;
  }
}

// Returns a non-empty literal even for unlisted roles, so AXRole has a value for each object that
// resolves.
const char* roleOf(uint32_t role) {
  if (isWindowRole(role)) return "AXWindow";
  switch (role) {
    case ATSPI_ROLE_APPLICATION:
      return "AXApplication";
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
      return "AXGroup";
    case ATSPI_ROLE_PUSH_BUTTON:
      return "AXButton";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
      return "AXStaticText";
    case ATSPI_ROLE_HEADING:
      return "AXHeading";
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_IMAGE:
      return "AXImage";
    case ATSPI_ROLE_MENU:
      return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
      return "AXMenuItem";
    case ATSPI_ROLE_MENU_BAR:
      return "AXMenuBar";
    case ATSPI_ROLE_SCROLL_PANE:
      return "AXScrollArea";
    default:
      return "AXUnknown";
  }
}

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through untouched,
// whatever the locale.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool isPressAction(const std::string& name) {
  std::string l = lower(name);
  return l == "click" || l == "press" || l == "activate";
}

// The platform's names for the object's actions: the first press-like one
// becomes AXPress, the others keep their own names.
std::vector<std::string> actionNamesOf(const ObjectFacts& facts) {
  // Actions "click", "press" and "show-menu" give AXPress and "show-menu": later press-like names
  // are dropped, and so are empty ones. Positions here therefore differ from the AT-SPI action
  // indexes, which is why PerformAction searches the raw list.
  std::vector<std::string> names;
  bool pressed = false;
  for (const auto& action : facts.actions) {
    if (isPressAction(action)) {
      if (!pressed) names.push_back("AXPress");
      pressed = true;
      continue;
    }
    if (!action.empty()) names.push_back(action);
  }
  return names;
}

// An empty string becomes null, which CopyAttribute reports as "no value". Otherwise the caller
// owns the new string.
CFTypeRef text(const std::string& value) {
  return value.empty() ? nullptr : CFTypeRef(CFStringCreateWithUTF8(value));
}

bool hasFrame(const ObjectFacts& facts) {
  // Objects that are not on screen report INT_MIN for both coordinates.
  return facts.extents && facts.extents->x != INT_MIN && facts.extents->y != INT_MIN;
}

std::string identifierOf(const ObjectFacts& facts, const ObjectRef& ref) {
  if (!facts.accessibleId.empty()) return facts.accessibleId;
  // No id of its own: the object's path tells one object from its look-alikes
  // (one bubble replacing another that reads the same).
  auto slash = ref.path.rfind('/');
  // A path ending in "/accessible/57" gives "atspi:57"; a path without a slash is used whole.
  return "atspi:" + (slash == std::string::npos ? ref.path : ref.path.substr(slash + 1));
}

// The object's showing children as new elements of pid.
AXError children(pid_t pid, uint64_t handle, const ObjectRef& ref, const ObjectFacts& facts, CFTypeRef* value) {
  Listing listing;
  if (AXError code = listingOf(pid, handle, ref, facts, &listing, true); code != kAXErrorSuccess) return code;
  std::vector<CFTypeRef> elements;
  for (size_t i = 0; i < listing.children.size(); ++i) {
    // A child that vanished between the two calls is simply not there.
    if (listing.facts[i].status != CallStatus::ok) continue;
    if (!HasState(listing.facts[i].facts, ATSPI_STATE_SHOWING)) continue;
    elements.push_back(HMInternElement(pid, objects().handleOf(pid, listing.children[i])));
  }
  *value = CFArrayCreate(elements);
  for (CFTypeRef e : elements) CFRelease(e);
  return kAXErrorSuccess;
}

}  // namespace

AXError CopyAttribute(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) {
  if (!isElement(element) || !value || attribute.empty()) return kAXErrorIllegalArgument;
  *value = nullptr;
  Resolved r = resolve(element);
  if (r.code != kAXErrorSuccess) return r.code;
  const ObjectFacts& f = r.facts;
  const bool application = element->handle == 0;
  CFTypeRef result = nullptr;
  if (attribute == "AXRole") {
    result = text(roleOf(f.role));
  } else if (attribute == "AXSubrole") {
    auto server = serverContext();
    if (!server || server->pid != element->pid) return kAXErrorAttributeUnsupported;
    if (isServerClose(*server, element, r))
      result = text("AXCloseButton");
    else if (isBubble(*server, element, r))
      result = text("AXNotificationCenterAlert");
    else
      return kAXErrorAttributeUnsupported;
  } else if (attribute == "AXRoleDescription") {
    result = text(f.roleName);
  } else if (attribute == "AXTitle") {
    // A label's name is its text, which AXValue already gives.
    if (f.text && *f.text == f.name) return kAXErrorNoValue;
    // A close control drawn as a glyph ("x") has no words: its subrole says what it is.
    if (isGlyphClose(element, r)) return kAXErrorNoValue;
    result = text(f.name);
  } else if (attribute == "AXDescription") {
    result = text(f.description);
  } else if (attribute == "AXValue") {
    if (!f.text) return kAXErrorAttributeUnsupported;
    result = text(*f.text);
  } else if (attribute == "AXIdentifier") {
    if (application) return kAXErrorAttributeUnsupported;
    result = text(identifierOf(f, r.ref));
  } else if (attribute == "AXPosition" || attribute == "AXSize") {
    if (!hasFrame(f)) return kAXErrorAttributeUnsupported;
    const Extents& e = *f.extents;
    result = attribute == "AXPosition" ? CFTypeRef(AXValueCreatePoint({double(e.x), double(e.y)}))
                                       : CFTypeRef(AXValueCreateSize({double(e.width), double(e.height)}));
  } else if (attribute == "AXChildren" || (application && attribute == "AXWindows")) {
    if (f.childCount == 0 && !application) {
      *value = CFArrayCreate({});
      return kAXErrorSuccess;
    }
    return children(element->pid, element->handle, r.ref, f, value);
  } else if (attribute == "AXParent") {
    if (!f.parent) return kAXErrorNoValue;
    uint64_t handle = objects().handleOf(element->pid, *f.parent);
    result = HMInternElement(element->pid, handle);
  } else if (attribute == "AXEnabled") {
    result = CFBooleanCreate(HasState(f, ATSPI_STATE_SENSITIVE));
  } else {
    return kAXErrorAttributeUnsupported;
  }
  if (!result) return kAXErrorNoValue;
  *value = result;
  return kAXErrorSuccess;
}

AXError CopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  if (!isElement(element) || !names) return kAXErrorIllegalArgument;
  *names = nullptr;
  Resolved r = resolve(element);
  if (r.code != kAXErrorSuccess) return r.code;
  std::vector<std::string> actions = actionNamesOf(r.facts);
  if (std::find(actions.begin(), actions.end(), "AXPress") != actions.end() && pressWithheld(element, r))
    actions.erase(std::find(actions.begin(), actions.end(), "AXPress"));
  std::vector<CFTypeRef> list;
  for (const auto& name : actions) list.push_back(CFStringCreateWithUTF8(name));
  *names = CFArrayCreate(list);
  for (CFTypeRef entry : list) CFRelease(entry);
  return kAXErrorSuccess;
}

AXError PerformAction(AXUIElementRef element, std::string_view action) {
  if (!isElement(element) || action.empty()) return kAXErrorIllegalArgument;
  Resolved r = resolve(element);
  if (r.code != kAXErrorSuccess) return r.code;
  int32_t index = -1;
  for (size_t i = 0; i < r.facts.actions.size() && index < 0; ++i) {
    const std::string& name = r.facts.actions[i];
    if (action == "AXPress" ? isPressAction(name) : name == action) index = int32_t(i);
  }
  if (index < 0) return kAXErrorActionUnsupported;
  // Judged again at the press: the tree may have changed since it was read.
  if (action == "AXPress" && pressWithheld(element, r)) return kAXErrorActionUnsupported;
  CallStatus status = DoAction(r.ref, index);
  // What was read before the press says nothing about the tree after it: a
  // wait that follows the server's events rescans within the facts' lifetime.
  cache().forgetProcess(element->pid);
  listings().forgetProcess(element->pid);
  return status == CallStatus::unsupported ? kAXErrorActionUnsupported : codeOf(status);
}

uint64_t HandleOfObject(pid_t pid, const ObjectRef& object) { return objects().handleOf(pid, object); }

std::optional<ObjectRef> ObjectOfHandle(pid_t pid, uint64_t handle) { return objects().refOf(pid, handle); }

// Asks the registry for its whole application list, so this is a real round trip; an empty list
// still counts as an answer.
bool AccessibilityBusAnswers() { return ReadApplications().status == CallStatus::ok; }

bool AccessibilitySwitchOn() {
  Answer answer =
      CallOne(Bus::session, PropertyCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled"));
  int enabled = 0;
  return answer.reply && sd_bus_message_read(answer.reply.get(), "v", "b", &enabled) > 0 && enabled;
}

bool AccessibilityEnabled() { return AccessibilitySwitchOn() && AccessibilityBusAnswers(); }

std::optional<HMRunningApplication> NotificationCenterApplication() {
  auto server = CurrentNotificationServer();
  if (!server || server->pid <= 0) return std::nullopt;
  auto apps = ReadApplications();
  for (const auto& app : apps.applications) {
    if (app.pid != server->pid) continue;
    objects().handleOf(app.pid, app.root);
    auto start = HMProcessStartTime(server->pid);
    if (!start) return std::nullopt;
    std::string name = server->name.empty() ? ProgramName(server->executable) : server->name;
    return HMRunningApplication(server->pid, std::string(kHMNotificationCenterBundleIdentifier), name, *start);
  }
  return std::nullopt;
}

// The lowercased English phrase comes first and is returned even without a server; a translation
// follows when one is found.
std::vector<std::string> ServerCloseWords() {
  std::vector<std::string> words = {lower(kCloseDescription)};
  auto server = CurrentNotificationServer();
  if (!server || server->executable.empty()) return words;
  // The server may run in another language than this process, so its own environment chooses the
  // catalog; ours is the fallback when that comes back empty.
  Environment environment = ProcessEnvironment(server->pid);
  if (environment.empty()) environment = OwnEnvironment();
  auto translated =
      Translate(ProgramName(server->executable), kCloseDescription, CatalogLanguages(environment),
                {"/usr/share/locale", "/usr/local/share/locale"});
  if (translated && !translated->empty()) words.push_back(*translated);
  return words;
}

std::string ServerNote() {
  auto server = CurrentNotificationServer();
  if (!server) return {};
  const std::string& program = server->program;
  std::string note = "desktop server=" + (program.empty() ? std::string("?") : program) + " name=\"" +
                     server->name + "\" version=" + (server->version.empty() ? "?" : server->version);
  // The route a run takes.
  if (auto route = RouteByNumber(*server))
    note += " route=" + route->name;
  else if (program == "dunst")
    note += " route=close-all";
  else if (NotificationCenterApplication() || !AccessibilityEnabled())
    note += " route=tree";
  else
    note += " route=none cannot-clear=no accessibility tree and no request that closes its notifications";
  return note;
}

void SetMessagingTimeout(float seconds) {
  constexpr uint64_t kDefaultMicros = 6'000'000;
  // Converts seconds to microseconds in double: 0.25 becomes 250000. Zero, negative and NaN values
  // fail the comparison and select the 6 s default.
  SetMessagingTimeoutMicros(seconds > 0 ? static_cast<uint64_t>(double(seconds) * 1e6) : kDefaultMicros);
}

}  // namespace hmdesktop
