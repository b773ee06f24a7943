/*
 * Tests the coordinator end to end against a real SQLite store in a temporary folder: adding,
 * moving and removing roots, pauses, maintenance, retries, the attempt journal, file-event
 * filtering, parser upgrades at launch and live monitoring. The fixture builds the coordinator
 * lazily through coordinator(), with a text extractor whose call count, pause and parser version
 * sit in state that tests change between steps. Tests act from the main thread, then pump the
 * event loop with waitUntil until the expected state or log line appears. Resetting m_coordinator
 * and calling coordinator() again stands for a relaunch over the same store and preferences.
 */
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Indexing/FSEventFlags.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/IndexCoordinator.h"
#include "Indexing/IndexMaintenanceError.h"
#include "Model/AppPreferences.h"
#include "Model/DiscoveredFile.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The test extractor: reads a text file as it is, after an optional pause, or fails when
// its content says so.
QCoro::Task<ExtractedDocument> readText(QString path, CancellationToken token, std::shared_ptr<int> calls,
                                        std::chrono::milliseconds pause, QString parserVersion)
{
    // Counted before the pause, so a test sees an extraction has started even while it still
    // sleeps.
    ++*calls;
    // A pause of zero skips the sleep altogether.
    if (pause.count() > 0)
        co_await sleepFor(pause, token);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Could not read the file."));
    const QString text = QString::fromUtf8(file.readAll());
    // An extraction that never returns, as when the worker hangs and the application is
    // killed before its deadline.
    if (text.startsWith(u"hang"))
        co_await sleepFor(std::chrono::hours(1), token);
    // The error mimics a helper that exited; tests find this text both in the stored record and in
    // the log.
    if (text.startsWith(u"crash"))
        throw ExtractionError(QStringLiteral("Document processing helper exited unexpectedly (9)."));
    ExtractedDocument document;
    // simplified() trims the text and collapses runs of whitespace to single spaces.
    document.text = text.simplified();
    document.parserVersion = parserVersion;
    co_return document;
}

QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

class IndexCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/Docs");
        QDir().mkpath(m_root);
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
    }

    void TearDown() override
    {
        if (m_coordinator)
            awaitInEventLoop(m_coordinator->shutdown());
        settleBackgroundWork();
    }

    // The call counter and pause are shared pointers, so a change to *m_pause reaches extractors
    // already built; the version is copied, so a new m_parserVersion applies only to registries
    // made afterwards.
    ExtractionRegistry registry()
    {
        auto calls = m_calls;
        auto pause = m_pause;
        const QString version = m_parserVersion;
        return ExtractionRegistry({AnyDocumentExtractor(
            {QStringLiteral("txt")}, version, [calls, pause, version](QString path, CancellationToken token) {
                // The pause is read at each call, so the pause in force when an extraction starts
                // is the one it waits.
                return readText(std::move(path), std::move(token), calls, *pause, version);
            })});
    }

    // Built on first use; after m_coordinator.reset() the next call builds a fresh coordinator
    // over the same store, console and preferences.
    IndexCoordinator &coordinator()
    {
        if (!m_coordinator)
            m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry(), registry(), &m_console,
                                                               m_preferences,
                                                               IndexCoordinator::DeepExtraction(noDeepOCR));
        return *m_coordinator;
    }

    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_root + u'/' + relative;
        // Parent folders are made first, so nested paths such as sub/new/c.txt can be written
        // directly.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Opening WriteOnly replaces an existing file's content, which the tests use to change a
        // file in place.
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Runs the event loop until done holds, for at most 60 seconds.
    static bool waitUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool waitForIdle()
    {
        // Idle means no scan task and no queued full scan; the coordinator is built here if it
        // does not exist yet.
        return waitUntil([this] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); });
    }

    bool logged(const QString &message) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DebugLogEntry &entry) { return entry.message == message; });
    }

    bool loggedStartingWith(const QString &prefix) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DebugLogEntry &entry) { return entry.message.startsWith(prefix); });
    }

    // The messages logged from the first'th entry on that begin with prefix.
    QStringList messagesStartingWith(const QString &prefix, qsizetype first = 0) const
    {
        QStringList messages;
        const QList<DebugLogEntry> &entries = m_console.entries();
        // Starting at first lets a test look only at lines logged after a known point.
        for (qsizetype index = first; index < entries.size(); ++index) {
            if (entries[index].message.startsWith(prefix))
                messages.append(entries[index].message);
        }
        return messages;
    }

    std::optional<DocumentRecord> stored(const QString &path) const { return m_store->fetchDocument(path); }

    TemporaryFolder m_folder;
    QString m_root;
    std::shared_ptr<SQLiteIndexStore> m_store;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::shared_ptr<int> m_calls = std::make_shared<int>(0);
    std::shared_ptr<std::chrono::milliseconds> m_pause = std::make_shared<std::chrono::milliseconds>(0);
    QString m_parserVersion = QStringLiteral("plain-v1");
    std::unique_ptr<IndexCoordinator> m_coordinator;
};

