/*
 * Tests how the coordinator retries single files through retryFailedFile, using an extractor that
 * can be held at its start for a named file and a decision hook that runs a test callback before a
 * file is read. Each test indexes a temporary Docs folder with addRoot and waits until no scan
 * runs or waits. It then drives retries and checks their results, the debug log and the text kept
 * in the SQLite store. The gate and the callback sit behind shared pointers, so the lambdas
 * captured in SetUp see what each test sets later. TearDown awaits shutdown before settling
 * background work.
 */
#include "Common/TemporaryFolder.h"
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
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Which files the test extractor holds at its start until the test lets them go, and
// which it has entered.
struct ExtractionGate {
    // File names the extractor keeps waiting on, polling every 10 ms; removing a name lets that
    // extraction go on.
    QSet<QString> held;
    // Filled before any wait begins, so a test can tell that a held extraction has really started.
    QSet<QString> entered;
};

// Records the name, waits while it is held, then reads the whole file as UTF-8 with the parser
// version the registry registers; an unreadable file throws ExtractionError.
QCoro::Task<ExtractedDocument> readText(QString path, CancellationToken token, std::shared_ptr<ExtractionGate> gate)
{
    const QString name = QFileInfo(path).fileName();
    gate->entered.insert(name);
    // Keyed by file name, not path, and the wait goes through the cancellation token, so a
    // cancelled extraction need not sit out the hold.
    while (gate->held.contains(name))
        co_await sleepFor(std::chrono::milliseconds(10), token);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Could not read the file."));
    ExtractedDocument document;
    document.text = QString::fromUtf8(file.readAll());
    document.parserVersion = QStringLiteral("plain-v1");
    co_return document;
}

// Deep extraction stub: answers an empty document at once, so no deep OCR work runs in these
// tests.
QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

// The retry of single files from the failed-files window, with an extractor the test can
// hold and a test of online-only content that can break the attempt journal on cue.
class IndexCoordinatorRetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // canonicalPath resolves symbolic links, so every path built from the root has a single
        // spelling.
        m_root = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/Docs");
        QDir().mkpath(m_root);
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
        // The lambda keeps its own copy of the shared pointer, so it holds the gate alive on its
        // own.
        const auto gate = m_gate;
        const ExtractionRegistry registry({AnyDocumentExtractor(
            {QStringLiteral("txt")}, QStringLiteral("plain-v1"), [gate](QString path, CancellationToken token) {
                return readText(std::move(path), std::move(token), gate);
            })});
        // Copies the pointer, not the function, so what a test later assigns to *m_beforeReading
        // reaches this hook.
        const auto beforeReading = m_beforeReading;
        m_coordinator = std::make_unique<IndexCoordinator>(
            m_store, registry, registry, &m_console, m_preferences, IndexCoordinator::DeepExtraction(noDeepOCR),
            [beforeReading](const QString &) {
                // An empty std::function would throw when called, hence the check.
                if (*beforeReading)
                    (*beforeReading)();
                // The hook always answers false; only its side effect matters in these tests.
                return false;
            });
    }

    void TearDown() override
    {
        // The coordinator is shut down before background work is settled.
        awaitInEventLoop(m_coordinator->shutdown());
        settleBackgroundWork();
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        return m_folder.write(QStringLiteral("Docs/") + name, bytes);
    }

    // Runs the event loop until done holds, for at most 60 seconds.
    static bool waitUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60'000)
                return false;
            // Pumps events in slices of up to 20 ms, so queued coroutines and timers advance
            // between checks.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool waitForIdle()
    {
        // Idle means both that no scan task runs and that no full scan is queued.
        return waitUntil([this] { return !m_coordinator->hasScanTask() && !m_coordinator->queuedFullScanReason(); });
    }

    bool logged(const QString &message) const
    {
        const QList<DebugLogEntry> &entries = m_console.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DebugLogEntry &entry) { return entry.message == message; });
    }

    QString storedText(const QString &path) const
    {
        const std::optional<DocumentRecord> record = m_store->fetchDocument(path);
        // Empty when the file has no record or its record has no content.
        return record ? m_store->content(*record->id).value_or(QString()) : QString();
    }

    TemporaryFolder m_folder;
    QString m_root;
    std::shared_ptr<SQLiteIndexStore> m_store;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::shared_ptr<ExtractionGate> m_gate = std::make_shared<ExtractionGate>();
    // Runs in background work as the decision reads a file, before the journal records it.
    std::shared_ptr<std::function<void()>> m_beforeReading = std::make_shared<std::function<void()>>();
    std::unique_ptr<IndexCoordinator> m_coordinator;
};

