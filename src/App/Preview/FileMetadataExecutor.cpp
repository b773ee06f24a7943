#include "App/Preview/FileMetadataExecutor.h"

#include <mutex>
#include <utility>

namespace {
std::mutex s_sharedMutex;
// Never destroyed implicitly: idle threads must not be joined from a static destructor,
// after the event loops they post to are gone.
FileMetadataExecutor *s_shared = nullptr;
}

FileMetadataExecutor::FileMetadataExecutor()
    : m_threads("Marovi metadata", threadCount, JobThreadPool::Priority::utility)
{
}

FileMetadataExecutor::~FileMetadataExecutor() = default;

FileMetadataExecutor &FileMetadataExecutor::shared()
{
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared)
        s_shared = new FileMetadataExecutor;
    return *s_shared;
}

void FileMetadataExecutor::shutdownShared()
{
    FileMetadataExecutor *executor = nullptr;
    {
        std::lock_guard lock(s_sharedMutex);
        executor = std::exchange(s_shared, nullptr);
    }
    delete executor;
}

void FileMetadataExecutor::enqueue(std::function<void()> job)
{
    m_threads.enqueue(std::move(job));
}