// Indexes a folder, skipping node_modules, then follows a change, a deletion and a new file
// through file events alone.
TEST_F(IndexCoordinatorTest, AnAddedFolderIsIndexedThenKeptCurrentFromFileEvents)
{
    const QString a = write(QStringLiteral("a.txt"), "alpha");
    const QString b = write(QStringLiteral("sub/b.txt"), "beta");
    write(QStringLiteral("node_modules/x.txt"), "ignored");

    // Given with a trailing slash; the log line checked below names the root without it.
    awaitInEventLoop(coordinator().addRoot(m_root + u'/', IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    EXPECT_TRUE(logged(QStringLiteral("Added indexed location: ") + m_root));
    EXPECT_TRUE(logged(QStringLiteral("Scan complete: 2 indexed, 0 failed, 0 online-only deferred")));
    EXPECT_EQ(coordinator().health().indexedDocumentCount, 2);
    ASSERT_EQ(coordinator().roots().size(), 1);
    EXPECT_TRUE(coordinator().roots().first().lastEventID);
    EXPECT_TRUE(coordinator().health().contentVersion > 0);
    ASSERT_TRUE(stored(a));
    EXPECT_EQ(stored(a)->extractionStatus, ExtractionStatus::indexed);
    EXPECT_FALSE(stored(m_root + QStringLiteral("/node_modules/x.txt")));

    // A changed file is indexed again, a deleted one leaves the index, a new one enters it.
    write(QStringLiteral("a.txt"), "alpha and more");
    QFile::remove(b);
    const QString c = write(QStringLiteral("sub/new/c.txt"), "gamma");
    EXPECT_TRUE(waitUntil([&] {
        // 14 is the byte length of "alpha and more", so the new version has been stored.
        return stored(a) && stored(a)->size == 14 && !stored(b) && stored(c) && !coordinator().hasScanTask();
    }));
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("Incremental scan complete: ")));
}

TEST_F(IndexCoordinatorTest, RootsThatAreNotNewOrNotFoldersSaySo)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    // The same folder spelled with a trailing slash counts as already indexed and adds no root.
    awaitInEventLoop(coordinator().addRoot(m_root + u'/', IndexingMode::folder));
    EXPECT_TRUE(logged(QStringLiteral("Folder is already being indexed: ") + m_root));
    EXPECT_EQ(coordinator().roots().size(), 1);

    const QString file = m_folder.write(QStringLiteral("notes.txt"), "not a folder");
    // A plain file added as a root is kept but its scan is skipped, and health reports it
    // unavailable.
    awaitInEventLoop(coordinator().addRoot(file, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Skipped scan for ") + file
                       + QStringLiteral(": location is missing or unmounted; keeping its index entries")));
    EXPECT_TRUE(coordinator().health().lastError->startsWith(QStringLiteral("Indexed location unavailable: ") + file));
}

TEST_F(IndexCoordinatorTest, APauseHoldsRequestedScansUntilIndexingResumes)
{
    write(QStringLiteral("a.txt"), "alpha");
    coordinator().setPaused(true);
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));

    // The add's scan waits under the reason "add-root" instead of starting.
    EXPECT_EQ(coordinator().queuedFullScanReason(), QStringLiteral("add-root"));
    EXPECT_FALSE(coordinator().hasScanTask());
    EXPECT_TRUE(logged(QStringLiteral("Scan 'add-root' queued until indexing resumes")));

    coordinator().setPaused(false);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(coordinator().health().indexedDocumentCount, 1);
}

// 30 files at 50 ms each; a pause after the third extraction has begun stops the scan part way and
// queues its remainder.
TEST_F(IndexCoordinatorTest, PausingDuringAScanResumesItLater)
{
    for (int index = 0; index < 30; ++index)
        write(QStringLiteral("file%1.txt").arg(index), QByteArray("text ") + QByteArray::number(index));
    *m_pause = std::chrono::milliseconds(50);
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    // More than two calls means the scan is well under way, leaving most of the 30 files
    // unindexed.
    ASSERT_TRUE(waitUntil([&] { return *m_calls > 2; }));

    coordinator().setPaused(true);
    EXPECT_EQ(coordinator().queuedFullScanReason(), QStringLiteral("resume-interrupted-scan"));
    ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask(); }));
    // Fewer than 30 documents stored shows the pause cut the scan short.
    EXPECT_LT(coordinator().health().indexedDocumentCount, 30);

    *m_pause = std::chrono::milliseconds(0);
    coordinator().setPaused(false);
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: resume-interrupted-scan")));
    EXPECT_EQ(coordinator().health().indexedDocumentCount, 30);
}

// 10 files with a 50 ms pause keep the first scan running while compaction is asked for.
TEST_F(IndexCoordinatorTest, MaintenanceWaitsForScansAndScansWaitForMaintenance)
{
    for (int index = 0; index < 10; ++index)
        write(QStringLiteral("file%1.txt").arg(index), "text");
    *m_pause = std::chrono::milliseconds(50);
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    // A scan task exists as soon as addRoot returns.
    ASSERT_TRUE(coordinator().hasScanTask());
    try {
        awaitInEventLoop(coordinator().compactDatabase());
        ADD_FAILURE() << "compacted during a scan";
    } catch (const IndexMaintenanceError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Database compact skipped because indexing is active"));
    }
    ASSERT_TRUE(waitForIdle());
    *m_pause = std::chrono::milliseconds(0);

    // A rebuild asked for while the reset holds the store is refused, not run over it.
    QCoro::Task<void> reset = coordinator().resetDatabase(true);
    coordinator().rebuildIndex();
    EXPECT_TRUE(logged(QStringLiteral("Rebuild skipped: Wait for the current index maintenance operation to finish")));
    awaitInEventLoop(std::move(reset));
    EXPECT_TRUE(logged(QStringLiteral("Database reset complete. Rebuilding from saved indexed folders")));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: database-reset")));
    EXPECT_EQ(coordinator().health().indexedDocumentCount, 10);

    coordinator().rebuildIndex();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: rebuild")));
    // 30 is 10 files extracted three times: by the first scan, by the scan after the database
    // reset and by the rebuild.
    EXPECT_EQ(*m_calls, 30);
}

