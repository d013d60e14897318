// A bounded fan-out of blocking work: the platform's calls may run in
// parallel, and each one waits on another process.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) for every i below count on at most maxThreads threads (the
// calling thread is one of them) and returns when all calls are done.
void HMParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t)>& work);
