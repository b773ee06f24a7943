#include "AwaitInEventLoop.h"
#include "ManualWakes.h"

#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"
#include "Support/SleepFor.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithDeadline.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct TimedOut {
    int code = 0;
};

// What the racing operation saw, kept alive by the operation itself so the test can look
// after the caller has moved on.
struct OperationRecord {
    CancellationToken token;
    bool ended = false;
    CoroutineWaitList release;
};

QCoro::Task<int> operationThatWaitsForRelease(std::shared_ptr<OperationRecord> record, CancellationToken token)
{
    record->token = token;
    co_await record->release;
    record->ended = true;
    co_return 1;
}

} // namespace

TEST(WithDeadline, FastOperationWinsAndItsTimerIsStopped)
{
    auto record = std::make_shared<OperationRecord>();
    const int value = awaitInEventLoop(withDeadline(10s, TimedOut{1}, [record](CancellationToken token) -> QCoro::Task<int> {
        record->token = token;
        co_await sleepFor(1ms, token);
        co_return 5;
    }));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(record->token.isCancelled());
}

// The caller gets exactly the error it passed, while the operation is only asked to stop
// and is not waited for: it is still suspended when the caller already has its answer.
TEST(WithDeadline, SlowOperationLosesToTheTimerAndIsNotAwaited)
{
    auto record = std::make_shared<OperationRecord>();
    try {
        awaitInEventLoop(withDeadline(5ms, TimedOut{77}, [record](CancellationToken token) {
            return operationThatWaitsForRelease(record, token);
        }));
        FAIL() << "expected the time-out error";
    } catch (const TimedOut &error) {
        EXPECT_EQ(error.code, 77);
    }
    EXPECT_TRUE(record->token.isCancelled());
    EXPECT_FALSE(record->ended);
    record->release.complete();
    drainEventLoop([&] { return record->ended; });
}

// With the timer's wait in the test's hands, the time is up exactly when the test says so.
TEST(WithDeadline, AGivenSleepDecidesWhenTheTimeIsUp)
{
    ManualWakes wakes;
    auto record = std::make_shared<OperationRecord>();
    auto race = withDeadline(
        4s, TimedOut{4}, [record](CancellationToken token) { return operationThatWaitsForRelease(record, token); },
        CancellationToken(), wakes.sleep());
    EXPECT_EQ(wakes.requested(), QList<double>({4.0}));
    EXPECT_FALSE(record->token.isCancelled());
    wakes.fireLatest();
    try {
        awaitInEventLoop(std::move(race));
        FAIL() << "expected the time-out error";
    } catch (const TimedOut &error) {
        EXPECT_EQ(error.code, 4);
    }
    EXPECT_TRUE(record->token.isCancelled());
    record->release.complete();
    drainEventLoop([&] { return record->ended; });
}

TEST(WithDeadline, OperationErrorsPassUnchanged)
{
    try {
        awaitInEventLoop(withDeadline(10s, TimedOut{}, [](CancellationToken token) -> QCoro::Task<int> {
            co_await sleepFor(1ms, token);
            throw ExtractionError("Extraction failed.");
        }));
        FAIL() << "expected ExtractionError";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), "Extraction failed.");
    }
}

TEST(WithDeadline, CancelledCallerStartsNothing)
{
    CancellationSource caller;
    caller.cancel();
    bool invoked = false;
    EXPECT_THROW(awaitInEventLoop(withDeadline(
                     10s, TimedOut{},
                     [&invoked](CancellationToken) -> QCoro::Task<int> {
                         invoked = true;
                         co_return 1;
                     },
                     caller.token())),
                 CancellationError);
    EXPECT_FALSE(invoked);
}

TEST(WithDeadline, CallerCancelledDuringTheWaitGetsCancellationNotTheTimeout)
{
    CancellationSource caller;
    auto record = std::make_shared<OperationRecord>();
    QTimer::singleShot(1ms, [caller] { caller.cancel(); });
    EXPECT_THROW(awaitInEventLoop(withDeadline(
                     10s, TimedOut{},
                     [record](CancellationToken token) { return operationThatWaitsForRelease(record, token); },
                     caller.token())),
                 CancellationError);
    EXPECT_TRUE(record->token.isCancelled());
    record->release.complete();
    drainEventLoop([&] { return record->ended; });
}

// An outcome recorded before the timer even started (an operation that never suspends,
// a zero limit) reaches the caller once.
TEST(WithDeadline, OutcomeBeforeTheRaceIsSetUpStillArrivesOnce)
{
    EXPECT_EQ(awaitInEventLoop(withDeadline(0ns, TimedOut{}, [](CancellationToken) -> QCoro::Task<int> { co_return 9; })),
              9);
    EXPECT_THROW(awaitInEventLoop(withDeadline(0ns, TimedOut{},
                                               [](CancellationToken token) -> QCoro::Task<int> {
                                                   co_await sleepFor(1h, token);
                                                   co_return 1;
                                               })),
                 TimedOut);
}

