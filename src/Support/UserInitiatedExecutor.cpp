#include "Support/UserInitiatedExecutor.h"

#include <mutex>
#include <utility>

namespace {
std::mutex s_sharedMutex;
// Deliberately never destroyed implicitly: at process exit its idle threads must not be
// joined from a static destructor, after the event loops they post to are gone.
UserInitiatedExecutor *s_shared = nullptr;
} // namespace

UserInitiatedExecutor::UserInitiatedExecutor()
    : m_threads("Marovi user I/O", threadCount, JobThreadPool::Priority::inherited)
{
}

UserInitiatedExecutor::~UserInitiatedExecutor() = default;

UserInitiatedExecutor &UserInitiatedExecutor::shared()
{
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared)
        s_shared = new UserInitiatedExecutor;
    return *s_shared;
}

void UserInitiatedExecutor::shutdownShared()
{
    UserInitiatedExecutor *executor = nullptr;
    {
        std::lock_guard lock(s_sharedMutex);
        executor = std::exchange(s_shared, nullptr);
    }
    delete executor;
}

void UserInitiatedExecutor::enqueue(std::function<void()> job)
{
    m_threads.enqueue(std::move(job));
}
