#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One low-priority thread that runs jobs one at a time, in the order they were queued:
// a serialising object's private executor for work its callers must never wait on.
class SerialWorkQueue {
public:
    // name becomes the thread's name (cut to the 15 characters Linux keeps).
    explicit SerialWorkQueue(const char *name);
    // Runs every job already queued, then joins the thread.
    ~SerialWorkQueue();
    SerialWorkQueue(const SerialWorkQueue &) = delete;
    SerialWorkQueue &operator=(const SerialWorkQueue &) = delete;

    // Never blocks on the jobs and never fails. A job must not throw.
    void enqueue(std::function<void()> job);
    // Blocks until every job queued before this call has run. Must not be called from a
    // job.
    void waitUntilIdle();

private:
    void runJobs(std::string name);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    // Jobs queued and jobs finished since the start; waitUntilIdle() waits for the second
    // to reach the first's value at the time of the call.
    std::uint64_t m_queued = 0;
    std::uint64_t m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
