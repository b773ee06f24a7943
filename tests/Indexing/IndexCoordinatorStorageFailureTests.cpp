#include "Common/TemporaryFolder.h"
#include "FailingDiskFileSystem.h"
#include "Support/AwaitInEventLoop.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

namespace {

const QString fullDiskSentence = QStringLiteral(
    "Marovi couldn't save indexing changes because the disk is full. Free some space, then use Settings > "
    "Folders > Scan Now. Existing search data is retained.");

// Files per root folder: three batches of 20.
constexpr int filesPerFolder = 60;

// Counts the extractions and hands each one's number to the test as it begins. The first
// extraction of heldFile ends only once release() holds, or after a minute: it waits on
// the event loop, so it holds back neither the coordinator's thread nor a background one.
struct ExtractionCounter {
    int calls = 0;
    std::function<void(int call)> onCall;
    QString heldFile;
    std::function<bool()> release;
};

QCoro::Task<ExtractedDocument> readText(QString path, CancellationToken token,
                                        std::shared_ptr<ExtractionCounter> counter)
{
    ++counter->calls;
    if (counter->onCall)
        counter->onCall(counter->calls);
    if (path == counter->heldFile) {
        counter->heldFile.clear();
        QElapsedTimer held;
        held.start();
        while (!counter->release() && held.elapsed() < 60'000)
            co_await sleepFor(std::chrono::milliseconds(5), token);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Could not read the file."));
    ExtractedDocument document;
    document.text = QString::fromUtf8(file.readAll());
    document.parserVersion = QStringLiteral("plain-v1");
    co_return document;
}

QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

// Storage that gives out in the middle of a full scan: the database's disk fills or fails, or the
// attempt journal can no longer be written. Each failure must stop its batch and the scan
// step, keep every batch stored before it, and leave a scan that completes once the
// storage is back.
class IndexCoordinatorStorageFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = QDir(m_folder.path()).canonicalPath();
        m_roots = {base + QStringLiteral("/A"), base + QStringLiteral("/B")};
        for (const QString &root : std::as_const(m_roots)) {
            for (int index = 0; index < filesPerFolder; ++index) {
                m_folder.write(root.mid(base.size() + 1) + QStringLiteral("/file%1.txt").arg(index, 2, 10, QChar(u'0')),
                               QStringLiteral("entry%1 of %2").arg(index).arg(root.back()).toUtf8());
            }
        }
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
    }

    void TearDown() override
    {
        if (m_coordinator)
            awaitInEventLoop(m_coordinator->shutdown());
        settleBackgroundWork();
        m_coordinator.reset();
        m_store.reset();
    }

    // Loads the roots as saved but never scanned, which starts a full scan of them all.
    void startScan(const QStringList &roots,
                   IndexCoordinator::IndexingPipeline pipeline = IndexCoordinator::IndexingPipeline::concurrent)
    {
        for (const QString &path : roots) {
            IndexRoot root;
            root.id = QUuid::createUuid();
            root.path = path;
            m_store->upsertRoot(root);
        }
        auto counter = m_counter;
        const ExtractionRegistry registry({AnyDocumentExtractor(
            {QStringLiteral("txt")}, QStringLiteral("plain-v1"),
            [counter](QString path, CancellationToken token) {
                return readText(std::move(path), std::move(token), counter);
            })});
        m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry, registry, &m_console, m_preferences,
                                                           IndexCoordinator::DeepExtraction(noDeepOCR));
        m_coordinator->setIndexingPipeline(pipeline);
        if (m_processorCount)
            m_coordinator->setProcessorCount(m_processorCount);
        awaitInEventLoop(m_coordinator->load());
    }

    // Runs the event loop until no scan runs or waits, for at most 60 seconds.
    bool waitForIdle()
    {
        QElapsedTimer timer;
        timer.start();
        while (m_coordinator->hasScanTask() || m_coordinator->queuedFullScanReason()) {
            if (timer.elapsed() > 60'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool logged(const QString &message, DebugLogLevel level) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const DebugLogEntry &entry) {
            return entry.message == message && entry.level == level;
        });
    }

    // The files of the root whose documents are stored, each checked to hold its file's
    // text in full.
    int storedIntact(const QString &root) const
    {
        int stored = 0;
        for (int index = 0; index < filesPerFolder; ++index) {
            const QString path = root + QStringLiteral("/file%1.txt").arg(index, 2, 10, QChar(u'0'));
            const std::optional<DocumentRecord> document = m_store->fetchDocument(path);
            if (!document)
                continue;
            ++stored;
            EXPECT_EQ(document->extractionStatus, ExtractionStatus::indexed) << path.toStdString();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            EXPECT_EQ(m_store->content(*document->id), QString::fromUtf8(file.readAll())) << path.toStdString();
        }
        return stored;
    }

