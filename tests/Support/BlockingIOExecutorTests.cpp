/*
 * Tests BlockingIOExecutor, a pool of BlockingIOExecutor::threadCount threads that runs enqueued
 * jobs. Destroying an executor waits for every queued job to run, and the tests rely on this by
 * checking their results only after each executor's scope has closed. They check that a third job
 * waits for a free thread, that many jobs share at most two threads, that pool threads run at
 * utility priority while the caller keeps its own, and that the shared instance is recreated after
 * shutdownShared.
 */
#include "Support/BlockingIOExecutor.h"
#include "Support/UtilityPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void waitUntil(const std::atomic<bool> &flag)
{
    while (!flag)
        std::this_thread::yield();
}

int currentThreadNice()
{
    // On Linux nice values are kept per thread, so getpriority with PRIO_PROCESS and a thread id
    // returns that one thread's nice value.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

} // namespace

// The third job may only start once one of the first two has finished.
TEST(BlockingIOExecutor, ThirdJobWaitsForAFreeThread)
{
    std::atomic<int> started = 0;
    std::atomic<bool> releaseFirst = false;
    std::atomic<bool> releaseSecond = false;
    std::atomic<bool> firstDone = false;
    std::atomic<bool> thirdStarted = false;
    // Starts true so that the check below can only pass if the third job itself stored false.
    std::atomic<bool> secondDoneWhenThirdStarted = true;
    {
        BlockingIOExecutor executor;
        executor.enqueue([&] {
            ++started;
            waitUntil(releaseFirst);
            firstDone = true;
        });
        executor.enqueue([&] {
            ++started;
            waitUntil(releaseSecond);
        });
        executor.enqueue([&] {
            secondDoneWhenThirdStarted = releaseSecond.load();
            thirdStarted = true;
        });
        // Waits until both threads are occupied by the first two jobs.
        while (started < 2)
            std::this_thread::yield();
        // Gives a spare thread, if there were one, 20 ms to pick up the third job.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(thirdStarted);

        // Freeing the first job's thread alone must be enough for the third job to start while the
        // second is still held.
        releaseFirst = true;
        waitUntil(thirdStarted);
        EXPECT_FALSE(secondDoneWhenThirdStarted);
        // Lets the second job end so the executor's destructor at the closing brace can finish.
        releaseSecond = true;
    }
    // Checked after the scope, so it shows the destructor waited for the first job.
    EXPECT_TRUE(firstDone);
}

TEST(BlockingIOExecutor, ManyJobsRunOnExactlyTwoThreadsAndDestructionRunsTheQueuedOnes)
{
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> finished = 0;
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    {
        BlockingIOExecutor executor;
        // With 64 jobs of 200 µs each, most are still queued when the scope ends, so the count
        // below depends on destruction running them.
        for (int i = 0; i < 64; ++i) {
            executor.enqueue([&] {
                const int now = ++running;
                int seen = mostAtOnce;
                // Same lock-free maximum as in the background-work tests: retried only while now
                // exceeds the stored value.
                while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                }
                {
                    std::lock_guard lock(threadsMutex);
                    threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
                ++finished;
            });
        }
    }
    // Every job ran even though the executor was destroyed right after the last enqueue.
    EXPECT_EQ(finished, 64);
    EXPECT_LE(mostAtOnce, 2);
    EXPECT_LE(threads.size(), 2u);
}

// Both threads, each held until the other has started so that neither takes both jobs,
// run at utility priority; the thread that made the pool keeps its own.
TEST(BlockingIOExecutor, BothThreadsRunAtUtilityPriority)
{
    const int callerNice = currentThreadNice();
    std::atomic<int> started = 0;
    std::mutex nicesMutex;
    std::multiset<int> nices;
    std::set<std::thread::id> threads;
    {
        BlockingIOExecutor executor;
        // Exactly threadCount jobs, each spinning until all have started, so no thread can finish
        // one job and take another.
        for (std::size_t i = 0; i < BlockingIOExecutor::threadCount; ++i) {
            executor.enqueue([&] {
                {
                    std::lock_guard lock(nicesMutex);
                    nices.insert(currentThreadNice());
                    threads.insert(std::this_thread::get_id());
                }
                ++started;
                while (started < int(BlockingIOExecutor::threadCount))
                    std::this_thread::yield();
            });
        }
    }
    EXPECT_EQ(threads.size(), BlockingIOExecutor::threadCount);
    // Without privilege a nice value can only rise, so when the caller already runs above
    // UtilityPriority::niceValue the pool threads keep the caller's value; the larger of the two
    // is expected.
    const int expected = std::max(callerNice, UtilityPriority::niceValue);
    // Two equal entries, one per pool thread, for the two threads these tests expect.
    EXPECT_EQ(nices, (std::multiset<int> {expected, expected}));
    EXPECT_EQ(currentThreadNice(), callerNice);
}

TEST(BlockingIOExecutor, SharedInstanceIsRecreatedAfterShutdown)
{
    BlockingIOExecutor *first = &BlockingIOExecutor::shared();
    // Repeated calls to shared() return the same instance until it is shut down.
    EXPECT_EQ(first, &BlockingIOExecutor::shared());
    std::atomic<bool> ran = false;
    first->enqueue([&] { ran = true; });
    // shutdownShared runs the job already queued before it returns, so ran can be checked straight
    // away.
    BlockingIOExecutor::shutdownShared();
    EXPECT_TRUE(ran);
    std::atomic<bool> ranOnFresh = false;
    // The first call after a shutdown builds a fresh executor that runs jobs normally.
    BlockingIOExecutor::shared().enqueue([&] { ranOnFresh = true; });
    BlockingIOExecutor::shutdownShared();
    EXPECT_TRUE(ranOnFresh);
}