TEST_F(IndexCoordinatorTest, AFileThatCrashedItsExtractionIsNotTriedAgainUntilRetried)
{
    // Content starting with "crash" makes the test extractor throw.
    const QString crash = write(QStringLiteral("crash.txt"), "crash me");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    ASSERT_TRUE(stored(crash));
    EXPECT_EQ(stored(crash)->extractionStatus, ExtractionStatus::failed);
    EXPECT_EQ(stored(crash)->errorMessage, QStringLiteral("Document processing helper exited unexpectedly (9)."));
    EXPECT_TRUE(logged(QStringLiteral("Failed to index crash.txt: Document processing helper exited unexpectedly (9).")));

    coordinator().scheduleScan(QStringLiteral("settings"));
    ASSERT_TRUE(waitForIdle());
    // Still one call: the settings scan did not extract crash.txt again.
    EXPECT_EQ(*m_calls, 1);

    // Retried from the failed-files window once the file is mended.
    write(QStringLiteral("crash.txt"), "mended");
    const IndexCoordinator::RetryResult retried = awaitInEventLoop(coordinator().retryFailedFile(crash));
    EXPECT_TRUE(retried.success);
    EXPECT_EQ(retried.message, QStringLiteral("Indexed crash.txt (TXT)"));
    EXPECT_TRUE(retried.debug.isEmpty());
    EXPECT_EQ(stored(crash)->extractionStatus, ExtractionStatus::indexed);

    const IndexCoordinator::RetryResult outside =
        awaitInEventLoop(coordinator().retryFailedFile(m_folder.filePath(QStringLiteral("elsewhere.txt"))));
    EXPECT_EQ(outside.message, QStringLiteral("File is not inside any indexed location"));
    QFile::remove(crash);
    // With the file gone, the retry fails but its indexed record stays.
    const IndexCoordinator::RetryResult gone = awaitInEventLoop(coordinator().retryFailedFile(crash));
    EXPECT_FALSE(gone.success);
    EXPECT_EQ(gone.message,
              QStringLiteral("File is unavailable; retained its indexed record. Reconnect or download it, then retry."));
    EXPECT_TRUE(stored(crash));
}

// What a kill of the application leaves in the attempt journal while a batch is still
// unwritten: only the attempt whose extraction has not returned, so the files whose
// preparation ended are not held back as interrupted after the next start.
TEST_F(IndexCoordinatorTest, OnlyAnExtractionThatNeverReturnedStaysOpenInTheJournal)
{
    // Three files whose batch is still unwritten; c.txt never returns from extraction.
    const QString first = write(QStringLiteral("a.txt"), "alpha");
    const QString second = write(QStringLiteral("b.txt"), "beta");
    const QString hung = write(QStringLiteral("c.txt"), "hang");
    const QString journal = ExtractionAttemptJournal::journalPath(m_store->databaseURL());
    // Reads the journal as a JSON object and lists its keys, the paths of open attempts; a missing
    // or unreadable file gives an empty list.
    const auto openAttempts = [&] {
        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QJsonDocument::fromJson(file.readAll()).object().keys();
    };
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    // All three extractions have begun.
    ASSERT_TRUE(waitUntil([&] { return *m_calls == 3; }));
    // The attempts for a.txt and b.txt have closed while the batch is still unwritten, leaving
    // only the hung file open.
    EXPECT_TRUE(waitUntil([&] { return openAttempts() == QStringList {hung}; })) << openAttempts().join(u' ').toStdString();
    EXPECT_FALSE(stored(first));
    EXPECT_FALSE(stored(second));

    // The next start holds back only the hung file: it gets one more attempt, and once a
    // second run has ended in the middle of it, none.
    const auto discoveredFile = [](const QString &path) {
        DiscoveredFile file;
        file.url = QUrl::fromLocalFile(path);
        file.size = QFileInfo(path).size();
        // Milliseconds since the epoch divided by 1000 give the modification time in seconds.
        file.modifiedAt = double(QFileInfo(path).lastModified().toMSecsSinceEpoch()) / 1000;
        return file;
    };
    {
        // A new journal over the same database stands for the next start; it still lets the hung
        // file begin once.
        ExtractionAttemptJournal restarted(m_store->databaseURL());
        EXPECT_NO_THROW(restarted.begin(discoveredFile(hung), QStringLiteral("plain-v1")));
    }
    // The block above has ended the previous journal with the hung file's attempt still open, so
    // this journal stands for a third start.
    ExtractionAttemptJournal restartedAgain(m_store->databaseURL());
    EXPECT_NO_THROW(restartedAgain.begin(discoveredFile(first), QStringLiteral("plain-v1")));
    // Other files still begin; the hung file alone is refused with ExtractionError.
    EXPECT_THROW(restartedAgain.begin(discoveredFile(hung), QStringLiteral("plain-v1")), ExtractionError);
}

// 20 files at 50 ms each; a retry made once two extractions have begun interrupts the scan, which
// resumes afterwards.
TEST_F(IndexCoordinatorTest, ARetryDuringAScanLetsTheScanRunAgain)
{
    for (int index = 0; index < 20; ++index)
        write(QStringLiteral("file%1.txt").arg(index), "text");
    *m_pause = std::chrono::milliseconds(50);
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitUntil([&] { return *m_calls > 1; }));

    awaitInEventLoop(coordinator().retryFailedFile(m_root + QStringLiteral("/file0.txt")));
    *m_pause = std::chrono::milliseconds(0);
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: resume-interrupted-scan")));
    // All 20 files end up indexed after the resumed scan.
    EXPECT_EQ(coordinator().health().indexedDocumentCount, 20);
}

