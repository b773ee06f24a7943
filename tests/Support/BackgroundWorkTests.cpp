/*
 * Tests withBackgroundWork and backgroundTask, which run a callable on the shared
 * BlockingIOExecutor pool and hand its outcome back to a coroutine, with awaitInEventLoop driving
 * each coroutine to completion from the test's thread. The tests check which thread runs the work
 * and which resumes the caller, that the caller's token becomes the work's current token, and that
 * exceptions arrive unchanged. They also check cancellation before, during and after the work,
 * that at most two jobs overlap, and that a backgroundTask handle ignores the caller's token and
 * can be joined through each copy. A global test environment shuts the shared pool down once every
 * test has ended.
 */
#include "AwaitInEventLoop.h"

#include "Model/ExtractionError.h"
#include "Support/BackgroundTask.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/WithBackgroundWork.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>
#include <thread>
#include <vector>

namespace {

// The pool is the application's to stop; the suite stops it like the application does,
// after the last coroutine, before the QCoreApplication goes.
class SharedExecutorShutdown : public ::testing::Environment {
public:
    // A global environment's TearDown runs once, after the last test of the binary, so every
    // coroutine that used the pool has finished by then.
    void TearDown() override { BlockingIOExecutor::shutdownShared(); }
};
// Registered during static initialisation; gtest owns the environment, and the pointer exists only
// so the call has somewhere to go.
[[maybe_unused]] auto *const s_shutdown = ::testing::AddGlobalTestEnvironment(new SharedExecutorShutdown);

// Spins with yield instead of sleeping, so the test sees the flag as soon as a pool thread sets
// it; there is no timeout, so a flag that is never set hangs the test.
void waitUntil(const std::atomic<bool> &flag)
{
    while (!flag)
        std::this_thread::yield();
}

// Filled in by the work on a pool thread and by the coroutine after it resumes, then read by the
// test once awaitInEventLoop has returned.
struct Probe {
    QThread *workThread = nullptr;
    QThread *resumedOn = nullptr;
    bool tokenWasCurrent = false;
};

QCoro::Task<int> computeOffThread(Probe *probe, CancellationToken token)
{
    auto work = withBackgroundWork(
        [probe](const CancellationToken &jobToken) {
            probe->workThread = QThread::currentThread();
            // Compares the thread's current token with the job's own parameter; true means the
            // caller's token was installed as the pool thread's current token for this run.
            probe->tokenWasCurrent = CancellationToken::current() == jobToken;
            return 42;
        },
        token);
    const int value = co_await work;
    // Taken after the co_await, so it records the thread the coroutine resumed on rather than the
    // one that ran the work.
    probe->resumedOn = QThread::currentThread();
    co_return value;
}

} // namespace

TEST(WithBackgroundWork, RunsOnThePoolWithTheCallersTokenAndResumesOnTheCallersThread)
{
    CancellationSource source;
    Probe probe;
    EXPECT_EQ(awaitInEventLoop(computeOffThread(&probe, source.token())), 42);
    EXPECT_NE(probe.workThread, QThread::currentThread());
    EXPECT_EQ(probe.resumedOn, QThread::currentThread());
    EXPECT_TRUE(probe.tokenWasCurrent);
    // Passing a token must not leave it current on the test's thread once the run ends.
    EXPECT_EQ(CancellationToken::current(), CancellationToken());
}

TEST(WithBackgroundWork, ErrorsPassThroughUnchanged)
{
    try {
        awaitInEventLoop(withBackgroundWork([]() -> int { throw ExtractionError("The file could not be read."); }));
        // Reached only if no exception escapes the await.
        FAIL() << "expected ExtractionError";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), "The file could not be read.");
    }
    EXPECT_THROW(awaitInEventLoop(withBackgroundWork([] { throw CancellationError(); })), CancellationError);
    EXPECT_THROW(awaitInEventLoop(withBackgroundWork([] { throw OCRWorkDeferred(); })), OCRWorkDeferred);
    // Checked at compile time: neither control-flow signal derives from MaroviError, so a handler
    // for MaroviError never swallows them.
    static_assert(!std::is_base_of_v<MaroviError, OCRWorkDeferred> && !std::is_base_of_v<MaroviError, CancellationError>,
                  "control-flow signals must not be caught as errors meant for a person");
}

TEST(WithBackgroundWork, CancelledCallerThrowsAndQueuesNothing)
{
    CancellationSource source;
    // Cancelled before the call, so withBackgroundWork must throw without handing the job to the
    // pool.
    source.cancel();
    std::atomic<bool> ran = false;
    EXPECT_THROW(awaitInEventLoop(withBackgroundWork([&] { ran = true; }, source.token())), CancellationError);
    // shutdownShared finishes any job already queued before it returns, as the shared-instance
    // test in BlockingIOExecutorTests shows, so ran stays false here only if nothing was queued.
    BlockingIOExecutor::shutdownShared();
    EXPECT_FALSE(ran);
}

