// A client of the accessibility interface in its own process, for tests
// that need a second (trusted or untrusted) caller.
//
//   axprobe trusted [--prompt]          trusted=true|false
//   axprobe codes PID                   the code of every kind of call, as JSON
//   axprobe dump PID                    the tree as read through the interface, as JSON
//   axprobe press PID DESCRIPTION ACTION   presses the first element so described
//   axprobe observe PID NAME SECONDS    one line per event
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ax/AXHelpers.h"
#include "tests/ax/AxReaders.h"

namespace {

using json = nlohmann::ordered_json;

// Collects the readable attributes of one element. A text attribute that gives no string is left
// out instead of written as empty, so a reader of the dump can tell absent from blank.
json describe(AXUIElementRef e) {
  json out;
  for (const char* name :
       {"AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXDescription", "AXValue", "AXIdentifier"}) {
    if (auto text = HMStringAttribute(e, name)) out[name] = *text;
  }
  CGRect frame = HMFrameForElement(e);
  // A null rectangle stands for an element without a usable frame, and its key is left out.
  if (!CGRectIsNull(frame))
    out["frame"] = {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
  out["actions"] = HMActionNames(e);
  return out;
}

std::vector<HMElementRef> children(AXUIElementRef e, const char* attribute) {
  return axtest::Elements(e, attribute);
}

// Depth first, in tree order; each element with its children.
json dump(AXUIElementRef e) {
  // Each level makes its own calls for attributes and children, so a dump is not one atomic
  // snapshot: a tree that changes meanwhile can show a mix of old and new.
  json out = describe(e);
  json list = json::array();
  for (auto& child : children(e, "AXChildren")) list.push_back(dump(child.get()));
  if (!list.empty()) out["children"] = list;
  return out;
}

// Searches breadth first from the windows and stops at the first exact match, so of several equal
// descriptions the one nearest the top wins. An element without a description does not match, not
// even an empty search text. Gives an empty reference when nothing fits.
HMElementRef find(AXUIElementRef root, const std::string& description) {
  std::deque<HMElementRef> queue;
  for (auto& w : children(root, "AXWindows")) queue.push_back(w);
  while (!queue.empty()) {
    HMElementRef e = queue.front();
    queue.pop_front();
    if (HMStringAttribute(e.get(), "AXDescription") == description) return e;
    for (auto& child : children(e.get(), "AXChildren")) queue.push_back(child);
  }
  return {};
}

void onEvent(AXObserverRef, AXUIElementRef element, CFStringRef name, void*) {
  std::printf("%s role=%s desc=%s\n", CFStringGetUTF8(name).c_str(),
              HMStringAttribute(element, "AXRole").value_or("").c_str(),
              HMStringAttribute(element, "AXDescription").value_or("").c_str());
  // Output to a pipe is buffered in blocks, so without the flush a parent process would see the
  // events only when the probe ends.
  std::fflush(stdout);
}

}  // namespace

// Exit code 2 means wrong usage, 1 that the target was not found or the observer not created.
// Codes of the accessibility calls themselves are printed, so a refused press still exits with 0.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  if (command == "trusted") {
    bool prompt = args.size() > 1 && args[1] == "--prompt";
    std::printf("trusted=%s\n", AXIsProcessTrustedWithOptions(prompt) ? "true" : "false");
    return 0;
  }
  if (args.size() < 2) return 2;
  pid_t pid = static_cast<pid_t>(std::atoi(args[1].c_str()));
  HMElementRef app = HMElementRef::adopt(AXUIElementCreateApplication(pid));
  if (command == "codes") {
    json out;
    CFTypeRef value = nullptr;
    out["copyAttribute"] = AXUIElementCopyAttributeValue(app.get(), "AXWindows", &value);
    if (value) CFRelease(value);
    CFArrayRef names = nullptr;
    out["copyActionNames"] = AXUIElementCopyActionNames(app.get(), &names);
    // The temporary takes over the copied array and releases it at the end of the statement.
    HMArrayRef::adopt(names);
    out["performAction"] = AXUIElementPerformAction(app.get(), "AXPress");
    AXObserverRef observer = nullptr;
    out["observerCreate"] = AXObserverCreate(pid, onEvent, &observer);
    // Without an observer there is nothing to add to, so "observerAdd" is missing from the output
    // when creation fails, as it does for an untrusted caller.
    if (observer) {
      out["observerAdd"] = AXObserverAddNotification(observer, app.get(), "AXLayoutChanged", nullptr);
      CFRelease(reinterpret_cast<CFTypeRef>(observer));
    }
    std::printf("%s\n", out.dump().c_str());
    return 0;
  }
  if (command == "dump") {
    json windows = json::array();
    for (auto& w : children(app.get(), "AXWindows")) windows.push_back(dump(w.get()));
    std::printf("%s\n", windows.dump().c_str());
    return 0;
  }
  // A wrong number of arguments falls through to the usage code at the end.
  if (command == "press" && args.size() == 4) {
    HMElementRef target = find(app.get(), args[2]);
    if (!target) {
      std::printf("notfound\n");
      return 1;
    }
    std::printf("%d\n", AXUIElementPerformAction(target.get(), args[3]));
    return 0;
  }
  if (command == "observe" && args.size() == 4) {
    AXObserverRef observer = nullptr;
    AXError code = AXObserverCreate(pid, onEvent, &observer);
    if (code != kAXErrorSuccess) {
      std::printf("create %d\n", code);
      return 1;
    }
    // Printed and flushed before the loop starts, so a parent can wait for this line before it
    // causes events.
    std::printf("add %d\n", AXObserverAddNotification(observer, app.get(), args[2], nullptr));
    std::fflush(stdout);
    // The callback is delivered through this source, so it has to be on the run loop before the
    // loop runs.
    CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, std::atof(args[3].c_str()));
    CFRelease(reinterpret_cast<CFTypeRef>(observer));
    return 0;
  }
  return 2;
}
