#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fixed number of threads taking jobs first come, first served: jobs start in the order
// they were queued, at most threadCount at a time, and a thread takes the next job as
// soon as its current one returns. The queue behind the application's executors.
class JobThreadPool {
public:
    enum class Priority {
        // The threads keep the priority of the thread that creates the pool.
        inherited,
        // Each thread lowers itself to utility priority (Support/UtilityPriority.h) before
        // its first job.
        utility,
    };

    // name becomes every thread's name (at most 15 characters are kept).
    JobThreadPool(const char *name, std::size_t threadCount, Priority priority);
    // Runs every job already queued, then joins the threads.
    ~JobThreadPool();
    JobThreadPool(const JobThreadPool &) = delete;
    JobThreadPool &operator=(const JobThreadPool &) = delete;

    // Never blocks on the jobs and never fails. A job must not throw.
    void enqueue(std::function<void()> job);

    // The time the threads have spent inside jobs so far, summed over the threads, for
    // benchmarks that tell the work a pool did apart from the waiting around it.
    std::chrono::nanoseconds busyTime() const { return std::chrono::nanoseconds(m_busyNanoseconds.load()); }

private:
    void runJobs(std::string name, Priority priority);

    std::mutex m_mutex;
    std::condition_variable m_jobAvailable;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    std::atomic<std::int64_t> m_busyNanoseconds {0};
};