TEST_F(IndexCoordinatorTest, RemovingAndMovingRoots)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    const QString moved = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/Moved");
    // The folder is moved on disk before the coordinator is told, as when a user moves it.
    ASSERT_TRUE(QDir().rename(m_root, moved));
    awaitInEventLoop(coordinator().relocateRoot(coordinator().roots().first(), moved));
    EXPECT_TRUE(logged(QStringLiteral("Reconnected indexed folder: ") + m_root + QStringLiteral(" \u2192 ") + moved));
    // Stored documents now carry paths under the new location, and none remain under the old one.
    EXPECT_TRUE(stored(moved + QStringLiteral("/a.txt")));
    EXPECT_FALSE(stored(m_root + QStringLiteral("/a.txt")));
    ASSERT_TRUE(waitForIdle());

    try {
        // Relocating to a folder that does not exist is refused with an IndexMaintenanceError.
        awaitInEventLoop(coordinator().relocateRoot(coordinator().roots().first(), m_folder.filePath(QStringLiteral("none"))));
        ADD_FAILURE() << "relocated to a missing folder";
    } catch (const IndexMaintenanceError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Choose an existing folder that Marovi can read"));
    }

    // Removing the root also removes its documents and leaves no scan running.
    awaitInEventLoop(coordinator().removeRoot(coordinator().roots().first()));
    EXPECT_TRUE(logged(QStringLiteral("Removed indexed location: ") + moved));
    EXPECT_TRUE(coordinator().roots().isEmpty());
    EXPECT_FALSE(stored(moved + QStringLiteral("/a.txt")));
    EXPECT_FALSE(coordinator().hasScanTask());
}

TEST_F(IndexCoordinatorTest, LoadingPicksHowTheLaunchCatchesUp)
{
    // With no saved roots, loading starts no scan.
    awaitInEventLoop(coordinator().load());
    EXPECT_TRUE(logged(QStringLiteral("Loaded 0 indexed locations")));
    EXPECT_FALSE(coordinator().hasScanTask());
    awaitInEventLoop(coordinator().shutdown());
    m_coordinator.reset();

    write(QStringLiteral("a.txt"), "alpha");
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = m_root;
    // The root is saved straight to the store with no event id, as if it had never been scanned.
    m_store->upsertRoot(root);
    awaitInEventLoop(coordinator().load());
    // A root with no event id makes the launch run the full initial-bootstrap scan.
    EXPECT_TRUE(logged(QStringLiteral("Triggering initial-bootstrap because at least one root has no event ID")));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: initial-bootstrap")));
    awaitInEventLoop(coordinator().shutdown());
    m_coordinator.reset();

    // Every root has its event id now: the launch rechecks each one for changes made meanwhile.
    write(QStringLiteral("b.txt"), "beta");
    // Every root now has an event id, and b.txt was written while no coordinator ran.
    awaitInEventLoop(coordinator().load());
    ASSERT_TRUE(waitUntil([&] { return stored(m_root + QStringLiteral("/b.txt")).has_value(); }));
    EXPECT_TRUE(logged(QStringLiteral("Event history for ") + m_root
                       + QStringLiteral(" requires a focused rescan of that root")));

    awaitInEventLoop(coordinator().shutdown());
    // The same coordinator is loaded again after its shutdown; scheduling a scan then starts no
    // scan task.
    awaitInEventLoop(coordinator().load());
    coordinator().scheduleScan(QStringLiteral("settings"));
    EXPECT_FALSE(coordinator().hasScanTask());
}

} // namespace

namespace {

// An incremental pass of ten new files, each taking 300 ms, is paused part way through.
TEST_F(IndexCoordinatorTest, AnIncrementalPassCutShortGivesItsChangesBack)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    *m_pause = std::chrono::milliseconds(300);
    for (int index = 0; index < 10; ++index)
        write(QStringLiteral("new%1.txt").arg(index), "new");
    // The first scan made one call, so more than two means at least two of the new files have
    // begun.
    ASSERT_TRUE(waitUntil([&] { return coordinator().hasScanTask() && *m_calls > 2; }));
    coordinator().setPaused(true);
    ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask(); }));

    // Nothing replays file events here: what the pass did not finish waits for the next one.
    EXPECT_EQ(coordinator().pendingIncrementalChanges().count(m_root), 1u);
}

TEST_F(IndexCoordinatorTest, AChangedFileTheScannerDeclinesIsNoReadFailure)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    // A hidden file changed beside a normal one is declined by the scanner without an error.
    write(QStringLiteral(".hidden.txt"), "not indexed");
    write(QStringLiteral("b.txt"), "beta");
    ASSERT_TRUE(waitUntil([&] {
        return stored(m_root + QStringLiteral("/b.txt")).has_value() && !coordinator().hasScanTask();
    }));
    EXPECT_FALSE(stored(m_root + QStringLiteral("/.hidden.txt")));
    EXPECT_FALSE(coordinator().health().lastError);
}

// The usual root is the home folder, and the data folder lies in it: the data folder is
// left out of walks and events, and the rest of the root is watched.
TEST_F(IndexCoordinatorTest, ARootHoldingTheDataFolderIsWatchedAroundIt)
{
    // The store is made inside the root before coordinator() is first called, so the coordinator
    // built below uses it.
    const QString dataFolder = m_root + QStringLiteral("/Marovi Data");
    m_store = std::make_shared<SQLiteIndexStore>(dataFolder + QStringLiteral("/index.sqlite3"), false);
    write(QStringLiteral("a.txt"), "alpha");
    // A file of the application's own in its data folder must never be indexed.
    const QString ownNotes = write(QStringLiteral("Marovi Data/notes.txt"), "the application's own file");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("Live file watching is disabled for ")));
    EXPECT_FALSE(stored(ownNotes));

    const QString b = write(QStringLiteral("b.txt"), "beta");
    ASSERT_TRUE(waitUntil([&] { return stored(b).has_value() && !coordinator().hasScanTask(); }));
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("Incremental scan complete: ")));

    // Activity in the data folder is never reported: the pass for the next change
    // elsewhere sees that change alone.
    const qsizetype logged = m_console.entries().size();
    write(QStringLiteral("Marovi Data/notes.txt"), "written again");
    write(QStringLiteral("Marovi Data/OCRCheckpoints/file/page-1.txt"), "page");
    const QString c = write(QStringLiteral("c.txt"), "gamma");
    ASSERT_TRUE(waitUntil([&] { return stored(c).has_value() && !coordinator().hasScanTask(); }));
    const QString detected = QStringLiteral("File system change detected for ") + m_root;
    const QStringList deliveries = messagesStartingWith(detected, logged);
    ASSERT_FALSE(deliveries.isEmpty());
    // Each delivery queues one path, c.txt, so the two writes in the data folder never reached the
    // queue.
    for (const QString &delivery : deliveries)
        EXPECT_EQ(delivery, detected + QStringLiteral(": 1 path queued"));
    EXPECT_TRUE(coordinator().pendingIncrementalChanges().empty());
    EXPECT_FALSE(stored(ownNotes));
}

