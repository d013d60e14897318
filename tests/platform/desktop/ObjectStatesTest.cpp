// What the backend makes of an accessible object's state set, read from a
// peer on a private bus of its own: GTK keeps answering for the objects of
// a destroyed window with an empty set, and such an object is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <atspi/atspi-constants.h>
#include <systemd/sd-bus.h>

#include "platform/desktop/AtspiTree.h"
#include "tests/support/TestSupport.h"

namespace {

// /hm/empty has no state at all, any other object is showing and sensitive.
int getState(sd_bus_message* call, void*, sd_bus_error*) {
  const std::string path = sd_bus_message_get_path(call);
  const uint32_t low = path == "/hm/empty" ? 0u : (1u << ATSPI_STATE_SHOWING) | (1u << ATSPI_STATE_SENSITIVE);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_append(reply, "au", 2, low, 0u);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}
int getRole(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "u", uint32_t(ATSPI_ROLE_PUSH_BUTTON));
}
int getRoleName(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "s", "push button");
}
int textProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "Close");
}
int countProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "i", 0);
}
int parentProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
  return sd_bus_message_append(reply, "(so)", "", "/org/a11y/atspi/null");
}

const sd_bus_vtable kAccessible[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetState", "", "au", getState, 0),
    SD_BUS_METHOD("GetRole", "", "u", getRole, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", getRoleName, 0),
    SD_BUS_PROPERTY("Name", "s", textProperty, 0, 0),
    SD_BUS_PROPERTY("Description", "s", textProperty, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", textProperty, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", countProperty, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", parentProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

TEST(DesktopObjectStates, AnEmptyStateSetIsAnObjectThatWentAway) {
  hmtest::ScratchEnv env;
  const std::string addressFile = env.path("bus-address");
  hmtest::ChildProcess daemon(
      {"/bin/bash", "-c",
       "exec /usr/bin/dbus-daemon --session --nofork --print-address=3 3>'" + addressFile + "'"});
  ASSERT_TRUE(
      hmtest::WaitFor([&] { return hmtest::ReadFile(addressFile).find('\n') != std::string::npos; }, 30));
  std::string address = hmtest::ReadFile(addressFile);
  address.erase(address.find('\n'));

  sd_bus* peer = nullptr;
  ASSERT_GE(sd_bus_new(&peer), 0);
  ASSERT_GE(sd_bus_set_address(peer, address.c_str()), 0);
  ASSERT_GE(sd_bus_set_bus_client(peer, 1), 0);
  ASSERT_GE(sd_bus_start(peer), 0);
  ASSERT_GE(sd_bus_add_fallback_vtable(peer, nullptr, "/hm", "org.a11y.atspi.Accessible", kAccessible,
                                       nullptr, nullptr),
            0);
  const char* unique = nullptr;
  ASSERT_GE(sd_bus_get_unique_name(peer, &unique), 0);
  const std::string name = unique;
  std::atomic<bool> done{false};
  std::thread serving([&] {
    while (!done) {
      if (sd_bus_process(peer, nullptr) > 0) continue;
      sd_bus_wait(peer, 50000);
    }
  });

  // The backend's accessibility bus is this one.
  setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  std::vector<hmdesktop::FactsResult> read = hmdesktop::ReadFacts({{name, "/hm/empty"}, {name, "/hm/live"}});
  done = true;
  serving.join();
  sd_bus_flush_close_unref(peer);
  unsetenv("AT_SPI_BUS_ADDRESS");

  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].status, hmdesktop::CallStatus::gone);
  EXPECT_EQ(read[1].status, hmdesktop::CallStatus::ok);
  EXPECT_TRUE(hmdesktop::HasState(read[1].facts, ATSPI_STATE_SHOWING));
  EXPECT_EQ(read[1].facts.name, "Close");
}

}  // namespace
