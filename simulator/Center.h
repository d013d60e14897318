// The simulated Notification Center: delivered notifications, the tree a
// profile draws from them, the effects of presses, observers and the journal.
// Thread-safe: the socket servers call in from many threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AccessibilityCodes.h"
#include "simulator/Profiles.h"
#include "simulator/Scenario.h"
#include "simulator/SimFiles.h"
#include "simulator/Tree.h"

class HMCenter {
 public:
  // restarted: presented again in groups, as after a crash.
  HMCenter(HMScenario settings, HMSimCounters* counters, bool restarted);

  // Reads what the root keeps (<root>/sim/store.json) and draws it.
  void start();

  const HMScenario& settings() const { return settings_; }

  AXError copyAttribute(uint64_t handle, const std::string& name, nlohmann::ordered_json* value);
  // Every name's value, or {"x": code} in its place; one fault draw for all.
  AXError copyAttributes(uint64_t handle, const std::vector<std::string>& names,
                         nlohmann::ordered_json* values);
  AXError copyActionNames(uint64_t handle, nlohmann::ordered_json* names);
  AXError performAction(uint64_t handle, const std::string& action);

  // announce runs with the token before any event can go out on fd.
  uint64_t addObserver(int fd, const std::function<void(uint64_t)>& announce);
  void dropObserver(uint64_t token);
  AXError observe(uint64_t token, uint64_t handle, const std::string& name, bool add);

  nlohmann::ordered_json state();
  nlohmann::ordered_json tree();
  // Delivers a scenario's notifications and windows; an error text when a
  // window id is already taken (nothing changes then).
  std::string load(const HMScenario& scenario);
  void deliver(const std::vector<HMScenarioNotification>& notifications);

  // Timed work: removals, re-presentation after a restart, the spool, and
  // writing the store after presses.
  void tick();
  // Writes what is not yet written, before the process ends.
  void flush() { persist(); }

 private:
  struct Observer {
    int fd;
    std::set<std::pair<uint64_t, std::string>> registrations;
  };

  AXError applicationAttribute(const std::string& name, nlohmann::ordered_json* value);
  AXError elementAttribute(const HMElement& e, const std::string& name, nlohmann::ordered_json* value);
  nlohmann::ordered_json elementList(const std::vector<HMElement*>& elements) const;
  bool fault(double probability);
  bool readFault();

  void deliverLocked(const std::vector<HMScenarioNotification>& notifications, HMTreeEvents& events);
  void presentLocked(const HMStoredNotification& n, HMTreeEvents& events);
  int presentable(const std::string& app) const;
  // What a press on e does; the action's result code.
  AXError applyLocked(const HMEffect& effect, HMElement* e, HMTreeEvents& events);
  // Clears e's stack (clearAll) or its app's notifications beside it (clearApp).
  void clearLocked(HMEffectKind kind, HMElement* e, HMTreeEvents& events);
  // Marks a notification element pressed away and schedules its removal.
  void dismissLocked(HMElement* notification, HMTreeEvents& events);
  void scheduleRemoval(HMElement* element, HMTreeEvents& events);
  void forgetStored(uint64_t uid);
  // Takes out the notifications whose time is up, without journaling them.
  void expireLocked(HMTreeEvents& events);
  // Writes the store when it changed since the last write.
  void persist();
  void dispatch(const HMTreeEvents& events);
  void takeSpool();

  HMScenario settings_;
  const HMProfileWords words_;  // read from the root's table at start
  // Fixed at start: a removed root is not made again behind the test that removed it.
  const std::string storePath_;
  const std::string spoolPath_;
  HMSimCounters* counters_;
  bool representing_;
  // Steady-clock seconds.
  double nextGroupAt_ = 0;
  double nextSpoolScan_ = 0;

  std::mutex mutex_;
  HMTree tree_;
  std::vector<HMStoredNotification> store_;
  std::set<uint64_t> presented_;
  std::map<std::string, int> presentedPerApp_;
  std::vector<std::pair<double, uint64_t>> removals_;  // steady-clock due time, handle
  uint64_t nextUid_ = 1;
  bool storeChanged_ = false;

  std::mutex persistMutex_;  // taken before mutex_

  std::mutex faultMutex_;
  std::mt19937_64 random_;
  std::atomic<bool> pressed_{false};

  std::mutex observerMutex_;
  std::map<uint64_t, Observer> observers_;
  uint64_t nextObserver_ = 1;
};

HMStoredNotification HMStoredNotificationFrom(uint64_t uid, const HMScenarioNotification& wanted);

// The state JSON from the root's files alone, for when no Notification
// Center runs.
nlohmann::ordered_json HMOfflineState(HMSimCounters* counters);
