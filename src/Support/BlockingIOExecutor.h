#pragma once

#include "Support/JobThreadPool.h"

#include <cstddef>
#include <functional>

// The application's pool for short blocking background work (indexing's file reads,
// hashing, the writer's store calls, maintenance): exactly two threads at utility
// priority, first come first served. It is the application's own, not Qt's global pool,
// so quitting never waits on someone else's jobs.
//
// A thread cannot take back the priority it gave up, so work a person waits on (searches,
// previews, the search model's store calls) never runs here nor queues behind these jobs:
// it goes to UserInitiatedExecutor. A job must still stay short; anything that can block
// for seconds (a converter run, waiting for a worker process) runs on a thread of its own
// instead, and no job ever waits for another job.
class BlockingIOExecutor {
public:
    static constexpr std::size_t threadCount = 2;

    BlockingIOExecutor();
    // Runs every job already queued, then joins the threads.
    ~BlockingIOExecutor();
    BlockingIOExecutor(const BlockingIOExecutor &) = delete;
    BlockingIOExecutor &operator=(const BlockingIOExecutor &) = delete;

    // The process-wide instance, created on first use.
    static BlockingIOExecutor &shared();
    // Drains and joins the process-wide instance; the next shared() creates a fresh one.
    // The application calls this before its QCoreApplication goes away (jobs post their
    // outcomes to event loops); tests call it to start from a clean pool.
    static void shutdownShared();

    // Queues a job; never blocks and never fails. A job must not throw.
    void enqueue(std::function<void()> job);

private:
    JobThreadPool m_threads;
};
