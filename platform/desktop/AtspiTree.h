// The AT-SPI objects of a desktop's applications, read over the
// accessibility bus: one object's facts in one batch of calls, children,
// actions, the registry's applications.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/desktop/AtspiBus.h"

namespace hmdesktop {

// An accessible object: its application's unique name on the accessibility
// bus and its object path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool operator==(const ObjectRef&) const = default;
};

inline constexpr const char* kApplicationPath = "/org/a11y/atspi/accessible/root";

struct Extents {
  int32_t x, y, width, height;
};

// What one batch of calls tells about an object. Interfaces the object does
// not offer leave their fields empty.
struct ObjectFacts {
  uint32_t role = 0;
  std::string roleName;
  std::string name;
  std::string description;
  std::string accessibleId;
  std::optional<ObjectRef> parent;
  int32_t childCount = 0;
  uint64_t states = 0;  // bit n: AT-SPI state n
  std::optional<Extents> extents;
  std::vector<std::string> actions;
  std::optional<std::string> text;
};

struct FactsResult {
  CallStatus status = CallStatus::failed;
  ObjectFacts facts;
};

// Every fact of each object, all objects' calls sent at once.
std::vector<FactsResult> ReadFacts(const std::vector<ObjectRef>& objects);

struct ChildrenResult {
  CallStatus status = CallStatus::failed;
  std::vector<ObjectRef> children;
};
ChildrenResult ReadChildren(const ObjectRef& object);

// Performs the action with that index; ok once the object took it.
CallStatus DoAction(const ObjectRef& object, int32_t index);

// The applications the registry knows, each with its process id (0 when the
// bus does not say).
struct Application {
  ObjectRef root;
  pid_t pid;
};
struct ApplicationsResult {
  CallStatus status = CallStatus::failed;
  std::vector<Application> applications;
};
ApplicationsResult ReadApplications();

bool HasState(const ObjectFacts& facts, int state);

}  // namespace hmdesktop
