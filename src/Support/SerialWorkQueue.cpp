/*
 * Runs queued jobs on one thread. A single mutex and condition variable announce new jobs,
 * finished jobs and stopping, and the queued and finished counters let waitUntilIdle() wait for
 * everything queued up to its call.
 */
#include "Support/SerialWorkQueue.h"

#include "Support/UtilityPriority.h"

#include <algorithm>
#include <string>

#include <pthread.h>

SerialWorkQueue::SerialWorkQueue(const char *name)
    : m_thread(&SerialWorkQueue::runJobs, this, std::string(name))
{
}

SerialWorkQueue::~SerialWorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SerialWorkQueue::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_queued;
    }
    m_changed.notify_all();
}

void SerialWorkQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_queued;
    m_changed.wait(lock, [&] { return m_finished >= target; });
}

void SerialWorkQueue::runJobs(std::string name)
{
    // Linux keeps at most 15 characters of a thread name, so the name is cut to that length before
    // it is set.
    name.resize(std::min<size_t>(name.size(), 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
    UtilityPriority::lowerCurrentThread();

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        // Reached only when stopping with an empty queue, so jobs queued before stopping still all
        // run.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The job runs unlocked, so enqueue() and waitUntilIdle() never wait on it.
        lock.unlock();
        job();
        // The job and its captures are destroyed before it counts as finished, so they are gone by
        // the time waitUntilIdle() returns.
        job = nullptr;
        lock.lock();
        ++m_finished;
        m_changed.notify_all();
    }
}