// A slow retry held on b.txt, a scan asked for meanwhile and a quick retry of a.txt: the scan must
// wait until both retries have ended.
TEST_F(IndexCoordinatorRetryTest, OverlappingRetriesHoldQueuedWorkUntilTheLastHasEnded)
{
    const QString first = write(QStringLiteral("a.txt"), "alpha");
    const QString second = write(QStringLiteral("b.txt"), "beta");
    awaitInEventLoop(m_coordinator->addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());

    write(QStringLiteral("a.txt"), "alpha, retried");
    write(QStringLiteral("b.txt"), "beta, retried");
    // The hold and the cleared set make the wait below see this retry's entry, not one left from
    // the first scan.
    m_gate->held.insert(QStringLiteral("b.txt"));
    m_gate->entered.clear();
    // Kept as a task and not awaited here; the wait below shows it has reached the extractor while
    // the event loop runs.
    QCoro::Task<IndexCoordinator::RetryResult> slow = m_coordinator->retryFailedFile(second);
    ASSERT_TRUE(waitUntil([&] { return m_gate->entered.contains(QStringLiteral("b.txt")); }));
    // A scan asked for meanwhile waits for the retries, which hold the store for themselves.
    m_coordinator->scheduleScan(QStringLiteral("settings"));

    const IndexCoordinator::RetryResult quick = awaitInEventLoop(m_coordinator->retryFailedFile(first));
    EXPECT_TRUE(quick.success) << quick.message.toStdString();
    EXPECT_FALSE(m_coordinator->hasScanTask()) << "the first retry to end let the scan run beside the other";
    EXPECT_EQ(m_coordinator->queuedFullScanReason(), QStringLiteral("settings"));

    // The held extraction leaves its loop at its next 10 ms poll.
    m_gate->held.clear();
    const IndexCoordinator::RetryResult slowResult = awaitInEventLoop(std::move(slow));
    EXPECT_TRUE(slowResult.success) << slowResult.message.toStdString();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(logged(QStringLiteral("Starting scan: settings")));
    EXPECT_EQ(storedText(first), QStringLiteral("alpha, retried"));
    EXPECT_EQ(storedText(second), QStringLiteral("beta, retried"));
}

TEST_F(IndexCoordinatorRetryTest, ARetryThatMeetsAStorageFailureAnswersWithTheDecisionsSentence)
{
    const QString file = write(QStringLiteral("a.txt"), "alpha");
    awaitInEventLoop(m_coordinator->addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    // Kept so the test can show that a failed retry leaves the content version unchanged.
    const quint64 contentVersion = m_coordinator->health().contentVersion;

    // A folder takes the journal's place once the retry has cleared the file's entry, so
    // the decision cannot record its attempt.
    const QString journal = ExtractionAttemptJournal::journalPath(m_store->databaseURL());
    *m_beforeReading = [journal] { QDir().mkdir(journal); };
    write(QStringLiteral("a.txt"), "alpha, changed");
    const IndexCoordinator::RetryResult failed = awaitInEventLoop(m_coordinator->retryFailedFile(file));
    EXPECT_FALSE(failed.success);
    // The error text of a write to a path that is a directory, handed back as the retry's message.
    EXPECT_EQ(failed.message, QStringLiteral("Is a directory"));
    EXPECT_TRUE(failed.debug.isEmpty());
    // The failure shows only in the retry's result; the coordinator's health keeps no error from
    // it.
    EXPECT_FALSE(m_coordinator->health().lastError);
    EXPECT_EQ(storedText(file), QStringLiteral("alpha"));
    EXPECT_EQ(m_coordinator->health().contentVersion, contentVersion);

    // Nothing of the attempt holds the file back once the journal can be written again.
    *m_beforeReading = nullptr;
    // rmdir removes only an empty directory, so success also shows that nothing was written inside
    // it.
    ASSERT_TRUE(QDir().rmdir(journal));
    const IndexCoordinator::RetryResult retried = awaitInEventLoop(m_coordinator->retryFailedFile(file));
    EXPECT_TRUE(retried.success) << retried.message.toStdString();
    EXPECT_EQ(storedText(file), QStringLiteral("alpha, changed"));
    // After a successful retry no journal file is left at that path.
    EXPECT_FALSE(QFileInfo::exists(journal));
}

} // namespace
