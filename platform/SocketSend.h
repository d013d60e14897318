// Sending all of a message on a socket. MSG_NOSIGNAL throughout: a peer that
// hung up ends nobody.
#pragma once

#include <chrono>
#include <string_view>

enum class HMSendStatus { sent, timedOut, failed };

enum class HMSocketCalls { sends, receives };

// Limits each blocking call of the kind on fd to limit; false when the
// socket refuses. Under a millisecond counts as one: zero would lift it.
[[nodiscard]] bool HMLimitSocketCalls(int fd, HMSocketCalls calls, std::chrono::microseconds limit);
// Lifts the limit: each blocking call of the kind waits as long as it takes.
[[nodiscard]] bool HMUnlimitSocketCalls(int fd, HMSocketCalls calls);

// On a blocking socket (its own send time-out applies to each piece).
[[nodiscard]] HMSendStatus HMSendAll(int fd, std::string_view data);
// On any socket, waiting for room until the deadline: a non-blocking socket
// that takes only part of the message gets the rest as room appears.
[[nodiscard]] HMSendStatus HMSendAllBefore(int fd, std::string_view data,
                                           std::chrono::steady_clock::time_point deadline);
