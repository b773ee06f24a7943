/*
 * Runs the failed-files model against a real index coordinator and SQLite store. The only
 * extractor handles txt files and throws ExtractionError when a file's text contains "broken", so
 * a test can make a file fail, repair it on disk and retry it. SetUp builds the store and
 * coordinator. TearDown shuts the coordinator down, then lets background work settle. The second
 * test checks a retrier left holding a coordinator that was shut down and destroyed: a retry must
 * report failure with a message, and a health refresh must still complete.
 */
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"
#include "ViewTestSupport.h"

#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "App/Views/FailedFiles/IndexCoordinatorRetrier.h"
#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A text file whose content says "broken" cannot be read.
QCoro::Task<ExtractedDocument> readUnlessBroken(QString path, CancellationToken)
{
    // A file that cannot be opened and a file whose content contains "broken" both throw
    // ExtractionError. The second message is the one the failed-files list later shows for the
    // file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Could not read the file."));
    const QString text = QString::fromUtf8(file.readAll());
    if (text.contains(QLatin1String("broken")))
        throw ExtractionError(QStringLiteral("The text is broken."));
    ExtractedDocument document;
    document.text = text;
    // This parser version matches the one registered for txt files in SetUp.
    document.parserVersion = QStringLiteral("plain-v1");
    co_return document;
}

// Deep extraction that yields an empty document without reading the path.
QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

// The failed-files model as the application runs it: retries go through the real index
// coordinator, which extracts the file again and writes the outcome to the index.
class FailedFilesCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // canonicalPath resolves symbolic links, so m_root and every path built from it share that
        // resolved form.
        m_root = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/Docs");
        QDir().mkpath(m_root);
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
        // One registry serves both registry parameters, so every txt extraction goes through
        // readUnlessBroken.
        const ExtractionRegistry registry(
            {AnyDocumentExtractor({QStringLiteral("txt")}, QStringLiteral("plain-v1"), readUnlessBroken)});
        m_coordinator = std::make_unique<IndexCoordinator>(m_store, registry, registry, &m_console, m_preferences,
                                                           IndexCoordinator::DeepExtraction(noDeepOCR));
    }

    void TearDown() override
    {
        // The second test resets the coordinator itself, so it may already be gone. Shutdown is
        // awaited before background work is settled.
        if (m_coordinator)
            awaitInEventLoop(m_coordinator->shutdown());
        settleBackgroundWork();
    }

    bool waitForIdle()
    {
        // Idle means no scan task is running and no full scan is queued. waitUntil returns false
        // if that never happens, and the tests assert on it.
        return waitUntil([this] { return !m_coordinator->hasScanTask() && !m_coordinator->queuedFullScanReason(); });
    }

    TemporaryFolder m_folder;
    QString m_root;
    std::shared_ptr<SQLiteIndexStore> m_store;
    // Declaration order matters here. m_folder comes first, so the preferences and console can use
    // its path. m_coordinator comes last, so it is destroyed before the console and preferences it
    // was given.
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::unique_ptr<IndexCoordinator> m_coordinator;
};

TEST_F(FailedFilesCoordinatorTest, ARetryExtractsTheFileAgainThroughTheCoordinator)
{
    // report.txt trips the extractor and notes.txt indexes, so exactly one extractor failure is
    // expected.
    m_folder.write(QStringLiteral("Docs/report.txt"), "broken");
    m_folder.write(QStringLiteral("Docs/notes.txt"), "fine");
    awaitInEventLoop(m_coordinator->addRoot(m_root, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(m_coordinator->health().extractorFailures, 1);

    // The model reads failed rows from the same store the coordinator writes, and retries through
    // the coordinator.
    const auto model
        = FailedFilesViewModel::create(m_store, std::make_shared<IndexCoordinatorRetrier>(m_coordinator.get()));
    awaitInEventLoop(model->load());
    ASSERT_EQ(model->files().size(), 1);
    EXPECT_EQ(model->files().first().fileName, QStringLiteral("report.txt"));
    EXPECT_EQ(model->files().first().errorMessage, QStringLiteral("The text is broken."));

    // The file is repaired on disk before the retry, so the coordinator's second extraction
    // succeeds.
    m_folder.write(QStringLiteral("Docs/report.txt"), "repaired");
    awaitInEventLoop(model->retryAll());
    ASSERT_EQ(model->files().size(), 1);
    EXPECT_TRUE(model->files().first().retryStatus.isSucceeded());
    EXPECT_EQ(model->retryLog().first(), QStringLiteral("Retrying report.txt..."));
    // The line before the last is the file's success line. The text after the colon comes from the
    // coordinator, so only the prefix is checked.
    EXPECT_TRUE(model->retryLog().at(model->retryLog().size() - 2).startsWith(QStringLiteral("  ✓ report.txt: ")));
    EXPECT_EQ(model->retryLog().last(), QStringLiteral("Retry complete."));
    // The store holds no failed row any more, while the model still lists report.txt with a
    // succeeded status.
    EXPECT_EQ(m_store->failedDocumentCount(), 0);
    // The health the other views show was counted again.
    EXPECT_EQ(m_coordinator->health().extractorFailures, 0);
}

TEST_F(FailedFilesCoordinatorTest, ACoordinatorGoneBeforeTheRetryAnswersWithAFailure)
{
    // The retrier is built while the coordinator is alive. Shutting the coordinator down and
    // resetting it afterwards leaves the retrier holding one that is gone.
    IndexCoordinatorRetrier retrier(m_coordinator.get());
    awaitInEventLoop(m_coordinator->shutdown());
    m_coordinator.reset();
    const FailedFileRetrying::Result result
        = awaitInEventLoop(retrier.retryFailedFile(m_root + QStringLiteral("/a.txt")));
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.message.isEmpty());
    // The test only requires this refresh to return.
    awaitInEventLoop(retrier.refreshHealth());
}

}
