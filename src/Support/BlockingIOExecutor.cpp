#include "Support/BlockingIOExecutor.h"

#include <pthread.h>

#include <utility>

namespace {
std::mutex s_sharedMutex;
// Deliberately never destroyed implicitly: at process exit its idle threads must not be
// joined from a static destructor, after the event loops they post to are gone.
BlockingIOExecutor *s_shared = nullptr;
}

BlockingIOExecutor::BlockingIOExecutor()
{
    m_threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        m_threads.emplace_back([this] {
            pthread_setname_np(pthread_self(), "Marovi doc I/O");
            runJobs();
        });
    }
}

BlockingIOExecutor::~BlockingIOExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_jobAvailable.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

BlockingIOExecutor &BlockingIOExecutor::shared()
{
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared)
        s_shared = new BlockingIOExecutor;
    return *s_shared;
}

void BlockingIOExecutor::shutdownShared()
{
    BlockingIOExecutor *executor = nullptr;
    {
        std::lock_guard lock(s_sharedMutex);
        executor = std::exchange(s_shared, nullptr);
    }
    delete executor;
}

void BlockingIOExecutor::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobAvailable.notify_one();
}

void BlockingIOExecutor::runJobs()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobAvailable.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}