    TemporaryFolder m_folder;
    // Declared before the store, whose connection must close while it still stands.
    FailingDiskFileSystem m_disk;
    QStringList m_roots;
    std::shared_ptr<SQLiteIndexStore> m_store;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::shared_ptr<ExtractionCounter> m_counter = std::make_shared<ExtractionCounter>();
    std::unique_ptr<IndexCoordinator> m_coordinator;
    // The machine's own when 0.
    int m_processorCount = 0;
};

// A database write that fails, as SQLite reports it: for good, as a full or failing disk
// does, or once, as a passing fault does, so that whatever the scan wrote after it would
// be stored. A full disk has a sentence of its own; any other failure is named by its
// description.
struct WriteFailure {
    const char *name;
    int code;
    const char *description;
    bool fullDisk;
    bool once;
};

void PrintTo(const WriteFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class DatabaseWriteFailureTest
    : public IndexCoordinatorStorageFailureTest,
      public ::testing::WithParamInterface<std::tuple<WriteFailure, IndexCoordinator::IndexingPipeline>> {};

TEST_P(DatabaseWriteFailureTest, StopsTheScanAndKeepsTheBatchesStoredBeforeIt)
{
    const auto [failure, pipeline] = GetParam();
    const QString description = QString::fromLatin1(failure.description);
    // Many preparations run at once, so that the concurrent pipeline has the second batch's
    // extractions under way while it takes the first batch to its write.
    m_processorCount = 16;
    // The disk fails once the first batch is stored, while the second is prepared: one of
    // its files is held until then.
    m_counter->heldFile = m_roots[0] + QStringLiteral("/file24.txt");
    m_counter->release = [this, code = failure.code, once = failure.once] {
        if (!m_store->fetchDocument(m_roots[0] + QStringLiteral("/file19.txt")))
            return false;
        if (once)
            m_disk.failNextWrite(code);
        else
            m_disk.failWrites(code);
        return true;
    };
    startScan(m_roots, pipeline);
    ASSERT_TRUE(waitForIdle());

    EXPECT_GT(m_disk.refusedWrites(), 0);
    EXPECT_EQ(m_coordinator->health().lastError,
              failure.fullDisk ? fullDiskSentence
                               : QStringLiteral("Root '") + m_roots[0] + QStringLiteral("' scan failed: ") + description);
    EXPECT_TRUE(logged(failure.fullDisk
                           ? fullDiskSentence
                           : QStringLiteral("Indexing stopped because results could not be saved: ") + description,
                       DebugLogLevel::error));
    EXPECT_TRUE(
        logged(QStringLiteral("Root scan failed for ") + m_roots[0] + QStringLiteral(": ") + description,
               DebugLogLevel::error));
    EXPECT_TRUE(logged(QStringLiteral("Scan ended with an issue: 20 indexed, 0 failed, 0 online-only deferred"),
                       DebugLogLevel::warning));
    // The first batch is stored whole; the second, prepared in full, wrote nothing; the
    // third, whose extractions may begin while the second is written, wrote nothing either,
    // even on a disk that works again, and the second folder never started: the scan stops
    // at the database's first failure.
    EXPECT_EQ(storedIntact(m_roots[0]), 20);
    EXPECT_GE(m_counter->calls, 40);
    EXPECT_LE(m_counter->calls, 60);
    EXPECT_EQ(storedIntact(m_roots[1]), 0);
    // Without its checkpoint, each folder is scanned in full again at the next launch.
    for (const IndexRoot &root : m_coordinator->roots())
        EXPECT_FALSE(root.lastEventID) << root.path.toStdString();

    m_disk.failWrites(SQLITE_OK);
    m_coordinator->scheduleScan(QStringLiteral("settings"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(m_coordinator->health().lastError);
    EXPECT_TRUE(logged(QStringLiteral("Scan complete: 120 indexed, 0 failed, 0 online-only deferred"),
                       DebugLogLevel::success));
    EXPECT_EQ(storedIntact(m_roots[0]), filesPerFolder);
    EXPECT_EQ(storedIntact(m_roots[1]), filesPerFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DatabaseWriteFailureTest,
    ::testing::Combine(
        ::testing::Values(WriteFailure {"FullDisk", SQLITE_FULL, "database or disk is full", true, false},
                          WriteFailure {"WriteError", SQLITE_IOERR_WRITE, "disk I/O error", false, false},
                          WriteFailure {"OneWriteError", SQLITE_IOERR_WRITE, "disk I/O error", false, true}),
        ::testing::Values(IndexCoordinator::IndexingPipeline::designed, IndexCoordinator::IndexingPipeline::concurrent)),
    [](const ::testing::TestParamInfo<DatabaseWriteFailureTest::ParamType> &info) {
        return std::string(std::get<WriteFailure>(info.param).name)
            + (std::get<IndexCoordinator::IndexingPipeline>(info.param) == IndexCoordinator::IndexingPipeline::designed
                   ? "BatchByBatch"
                   : "Concurrent");
    });

TEST_F(IndexCoordinatorStorageFailureTest, AnAttemptJournalThatCannotBeWrittenStopsTheScanAsAStorageFailure)
{
    const QString journal = ExtractionAttemptJournal::journalPath(m_store->databaseURL());
    // A folder takes the journal file's place while the second batch is being prepared, once
    // the first is stored: one of the second batch's files is held until then, since on a busy
    // machine the first batch's last preparations may still be under way when it begins. The
    // other preparations may rename a new journal into place between the removal and the
    // folder's creation, so the swap is repeated until the folder stands: once it does, no
    // rename can replace it.
    int callsWhenBroken = 0;
    m_counter->heldFile = m_roots[0] + QStringLiteral("/file24.txt");
    m_counter->release = [this, journal, &callsWhenBroken] {
        if (!m_store->fetchDocument(m_roots[0] + QStringLiteral("/file19.txt")))
            return false;
        while (!QFileInfo(journal).isDir()) {
            QFile::remove(journal);
            QDir().mkdir(journal);
        }
        callsWhenBroken = m_counter->calls;
        return true;
    };
    startScan({m_roots[0]});
    ASSERT_TRUE(waitForIdle());

    const QString failure = QStringLiteral("Root '") + m_roots[0] + QStringLiteral("' scan failed: Is a directory");
    EXPECT_EQ(m_coordinator->health().lastError, failure);
    EXPECT_TRUE(logged(QStringLiteral("Indexing stopped because results could not be saved: Is a directory"),
                       DebugLogLevel::error));
    EXPECT_TRUE(logged(QStringLiteral("Root scan failed for ") + m_roots[0] + QStringLiteral(": Is a directory"),
                       DebugLogLevel::error));
    EXPECT_EQ(storedIntact(m_roots[0]), 20);
    // Only the extractions already under way when the journal broke went on.
    EXPECT_GT(callsWhenBroken, 0);
    EXPECT_LE(m_counter->calls, callsWhenBroken + m_coordinator->widestPreparationWindow());

    ASSERT_TRUE(QDir(journal).removeRecursively());
    m_coordinator->scheduleScan(QStringLiteral("settings"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(m_coordinator->health().lastError);
    EXPECT_EQ(storedIntact(m_roots[0]), filesPerFolder);
}

// How long a test waits for a write that should reach the disk at once; a write that never
// comes fails the test instead of hanging it.
constexpr std::chrono::seconds writeArrival {20};

TEST_F(IndexCoordinatorStorageFailureTest, TheNextBatchIsPreparedWhileABatchIsWritten)
{
    // The first batch's write is held on the disk from before it starts; the second
    // batch's first extraction must begin while it is still held.
    bool heldWhenTheNextBatchBegan = false;
    m_counter->onCall = [this, &heldWhenTheNextBatchBegan](int call) {
        if (call == 1)
            m_disk.holdWrites();
        if (call == 21) {
            heldWhenTheNextBatchBegan = m_disk.waitForHeldWrite(writeArrival);
            m_disk.releaseWrites();
        }
    };
    // Its steps follow the batch-by-batch timing, each extraction holding a background
    // thread while it waits for a write.
    startScan({m_roots[0]}, IndexCoordinator::IndexingPipeline::designed);
    ASSERT_TRUE(waitForIdle());

    EXPECT_TRUE(heldWhenTheNextBatchBegan);
    EXPECT_FALSE(m_coordinator->health().lastError);
    EXPECT_TRUE(logged(QStringLiteral("Scan complete: 60 indexed, 0 failed, 0 online-only deferred"),
                       DebugLogLevel::success));
    EXPECT_EQ(storedIntact(m_roots[0]), filesPerFolder);
}

TEST_F(IndexCoordinatorStorageFailureTest, AWriteThatFailsWhileTheNextBatchIsPreparedStopsTheScan)
{
    // The first batch is written while the second is prepared; the second batch's write
    // is held until the third batch's first extraction has begun, and then fails.
    bool secondWriteHeld = false;
    m_counter->onCall = [this, &secondWriteHeld](int call) {
        if (call == 1)
            m_disk.holdWrites();
        if (call == 21) {
            EXPECT_TRUE(m_disk.waitForHeldWrite(writeArrival));
            m_disk.releaseWrites();
            // The held write keeps the store busy: reading from it waits for the first
            // batch's transaction to end, and only the second batch's write is held.
            m_store->fetchDocument(m_roots[0]);
            m_disk.holdWrites();
        }
        if (call == 41) {
            secondWriteHeld = m_disk.waitForHeldWrite(writeArrival);
            m_disk.failWrites(SQLITE_FULL);
            m_disk.releaseWrites();
        }
    };
    // Its steps follow the batch-by-batch timing, each extraction holding a background
    // thread while it waits for a write.
    startScan({m_roots[0]}, IndexCoordinator::IndexingPipeline::designed);
    ASSERT_TRUE(waitForIdle());

    EXPECT_TRUE(secondWriteHeld);
    EXPECT_EQ(m_coordinator->health().lastError, fullDiskSentence);
    EXPECT_TRUE(logged(fullDiskSentence, DebugLogLevel::error));
    EXPECT_TRUE(logged(QStringLiteral("Scan ended with an issue: 20 indexed, 0 failed, 0 online-only deferred"),
                       DebugLogLevel::warning));
    // The batch before the failing one stays stored, nothing of the third is written, and
    // its extractions that had begun were completed in the attempt journal.
    EXPECT_EQ(storedIntact(m_roots[0]), 20);
    EXPECT_LE(m_counter->calls, filesPerFolder);
    EXPECT_FALSE(QFileInfo::exists(ExtractionAttemptJournal::journalPath(m_store->databaseURL())));

    m_disk.failWrites(SQLITE_OK);
    m_coordinator->scheduleScan(QStringLiteral("settings"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(m_coordinator->health().lastError);
    EXPECT_EQ(storedIntact(m_roots[0]), filesPerFolder);
}

// A file changed while the database cannot be written: the incremental pass fails, and no
// file event will ever report the change again.
class IncrementalPassStorageFailureTest : public IndexCoordinatorStorageFailureTest {
protected:
    // Indexes the first root, then changes its first file while the disk fails writes.
    void changeAFileWhileTheDiskFails(std::chrono::milliseconds retryDelay)
    {
        startScan({m_roots[0]});
        ASSERT_TRUE(waitForIdle());
        m_coordinator->setFailedPassRetryDelay(retryDelay);
        m_disk.failWrites(SQLITE_IOERR_WRITE);
        QFile file(changed());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changedText.toUtf8());
        file.close();
        ASSERT_TRUE(waitUntilLogged(QStringLiteral("Incremental scan ended with an issue: ")));
        EXPECT_TRUE(logged(QStringLiteral("Incremental scan failed for ") + m_roots[0] + QStringLiteral(": disk I/O error"),
                           DebugLogLevel::error));
    }

    QString changed() const { return m_roots[0] + QStringLiteral("/file00.txt"); }

    // Runs the event loop until a line beginning with prefix is logged, for at most 60 seconds.
    bool waitUntilLogged(const QString &prefix)
    {
        QElapsedTimer timer;
        timer.start();
        while (std::none_of(m_console.entries().begin(), m_console.entries().end(),
                            [&](const DebugLogEntry &entry) { return entry.message.startsWith(prefix); })) {
            if (timer.elapsed() > 60'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QString storedText() const
    {
        const std::optional<DocumentRecord> document = m_store->fetchDocument(changed());
        return document ? m_store->content(*document->id).value_or(QString()) : QString();
    }

    const QString changedText = QStringLiteral("entry0 of A, changed while the disk failed");
};

TEST_F(IncrementalPassStorageFailureTest, TheChangesOfAFailedPassAreIndexedOnceStorageIsBack)
{
    changeAFileWhileTheDiskFails(std::chrono::milliseconds(200));
    m_disk.failWrites(SQLITE_OK);

    QElapsedTimer timer;
    timer.start();
    while (storedText() != changedText && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(storedText(), changedText);
    ASSERT_TRUE(waitUntilLogged(QStringLiteral("Incremental scan complete: ")));
    EXPECT_EQ(storedIntact(m_roots[0]), filesPerFolder);
}

TEST_F(IncrementalPassStorageFailureTest, AFailedPassIsNotRetriedBeforeItsDelay)
{
    changeAFileWhileTheDiskFails(std::chrono::hours(1));
    // The pass has just ended: a failure that lasts must not start the next one at once.
    EXPECT_FALSE(m_coordinator->hasScanTask());
    EXPECT_TRUE(m_coordinator->pendingIncrementalChanges().empty());
    EXPECT_EQ(m_coordinator->health().lastError,
              QStringLiteral("Incremental scan failed for ") + m_roots[0] + QStringLiteral(": disk I/O error"));
    m_disk.failWrites(SQLITE_OK);
}

} // namespace