// Editors' swap, lock and backup files and downloads of unsupported types come and go
// beside the documents; none of them is work for a pass, and none makes it end with an
// issue.
TEST_F(IndexCoordinatorTest, FilesTheScannerDoesNotIndexLeaveThePassClean)
{
    // A document whose editor files, backup copies and unsupported downloads later appear beside
    // it.
    const QString draft = write(QStringLiteral("draft.txt"), "draft");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    ASSERT_TRUE(stored(draft));

    const QString swap = write(QStringLiteral(".draft.txt.swp"), "swap");
    const QString lock = write(QStringLiteral(".~lock.draft.txt#"), "lock");
    const QString backup = write(QStringLiteral("notes.txt~"), "backup");
    const QString download = write(QStringLiteral("download.zip"), "PK");
    // Renamed to a name the scanner does not index, so draft.txt leaves the index and draft.txt~
    // is never added.
    ASSERT_TRUE(QFile::rename(draft, draft + u'~'));
    const QString b = write(QStringLiteral("b.txt"), "beta");
    ASSERT_TRUE(waitUntil([&] { return stored(b).has_value() && !coordinator().hasScanTask(); }));
    EXPECT_FALSE(coordinator().health().lastError) << coordinator().health().lastError->toStdString();
    EXPECT_FALSE(stored(draft));
    EXPECT_TRUE(logged(QStringLiteral("Removed stale index entries for ") + draft));

    ASSERT_TRUE(QFile::remove(swap));
    ASSERT_TRUE(QFile::remove(lock));
    // Another pass after the swap and lock files are deleted must also end without an issue.
    const QString c = write(QStringLiteral("c.txt"), "gamma");
    ASSERT_TRUE(waitUntil([&] { return stored(c).has_value() && !coordinator().hasScanTask(); }));
    EXPECT_FALSE(coordinator().health().lastError) << coordinator().health().lastError->toStdString();
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("Incremental scan ended with an issue")));
    for (const QString &path : {swap, lock, backup, download, draft + u'~'})
        EXPECT_FALSE(logged(QStringLiteral("Removed stale index entries for ") + path)) << path.toStdString();
}

// A location that goes (a drive unplugged, a folder moved away) and comes back is watched
// and rescanned again without a relaunch.
TEST_F(IndexCoordinatorTest, ALocationThatComesBackIsWatchedAndRescanned)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    // A 200 ms check lets the root's absence and return be noticed quickly.
    coordinator().eventMonitor().setRootCheckInterval(std::chrono::milliseconds(200));

    const QString away = m_root + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(m_root, away));
    const QString skipped = QStringLiteral("Skipped scan for ") + m_root;
    ASSERT_TRUE(waitUntil([&] { return loggedStartingWith(skipped) && !coordinator().hasScanTask(); }));
    // While the location is away its documents stay in the index.
    ASSERT_TRUE(stored(m_root + QStringLiteral("/a.txt")));

    // Written while the folder is away, so only a rescan after its return can find it.
    QFile added(away + QStringLiteral("/added.txt"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.write("added while away");
    added.close();
    ASSERT_TRUE(QDir().rename(away, m_root));
    EXPECT_TRUE(waitUntil([&] {
        return stored(m_root + QStringLiteral("/added.txt")).has_value() && !coordinator().hasScanTask();
    }));
    // A file written after the return shows that live watching works again, not just the rescan.
    const QString later = write(QStringLiteral("later.txt"), "written once it was back");
    EXPECT_TRUE(waitUntil([&] { return stored(later).has_value() && !coordinator().hasScanTask(); }));
}

// A launch after the text parser changed: every location is scanned once for the new
// parser, in place of the launch's own recheck, whether that recheck has begun or not.
class ParserUpgradeLaunchTest : public IndexCoordinatorTest, public ::testing::WithParamInterface<bool> {
protected:
    // Counts the log lines that match message exactly.
    qsizetype linesLogged(const QString &message) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::count_if(entries.begin(), entries.end(),
                             [&](const DebugLogEntry &entry) { return entry.message == message; });
    }

    // Where the message was last logged, or -1.
    qsizetype lastLogged(const QString &message) const
    {
        // Searches from the end, so the newest matching line is found.
        const QList<DebugLogEntry> &entries = m_console.entries();
        for (qsizetype index = entries.size() - 1; index >= 0; --index) {
            if (entries[index].message == message)
                return index;
        }
        return -1;
    }
};

