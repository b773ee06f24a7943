#include "Support/BlockingIOExecutor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

// The queue and its two threads. Jobs start in the order they were queued, at most
// threadCount at a time; a thread takes the next job as soon as its current one returns.
class BlockingIOExecutor::Threads {
public:
    Threads()
    {
        m_threads.reserve(threadCount);
        for (std::size_t i = 0; i < threadCount; ++i) {
            m_threads.emplace_back([this] {
                pthread_setname_np(pthread_self(), "Marovi doc I/O");
                runJobs();
            });
        }
    }

    ~Threads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_jobAvailable.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    void enqueue(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_jobAvailable.notify_one();
    }

private:
    void runJobs()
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
            // The job's captures die here, outside the lock.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_jobAvailable;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

namespace {
std::mutex s_sharedMutex;
// Deliberately never destroyed implicitly: at process exit its idle threads must not be
// joined from a static destructor, after the event loops they post to are gone.
BlockingIOExecutor *s_shared = nullptr;
} // namespace

BlockingIOExecutor::BlockingIOExecutor()
    : m_threads(std::make_unique<Threads>())
{
}

BlockingIOExecutor::~BlockingIOExecutor() = default;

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
    m_threads->enqueue(std::move(job));
}
