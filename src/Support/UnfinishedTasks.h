#pragma once

#include <atomic>

// How many coroutines that run on their own — a TaskHandle's body, a task left to run to its
// end without anyone awaiting it — have started and not yet ended, on every thread. Such a
// frame stays suspended until its thread's event loop delivers what it waits for (a job's
// outcome, a sleep's end, a cancellation), so a process that stops running its loop with some
// left leaks them. A test process runs its loop until none is left before it exits.
namespace detail {
inline std::atomic<int> unfinishedTaskCount {0};
}

// Counted from construction to destruction: a coroutine holds one in its frame, so it counts
// until the frame goes, whether the body returned or the frame was destroyed while suspended.
class UnfinishedTask {
public:
    UnfinishedTask() noexcept { ++detail::unfinishedTaskCount; }
    ~UnfinishedTask() { --detail::unfinishedTaskCount; }
    UnfinishedTask(const UnfinishedTask &) = delete;
    UnfinishedTask &operator=(const UnfinishedTask &) = delete;
};

inline int unfinishedTasks() noexcept
{
    return detail::unfinishedTaskCount.load();
}
