#pragma once

#include "Support/JobThreadPool.h"

#include <cstddef>
#include <functional>

// The threads that read files' metadata and count their pages and slides, at utility
// priority. The result list asks for the summary of every row it shows, hundreds at a
// time; with a pool of their own those reads never hold up the background pool that
// indexing and the preview's providers wait on.
class FileMetadataExecutor {
public:
    static constexpr std::size_t threadCount = 2;

    FileMetadataExecutor();
    // Runs every job already queued, then joins the threads.
    ~FileMetadataExecutor();
    FileMetadataExecutor(const FileMetadataExecutor &) = delete;
    FileMetadataExecutor &operator=(const FileMetadataExecutor &) = delete;

    // The process-wide instance, created on first use.
    static FileMetadataExecutor &shared();
    // Drains and joins the process-wide instance, as BlockingIOExecutor::shutdownShared()
    // does its own, before the event loops its jobs post to are gone; the next shared()
    // creates a fresh one.
    static void shutdownShared();

    // Queues a job; never blocks and never fails. A job must not throw.
    void enqueue(std::function<void()> job);

private:
    JobThreadPool m_threads;
};