TEST_P(ParserUpgradeLaunchTest, ScansEveryLocationOnceForTheNewParser)
{
    // True runs the launch paused; false lets the launch's recheck begin before the upgrade check
    // answers.
    const bool pausedAtLaunch = GetParam();
    QStringList paths;
    for (int index = 0; index < 30; ++index)
        paths.append(write(QStringLiteral("file%1.txt").arg(index), "text " + QByteArray::number(index)));
    // Indexes all 30 files with plain-v1 before the relaunch.
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    awaitInEventLoop(coordinator().shutdown());
    m_coordinator.reset();

    // Only registries made after this line extract with plain-v2, that is, those of the relaunched
    // coordinator.
    m_parserVersion = QStringLiteral("plain-v2");
    const QString recheck =
        QStringLiteral("Event history for ") + m_root + QStringLiteral(" requires a focused rescan of that root");
    if (pausedAtLaunch) {
        // Paused before load, so the launch's recheck cannot begin at all.
        coordinator().setPaused(true);
    } else {
        // No extraction of the launch's recheck ends before the check has cut it short, so
        // it has begun no more than one window's worth.
        *m_pause = std::chrono::hours(1);
        // The check answers once the recheck has begun, however the two background reads race.
        coordinator().setParserUpgradeCheckGate([this, recheck]() -> QCoro::Task<void> {
            // Polls the log every 10 ms for at most 6000 rounds, that is 60 seconds, until the
            // recheck has been logged.
            for (int waited = 0; !logged(recheck) && waited < 6000; ++waited)
                co_await sleepFor(std::chrono::milliseconds(10));
            // The check cuts the recheck short before anything else runs.
            *m_pause = std::chrono::milliseconds(0);
        });
    }
    awaitInEventLoop(coordinator().load());
    const QString detected =
        QStringLiteral("Detected parser upgrade requirements; scheduling a selective verification scan");
    ASSERT_TRUE(waitUntil([&] { return logged(detected); }));
    // Resumed only after the upgrade was detected, so the upgrade scan is what runs first.
    if (pausedAtLaunch)
        coordinator().setPaused(false);
    // Waits until the upgrade scan has started and nothing runs, is queued or is pending any more.
    ASSERT_TRUE(waitUntil([&] {
        return logged(QStringLiteral("Starting scan: parser-upgrade")) && !coordinator().hasScanTask()
            && !coordinator().queuedFullScanReason() && coordinator().pendingIncrementalChanges().empty();
    }));

    for (const QString &path : std::as_const(paths))
        EXPECT_EQ(stored(path)->parserVersion, QStringLiteral("plain-v2")) << path.toStdString();
    // Each file once for each parser; a recheck cut short may have begun a window's worth more.
    EXPECT_GE(*m_calls, 60);
    EXPECT_LE(*m_calls, 60 + (pausedAtLaunch ? 0 : coordinator().widestPreparationWindow()));
    EXPECT_EQ(linesLogged(detected), 1);
    // The recheck never began while paused, or was cut short; none follows the upgrade scan.
    EXPECT_EQ(linesLogged(recheck), pausedAtLaunch ? 0 : 1);
    // The recheck's line comes before the upgrade scan starts, and no recheck is logged after it.
    EXPECT_LT(lastLogged(recheck), lastLogged(QStringLiteral("Starting scan: parser-upgrade")));
    // The first scan's and the upgrade scan's.
    EXPECT_EQ(linesLogged(QStringLiteral("Finished root: ") + m_root), 2);
    // The preference entry for this database now records plain-v2 as the parser of txt files.
    EXPECT_EQ(m_preferences.value(QStringLiteral("veltora.parserScan.") + m_store->databaseURL())["txt"],
              "plain-v2");

    // The next launch finds nothing to upgrade.
    awaitInEventLoop(coordinator().shutdown());
    m_coordinator.reset();
    awaitInEventLoop(coordinator().load());
    ASSERT_TRUE(waitForIdle());
    // The relaunch logs no second detection, so the count stays at one.
    EXPECT_EQ(linesLogged(detected), 1);
}

INSTANTIATE_TEST_SUITE_P(Launch, ParserUpgradeLaunchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Names the instances after the parameter: Paused for true,
                             // Rechecking for false.
                             return info.param ? std::string("Paused") : std::string("Rechecking");
                         });

TEST_F(IndexCoordinatorTest, IdenticalCopiesAreVerifiedOnceTheLaunchRecheckHasEnded)
{
    // Two files with identical text in different folders, and one that differs.
    const QString first = write(QStringLiteral("a.txt"), "the same text");
    const QString second = write(QStringLiteral("copy/a.txt"), "the same text");
    write(QStringLiteral("b.txt"), "other text");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    awaitInEventLoop(coordinator().shutdown());
    m_coordinator.reset();

    // Relaunched with the identical-copy verifier, which comes with the worker's deep OCR.
    m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry(), registry(), &m_console, m_preferences,
                                                       std::nullopt, IndexCoordinator::OnlineOnlyTest(), nullptr,
                                                       [] { return false; });
    bool verifiedDuringAScan = false;
    // The coordinator outlives the test's body: its shutdown in TearDown still publishes health.
    const QObject watching;
    // Sticky: once a health change shows copies verified during indexing or before the incremental
    // scan completed, the flag stays true.
    QObject::connect(m_coordinator.get(), &IndexCoordinator::healthChanged, &watching, [&] {
        verifiedDuringAScan = verifiedDuringAScan
            || (coordinator().health().duplicateGroupsVersion > 0
                && (coordinator().health().isIndexing
                    || !loggedStartingWith(QStringLiteral("Incremental scan complete"))));
    });
    awaitInEventLoop(coordinator().load());
    ASSERT_TRUE(waitUntil([&] { return coordinator().health().duplicateGroupsVersion > 0; }));
    EXPECT_FALSE(verifiedDuringAScan);
    for (const QString &path : {first, second})
        EXPECT_TRUE(m_store->verifiedFileContent(*stored(path))) << path.toStdString();
}

} // namespace

