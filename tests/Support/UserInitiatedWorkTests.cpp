/*
 * Tests withUserInitiatedWork. The work runs off the calling thread even while background jobs
 * occupy every BlockingIOExecutor pool thread. It runs at the asking thread's nice value, with the
 * caller's token as the thread's current token, and the caller resumes on its own thread. Errors
 * pass through as thrown, and an already cancelled caller runs nothing. Cancellation during the
 * work reaches it while the caller still awaits its outcome.
 */
#include "AwaitInEventLoop.h"

#include "Model/ExtractionError.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/UserInitiatedExecutor.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithUserInitiatedWork.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Added as a global environment at static initialisation, so gtest calls TearDown once after every
// test has run.
class UserInitiatedExecutorShutdown : public ::testing::Environment {
public:
    void TearDown() override { UserInitiatedExecutor::shutdownShared(); }
};
[[maybe_unused]] auto *const s_shutdown = ::testing::AddGlobalTestEnvironment(new UserInitiatedExecutorShutdown);

// Busy-waits with yield and no timeout; the flag must be set by another thread.
void waitUntil(const std::atomic<bool> &flag)
{
    while (!flag)
        std::this_thread::yield();
}

int currentThreadNice()
{
    // On Linux, getpriority with PRIO_PROCESS and a thread id gives that one thread's nice value.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// Filled in by the work and by the coroutine after its await, so the test can check where and how
// each part ran.
struct Probe {
    QThread *workThread = nullptr;
    int workNice = 0;
    bool tokenWasCurrent = false;
    QThread *resumedOn = nullptr;
};

QCoro::Task<QString> search(Probe *probe, CancellationToken token)
{
    auto work = withUserInitiatedWork(
        [probe](const CancellationToken &jobToken) {
            probe->workThread = QThread::currentThread();
            probe->workNice = currentThreadNice();
            probe->tokenWasCurrent = CancellationToken::current() == jobToken;
            return QStringLiteral("3 results");
        },
        token);
    QString answer = co_await work;
    // Taken after the await, to compare with the thread that started the search.
    probe->resumedOn = QThread::currentThread();
    co_return answer;
}

} // namespace

// A search asked for while background work holds both pool threads runs at once, at the
// priority of the thread that asked, with the caller's token, and answers on that thread.
TEST(WithUserInitiatedWork, RunsAtTheCallersPriorityWhileBothPoolThreadsAreBlocked)
{
    std::atomic<int> blocked = 0;
    std::atomic<bool> release = false;
    std::vector<QCoro::Task<void>> background;
    // One blocking job per pool thread; each counts itself in, then spins until release, leaving
    // the pool no free thread.
    for (std::size_t i = 0; i < BlockingIOExecutor::threadCount; ++i) {
        background.push_back(withBackgroundWork([&blocked, &release] {
            ++blocked;
            waitUntil(release);
        }));
    }
    // The search must start only once every pool thread is held, or it could be served by a pool
    // thread.
    while (blocked < int(BlockingIOExecutor::threadCount))
        std::this_thread::yield();

    CancellationSource source;
    Probe probe;
    EXPECT_EQ(awaitInEventLoop(search(&probe, source.token())), QStringLiteral("3 results"));
    // release is still false here, so no pool thread was free while the search ran and answered.
    EXPECT_FALSE(release) << "the answer came while both pool threads were still held";
    EXPECT_NE(probe.workThread, QThread::currentThread());
    EXPECT_EQ(probe.workNice, currentThreadNice());
    EXPECT_TRUE(probe.tokenWasCurrent);
    EXPECT_EQ(probe.resumedOn, QThread::currentThread());

    // Releasing and awaiting the background jobs lets them end before the blocked and release
    // locals go out of scope.
    release = true;
    for (QCoro::Task<void> &task : background)
        awaitInEventLoop(std::move(task));
}

TEST(WithUserInitiatedWork, ErrorsPassThroughUnchanged)
{
    try {
        awaitInEventLoop(withUserInitiatedWork([]() -> int { throw ExtractionError("The index could not be read."); }));
        FAIL() << "expected ExtractionError";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), "The index could not be read.");
    }
    EXPECT_THROW(awaitInEventLoop(withUserInitiatedWork([] { throw CancellationError(); })), CancellationError);
    EXPECT_THROW(awaitInEventLoop(withUserInitiatedWork([] { throw OCRWorkDeferred(); })), OCRWorkDeferred);
}

TEST(WithUserInitiatedWork, CancelledCallerThrowsAndQueuesNothing)
{
    CancellationSource source;
    source.cancel();
    std::atomic<bool> ran = false;
    EXPECT_THROW(awaitInEventLoop(withUserInitiatedWork([&] { ran = true; }, source.token())), CancellationError);
    // Called before ran is read, so the check comes only after the shared executor has been shut
    // down.
    UserInitiatedExecutor::shutdownShared();
    EXPECT_FALSE(ran);
}

// A search superseded while it runs sees the cancellation through its token, and through
// the thread's current token as SQLite's progress handler reads it; the caller still waits
// for it and gets what it produced.
TEST(WithUserInitiatedWork, CancellingDuringTheWorkReachesItAndTheCallerGetsItsOutcome)
{
    struct Case {
        bool honoursCancellation;
    };
    // Once with work that throws when cancelled, once with work that ignores the cancel and
    // returns 7.
    for (const Case c : {Case {true}, Case {false}}) {
        CancellationSource source;
        std::atomic<bool> entered = false;
        auto task = withUserInitiatedWork(
            [&entered, c](const CancellationToken &token) {
                entered = true;
                // Polls the thread's current token rather than the passed one, which shows that
                // the caller's token is installed on the work thread.
                while (!CancellationToken::current().isCancelled())
                    std::this_thread::yield();
                if (c.honoursCancellation)
                    token.throwIfCancelled();
                return 7;
            },
            source.token());
        // The cancel comes only after the work has started, so this covers cancellation during the
        // work, not before it.
        waitUntil(entered);
        source.cancel();
        // Either way the caller waits for the work: CancellationError if it honoured the cancel,
        // otherwise its value 7.
        if (c.honoursCancellation)
            EXPECT_THROW(awaitInEventLoop(std::move(task)), CancellationError);
        else
            EXPECT_EQ(awaitInEventLoop(std::move(task)), 7);
    }
}
