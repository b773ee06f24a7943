#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/FileMetadataStore.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/WithBackgroundWork.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Runs the event loop until the condition holds, for at most a minute.
bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Reads that tell which call they are (the summary's title is "<path>#<call>") and, while
// held, wait until the test lets that call finish.
class FakeReads {
public:
    FileMetadataStore::SummaryRead read()
    {
        return [this](const QString &path) {
            std::unique_lock lock(m_mutex);
            const int call = ++m_calls;
            m_started.notify_all();
            m_released.wait(lock, [&] { return !m_holding || m_releasedCalls.count(call); });
            FileMetadataSummary summary;
            summary.title = path + u'#' + QString::number(call);
            return summary;
        };
    }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release(int call)
    {
        std::lock_guard lock(m_mutex);
        m_releasedCalls[call] = true;
        m_released.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_released.notify_all();
    }
    int calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits, with the event loop running, until that many reads have begun.
    bool waitForCalls(int count)
    {
        return waitUntil([&] { return calls() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_released;
    std::map<int, bool> m_releasedCalls;
    bool m_holding = false;
    int m_calls = 0;
};

SearchResult result(const QString &path)
{
    SearchResult result;
    result.path = path;
    result.fileName = path.section(u'/', -1);
    result.fileType = QStringLiteral("pdf");
    return result;
}

class FileMetadataStoreTest : public ::testing::Test {
protected:
    ~FileMetadataStoreTest() override
    {
        reads.releaseAll();
        FileMetadataExecutor::shutdownShared();
        QCoreApplication::processEvents();
    }

    FakeReads reads;
    FileMetadataStore store {reads.read()};
};

QString titleOf(const FileMetadataSummary &summary)
{
    return summary.title.value_or(QString());
}

}

TEST_F(FileMetadataStoreTest, TwoWaitersOfOnePathShareOneRead)
{
    reads.hold();
    QSignalSpy changes(&store, &FileMetadataStore::summariesChanged);
    auto first = store.refreshSummary(result("/a.pdf"));
    auto second = store.refreshSummary(result("/a.pdf"));
    store.ensureSummary(result("/a.pdf"));
    ASSERT_TRUE(reads.waitForCalls(1));
    reads.release(1);
    EXPECT_EQ(titleOf(awaitInEventLoop(std::move(first))), QStringLiteral("/a.pdf#1"));
    EXPECT_EQ(titleOf(awaitInEventLoop(std::move(second))), QStringLiteral("/a.pdf#1"));
    EXPECT_EQ(reads.calls(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(titleOf(store.summaries().value("/a.pdf")), QStringLiteral("/a.pdf#1"));
}

TEST_F(FileMetadataStoreTest, CachedSummaryIsReturnedUntilInvalidated)
{
    EXPECT_EQ(titleOf(awaitInEventLoop(store.refreshSummary(result("/a.pdf")))), QStringLiteral("/a.pdf#1"));
    EXPECT_EQ(titleOf(awaitInEventLoop(store.refreshSummary(result("/a.pdf")))), QStringLiteral("/a.pdf#1"));
    store.ensureSummary(result("/a.pdf"));
    EXPECT_EQ(reads.calls(), 1);

    QSignalSpy changes(&store, &FileMetadataStore::summariesChanged);
    store.invalidateSummary("/a.pdf");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(store.summaries().contains("/a.pdf"));
    EXPECT_EQ(titleOf(awaitInEventLoop(store.refreshSummary(result("/a.pdf")))), QStringLiteral("/a.pdf#2"));
    EXPECT_EQ(reads.calls(), 2);
}

// A read begun before an invalidation describes the file as it was: its waiters get it,
// but it never lands in the cache, whichever of the two reads ends first, and the refresh
// that follows the invalidation reads the file again instead of joining it.
TEST_F(FileMetadataStoreTest, ReadBegunBeforeAnInvalidationNeverStoresItsSummary)
{
    const struct {
        const char *name;
        bool staleEndsFirst;
    } cases[] = {{"stale read ends first", true}, {"stale read ends last", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReads caseReads;
        const struct ReleaseOnExit {
            FakeReads &reads;
            ~ReleaseOnExit()
            {
                reads.releaseAll();
                FileMetadataExecutor::shutdownShared();
            }
        } releaseOnExit {caseReads};
        FileMetadataStore caseStore(caseReads.read());
        caseReads.hold();
        auto stale = caseStore.refreshSummary(result("/a.pdf"));
        ASSERT_TRUE(caseReads.waitForCalls(1));
        caseStore.invalidateSummary("/a.pdf");
        auto fresh = caseStore.refreshSummary(result("/a.pdf"));
        ASSERT_TRUE(caseReads.waitForCalls(2));
        caseReads.release(c.staleEndsFirst ? 1 : 2);
        caseReads.release(c.staleEndsFirst ? 2 : 1);
        EXPECT_EQ(titleOf(awaitInEventLoop(std::move(stale))), QStringLiteral("/a.pdf#1"));
        EXPECT_EQ(titleOf(awaitInEventLoop(std::move(fresh))), QStringLiteral("/a.pdf#2"));
        ASSERT_TRUE(waitUntil([&] { return caseStore.summaries().contains("/a.pdf"); }));
        // Let the other read's ending be delivered too.
        FileMetadataExecutor::shutdownShared();
        QCoreApplication::processEvents();
        EXPECT_EQ(titleOf(caseStore.summaries().value("/a.pdf")), QStringLiteral("/a.pdf#2"));
        EXPECT_EQ(titleOf(awaitInEventLoop(caseStore.refreshSummary(result("/a.pdf")))), QStringLiteral("/a.pdf#2"));
    }
}

TEST_F(FileMetadataStoreTest, StoringThe2001stSummaryEvictsTheLeastRecentlyUsedPath)
{
    const auto path = [](int index) { return QStringLiteral("/docs/%1.pdf").arg(index); };
    for (int index = 0; index < FileMetadataStore::summaryCacheLimit; ++index)
        store.ensureSummary(result(path(index)));
    ASSERT_TRUE(waitUntil([&] { return store.summaries().size() == FileMetadataStore::summaryCacheLimit; }));
    // Reads end in any order; using every path once more, in order, and the first one again
    // leaves the second one the least recently used.
    for (int index = 0; index < FileMetadataStore::summaryCacheLimit; ++index)
        store.ensureSummary(result(path(index)));
    store.ensureSummary(result(path(0)));
    EXPECT_EQ(reads.calls(), FileMetadataStore::summaryCacheLimit);

    QSignalSpy changes(&store, &FileMetadataStore::summariesChanged);
    awaitInEventLoop(store.refreshSummary(result(path(2000))));
    EXPECT_EQ(store.summaries().size(), FileMetadataStore::summaryCacheLimit);
    EXPECT_TRUE(store.summaries().contains(path(0)));
    EXPECT_FALSE(store.summaries().contains(path(1)));
    EXPECT_TRUE(store.summaries().contains(path(2)));
    EXPECT_TRUE(store.summaries().contains(path(2000)));
    // One change for the stored summary, one for the evicted one.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileMetadataStoreTest, ReadEndingAfterTheStoreIsGoneHandsItsSummaryToItsWaiter)
{
    reads.hold();
    auto store = std::make_unique<FileMetadataStore>(reads.read());
    auto waiting = store->refreshSummary(result("/a.pdf"));
    ASSERT_TRUE(reads.waitForCalls(1));
    store.reset();
    reads.release(1);
    EXPECT_EQ(titleOf(awaitInEventLoop(std::move(waiting))), QStringLiteral("/a.pdf#1"));
}

// The result list asks for every row it shows; reads that wait on a slow disk must leave
// the background pool to the work that indexing and the preview's providers queue there.
TEST_F(FileMetadataStoreTest, ReadsOfManyRowsLeaveTheBackgroundPoolFree)
{
    reads.hold();
    for (int row = 0; row < 200; ++row)
        store.ensureSummary(result(QStringLiteral("/rows/%1.pdf").arg(row)));
    ASSERT_TRUE(reads.waitForCalls(2));

    bool finished = false;
    auto background = [](bool *done) -> QCoro::Task<void> {
        auto work = withBackgroundWork([] { return 1; });
        co_await work;
        *done = true;
    }(&finished);
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    reads.releaseAll();
    awaitInEventLoop(std::move(background));
    BlockingIOExecutor::shutdownShared();
}
