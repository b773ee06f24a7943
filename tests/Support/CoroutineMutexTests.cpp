/*
 * Checks that CoroutineMutex hands its lock to waiting coroutines one at a time, in the order they
 * asked, with each holder keeping it across event-loop turns, and that a lock nobody holds is
 * granted at once.
 */
#include "AwaitInEventLoop.h"

#include "Support/CoroutineMutex.h"
#include "Support/EventLoopYield.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Holds the lock across two returns to the event loop, where the others get to run.
QCoro::Task<void> holdTwoTurns(CoroutineMutex *mutex, QStringList *log, QString name)
{
    // The Lock is released when it is destroyed at the end of the coroutine, after "ends" is
    // logged.
    const CoroutineMutex::Lock lock = co_await mutex->lock();
    log->append(name + QStringLiteral(" begins"));
    co_await yieldToEventLoop();
    co_await yieldToEventLoop();
    log->append(name + QStringLiteral(" ends"));
}

QCoro::Task<void> runTogether(CoroutineMutex *mutex, QStringList *log)
{
    auto first = holdTwoTurns(mutex, log, QStringLiteral("a"));
    auto second = holdTwoTurns(mutex, log, QStringLiteral("b"));
    auto third = holdTwoTurns(mutex, log, QStringLiteral("c"));
    // Awaited in reverse order of creation, yet the log still shows a, b, c, so the order comes
    // from when each asked for the lock.
    co_await third;
    co_await second;
    co_await first;
    // Free again: taken at once.
    auto last = holdTwoTurns(mutex, log, QStringLiteral("d"));
    co_await last;
}

} // namespace

TEST(CoroutineMutex, HoldersRunWholeOneAfterAnotherInArrivalOrder)
{
    CoroutineMutex mutex;
    QStringList log;
    awaitInEventLoop(runTogether(&mutex, &log));
    EXPECT_EQ(log, (QStringList {"a begins", "a ends", "b begins", "b ends", "c begins", "c ends", "d begins",
                                 "d ends"}));
}
