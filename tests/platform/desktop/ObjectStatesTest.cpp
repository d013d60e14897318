// What the backend makes of an accessible object's answers, read from a
// peer on a private bus of its own: GTK keeps answering for the objects of
// a destroyed window with an empty state set, and such an object is gone;
// an answer of the wrong shape is a failed read, never an empty value.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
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
  // The state set travels as two 32-bit words, the low one first. Both states are numbered below
  // 32, so their bits fit in the low word and the high word stays 0. /hm/empty sends the same
  // well-formed pair with both words 0, so only the missing bits tell it apart.
  const uint32_t low = path == "/hm/empty" ? 0u : (1u << ATSPI_STATE_SHOWING) | (1u << ATSPI_STATE_SENSITIVE);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  // For an array sd-bus takes the element count first, then that many values. Each step runs only
  // if the one before succeeded, so the single unref below serves every path, a null reply
  // included.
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
  // One getter stands behind Name, Description and AccessibleId, so all three read "Close". The
  // tests compare the name with this text.
  return sd_bus_message_append(reply, "s", "Close");
}
int countProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "i", 0);
}
int parentProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
  // An empty bus name with the null path is how AT-SPI writes a reference to no object, so these
  // objects have no parent to follow.
  return sd_bus_message_append(reply, "(so)", "", "/org/a11y/atspi/null");
}

// Objects under /bad answer in shapes of their own, built by hand: a
// vtable would refuse to send them. /bad/short_state gives half a state
// set, /bad/text_role names its role instead of numbering it,
// /bad/text_children lists its children as pairs of texts; everything else
// is as /hm/live's.
int reply(sd_bus_message* call, const std::function<int(sd_bus_message*)>& append) {
  sd_bus_message* answer = nullptr;
  int r = sd_bus_message_new_method_return(call, &answer);
  if (r >= 0) r = append(answer);
  if (r >= 0) r = sd_bus_send(nullptr, answer, nullptr);
  // This drops only the reference held here; the bus keeps its own for as long as the message is
  // queued.
  sd_bus_message_unref(answer);
  // A positive result tells sd-bus that the call is dealt with. Zero would pass it on to further
  // handlers, and a negative one makes sd-bus answer with an error.
  return r < 0 ? r : 1;
}
int badObject(sd_bus_message* call, void*, sd_bus_error* error) {
  const std::string path = sd_bus_message_get_path(call);
  // A message may carry no member, and building a std::string from a null pointer is undefined.
  const std::string member = sd_bus_message_get_member(call) ? sd_bus_message_get_member(call) : "";
  const uint32_t showing = (1u << ATSPI_STATE_SHOWING) | (1u << ATSPI_STATE_SENSITIVE);
  if (member == "GetState") {
    return reply(call, [&](sd_bus_message* m) {
      // One word instead of two still has the signature "au", so a check of the type alone would
      // let it through; only the length gives it away.
      return path == "/bad/short_state" ? sd_bus_message_append(m, "au", 1, showing)
                                        : sd_bus_message_append(m, "au", 2, showing, 0u);
    });
  }
  if (member == "GetRole") {
    return reply(call, [&](sd_bus_message* m) {
      return path == "/bad/text_role" ? sd_bus_message_append(m, "s", "push button")
                                      : sd_bus_message_append(m, "u", uint32_t(ATSPI_ROLE_PUSH_BUTTON));
    });
  }
  if (member == "GetRoleName") return reply(call, [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "push button"); });
  if (member == "GetChildren") {
    return reply(call, [&](sd_bus_message* m) {
      // The array count comes first again: one pair of texts "x" and "y", against an empty list of
      // the right type.
      return path == "/bad/text_children" ? sd_bus_message_append(m, "a(ss)", 1, "x", "y")
                                          : sd_bus_message_append(m, "a(so)", 0);
    });
  }
  // For the objects under /hm sd-bus answers property reads itself from the vtable. A plain
  // fallback gets them as ordinary calls and has to answer by hand.
  if (member == "Get") {
    const char* interface = nullptr;
    const char* property = nullptr;
    // Zero means that the message ended before both texts were read, which is as unusable here as
    // a negative error.
    if (sd_bus_message_read(call, "ss", &interface, &property) <= 0) return -EINVAL;
    const std::string name = property;
    // A property value is sent inside a variant, so "v" is followed by the signature of its
    // content and then the content.
    if (name == "ChildCount") return reply(call, [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "i", 0); });
    if (name == "Parent") {
      return reply(call, [](sd_bus_message* m) {
        return sd_bus_message_append(m, "v", "(so)", "", "/org/a11y/atspi/null");
      });
    }
    return reply(call, [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "s", "Close"); });
  }
  // The call returns a negative errno for the name it sets, and sd-bus turns that into the error
  // reply. GetAll ends here too.
  return sd_bus_error_set(error, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
}

// sd-bus keeps a pointer to this table rather than a copy, so it must live as long as the
// registration; at namespace scope it does.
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

