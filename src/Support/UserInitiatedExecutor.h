#pragma once

#include "Support/JobThreadPool.h"

#include <cstddef>
#include <functional>

// The pool for short blocking work a person waits on: searches, previews and the search
// model's store calls. Its threads run at normal priority and never see background jobs,
// so a search neither runs at utility priority nor queues behind indexing, hashing or
// deep OCR's store calls in BlockingIOExecutor.
//
// Two threads: the work here goes through the two read-only store connections, the
// search one and the preview one, each serialising its own calls, so two threads let a
// preview read while a search runs and a third would only wait on a connection. The
// threads take the priority of the thread that creates the pool, which for the shared
// instance is the first caller of shared(): the main thread, never a niced pool thread.
class UserInitiatedExecutor {
public:
    static constexpr std::size_t threadCount = 2;

    UserInitiatedExecutor();
    // Runs every job already queued, then joins the threads.
    ~UserInitiatedExecutor();
    UserInitiatedExecutor(const UserInitiatedExecutor &) = delete;
    UserInitiatedExecutor &operator=(const UserInitiatedExecutor &) = delete;

    // The process-wide instance, created on first use.
    static UserInitiatedExecutor &shared();
    // Drains and joins the process-wide instance, as BlockingIOExecutor::shutdownShared()
    // does its own; the next shared() creates a fresh one.
    static void shutdownShared();

    // Queues a job; never blocks and never fails. A job must not throw.
    void enqueue(std::function<void()> job);

    // The time spent inside jobs so far, summed over the threads (JobThreadPool::busyTime).
    std::chrono::nanoseconds busyTime() const { return m_threads.busyTime(); }

private:
    JobThreadPool m_threads;
};
