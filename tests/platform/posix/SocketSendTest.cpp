// Sending a whole message on a socket that takes only part of it at a time.
#include "platform/SocketSend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>
#include <thread>

namespace {

// A connected pair. The sending end, fds[0], does not block and has a small buffer, so a long
// message has to go out in parts. A test that closes fds[1] itself sets it to -1, or the
// destructor would close the number twice.
struct SocketPair {
  SocketPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  }
  ~SocketPair() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

// Far more than a socket buffer holds.
const std::string kMessage = [] {
  std::string text(1 << 20, '\0');
  // A period of 23 shares no factor with block sizes: byte 4096 is 'c' (4096 % 23 = 2), not 'a',
  // so a lost or repeated block shows up in the comparison.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}();

TEST(SocketSend, NonBlockingSocketGetsTheRestAsRoomAppears) {
  SocketPair pair;
  std::string received;
  std::thread reader([&] {
    char chunk[8192];
    while (received.size() < kMessage.size()) {
      ssize_t n = read(pair.fds[1], chunk, sizeof chunk);
      if (n <= 0) break;
      received.append(chunk, static_cast<size_t>(n));
    }
  });
  const HMSendStatus status =
      HMSendAllBefore(pair.fds[0], kMessage, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  // The reader ends with the stream, whatever arrived.
  shutdown(pair.fds[0], SHUT_WR);
  // The reader writes received until it ends, so the comparison has to wait for the join.
  reader.join();
  EXPECT_EQ(status, HMSendStatus::sent);
  EXPECT_TRUE(received == kMessage) << received.size() << " of " << kMessage.size() << " bytes";
}

TEST(SocketSend, EndsAtTheDeadlineOrWhenThePeerIsGone) {
  struct Case {
    const char* name;
    bool peerOpen;
    HMSendStatus expected;
  };
  const Case kCases[] = {
      {"a peer that reads nothing", true, HMSendStatus::timedOut},
      {"a peer that hung up", false, HMSendStatus::failed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    if (!c.peerOpen) {
      close(pair.fds[1]);
      pair.fds[1] = -1;
    }
    EXPECT_EQ(HMSendAllBefore(pair.fds[0], kMessage,
                              std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
              c.expected);
    // The first call left the buffer full, so this one, given no deadline, must still give up by
    // itself when the peer stays open.
    EXPECT_EQ(HMSendAll(pair.fds[0], kMessage), c.peerOpen ? HMSendStatus::timedOut : HMSendStatus::failed);
  }
}

// A limit under a millisecond still limits: a zero one would let the call
// wait for ever.
TEST(SocketCallLimit, UnderAMillisecondStillEndsTheCall) {
  struct Case {
    const char* name;
    HMSocketCalls calls;
  };
  const Case kCases[] = {
      {"a send to a full socket", HMSocketCalls::sends},
      {"a receive on an empty socket", HMSocketCalls::receives},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    if (c.calls == HMSocketCalls::sends) {
      // Fills the buffer until a send fails for lack of room. This has to come before the socket
      // is made blocking below, or the last send would hang the test.
      while (send(pair.fds[0], kMessage.data(), 4096, MSG_NOSIGNAL) > 0) {
      }
    }
    fcntl(pair.fds[0], F_SETFL, fcntl(pair.fds[0], F_GETFL) & ~O_NONBLOCK);
    ASSERT_TRUE(HMLimitSocketCalls(pair.fds[0], c.calls, std::chrono::microseconds(0)));
    // A join has no time limit, so the result comes through a future that can be waited on for ten
    // seconds.
    std::promise<int> ended;
    std::future<int> error = ended.get_future();
    std::thread call([&] {
      char byte = 'x';
      const ssize_t n = c.calls == HMSocketCalls::sends ? send(pair.fds[0], &byte, 1, MSG_NOSIGNAL)
                                                        : recv(pair.fds[0], &byte, 1, 0);
      // errno belongs to the calling thread and is therefore read here.
      ended.set_value(n < 0 ? errno : 0);
    });
    const bool returned = error.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) shutdown(pair.fds[0], SHUT_RDWR);  // so that the call ends
    call.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(error.get(), EAGAIN);
  }
}

}  // namespace
