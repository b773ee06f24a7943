#include "Support/BlockingIOExecutor.h"

#include <mutex>
#include <utility>

namespace {
std::mutex s_sharedMutex;
// Deliberately never destroyed implicitly: at process exit its idle threads must not be
// joined from a static destructor, after the event loops they post to are gone.
BlockingIOExecutor *s_shared = nullptr;
} // namespace

BlockingIOExecutor::BlockingIOExecutor()
    : m_threads("Marovi doc I/O", threadCount, JobThreadPool::Priority::utility)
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
    m_threads.enqueue(std::move(job));
}