// Cancelling while the work runs reaches the work through its token; the caller still
// waits and gets whatever the work produced, a value included.
TEST(WithBackgroundWork, CancellingDuringTheWorkReachesItAndTheCallerGetsItsOutcome)
{
    struct Case {
        bool honoursCancellation;
    };
    // The first case lets the work throw through its token; the second ignores cancellation and
    // returns 7 anyway.
    for (const Case c : {Case{true}, Case{false}}) {
        CancellationSource source;
        std::atomic<bool> entered = false;
        auto task = withBackgroundWork(
            [&entered, c](const CancellationToken &token) {
                entered = true;
                // Watches CancellationToken::current() rather than the parameter, so the loop ends
                // only if the token the caller cancels is the pool thread's current one.
                while (!CancellationToken::current().isCancelled())
                    std::this_thread::yield();
                if (c.honoursCancellation)
                    token.throwIfCancelled();
                return 7;
            },
            source.token());
        // Cancels only after the work has begun, so the cancellation arrives during the work and
        // not before it is queued.
        waitUntil(entered);
        source.cancel();
        if (c.honoursCancellation)
            EXPECT_THROW(awaitInEventLoop(std::move(task)), CancellationError);
        else
            EXPECT_EQ(awaitInEventLoop(std::move(task)), 7);
    }
}

TEST(WithBackgroundWork, CancellingAfterTheWorkEndedChangesNothing)
{
    CancellationSource source;
    std::atomic<bool> finished = false;
    auto task = withBackgroundWork(
        [&finished] {
            finished = true;
            return 3;
        },
        source.token());
    // Waiting for the flag and then shutting the pool down ensures the job has fully returned
    // before the cancel, so the 3 it produced must still come through.
    waitUntil(finished);
    BlockingIOExecutor::shutdownShared();
    source.cancel();
    EXPECT_EQ(awaitInEventLoop(std::move(task)), 3);
}

namespace {

// Shared by every job of one run: running counts the jobs inside their work right now, and
// mostAtOnce keeps the highest count any job saw.
struct Concurrency {
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
};

QCoro::Task<int> oneOfMany(Concurrency *counter, int index)
{
    auto work = withBackgroundWork([counter, index] {
        const int now = ++counter->running;
        int seen = counter->mostAtOnce;
        // Raises mostAtOnce to now only when now is larger; a failed compare_exchange_weak reloads
        // seen, so the loop ends once mostAtOnce is at least now.
        while (now > seen && !counter->mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        // Keeps each job busy long enough that a third pool thread, if there were one, would
        // overlap with the other two.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        --counter->running;
        return index;
    });
    co_return co_await work;
}

QCoro::Task<int> manyAtOnce(Concurrency *counter, int count)
{
    // Every task is created before any is awaited, so their jobs can be waiting on the pool at the
    // same time.
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(oneOfMany(counter, i));
    int sum = 0;
    for (auto &task : tasks)
        sum += co_await task;
    co_return sum;
}

} // namespace

TEST(WithBackgroundWork, ManyConcurrentCallsNeverRunMoreThanTwoAtOnce)
{
    Concurrency counter;
    // The indices 0 to 39 add up to 40 × 39 / 2 = 780 when each job's index comes back.
    EXPECT_EQ(awaitInEventLoop(manyAtOnce(&counter, 40)), 40 * 39 / 2);
    // The upper bound matches the pool's two threads; the lower bound only shows that the counter
    // was updated at all.
    EXPECT_LE(counter.mostAtOnce, 2);
    EXPECT_GE(counter.mostAtOnce, 1);
}

TEST(BackgroundTask, IsDetachedFromTheCallerAndSharedByItsJoiners)
{
    CancellationSource caller;
    // Makes the caller's token current on this thread when backgroundTask is called, so the check
    // below shows the task does not take it over.
    CancellationTokenScope scope(caller.token());
    std::atomic<bool> release = false;
    const TaskHandle<QString> handle = backgroundTask([&release](const CancellationToken &token) {
        waitUntil(release);
        return token.isCancelled() ? QStringLiteral("cancelled") : QStringLiteral("preview.html");
    });
    // Cancelling the caller must leave the task's own token untouched while the work is still
    // blocked.
    caller.cancel();
    EXPECT_FALSE(handle.token().isCancelled());
    const TaskHandle<QString> copy = handle;
    // A copy compares equal to the original because both refer to the same running task.
    EXPECT_TRUE(copy == handle);
    release = true;
    EXPECT_EQ(awaitInEventLoop(handle.join()), "preview.html");
    // Joining through the copy after the first join has finished returns the same value again,
    // without running the work a second time.
    EXPECT_EQ(awaitInEventLoop(copy.join()), "preview.html");
    EXPECT_TRUE(handle.isFinished());
}

TEST(BackgroundTask, CancelReachesTheWorkAndJoinRethrows)
{
    std::atomic<bool> entered = false;
    const TaskHandle<> handle = backgroundTask([&entered](const CancellationToken &token) {
        entered = true;
        // Waits on its own token, which only handle.cancel() can cancel here.
        while (!token.isCancelled())
            std::this_thread::yield();
        token.throwIfCancelled();
    });
    waitUntil(entered);
    handle.cancel();
    EXPECT_THROW(awaitInEventLoop(handle.join()), CancellationError);
}
