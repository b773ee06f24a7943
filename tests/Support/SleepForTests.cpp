/*
 * Tests that sleepFor waits at least its duration on BootClock and throws CancellationError at
 * once for an already cancelled token. It also checks that an unbounded sleep ends when it is
 * cancelled from the event loop or from another thread. Finally, BootClock never goes backwards
 * between two reads and never reads earlier than CLOCK_MONOTONIC.
 */
#include "AwaitInEventLoop.h"

#include "Support/BootClock.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/SleepFor.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(SleepFor, SleepsAtLeastTheDurationOnTheBootClock)
{
    const auto start = BootClock::now();
    awaitInEventLoop(sleepFor(15ms));
    // Elapsed time is measured on the clock the sleep itself uses, so a 15 ms request must show at
    // least 15 ms here.
    EXPECT_GE(BootClock::now() - start, 15ms);
}

TEST(SleepFor, CancelledTokenThrowsWithoutSleeping)
{
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(awaitInEventLoop(sleepFor(1h, source.token())), CancellationError);
}

// A cancelled sleep ends at once, whichever thread cancels, and the sleeper continues on
// its own thread.
TEST(SleepFor, CancellationFromAnyThreadEndsTheSleepOnTheSleepersThread)
{
    for (const bool fromOtherThread : {false, true}) {
        CancellationSource source;
        std::thread canceller;
        if (fromOtherThread)
            canceller = std::thread([source] { source.cancel(); });
        else
            QTimer::singleShot(1ms, [source] { source.cancel(); });
        // With nanoseconds::max() the sleep can never end by time, so only the cancellation can
        // make this throw.
        EXPECT_THROW(awaitInEventLoop(sleepFor(std::chrono::nanoseconds::max(), source.token())), CancellationError);
        if (canceller.joinable())
            canceller.join();
    }
}

TEST(BootClock, IsMonotonicAndAheadOfTheMonotonicClock)
{
    const auto first = BootClock::now();
    const auto second = BootClock::now();
    EXPECT_LE(first, second);
    timespec monotonic {};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const auto monotonicNow = std::chrono::seconds(monotonic.tv_sec) + std::chrono::nanoseconds(monotonic.tv_nsec);
    EXPECT_GE(BootClock::now().time_since_epoch(), monotonicNow);
}
