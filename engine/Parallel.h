// A bounded fan-out of blocking work: the platform's calls may run in
// parallel, and each one waits on another process.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) for every i below count on at most maxThreads threads (the
// calling thread is one of them) and returns when all calls are done. The
// other threads come from one pool the process keeps, so a fan-out costs no
// thread creation; calls may nest (the caller always works through the
// items itself, so it never waits on a helper that has not started).
void HMParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t)>& work);

// Worker threads the pool has started so far (it grows on demand up to 32).
size_t HMParallelPoolThreads();