// A peer serving the objects under /hm and /bad on a private bus, which
// the backend takes for its accessibility bus.
class DesktopObjectReads : public testing::Test {
 protected:
  void SetUp() override {
    const std::string addressFile = env_.path("bus-address");
    // The daemon prints its address to descriptor 3, which the shell has opened on the file. With
    // exec the daemon takes the place of bash under the same pid, so the child process held here
    // is the daemon itself.
    daemon_ = std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{
        "/bin/bash", "-c",
        "exec /usr/bin/dbus-daemon --session --nofork --print-address=3 3>'" + addressFile + "'"});
    // The shell creates the file before the daemon has written to it, so its existence proves
    // nothing. The newline shows that the whole address is there.
    ASSERT_TRUE(
        hmtest::WaitFor([&] { return hmtest::ReadFile(addressFile).find('\n') != std::string::npos; }, 30));
    std::string address = hmtest::ReadFile(addressFile);
    address.erase(address.find('\n'));
    ASSERT_GE(sd_bus_new(&peer_), 0);
    ASSERT_GE(sd_bus_set_address(peer_, address.c_str()), 0);
    // As a bus client the connection says Hello to the daemon when started, and so is given the
    // unique name asked for below.
    ASSERT_GE(sd_bus_set_bus_client(peer_, 1), 0);
    ASSERT_GE(sd_bus_start(peer_), 0);
    // Registered as a fallback, the table answers for each path below /hm, so a test can name an
    // object without setting it up first.
    ASSERT_GE(sd_bus_add_fallback_vtable(peer_, nullptr, "/hm", "org.a11y.atspi.Accessible", kAccessible,
                                         nullptr, nullptr),
              0);
    ASSERT_GE(sd_bus_add_fallback(peer_, nullptr, "/bad", badObject, nullptr), 0);
    const char* unique = nullptr;
    ASSERT_GE(sd_bus_get_unique_name(peer_, &unique), 0);
    name_ = unique;
    // From here until the join only this thread uses peer_, as an sd-bus connection must not be
    // used by two threads at once. The wait is in microseconds: after at most about 50 ms the loop
    // looks at done_ again.
    serving_ = std::thread([this] {
      while (!done_) {
        if (sd_bus_process(peer_, nullptr) > 0) continue;
        sd_bus_wait(peer_, 50000);
      }
    });
    setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    done_ = true;
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so the thread may never
    // have started and peer_ may be null. The join has to come before the connection is closed
    // under the thread.
    if (serving_.joinable()) serving_.join();
    sd_bus_flush_close_unref(peer_);
    unsetenv("AT_SPI_BUS_ADDRESS");
  }
  hmdesktop::ObjectRef object(const char* path) const { return {name_, path}; }

 private:
  // Members are destroyed in reverse order, so the daemon ends before the scratch environment that
  // holds its address file.
  hmtest::ScratchEnv env_;
  std::unique_ptr<hmtest::ChildProcess> daemon_;
  sd_bus* peer_ = nullptr;
  std::string name_;
  std::atomic<bool> done_{false};
  std::thread serving_;
};

TEST_F(DesktopObjectReads, AnEmptyStateSetIsAnObjectThatWentAwayAMalformedAnswerAFailedRead) {
  struct Case {
    const char* path;
    hmdesktop::CallStatus status;
  };
  // The checks at the end go by position: index 1 is /hm/live and index 2 is /bad/well_formed. New
  // cases belong after these.
  const Case cases[] = {
      {"/hm/empty", hmdesktop::CallStatus::gone},
      {"/hm/live", hmdesktop::CallStatus::ok},
      {"/bad/well_formed", hmdesktop::CallStatus::ok},
      {"/bad/short_state", hmdesktop::CallStatus::failed},
      {"/bad/text_role", hmdesktop::CallStatus::failed},
  };
  std::vector<hmdesktop::ObjectRef> objects;
  for (const Case& c : cases) objects.push_back(object(c.path));
  // All in one batch: one object's malformed answer is its own failure alone.
  std::vector<hmdesktop::FactsResult> read = hmdesktop::ReadFacts(objects);
  ASSERT_EQ(read.size(), std::size(cases));
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(read[i].status, cases[i].status);
    // The peer would answer "Close" for the failed objects as well. An empty name shows that a
    // failed or gone object hands out none of the facts that could be read.
    EXPECT_EQ(read[i].facts.name, cases[i].status == hmdesktop::CallStatus::ok ? "Close" : "");
  }
  EXPECT_TRUE(hmdesktop::HasState(read[1].facts, ATSPI_STATE_SHOWING));
  EXPECT_EQ(read[2].facts.role, uint32_t(ATSPI_ROLE_PUSH_BUTTON));
}

TEST_F(DesktopObjectReads, AChildrenListOfTheWrongShapeIsAFailedRead) {
  // The well-formed object goes through the same hand-built replies, so its success shows that the
  // failure below comes from the shape of the list alone.
  hmdesktop::ChildrenResult empty = hmdesktop::ReadChildren(object("/bad/well_formed"));
  EXPECT_EQ(empty.status, hmdesktop::CallStatus::ok);
  EXPECT_TRUE(empty.children.empty());
  hmdesktop::ChildrenResult malformed = hmdesktop::ReadChildren(object("/bad/text_children"));
  EXPECT_EQ(malformed.status, hmdesktop::CallStatus::failed);
  EXPECT_TRUE(malformed.children.empty());
}

}  // namespace
