#include "platform/desktop/AtspiTree.h"

#include <atspi/atspi-constants.h>
#include <utility>

namespace hmdesktop {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

Call call(const ObjectRef& object, const char* interface, const char* member,
          std::function<int(sd_bus_message*)> arguments = {}) {
  return {object.bus, object.path, interface, member, std::move(arguments)};
}

// Reads a (so) pair; false on a malformed one.
bool readRef(sd_bus_message* m, ObjectRef* out) {
  const char* bus = nullptr;
  const char* path = nullptr;
  if (sd_bus_message_read(m, "(so)", &bus, &path) < 0 || !bus || !path) return false;
  *out = {bus, path};
  return true;
}

// A reference whose path is the null object ("/org/a11y/atspi/null") names nothing.
bool isNull(const ObjectRef& ref) { return ref.path == "/org/a11y/atspi/null" || ref.bus.empty(); }

// Reads the answer of Properties.Get holding a text; none when the object lacks it.
std::optional<std::string> readTextProperty(const Answer& answer) {
  const char* text = nullptr;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "v", "s", &text) < 0 || !text)
    return std::nullopt;
  return std::string(text);
}

uint64_t readStates(sd_bus_message* m) {
  uint32_t low = 0, high = 0;
  if (sd_bus_message_enter_container(m, 'a', "u") < 0) return 0;
  sd_bus_message_read(m, "u", &low);
  sd_bus_message_read(m, "u", &high);
  sd_bus_message_exit_container(m);
  return (uint64_t(high) << 32) | low;
}

std::vector<std::string> readActionNames(sd_bus_message* m) {
  std::vector<std::string> names;
  if (sd_bus_message_enter_container(m, 'a', "(sss)") < 0) return names;
  const char *name = nullptr, *description = nullptr, *keys = nullptr;
  while (sd_bus_message_read(m, "(sss)", &name, &description, &keys) > 0)
    names.emplace_back(name ? name : "");
  sd_bus_message_exit_container(m);
  return names;
}

std::vector<ObjectRef> readRefs(sd_bus_message* m) {
  std::vector<ObjectRef> refs;
  if (sd_bus_message_enter_container(m, 'a', "(so)") < 0) return refs;
  ObjectRef ref;
  while (readRef(m, &ref))
    if (!isNull(ref)) refs.push_back(ref);
  sd_bus_message_exit_container(m);
  return refs;
}

// The first failure that says something about the object itself.
CallStatus worst(CallStatus a, CallStatus b) {
  auto rank = [](CallStatus s) {
    switch (s) {
      case CallStatus::noBus:
        return 5;
      case CallStatus::gone:
        return 4;
      case CallStatus::timeout:
        return 3;
      case CallStatus::failed:
        return 2;
      default:
        return 0;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

// One call per fact. Every property is read on its own: Qt 5 ends its
// process on Properties.GetAll of the accessible interface.
enum Slot {
  kName,
  kDescription,
  kChildCount,
  kParent,
  kRole,
  kRoleName,
  kState,
  kAccessibleId,
  kExtents,
  kActions,
  kFirstActionName,
  kText,
  kSlots
};

Call propertyCall(const ObjectRef& object, const char* property) {
  return PropertyCall(object.bus, object.path, kAccessible, property);
}

Call actionNameCall(const ObjectRef& object, int32_t index) {
  return call(object, "org.a11y.atspi.Action", "GetName",
              [index](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); });
}

std::optional<std::string> readText(const Answer& answer) {
  const char* text = nullptr;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "s", &text) < 0 || !text) return std::nullopt;
  return std::string(text);
}

}  // namespace

bool HasState(const ObjectFacts& facts, int state) {
  return state >= 0 && state < 64 && (facts.states >> state) & 1;
}