namespace {

TEST_F(IndexCoordinatorTest, ARescanOfAnUnchangedTreeKeepsEveryDocument)
{
    // index % 7 spreads the 200 files over the folders dir0 to dir6.
    for (int index = 0; index < 200; ++index)
        write(QStringLiteral("dir%1/file%2.txt").arg(index % 7).arg(index), QByteArray("text ") + QByteArray::number(index));
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(m_store->indexedDocumentCount(), 200);
    for (int round = 0; round < 3; ++round) {
        coordinator().scheduleScan(QStringLiteral("settings"));
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(m_store->indexedDocumentCount(), 200) << round;
    }
    // Still 200 calls after three rescans: none of the unchanged files was extracted again.
    EXPECT_EQ(*m_calls, 200);
}

} // namespace

namespace {

// 20 files at 100 ms each keep the first scan walking while a new folder and file appear.
TEST_F(IndexCoordinatorTest, AFileMadeDuringTheFirstScanIsIndexedToo)
{
    for (int index = 0; index < 20; ++index)
        write(QStringLiteral("file%1.txt").arg(index), "text");
    *m_pause = std::chrono::milliseconds(100);
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitUntil([&] { return *m_calls > 2; }));
    // Made in a new folder after the scan has begun.
    const QString late = write(QStringLiteral("zz-late/late.txt"), "made while the folder was walked");
    *m_pause = std::chrono::milliseconds(0);
    EXPECT_TRUE(waitUntil([&] { return stored(late).has_value() && !coordinator().hasScanTask(); }));
}

} // namespace

namespace {

TEST_F(IndexCoordinatorTest, FileEventsAreFilteredAndGatheredPerLocation)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    // The test inspects the queued changes directly while indexing is paused.
    coordinator().setPaused(true);
    const quint64 stored = *coordinator().roots().first().lastEventID;
    // The database file's canonical path, so events for it and its -wal companion can be reported
    // below.
    const QString database = QFileInfo(m_store->databaseURL()).canonicalFilePath();
    const auto event = [&](const QString &root, const QString &path, quint64 id, quint32 flags = 0) {
        return MonitoredFSEvent {root, path, id, flags};
    };

    // An event marked historyDone, events for the database and its -wal file, and an event whose
    // id is not newer than the stored one all leave nothing pending.
    coordinator().handle({event(m_root, m_root + QStringLiteral("/a.txt"), stored + 5, FSEventFlags::historyDone)});
    coordinator().handle({event(m_root, database, stored + 6), event(m_root, database + QStringLiteral("-wal"), stored + 7)});
    coordinator().handle({event(m_root, m_root + QStringLiteral("/old.txt"), stored)});
    EXPECT_TRUE(coordinator().pendingIncrementalChanges().empty());

    // Two events for a.txt and one for a path outside the root, whose changes are gathered into a
    // batch of its own.
    coordinator().handle({event(m_root, m_root + QStringLiteral("/a.txt"), stored + 1),
                          event(m_root, m_root + QStringLiteral("/a.txt"), stored + 3),
                          event(QStringLiteral("/elsewhere"), QStringLiteral("/elsewhere/x.txt"), stored + 2)});
    ASSERT_EQ(coordinator().pendingIncrementalChanges().size(), 2u);
    const PendingChangeBatch &batch = coordinator().pendingIncrementalChanges().at(m_root);
    // Of a.txt's events, with ids stored+1 and stored+3, the newer id is kept.
    EXPECT_EQ(batch.priorityPaths.value(m_root + QStringLiteral("/a.txt")), stored + 3);
    EXPECT_EQ(batch.latestEventID, stored + 3);
    EXPECT_FALSE(batch.requiresFullRescan);
    EXPECT_TRUE(logged(QStringLiteral("File system change detected for ") + m_root + QStringLiteral(": 1 path queued")));

    // mustScanSubDirs with kernelDropped marks the batch for a full rescan, and a later plain
    // event does not clear it.
    coordinator().handle({event(m_root, m_root, stored + 4, FSEventFlags::mustScanSubDirs | FSEventFlags::kernelDropped)});
    coordinator().handle({event(m_root, m_root + QStringLiteral("/a.txt"), stored + 8)});
    EXPECT_TRUE(coordinator().pendingIncrementalChanges().at(m_root).requiresFullRescan);
}

TEST_F(IndexCoordinatorTest, RecentChangesRideAlongWithALongScanNewestFirst)
{
    // 60 bulk files and 5 recent ones, 65 extractions in the first scan.
    for (int index = 0; index < 60; ++index)
        write(QStringLiteral("bulk/file%1.txt").arg(index, 2, 10, QLatin1Char('0')), "bulk");
    QStringList recent;
    for (const char *name : {"r1.txt", "r2.txt", "r3.txt", "r4.txt", "r5.txt"})
        recent.append(write(QString::fromLatin1(name), "recent"));
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    // A long rescan, which reads every file again, with its checkpoint at a known event id.
    const quint64 base = 1000;
    // A fixed event id of 1000 serves as the rebuild's checkpoint.
    coordinator().setEventIDSource([] { return base; });
    *m_pause = std::chrono::milliseconds(30);
    coordinator().rebuildIndex();
    // More than 66 calls means the first scan's 65 and at least two of the rebuild's have begun.
    ASSERT_TRUE(waitUntil([&] { return *m_calls > 66; }));
    // Ids above the base of 1000, newest first; r2.txt and r3.txt share the id base+7.
    const QList<quint64> ids {base + 9, base + 7, base + 7, base + 3, base + 1};
    QList<MonitoredFSEvent> events;
    for (int index = 0; index < 5; ++index)
        events.append(MonitoredFSEvent {m_root, recent[index], ids[index], 0});
    coordinator().handle(events);
    // Four of the five changes are processed alongside the rebuild.
    ASSERT_TRUE(waitUntil([&] { return loggedStartingWith(QStringLiteral("Processed 4 recent file change(s)")); }));
    const PendingChangeBatch &batch = coordinator().pendingIncrementalChanges().at(m_root);
    // Only r5.txt, the one with the oldest id, base+1, remains a priority path.
    EXPECT_EQ(batch.priorityPaths.keys(), QStringList {recent[4]});
    EXPECT_EQ(batch.paths.size(), 5);
    *m_pause = std::chrono::milliseconds(0);
    ASSERT_TRUE(waitForIdle());
}

