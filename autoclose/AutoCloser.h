// The auto-closer: watches Notification Center's layout changes and closes
// every alert the auto-close rules recognise, once per distinct description.
// An alert counts as closed once it has gone, not when it was pressed.
// Used only from the main thread; its observer's source sits on the main run
// loop, so callbacks arrive only while that loop runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "autoclose/AutoCloseRules.h"
#include "ax/AXInterface.h"
#include "ax/AXObserver.h"
#include "ax/AXRef.h"

// More than this many handled descriptions empties the set.
inline constexpr size_t kHMAutoCloseHandledLimit = 200;

void HMAutoCloseCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                         void* context);

class HMAutoCloser {
 public:
  HMAutoCloser() = default;
  ~HMAutoCloser();
  HMAutoCloser(const HMAutoCloser&) = delete;
  HMAutoCloser& operator=(const HMAutoCloser&) = delete;

  // Detaches, then attaches to the Notification Center that runs now; pid()
  // is non-zero afterwards exactly when it watches. Logs either way.
  void startForCurrentNotificationCenter();
  // Detaches; safe when not watching. Keeps closed, handled and rules.
  void stop();

  const HMAutoCloseRuleList& rules() const { return rules_; }
  void setRules(HMAutoCloseRuleList rules) { rules_ = std::move(rules); }
  pid_t pid() const { return pid_; }
  int64_t closed() const { return closed_; }
  const std::unordered_set<std::string>& handled() const { return handled_; }

 private:
  friend void HMAutoCloseCallback(AXObserverRef, AXUIElementRef, CFStringRef, void*);
  void handleLayoutChange(AXUIElementRef element);
  // Counts the pressed alerts that have gone since.
  void handleRemoval();
  // Counts alert (and logs) when it has gone; false while it is still there.
  bool countIfGone(AXUIElementRef alert, const std::string& app);

  // A pressed alert whose removal has not come yet, and its app part.
  struct Pending {
    HMElementRef alert;
    std::string app;
  };

  HMObserverRef observer_;
  HMElementRef app_;
  pid_t pid_ = 0;
  HMAutoCloseRuleList rules_;
  int64_t closed_ = 0;
  std::unordered_set<std::string> handled_;
  std::vector<Pending> pending_;
};

// "--auto-close-probe": watches for seconds with the built-in rules plus
// HM_AUTO_CLOSE_TEST_RULE; prints "watching" and then "closed=N". 1 without
// printing when it could not watch, else 0.
int HMRunAutoCloseProbe(double seconds);

// "--close-matching": presses every dismiss target whose description, or
// that of its notification, contains text (case-insensitive), pass after
// pass until one closes nothing (at most five), and prints
// "closed_matching=N": the matching notifications that went away. 1 without
// printing when Notification Center is not running or text is empty, else 0.
int HMCloseMatchingAlerts(std::string_view text);
