/*
 * The constructor starts every thread, and each loops in runJobs over the mutex-guarded deque.
 * Enqueue appends a job and wakes one thread; the destructor sets the stop flag, wakes them all
 * and joins them once the queue is empty.
 */
#include "Support/JobThreadPool.h"

#include "Support/UtilityPriority.h"

#include <algorithm>
#include <utility>

#include <pthread.h>

JobThreadPool::JobThreadPool(const char *name, std::size_t threadCount, Priority priority)
{
    m_threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i)
        m_threads.emplace_back(&JobThreadPool::runJobs, this, std::string(name), priority);
}

JobThreadPool::~JobThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a thread between its predicate check and its wait cannot miss
        // the wake-up.
        m_stopping = true;
    }
    m_jobAvailable.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void JobThreadPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobAvailable.notify_one();
}

void JobThreadPool::runJobs(std::string name, Priority priority)
{
    // Linux rejects thread names longer than 15 bytes plus the terminator, so longer names are
    // cut.
    name.resize(std::min<std::size_t>(name.size(), 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
    if (priority == Priority::utility)
        UtilityPriority::lowerCurrentThread();

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobAvailable.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // This is reached only when stopping or when work is queued. Threads leave only with the
        // queue empty, which is how the destructor finishes every queued job.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        job();
        // The add is atomic because several threads add here outside the lock.
        m_busyNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        // The job's captures die here, outside the lock.
        job = nullptr;
        lock.lock();
    }
}
