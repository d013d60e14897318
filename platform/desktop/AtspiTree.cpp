#include "platform/desktop/AtspiTree.h"

#include <cerrno>
#include <utility>

#include <atspi/atspi-constants.h>

namespace hmdesktop {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

Call call(const ObjectRef& object, const char* interface, const char* member,
          std::function<int(sd_bus_message*)> arguments = {}) {
  return {object.bus, object.path, interface, member, std::move(arguments)};
}

// Reads a (so) pair: 1 when read, 0 at the end of its array, negative on a
// malformed one.
int readRef(sd_bus_message* m, ObjectRef* out) {
  const char* bus = nullptr;
  const char* path = nullptr;
  const int r = sd_bus_message_read(m, "(so)", &bus, &path);
  if (r <= 0) return r;
  if (!bus || !path) return -EBADMSG;
  *out = {bus, path};
  return 1;
}

// A reference whose path is the null object ("/org/a11y/atspi/null") names nothing.
bool isNull(const ObjectRef& ref) { return ref.path == "/org/a11y/atspi/null" || ref.bus.empty(); }

// The readers below clear *ok on an answer they cannot read: a malformed
// answer is a failed read, never an empty value.

// The answer of Properties.Get holding a text; none when the object lacks it.
std::optional<std::string> readTextProperty(const Answer& answer, bool* ok) {
  if (!answer.reply) return std::nullopt;
  const char* text = nullptr;
  if (sd_bus_message_read(answer.reply.get(), "v", "s", &text) <= 0 || !text) {
    *ok = false;
    return std::nullopt;
  }
  return std::string(text);
}

uint64_t readStates(sd_bus_message* m, bool* ok) {
  uint32_t low = 0, high = 0;
  if (sd_bus_message_enter_container(m, 'a', "u") <= 0 || sd_bus_message_read(m, "u", &low) <= 0 ||
      sd_bus_message_read(m, "u", &high) <= 0 || sd_bus_message_exit_container(m) < 0) {
    *ok = false;
    return 0;
  }
  return (uint64_t(high) << 32) | low;
}

std::vector<std::string> readActionNames(sd_bus_message* m, bool* ok) {
  std::vector<std::string> names;
  if (sd_bus_message_enter_container(m, 'a', "(sss)") <= 0) {
    *ok = false;
    return names;
  }
  const char *name = nullptr, *description = nullptr, *keys = nullptr;
  int r = 0;
  while ((r = sd_bus_message_read(m, "(sss)", &name, &description, &keys)) > 0) names.emplace_back(name ? name : "");
  if (r < 0 || sd_bus_message_exit_container(m) < 0) *ok = false;
  return names;
}

std::vector<ObjectRef> readRefs(sd_bus_message* m, bool* ok) {
  std::vector<ObjectRef> refs;
  if (sd_bus_message_enter_container(m, 'a', "(so)") <= 0) {
    *ok = false;
    return refs;
  }
  ObjectRef ref;
  int r = 0;
  while ((r = readRef(m, &ref)) > 0)
    if (!isNull(ref)) refs.push_back(ref);
  if (r < 0 || sd_bus_message_exit_container(m) < 0) *ok = false;
  return refs;
}

// The first failure that says something about the object itself.
CallStatus worst(CallStatus a, CallStatus b) {
  // On equal ranks the first argument stays. Timeout followed by gone gives gone, and gone
  // followed by timeout stays gone.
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

std::optional<std::string> readText(const Answer& answer, bool* ok) {
  if (!answer.reply) return std::nullopt;
  const char* text = nullptr;
  if (sd_bus_message_read(answer.reply.get(), "s", &text) <= 0 || !text) {
    *ok = false;
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

bool HasState(const ObjectFacts& facts, int state) {
  // The range test comes first because shifting a 64-bit value by a negative count or by 64 and
  // more is undefined.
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
    bool ok = true;
    facts.name = readTextProperty(a[kName], &ok).value_or("");
    facts.description = readTextProperty(a[kDescription], &ok).value_or("");
    facts.accessibleId = readTextProperty(a[kAccessibleId], &ok).value_or("");
    if (sd_bus_message_read(a[kChildCount].reply.get(), "v", "i", &facts.childCount) <= 0) ok = false;
    if (a[kParent].reply) {
      ObjectRef parent;
      if (sd_bus_message_enter_container(a[kParent].reply.get(), 'v', "(so)") <= 0 ||
          readRef(a[kParent].reply.get(), &parent) <= 0)
        ok = false;
      else if (!isNull(parent))
        facts.parent = parent;
    }
    if (sd_bus_message_read(a[kRole].reply.get(), "u", &facts.role) <= 0) ok = false;
    facts.roleName = readText(a[kRoleName], &ok).value_or("");
    facts.states = readStates(a[kState].reply.get(), &ok);
    if (a[kExtents].reply) {
      Extents e{};
      if (sd_bus_message_read(a[kExtents].reply.get(), "(iiii)", &e.x, &e.y, &e.width, &e.height) > 0)
        facts.extents = e;
      else
        ok = false;
    }
    if (a[kActions].reply) facts.actions = readActionNames(a[kActions].reply.get(), &ok);
    if (auto name = readText(a[kFirstActionName], &ok); name && !facts.actions.empty()) facts.actions[0] = *name;
    facts.text = readText(a[kText], &ok);
    if (!ok) {
      result.status = CallStatus::failed;
      result.facts = ObjectFacts();
      continue;
    }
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
  for (size_t j = 0; j < names.size(); ++j) {
    FactsResult& result = results[targets[j].first];
    if (result.status != CallStatus::ok) continue;
    bool ok = true;
    if (auto name = readText(names[j], &ok)) result.facts.actions[targets[j].second] = *name;
    if (!ok) {
      result.status = CallStatus::failed;
      result.facts = ObjectFacts();
    }
  }
  return results;
}

ChildrenResult ReadChildren(const ObjectRef& object) {
  Answer answer = CallOne(Bus::accessibility, call(object, kAccessible, "GetChildren"));
  ChildrenResult result;
  result.status = answer.status == CallStatus::unsupported ? CallStatus::gone : answer.status;
  if (answer.status != CallStatus::ok) return result;
  bool ok = true;
  result.children = readRefs(answer.reply.get(), &ok);
  if (!ok) {
    result.status = CallStatus::failed;
    result.children.clear();
  }
  return result;
}

CallStatus DoAction(const ObjectRef& object, int32_t index) {
  Answer answer = CallOne(Bus::accessibility,
                          call(object, "org.a11y.atspi.Action", "DoAction",
                               [index](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); }));
  if (answer.status != CallStatus::ok) return answer.status;
  int done = 0;
  if (sd_bus_message_read(answer.reply.get(), "b", &done) <= 0) return CallStatus::failed;
  return done ? CallStatus::ok : CallStatus::failed;
}

ApplicationsResult ReadApplications() {
  ApplicationsResult result;
  // The registry's children are the root objects of the applications. A root whose process can't
  // be found is still listed, with process id 0.
  ChildrenResult listed = ReadChildren({"org.a11y.atspi.Registry", kApplicationPath});
  result.status = listed.status;
  if (listed.status != CallStatus::ok) return result;
  for (ObjectRef& root : listed.children)
    result.applications.push_back({root, ProcessOfName(Bus::accessibility, root.bus)});
  return result;
}

}  // namespace hmdesktop
