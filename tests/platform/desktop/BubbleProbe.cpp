// Prints how many showing top-level windows the notification server's
// accessibility application has: what the desktop tests wait for before
// they clear. Reads AT-SPI directly, not through the engine.
#include <atspi/atspi-constants.h>

#include <cstdio>

#include "platform/desktop/AtspiTree.h"
#include "platform/desktop/NotificationServer.h"

int main() {
  auto server = hmdesktop::CurrentNotificationServer();
  if (!server) return 1;
  for (const auto& app : hmdesktop::ReadApplications().applications) {
    if (app.pid != server->pid) continue;
    auto children = hmdesktop::ReadChildren(app.root);
    if (children.status != hmdesktop::CallStatus::ok) return 1;
    int showing = 0;
    for (const auto& facts : hmdesktop::ReadFacts(children.children))
      if (facts.status == hmdesktop::CallStatus::ok && hmdesktop::HasState(facts.facts, ATSPI_STATE_SHOWING))
        ++showing;
    std::printf("%d\n", showing);
    return 0;
  }
  std::printf("-1\n");
  return 0;
}
