#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// The application's pool for short blocking work (file reads, hashing, store calls):
// exactly two threads, first come first served. It is the application's own, not Qt's
// global pool, so quitting never waits on someone else's jobs.
//
// Two wide on purpose: start-up, search and previews all pass through it, so a job must
// stay short. Anything that can block for seconds (a converter run, waiting for a worker
// process) runs on a thread of its own instead, and no job ever waits for another job.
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
    class Threads;
    std::unique_ptr<Threads> m_threads;
};
