/*
 * Tests the cancellation primitives: a CancellationSource owns a flag that its tokens observe,
 * onCancel registrations run their callbacks when the source is first cancelled, and
 * CancellationTokenScope sets the calling thread's current token for the length of a scope. The
 * tests cover the default token, callback order and single runs, late registration, throwing
 * callbacks, unregistering from inside a callback and from another thread, concurrent cancels,
 * token equality and per-thread scope restoration.
 */
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CancellationToken, DefaultTokenIsNeverCancelledAndIgnoresCallbacks)
{
    const CancellationToken token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(token.canBeCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());
    bool ran = false;
    // The registration is kept alive so the callback stays registered; a default token can never
    // be cancelled, so it never runs.
    auto registration = token.onCancel([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(CancellationToken, CancelSetsFlagRunsEachCallbackOnceInOrderAndThrowsCancellationError)
{
    CancellationSource source;
    const CancellationToken token = source.token();
    std::vector<int> order;
    auto first = token.onCancel([&] { order.push_back(1); });
    auto second = token.onCancel([&] { order.push_back(2); });
    auto dropped = token.onCancel([&] { order.push_back(3); });
    // Resetting the registration before the cancel unregisters its callback, so 3 never appears in
    // order.
    dropped.reset();

    source.cancel();
    // A second cancel must not run the callbacks again.
    source.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(source.isCancelled());
    // Callbacks run in the order they were registered.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_THROW(token.throwIfCancelled(), CancellationError);
}

TEST(CancellationToken, CallbackRegisteredAfterCancellationRunsAtOnce)
{
    CancellationSource source;
    source.cancel();
    int runs = 0;
    // Registering on an already cancelled token runs the callback before onCancel returns.
    auto registration = source.token().onCancel([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(CancellationToken, ThrowingCallbackDoesNotStopTheOthers)
{
    CancellationSource source;
    bool laterRan = false;
    auto throwing = source.token().onCancel([] { throw std::runtime_error("callback failure"); });
    auto later = source.token().onCancel([&] { laterRan = true; });
    // cancel swallows the first callback's exception and still runs the one registered after it.
    EXPECT_NO_THROW(source.cancel());
    EXPECT_TRUE(laterRan);
}

TEST(CancellationToken, CallbackMayUnregisterItself)
{
    CancellationSource source;
    CancellationRegistration registration;
    // The callback resets its own registration while cancel is running it; this test passes only
    // if that neither throws nor blocks.
    registration = source.token().onCancel([&] { registration.reset(); });
    EXPECT_NO_THROW(source.cancel());
}

// Unregistering from another thread while the callback runs must wait for it: the
// callback's captures die right after the registration does.
TEST(CancellationToken, UnregisteringWaitsForACallbackRunningOnAnotherThread)
{
    CancellationSource source;
    std::atomic<bool> entered = false;
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    auto registration = source.token().onCancel([&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    // Cancelling on another thread makes the callback run there, not on the thread that will
    // unregister it.
    std::thread canceller([&] { source.cancel(); });
    while (!entered)
        std::this_thread::yield();
    // Release comes from a third thread, so this thread can already be inside reset while the
    // callback spins; finished being true right after reset shows that reset waited.
    std::thread releaser([&] { release = true; });
    registration.reset();
    EXPECT_TRUE(finished);
    canceller.join();
    releaser.join();
}

TEST(CancellationToken, ConcurrentCancelsRunCallbacksExactlyOnce)
{
    // Fifty rounds give the race among four concurrent cancels a chance to show a double run.
    for (int round = 0; round < 50; ++round) {
        CancellationSource source;
        std::atomic<int> runs = 0;
        auto registration = source.token().onCancel([&] { ++runs; });
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] { source.cancel(); });
        for (auto &thread : threads)
            thread.join();
        EXPECT_EQ(runs, 1);
    }
}

TEST(CancellationToken, TokensCompareByFlagIdentity)
{
    CancellationSource a;
    CancellationSource b;
    EXPECT_EQ(a.token(), a.token());
    EXPECT_NE(a.token(), b.token());
    // Default tokens have no flag, so any two of them compare equal.
    EXPECT_EQ(CancellationToken(), CancellationToken());
}

TEST(CancellationTokenScope, SetsAndRestoresTheThreadsCurrentTokenPerThread)
{
    CancellationSource outer;
    CancellationSource inner;
    EXPECT_EQ(CancellationToken::current(), CancellationToken());
    {
        CancellationTokenScope outerScope(outer.token());
        EXPECT_EQ(CancellationToken::current(), outer.token());
        {
            CancellationTokenScope innerScope(inner.token());
            EXPECT_EQ(CancellationToken::current(), inner.token());
            CancellationToken seenElsewhere = inner.token();
            // A new thread starts with the default token, whatever scope is active on the thread
            // that created it.
            std::thread([&] { seenElsewhere = CancellationToken::current(); }).join();
            EXPECT_EQ(seenElsewhere, CancellationToken());
        }
        // Ending the inner scope restores the outer token, not the default one.
        EXPECT_EQ(CancellationToken::current(), outer.token());
    }
    EXPECT_EQ(CancellationToken::current(), CancellationToken());
}
