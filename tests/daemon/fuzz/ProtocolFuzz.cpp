// Feeds arbitrary bytes to both readers of the wire: the daemon's request
// reader (over a real socket pair, as a client would send them) and the
// client's response reader and parser.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "daemon/SocketClient.h"
#include "daemon/SocketProtocol.h"
#include "daemon/TrustedDaemon.h"

namespace {

// Writes bytes into one end of a fresh socket pair and closes it, so the
// reader sees them followed by end of stream.
int socketHolding(std::string_view bytes) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(pair[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<size_t>(n);
  }
  ::close(pair[1]);
  return pair[0];
}

void checkRequestReader(std::string_view bytes) {
  int socket = socketHolding(bytes);
  std::string line = HMReadClientLine(socket);
  ::close(socket);
  if (line != HMRequestLineFromBytes(bytes)) std::abort();
  if (line.size() > kHMRequestLineLimit + 1 || line.find('\n') != std::string::npos) std::abort();
  if (!HMIsValidUTF8(line)) std::abort();
  std::string trimmed = HMTrimWhitespaceAndNewlines(line);
  if (trimmed.size() > line.size() || !HMIsValidUTF8(trimmed)) std::abort();
  if (HMTrimWhitespaceAndNewlines(trimmed) != trimmed) std::abort();
  (void)HMDaemonCommandForLine(trimmed);
}

void checkResponseReader(std::string_view bytes) {
  int socket = socketHolding(bytes);
  std::string response;
  bool read = HMReadSocketResponse(socket, response);
  ::close(socket);
  if (!read) std::abort();
  if (response.size() > kHMResponseLimit + kHMResponseChunk) std::abort();
  const HMDismissResult untouched{99, 98, 97};
  HMDismissResult result = untouched;
  std::string trimmed = HMTrimWhitespaceAndNewlines(response);
  if (HMParseResultString(trimmed, result)) {
    // Whatever parsed goes out again as a line that reads back the same.
    if (result.status < 0 || result.status > 4) std::abort();
    HMDismissResult again{};
    if (!HMParseResultString(HMResultWireString(result), again) || !(again == result)) {
      std::abort();
    }
  } else if (!(result == untouched)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkRequestReader(bytes);
  checkResponseReader(bytes);
  return 0;
}