std::vector<FactsResult> ReadFacts(const std::vector<ObjectRef>& objects) {
  std::vector<Call> calls;
  calls.reserve(objects.size() * kSlots);
  for (const ObjectRef& object : objects) {
    calls.push_back(propertyCall(object, "Name"));
    calls.push_back(propertyCall(object, "Description"));
    calls.push_back(propertyCall(object, "ChildCount"));
    calls.push_back(propertyCall(object, "Parent"));
    calls.push_back(call(object, kAccessible, "GetRole"));
    calls.push_back(call(object, kAccessible, "GetRoleName"));
    calls.push_back(call(object, kAccessible, "GetState"));
    // Newer than the rest of the interface: older toolkits lack it.
    calls.push_back(propertyCall(object, "AccessibleId"));
    // Screen coordinates (coordinate type 0).
    calls.push_back(call(object, "org.a11y.atspi.Component", "GetExtents",
                         [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 0u); }));
    calls.push_back(call(object, "org.a11y.atspi.Action", "GetActions"));
    // GetActions gives the names in the desktop's language ("Klicken");
    // GetName gives the toolkit's own ("click"). Nearly every object has one
    // action at most, so the first name comes with the batch.
    calls.push_back(actionNameCall(object, 0));
    calls.push_back(call(object, "org.a11y.atspi.Text", "GetText",
                         [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 0, -1); }));
  }
  std::vector<Answer> answers = CallBatch(Bus::accessibility, calls);
  std::vector<FactsResult> results(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    Answer* a = &answers[i * kSlots];
    FactsResult& result = results[i];
    // The accessible interface is every object's: its failures are the object's.
    CallStatus status = CallStatus::ok;
    for (int slot : {kName, kChildCount, kRole, kState}) status = worst(status, a[slot].status);
    if (status == CallStatus::ok) {
      for (int slot = 0; slot < kSlots; ++slot) {
        if (a[slot].status == CallStatus::ok || a[slot].status == CallStatus::unsupported) continue;
        // A toolkit without the id refuses it in its own words; Qt answers
        // "no such object" for an interface the object lacks.
        if (slot == kAccessibleId && a[slot].status == CallStatus::failed) continue;
        if (slot >= kAccessibleId && a[slot].status == CallStatus::gone) continue;
        status = worst(status, a[slot].status);
      }
    }
    // Unsupported on the accessible interface itself means the object is not one.
    if (status == CallStatus::unsupported) status = CallStatus::gone;
    result.status = status;
    if (status != CallStatus::ok) continue;
    ObjectFacts& facts = result.facts;
    facts.name = readTextProperty(a[kName]).value_or("");
    facts.description = readTextProperty(a[kDescription]).value_or("");
    facts.accessibleId = readTextProperty(a[kAccessibleId]).value_or("");
    sd_bus_message_read(a[kChildCount].reply.get(), "v", "i", &facts.childCount);
    if (a[kParent].reply && sd_bus_message_enter_container(a[kParent].reply.get(), 'v', "(so)") >= 0) {
      ObjectRef parent;
      if (readRef(a[kParent].reply.get(), &parent) && !isNull(parent)) facts.parent = parent;
    }
    sd_bus_message_read(a[kRole].reply.get(), "u", &facts.role);
    const char* roleName = nullptr;
    if (sd_bus_message_read(a[kRoleName].reply.get(), "s", &roleName) >= 0 && roleName)
      facts.roleName = roleName;
    facts.states = readStates(a[kState].reply.get());
    // GTK keeps answering for the objects of a destroyed window, with an
    // empty state set; a live object always has some state (enabled,
    // sensitive, visible...). Either way such an object is gone. The
    // application's root has no states of its own.
    bool root = objects[i].path == kApplicationPath;
    if ((facts.states == 0 && !root) || HasState(facts, ATSPI_STATE_DEFUNCT)) {
      result.status = CallStatus::gone;
      result.facts = ObjectFacts();
      continue;
    }
    if (a[kExtents].reply) {
      Extents e{};
      if (sd_bus_message_read(a[kExtents].reply.get(), "(iiii)", &e.x, &e.y, &e.width, &e.height) >= 0)
        facts.extents = e;
    }
    if (a[kActions].reply) facts.actions = readActionNames(a[kActions].reply.get());
    if (!facts.actions.empty())
      if (auto name = readText(a[kFirstActionName])) facts.actions[0] = *name;
    facts.text = readText(a[kText]);
  }
  // The rare object with several actions: the others' own names in one more batch.
  std::vector<Call> more;
  std::vector<std::pair<size_t, size_t>> targets;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].status != CallStatus::ok) continue;
    for (size_t k = 1; k < results[i].facts.actions.size(); ++k) {
      more.push_back(actionNameCall(objects[i], int32_t(k)));
      targets.emplace_back(i, k);
    }
  }
  std::vector<Answer> names = CallBatch(Bus::accessibility, more);
  for (size_t j = 0; j < names.size(); ++j)
    if (auto name = readText(names[j])) results[targets[j].first].facts.actions[targets[j].second] = *name;
  return results;
}

ChildrenResult ReadChildren(const ObjectRef& object) {
  Answer answer = CallOne(Bus::accessibility, call(object, kAccessible, "GetChildren"));
  ChildrenResult result;
  result.status = answer.status == CallStatus::unsupported ? CallStatus::gone : answer.status;
  if (answer.status == CallStatus::ok) result.children = readRefs(answer.reply.get());
  return result;
}

CallStatus DoAction(const ObjectRef& object, int32_t index) {
  Answer answer = CallOne(Bus::accessibility,
                          call(object, "org.a11y.atspi.Action", "DoAction",
                               [index](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); }));
  if (answer.status != CallStatus::ok) return answer.status;
  int done = 0;
  if (sd_bus_message_read(answer.reply.get(), "b", &done) < 0) return CallStatus::failed;
  return done ? CallStatus::ok : CallStatus::failed;
}

ApplicationsResult ReadApplications() {
  ApplicationsResult result;
  ChildrenResult listed = ReadChildren({"org.a11y.atspi.Registry", kApplicationPath});
  result.status = listed.status;
  if (listed.status != CallStatus::ok) return result;
  for (ObjectRef& root : listed.children)
    result.applications.push_back({root, ProcessOfName(Bus::accessibility, root.bus)});
  return result;
}

}  // namespace hmdesktop
