/*
 * Wraps a one-thread JobThreadPool, created on the first call to shared(), that runs each queued
 * job with inherited priority.
 */
#include "Extractors/WorkerStartExecutor.h"

#include <utility>

WorkerStartExecutor::WorkerStartExecutor()
    : m_threads("Marovi starts", 1, JobThreadPool::Priority::inherited)
{
}

WorkerStartExecutor &WorkerStartExecutor::shared()
{
    static auto *executor = new WorkerStartExecutor;
    return *executor;
}

void WorkerStartExecutor::enqueue(std::function<void()> job)
{
    m_threads.enqueue(std::move(job));
}
