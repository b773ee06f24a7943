#pragma once

#include "Support/BackgroundJob.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/UserInitiatedExecutor.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

// Runs this thread's event loop until task ends and returns its value or rethrows its
// error. (QCoro::waitFor never returns when the task throws.)
namespace testing_support {

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, QEventLoop *loop, bool *done, std::optional<Stored<T>> *value,
                          std::exception_ptr *error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value->emplace();
        } else {
            value->emplace(co_await task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace testing_support

template<typename T>
T awaitInEventLoop(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<testing_support::Stored<T>> value;
    std::exception_ptr error;
    testing_support::collect<T>(std::move(task), &loop, &done, &value, &error);
    if (!done)
        loop.exec();
    // The application's loop runs on after an awaited task ends; let it deliver what was
    // posted meanwhile (a cancelled racer's clean-up), as it would there.
    QCoreApplication::processEvents();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// Lets the event loop deliver what is already posted, so tasks that were left running
// (the loser of a deadline) can end before the test does: until holds, and every job's
// outcome has reached the coroutine that waits for it (a minute at most), since a job that
// ends posts its waiter's resumption only then.
inline void drainEventLoop(const std::function<bool()> &until)
{
    while (!until())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer waited;
    waited.start();
    while (awaitedBackgroundJobs() > 0 && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Lets work that nobody awaits (a health refresh, a pass's last steps) end before the test
// does: the pool runs out its jobs and the event loop delivers their outcomes, round after
// round, since a delivered outcome may queue the next job. A coroutine left waiting for an
// outcome that is never delivered would be reported as a leak when the process ends.
inline void settleBackgroundWork()
{
    for (int round = 0; round < 20; ++round) {
        BlockingIOExecutor::shutdownShared();
        UserInitiatedExecutor::shutdownShared();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