namespace {

// The pool job may outlive its round (it lost the race), so it shares ownership of its
// start signal. Each task is built in a statement of its own: GCC 12 destroys a closure
// with non-trivial captures twice when it is created inside a co_await expression.
struct RaceFlags {
    std::atomic<bool> go = false;
    std::shared_ptr<std::atomic<int>> operationsEnded;
};

// Counts the operation as ended however it leaves, so the test can wait for the losers.
struct EndCounter {
    std::shared_ptr<std::atomic<int>> count;
    ~EndCounter() { ++*count; }
};

QCoro::Task<int> finishWhenSignalled(std::shared_ptr<RaceFlags> flags, CancellationToken token)
{
    const EndCounter counter{flags->operationsEnded};
    auto work = withBackgroundWork(
        [flags] {
            while (!flags->go)
                std::this_thread::yield();
            return 1;
        },
        token);
    co_return co_await work;
}

QCoro::Task<int> raceOnce(std::chrono::nanoseconds limit, CancellationToken caller, std::shared_ptr<RaceFlags> flags)
{
    auto race = withDeadline(
        limit, TimedOut{}, [flags](CancellationToken token) { return finishWhenSignalled(flags, token); }, caller);
    co_return co_await race;
}

} // namespace

// The operation finishing while the timer fires, or while the caller is cancelled from
// another thread: whichever reaches the finish line first is the one outcome delivered,
// and the caller is resumed exactly once (a second resumption would crash under ASan).
TEST(WithDeadline, OutcomesRacingAtTheLimitDeliverExactlyOne)
{
    constexpr int rounds = 60;
    auto operationsEnded = std::make_shared<std::atomic<int>>(0);
    int values = 0;
    int timeouts = 0;
    int cancellations = 0;
    for (int round = 0; round < rounds; ++round) {
        CancellationSource caller;
        auto flags = std::make_shared<RaceFlags>();
        flags->operationsEnded = operationsEnded;
        auto task = raceOnce(round % 2 == 0 ? 1ms : 1h, caller.token(), flags);
        std::thread racer([&] {
            flags->go = true;
            if (round % 2 == 1)
                caller.cancel();
        });
        try {
            values += awaitInEventLoop(std::move(task));
        } catch (const TimedOut &) {
            ++timeouts;
        } catch (const CancellationError &) {
            ++cancellations;
        }
        racer.join();
    }
    EXPECT_EQ(values + timeouts + cancellations, rounds);
    drainEventLoop([&] { return *operationsEnded == rounds; });
}

// A deadline given a sleep of its own ends when that sleep ends, whatever the real clock
// says, and stops the sleep when the operation wins.
TEST(WithDeadline, TimerWaitsOnTheSleepItIsGiven)
{
    struct Timer {
        std::chrono::nanoseconds asked {0};
        CancellationToken token;
        CoroutineWaitList wake;
    };
    auto timer = std::make_shared<Timer>();
    const DeadlineSleep sleep = [timer](std::chrono::nanoseconds duration,
                                        CancellationToken token) -> QCoro::Task<void> {
        timer->asked = duration;
        timer->token = token;
        co_await timer->wake;
    };

    auto record = std::make_shared<OperationRecord>();
    QTimer::singleShot(20ms, [timer] { timer->wake.complete(); });
    try {
        awaitInEventLoop(withDeadline(
            1h, TimedOut{3}, [record](CancellationToken token) { return operationThatWaitsForRelease(record, token); },
            CancellationToken(), sleep));
        FAIL() << "expected the time-out error";
    } catch (const TimedOut &error) {
        EXPECT_EQ(error.code, 3);
    }
    EXPECT_EQ(timer->asked, 1h);
    EXPECT_TRUE(record->token.isCancelled());
    record->release.complete();
    drainEventLoop([&] { return record->ended; });

    auto fastTimer = std::make_shared<Timer>();
    const DeadlineSleep fastSleep = [fastTimer](std::chrono::nanoseconds duration,
                                                CancellationToken token) -> QCoro::Task<void> {
        fastTimer->asked = duration;
        fastTimer->token = token;
        co_await fastTimer->wake;
    };
    EXPECT_EQ(awaitInEventLoop(withDeadline(
                  2s, TimedOut{}, [](CancellationToken token) -> QCoro::Task<int> {
                      co_await sleepFor(1ms, token);
                      co_return 4;
                  },
                  CancellationToken(), fastSleep)),
              4);
    EXPECT_TRUE(fastTimer->token.isCancelled());
    fastTimer->wake.complete();
    QCoreApplication::processEvents();
}
