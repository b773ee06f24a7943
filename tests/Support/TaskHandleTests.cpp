#include "AwaitInEventLoop.h"

#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/TaskHandle.h"
#include "Support/UnfinishedTasks.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAtOnce(CancellationToken, int value)
{
    co_return value;
}

QCoro::Task<void> sleepUntilCancelled(CancellationToken token)
{
    co_await sleepFor(1h, token);
}

QCoro::Task<int> failAtOnce(CancellationToken)
{
    throw std::runtime_error("scan failed");
    co_return 0;
}

struct Joined {
    int first = 0;
    int second = 0;
};

QCoro::Task<Joined> joinTwice(TaskHandle<int> handle)
{
    auto first = handle.join();
    auto second = handle.join();
    Joined joined;
    joined.first = co_await first;
    joined.second = co_await second;
    co_return joined;
}

} // namespace

// A body that never suspends still ends only after the starter has stored the handle.
TEST(TaskHandle, BodyRunsAfterTheHandleIsStoredAndEveryJoinerGetsTheValue)
{
    const TaskHandle<int> handle = TaskHandle<int>::start(answerAtOnce, 11);
    EXPECT_FALSE(handle.isFinished());
    const Joined joined = awaitInEventLoop(joinTwice(handle));
    EXPECT_EQ(joined.first, 11);
    EXPECT_EQ(joined.second, 11);
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(awaitInEventLoop(handle.join()), 11);
}

TEST(TaskHandle, CancelStopsACancellableBodyAndJoinRethrowsCancellation)
{
    const TaskHandle<> handle = TaskHandle<>::start(sleepUntilCancelled);
    handle.cancel();
    EXPECT_TRUE(handle.token().isCancelled());
    EXPECT_THROW(awaitInEventLoop(handle.join()), CancellationError);
}

TEST(TaskHandle, ErrorIsKeptForLateJoiners)
{
    const TaskHandle<int> handle = TaskHandle<int>::start(failAtOnce);
    EXPECT_THROW(awaitInEventLoop(handle.join()), std::runtime_error);
    EXPECT_THROW(awaitInEventLoop(handle.join()), std::runtime_error);
}

// A capturing body stays alive while it runs, though the starter's lambda is gone.
TEST(TaskHandle, CapturingBodyOutlivesTheStartingScope)
{
    TaskHandle<int> handle;
    {
        auto shared = std::make_shared<int>(5);
        handle = TaskHandle<int>::start([shared](CancellationToken token) -> QCoro::Task<int> {
            co_await sleepFor(1ms, token);
            co_return *shared * 2;
        });
    }
    EXPECT_EQ(awaitInEventLoop(handle.join()), 10);
}

TEST(TaskHandle, IdentityAndEmptyHandles)
{
    const TaskHandle<> empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty == TaskHandle<>());
    EXPECT_NO_THROW(awaitInEventLoop(empty.join()));
    EXPECT_THROW(awaitInEventLoop(TaskHandle<int>().join()), CancellationError);
    empty.cancel();

    const TaskHandle<> a = TaskHandle<>::start(sleepUntilCancelled);
    const TaskHandle<> b = TaskHandle<>::start(sleepUntilCancelled);
    const TaskHandle<> copyOfA = a;
    EXPECT_TRUE(a == copyOfA);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == empty);
    a.cancel();
    b.cancel();
    EXPECT_THROW(awaitInEventLoop(a.join()), CancellationError);
    EXPECT_THROW(awaitInEventLoop(b.join()), CancellationError);
}

namespace {

QCoro::Task<QThread *> joinAndReport(TaskHandle<int> handle)
{
    co_await handle.join();
    co_return QThread::currentThread();
}

} // namespace

// A joiner on another thread continues there, not on the thread that ended the task.
TEST(TaskHandle, JoinerOnAnotherThreadResumesOnItsOwnThread)
{
    const TaskHandle<int> handle = TaskHandle<int>::start([](CancellationToken token) -> QCoro::Task<int> {
        co_await sleepFor(5ms, token);
        co_return 1;
    });
    QThread *resumedOn = nullptr;
    QThread *joinerThread = QThread::create([&] { resumedOn = awaitInEventLoop(joinAndReport(handle)); });
    joinerThread->start();
    awaitInEventLoop(handle.join());
    joinerThread->wait();
    EXPECT_EQ(resumedOn, joinerThread);
    delete joinerThread;
}

// A task still running when its test ends is counted until it ends, so that the test process
// lets it finish before it exits instead of leaking its suspended frame.
TEST(TaskHandle, ARunningTaskCountsAsUnfinishedUntilItEnds)
{
    const int before = unfinishedTasks();
    const TaskHandle<int> handle = TaskHandle<int>::start([](CancellationToken token) -> QCoro::Task<int> {
        co_await sleepFor(200ms, token);
        co_return 1;
    });
    EXPECT_EQ(unfinishedTasks(), before + 1);
    // Left running on purpose: the process ends only after it has.
}
