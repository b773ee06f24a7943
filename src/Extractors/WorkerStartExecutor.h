#pragma once

#include "Support/JobThreadPool.h"

#include <functional>

// The thread that starts extraction workers. A start blocks until the worker host has
// forked the worker and answered (or until a spawn returns), and the thread that extracts
// also reads every running worker's events and hands out the next files: while it waited
// there, workers that had finished sat unnoticed and their slots stayed empty. One thread,
// since the starts go through one host one at a time anyway; it keeps the priority of the
// thread that first starts a worker, so a start never queues behind background work.
class WorkerStartExecutor {
public:
    WorkerStartExecutor();
    WorkerStartExecutor(const WorkerStartExecutor &) = delete;
    WorkerStartExecutor &operator=(const WorkerStartExecutor &) = delete;

    // The process-wide instance, created on first use and never destroyed: a start still
    // under way at exit finishes on its own thread rather than being joined from a static
    // destructor.
    static WorkerStartExecutor &shared();

    // Queues a job; never blocks and never fails. A job must not throw.
    void enqueue(std::function<void()> job);

private:
    JobThreadPool m_threads;
};
