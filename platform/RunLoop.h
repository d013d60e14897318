// A small run loop for the command-line modes, shaped like the platform's.
//
// Sources are file descriptors with a handler that runs on the thread whose
// loop serves them. Every thread has its own loop; the main thread's loop is
// also reachable from other threads (CFRunLoopGetMain). Inside the Qt
// application the main loop hands its sources to Qt's event loop instead
// (HMSetMainRunLoopDriver), so the same sources work there.
#pragma once

#include <functional>
#include <memory>

struct HMRunLoop;
struct HMRunLoopSource;
using CFRunLoopRef = HMRunLoop*;
using CFRunLoopSourceRef = HMRunLoopSource*;

// Only the default mode exists; it is accepted for the platform's shape.
inline constexpr const char* kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";

CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();

// A source that calls onReadable (on the serving thread) whenever fd is readable.
// The source does not own the fd. A loop that lists a source holds it until
// the source is removed.
std::shared_ptr<HMRunLoopSource> HMRunLoopSourceCreate(int fd, std::function<void()> onReadable);
// The same, owning fd: it is closed when the last holder lets the source go,
// so a connection released while a loop still lists it closes on removal.
std::shared_ptr<HMRunLoopSource> HMRunLoopSourceAdoptingFd(int fd, std::function<void()> onReadable);

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode);

// Runs the loop on the calling thread for the given seconds, serving its
// sources and posted work; returns when the time is up or CFRunLoopStop is called.
void CFRunLoopRunInMode(const char* mode, double seconds);
void CFRunLoopStop(CFRunLoopRef loop);

// Queues work to run on the loop's thread the next time it runs (safe from any thread).
void HMRunLoopPerform(CFRunLoopRef loop, std::function<void()> work);

// Lets an outside event loop serve the main loop's sources (the application
// uses Qt's). The driver is called on the main thread.
class HMRunLoopDriver {
 public:
  virtual ~HMRunLoopDriver() = default;
  virtual void addSource(CFRunLoopSourceRef source, int fd) = 0;
  virtual void removeSource(CFRunLoopSourceRef source) = 0;
  // Called from any thread: serve the main loop's posted work soon.
  virtual void wake() = 0;
};
void HMSetMainRunLoopDriver(HMRunLoopDriver* driver);
// Runs the main loop's posted work now (the driver calls it after wake()).
void HMRunLoopServePosted(CFRunLoopRef loop);
// Calls the source's handler (the driver calls it when its fd is readable).
void HMRunLoopSourceFire(CFRunLoopSourceRef source);
