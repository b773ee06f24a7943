/*
 * Sets up a real SQLite store and real source files in a temporary folder, plus a debug console
 * whose entries tests read back. It also builds a deep OCR queue whose clock, sleep, yield check
 * and enabled-extension check all read fields of this fixture. Tests seed pending rows with
 * pendingDocument, build a queue with makeQueue, and drive it with runUntilIdle. They then inspect
 * the wakes the queue requested, the logged messages, the pass count and retryDelay. Because the
 * clock is the mutable now field and afterPass runs inside the drain-finished hook, a test can
 * move time while a pass is running or as it ends.
 */
#pragma once

#include "Common/TemporaryFolder.h"
#include "Store/DocumentFixtures.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/ManualWakes.h"

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/DuplicateFileIndex.h"
#include "Model/AppPreferences.h"
#include "Model/OCRFileRevision.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CoroutineWaitList.h"
#include "Support/DebugConsole.h"

#include <QFile>
#include <QList>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// A real store and real files in a temporary folder, a console to read the log from, and
// a queue with the wakes and the clock in the test's hands.
class DeepOCRQueueFixture : public ::testing::Test {
public:
    // Starting value of the test clock; retryDelay subtracts the current now, so a row deferred by
    // 100 seconds reads back as 100 whatever this start is.
    static constexpr double startTime = 1'800'000'000;

    TemporaryFolder folder;
    // Must stay declared after folder, because members are built in declaration order and the
    // database path comes from folder.filePath.
    std::shared_ptr<SQLiteIndexStore> store =
        std::make_shared<SQLiteIndexStore>(folder.filePath(QStringLiteral("index/veltora.sqlite3")), false);
    AppPreferences preferences {folder.filePath(QStringLiteral("settings.json"))};
    // Declared after preferences, which it is built from.
    DebugConsole console {nullptr, preferences};
    ManualWakes wakes;
    // Read through environment.now on every call, so a change made mid-pass is seen by the queue
    // at once.
    double now = startTime;
    // Read by the queue's yield callback on each call; tests flip it before or during a pass.
    bool yielding = false;
    // Returned afresh on every call, so edits made between passes reach the queue without
    // rebuilding it; most tests leave it empty and every file type gets extracted.
    std::optional<QSet<QString>> extensions;
    // Incremented once per finished pass by passFinished.
    int passes = 0;
    std::function<void()> afterPass;

    QString rootPath() const { return folder.filePath(QStringLiteral("root")); }

    // A file under the root and its pending row, newer rows having later modification dates.
    DocumentRecord pendingDocument(const QString &name, double modifiedAt = 1'700'000'000,
                                   const QByteArray &content = "scanned pages")
    {
        // The row's size is set from this content's length so that the row describes the written
        // file.
        const QString path = folder.write(QStringLiteral("root/") + name, content);
        DocumentRecord document = documentAt(rootPath(), path);
        document.size = content.size();
        document.modifiedAt = modifiedAt;
        document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
        // The trailing true in upsertOf is what leaves this row pending for deep OCR with the
        // first pass text as its content.
        store->apply({upsertOf(document, QStringLiteral("first pass text"), true)});
        // Re-read from the store so that callers get the id the store assigned, which tests later
        // pass to content().
        return *store->fetchDocument(path);
    }

    std::unique_ptr<DeepOCRQueue> makeQueue(std::optional<DeepOCRQueue::DeepExtraction> deepExtract,
                                            std::unique_ptr<DuplicateFileIndex> verifier = nullptr,
                                            QString workerExecutable = {})
    {
        DeepOCRQueue::Environment environment;
        environment.now = [this] { return now; };
        // Sleeps go to ManualWakes, which records each requested delay and only resumes when the
        // test fires it.
        environment.sleep = wakes.sleep();
        environment.checkpointRoot = folder.filePath(QStringLiteral("OCRCheckpoints"));
        if (!workerExecutable.isEmpty())
            environment.workerExecutable = workerExecutable;
        auto queue = std::make_unique<DeepOCRQueue>(
            store, QPointer<DebugConsole>(&console), [this] { return yielding; }, [this] { return extensions; },
            std::move(deepExtract), [](const QString &) { return false; }, std::chrono::seconds(5),
            std::move(verifier), std::move(environment));
        // Every finished pass goes through passFinished, which counts it and then runs afterPass.
        queue->onDrainFinished = [this] { return passFinished(); };
        return queue;
    }

    // Runs passes until the queue is idle or waiting for a wake.
    static void runUntilIdle(DeepOCRQueue &queue)
    {
        // Loops because one pass can leave another queued, for example after a start made during
        // it; drainTask yields nothing once no pass is running or queued.
        while (const std::optional<TaskHandle<>> task = queue.drainTask())
            awaitInEventLoop(task->join());
        // Flushes events queued by the last pass before the test inspects results.
        QCoreApplication::processEvents();
    }

    QStringList logged(DebugLogLevel level) const
    {
        QStringList messages;
        for (const DebugLogEntry &entry : console.entries()) {
            if (entry.level == level)
                messages.append(entry.message);
        }
        return messages;
    }

    // The retry time stored for the document, relative to the test's clock.
    std::optional<double> retryDelay() const
    {
        // Takes the earliest stored retry time; a row deferred at now for 100 seconds stores now +
        // 100, which comes back as 100.
        const std::optional<double> next = store->nextDeepOCRRetry(std::nullopt);
        return next ? std::optional<double>(*next - now) : std::nullopt;
    }

private:
    // Written as a coroutine because onDrainFinished expects a task.
    QCoro::Task<void> passFinished()
    {
        ++passes;
        if (afterPass)
            afterPass();
        co_return;
    }
};