TEST_F(IndexCoordinatorTest, AFileChangedDuringARescanIsWrittenBetweenRunsWithItsNewText)
{
    QStringList paths;
    for (int index = 0; index < 200; ++index)
        paths.append(write(QStringLiteral("dir%1/file%2.txt").arg(index % 5).arg(index), "unchanged"));
    // A file late in the order, so the rescan reaches others before it.
    const QString changed = paths[150];
    const QByteArray newText = "changed while the rescan went through the other files";
    // Once armed, the first file the rescan decides changes another file and reports it,
    // as the file-event monitor would.
    auto armed = std::make_shared<std::atomic<bool>>(false);
    const quint64 base = 1000;
    // Set once the coordinator exists, since the hook is made before it.
    IndexCoordinator *target = nullptr;
    auto onDecided = [&, armed](const QString &) {
        if (!armed->exchange(false))
            return false;
        QFile file(changed);
        file.open(QIODevice::WriteOnly);
        file.write(newText);
        file.close();
        // Queued, so handle runs through the event loop of target's thread rather than inside the
        // hook.
        QMetaObject::invokeMethod(
            target,
            [&] { target->handle({MonitoredFSEvent {m_root, changed, base + 1, 0}}); }, Qt::QueuedConnection);
        return false;
    };
    m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry(), registry(), &m_console, m_preferences,
                                                       IndexCoordinator::DeepExtraction(noDeepOCR), onDecided);
    target = m_coordinator.get();
    coordinator().setEventIDSource([] { return base; });
    // Gives the coordinator a settled run length of 40 and a duration of one minute.
    coordinator().setSettledRunLength(40, std::chrono::minutes(1));
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    // All 200 files were extracted once by the first scan.
    ASSERT_EQ(*m_calls, 200);

    armed->store(true);
    coordinator().scheduleScan(QStringLiteral("settings"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("Processed 1 recent file change(s)")));
    const std::optional<DocumentRecord> record = stored(changed);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size, newText.size());
    EXPECT_EQ(m_store->content(*record->id), QString::fromUtf8(newText));
    // 201 is the first scan's 200 plus one extraction of the changed file's new text.
    EXPECT_EQ(*m_calls, 201);
    EXPECT_FALSE(coordinator().health().lastError);
}

} // namespace

// Watching a new root walks all its folders, which for the whole computer takes many
// seconds: the walk runs on a thread of its own, so the main thread goes on at once.
TEST_F(IndexCoordinatorTest, WatchingANewRootWalksItsFoldersOffTheCallingThread)
{
    // 50 nested folders give the walk some work.
    for (int folder = 0; folder < 50; ++folder)
        write(QStringLiteral("f%1/g/h.txt").arg(folder), "text");
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = m_root;
    root.mode = IndexingMode::folder;
    // Saved already with an event id, before refreshRoots reads the roots from the store.
    root.lastEventID = 1;
    m_store->upsertRoot(root);
    awaitInEventLoop(coordinator().refreshRoots());

    const struct {
        const char *name;
        // What the main thread asks for while the walk runs.
        enum { nothing, stop, stopThenRestart } meanwhile;
        bool watchedAfter;
    } cases[] = {
        {"the walk ends and the root is watched", decltype(cases[0].meanwhile)::nothing, true},
        {"a stop during the walk wins", decltype(cases[0].meanwhile)::stop, false},
        {"a restart after that stop follows the walk", decltype(cases[0].meanwhile)::stopThenRestart, true},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        // Each case starts with monitoring stopped and no walk under way.
        coordinator().stopMonitoring();
        ASSERT_TRUE(waitUntil([&] { return !coordinator().isStartingMonitoring(); }));
        ASSERT_FALSE(coordinator().eventMonitor().watches(m_root));

        coordinator().restartMonitoring();
        // Nothing of the walk's end can have reached this thread yet: its event loop has
        // not run since.
        EXPECT_TRUE(coordinator().isStartingMonitoring());
        // A stop requested while the walk still runs.
        if (example.meanwhile != decltype(cases[0].meanwhile)::nothing)
            coordinator().stopMonitoring();
        // A restart following that stop, still before the walk has ended.
        if (example.meanwhile == decltype(cases[0].meanwhile)::stopThenRestart)
            coordinator().restartMonitoring();

        ASSERT_TRUE(waitUntil([&] { return !coordinator().isStartingMonitoring(); }));
        // Watched after a plain walk or a restart, but not after a stop made during the walk.
        EXPECT_EQ(coordinator().eventMonitor().watches(m_root), example.watchedAfter);
    }
}

TEST_F(IndexCoordinatorTest, AScanOfANewRootWaitsUntilItsFoldersAreWatched)
{
    write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(coordinator().addRoot(m_root, IndexingMode::folder));
    // Right after addRoot, the folder walk is under way or the root is already watched.
    EXPECT_TRUE(coordinator().isStartingMonitoring() || coordinator().eventMonitor().watches(m_root));
    ASSERT_TRUE(waitForIdle());
    // By the time the scan is done the root is watched and its file is stored.
    EXPECT_TRUE(coordinator().eventMonitor().watches(m_root));
    EXPECT_TRUE(stored(m_root + QStringLiteral("/a.txt")));
}
