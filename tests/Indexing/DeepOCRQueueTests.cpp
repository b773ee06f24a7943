#include "DeepOCRQueueFixture.h"

#include "Model/ExtractionError.h"
#include "Store/SQLiteConnection.h"
#include "Support/OCRWorkDeferred.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A drain loop whose documents are read by a stand-in for the deep extraction: it
// records each file it is given and answers by the file's name.
class DeepOCRDrainTest : public DeepOCRQueueFixture {
public:
    // Names in call order, repeats included, so a retried document shows up twice.
    QStringList extracted;
    QSet<QString> failing;
    QSet<QString> deferring;
    QSet<QString> stillPending;
    // While set and not completed, every extraction waits for it.
    std::shared_ptr<CoroutineWaitList> hold;
    // Extractions currently between their start and the end of the hold wait; mostRunning keeps
    // the peak, which proves extractions never overlap.
    int running = 0;
    int mostRunning = 0;
    // Runs after the hold is released and before the outcome is chosen, letting a test rewrite the
    // store or start yielding mid-document.
    std::function<void(const QString &name)> whileExtracting;
    int processed = 0;

    std::unique_ptr<DeepOCRQueue> makeDrainQueue(std::unique_ptr<DuplicateFileIndex> verifier = nullptr)
    {
        auto queue = makeQueue(
            DeepOCRQueue::DeepExtraction(
                [this](QString path, CancellationToken token) { return extract(std::move(path), std::move(token)); }),
            std::move(verifier));
        // Counted per document the queue reports processed, whatever its outcome.
        queue->onDocumentProcessed = [this] { return documentProcessed(); };
        return queue;
    }

    void runPass(DeepOCRQueue &queue)
    {
        queue.startDrainingIfNeeded();
        runUntilIdle(queue);
    }

    // Spins the event loop until an extraction has started, which with hold set means it is parked
    // on the hold.
    void waitUntilExtracting()
    {
        drainEventLoop([this] { return running > 0; });
    }

private:
    QCoro::Task<void> documentProcessed()
    {
        ++processed;
        co_return;
    }

    // The outcome is decided after the hold and the hook, and failing is checked before deferring,
    // so a name in both sets throws ExtractionError.
    QCoro::Task<ExtractedDocument> extract(QString path, CancellationToken)
    {
        const QString name = QFileInfo(path).fileName();
        extracted.append(name);
        ++running;
        mostRunning = std::max(mostRunning, running);
        if (hold)
            co_await *hold;
        --running;
        if (whileExtracting)
            whileExtracting(name);
        if (failing.contains(name))
            throw ExtractionError(QStringLiteral("The scan is damaged"));
        if (deferring.contains(name))
            throw OCRWorkDeferred();
        ExtractedDocument document;
        document.text = QStringLiteral("Deep text of ") + name;
        document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
        // Asking for more deep OCR keeps the committed row pending, and the commit reschedules it.
        document.needsDeepOCR = stillPending.contains(name);
        co_return document;
    }
};

// name becomes the generated test's suffix, arrange runs before the queue is built, and wakes
// lists the delays the pass is expected to request.
struct WakeCase {
    const char *name;
    std::function<void(DeepOCRDrainTest &)> arrange;
    QList<double> wakes;
};

class DeepOCRWakeTest : public DeepOCRDrainTest, public ::testing::WithParamInterface<WakeCase> { };

// A retry time stored for a row the pass does not reach, seconds from the test's now.
void retryIn(DeepOCRDrainTest &test, double seconds, const QString &name = QStringLiteral("waiting.pdf"))
{
    // This row gets a retry time seconds after now, so the pass skips it and only its wake
    // matters.
    const DocumentRecord document = test.pendingDocument(name);
    test.store->deferDeepOCR(document, test.now, seconds);
}

void unavailableFile(DeepOCRDrainTest &test)
{
    // The row stays pending but its file is gone, which the queue counts as unavailable.
    QFile::remove(test.pendingDocument(QStringLiteral("gone.pdf")).path);
}

TEST_P(DeepOCRWakeTest, PassEndsWithTheWakeItsRulesChoose)
{
    // Arranged before the queue exists, so the queue's first fetch sees the prepared rows and
    // flags.
    GetParam().arrange(*this);
    auto queue = makeDrainQueue();

    runPass(*queue);

    EXPECT_EQ(wakes.requested(), GetParam().wakes);
    EXPECT_EQ(passes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeepOCRWakeTest,
    ::testing::Values(
        WakeCase {"NothingToWaitForSchedulesNoWake", [](DeepOCRDrainTest &) {}, {}},
        WakeCase {"RetryTimeWakesThen", [](DeepOCRDrainTest &test) { retryIn(test, 100); }, {100}},
        WakeCase {"RetryTimeSoonerThanFiveSecondsWaitsFive", [](DeepOCRDrainTest &test) { retryIn(test, 2); }, {5}},
        WakeCase {"RetryTimeOverdueByTheEndOfThePassWaitsFive",
                  [](DeepOCRDrainTest &test) {
                      // The retry is 30 seconds away when the pass starts, but afterPass moves the
                      // clock 100 seconds on, so the retry is 70 seconds overdue; the expected 5
                      // shows the wake is chosen after the drain-finished hook.
                      retryIn(test, 30);
                      test.afterPass = [&test] { test.now += 100; };
                  },
                  {5}},
        WakeCase {"UnavailableFileWakesWithinTenMinutes", &unavailableFile, {600}},
        WakeCase {"EarlierRetryTimeWinsOverTheUnavailableFile",
                  [](DeepOCRDrainTest &test) {
                      // Alone the missing file would give 600; the 100-second retry is earlier, so
                      // it is the one requested.
                      unavailableFile(test);
                      retryIn(test, 100);
                  },
                  {100}},
        WakeCase {"PassThatYieldedWakesInFiveSeconds",
                  [](DeepOCRDrainTest &test) {
                      test.pendingDocument(QStringLiteral("scan.pdf"));
                      test.yielding = true;
                  },
                  {5}},
        WakeCase {"DeferredDocumentEndsThePassAndWakesInFiveSeconds",
                  [](DeepOCRDrainTest &test) {
                      test.pendingDocument(QStringLiteral("scan.pdf"));
                      test.deferring.insert(QStringLiteral("scan.pdf"));
                  },
                  {5}},
        WakeCase {"CommitWithPagesStillMissingComesBackInFiveSeconds",
                  [](DeepOCRDrainTest &test) {
                      test.pendingDocument(QStringLiteral("scan.pdf"));
                      test.stillPending.insert(QStringLiteral("scan.pdf"));
                  },
                  {5}}),
    [](const ::testing::TestParamInfo<WakeCase> &info) { return std::string(info.param.name); });

TEST_F(DeepOCRDrainTest, PassWalksEveryPendingRowOnceNewestFirstAcrossBatches)
{
    QStringList newestFirst;
    // Modification dates rise with the index, so prepending builds the expected newest-first
    // order, scan-29 down to scan-00.
    for (int index = 0; index < 30; ++index) {
        // Two-digit zero padding gives names such as scan-07.pdf.
        const QString name = QStringLiteral("scan-%1.pdf").arg(index, 2, 10, QLatin1Char('0'));
        pendingDocument(name, 1'700'000'000 + index);
        newestFirst.prepend(name);
        // Re-scheduled by its own commit, 5 seconds on: the cursor still passes it only once.
        stillPending.insert(name);
    }
    auto queue = makeDrainQueue();

    runPass(*queue);

    EXPECT_EQ(extracted, newestFirst);
    EXPECT_EQ(processed, 30);
    EXPECT_EQ(logged(DebugLogLevel::info),
              QStringList {QStringLiteral("OCR: 30 updated, 0 awaiting retry, 0 unavailable")});
    EXPECT_EQ(store->content(*store->fetchDocument(folder.filePath(QStringLiteral("root/scan-07.pdf")))->id),
              QStringLiteral("Deep text of scan-07.pdf"));
    // All 30 rows stay pending because every commit asked for more OCR, and the earliest retry is
    // the 5 seconds each commit set.
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 30);
    EXPECT_EQ(retryDelay(), 5);
}

TEST_F(DeepOCRDrainTest, SummaryCountsEachOutcomeAndWarnsWhileRetriesWait)
{
    // Modification dates order the pass as read.pdf, then damaged.pdf, then gone.pdf, whose
    // default date is the oldest.
    const DocumentRecord read = pendingDocument(QStringLiteral("read.pdf"), 1'700'000'003);
    const DocumentRecord damaged = pendingDocument(QStringLiteral("damaged.pdf"), 1'700'000'002);
    unavailableFile(*this);
    failing.insert(QStringLiteral("damaged.pdf"));
    auto queue = makeDrainQueue();

    runPass(*queue);

    EXPECT_EQ(logged(DebugLogLevel::warning),
              (QStringList {QStringLiteral("OCR failed for damaged.pdf: The scan is damaged; preserving text and "
                                           "retrying later"),
                            QStringLiteral("OCR: 1 updated, 1 awaiting retry, 1 unavailable")}));
    // Each of the three outcomes counts as processed, the failure and the missing file included.
    EXPECT_EQ(processed, 3);
    EXPECT_EQ(store->content(*read.id), QStringLiteral("Deep text of read.pdf"));
    EXPECT_EQ(store->content(*damaged.id), QStringLiteral("first pass text"));
    // The damaged row and the missing file's row stay pending; only read.pdf was committed.
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 2);
    // An hour for the first failure, but the unavailable file comes back sooner.
    EXPECT_EQ(retryDelay(), 3600);
    // The wake follows the sooner retry, 600 for the missing file, not the stored 3600.
    EXPECT_EQ(wakes.requested(), QList<double> {600});
}

TEST_F(DeepOCRDrainTest, StoreThatCannotBeReadIsLoggedAndTriedAgainInFiveSeconds)
{
    pendingDocument(QStringLiteral("scan.pdf"));
    // A second connection drops the table under the store, so the queue's fetch of pending rows
    // fails before any extraction.
    SQLiteConnection(store->databaseURL(), false).query(QStringLiteral("DROP TABLE documents;"));
    auto queue = makeDrainQueue();

    runPass(*queue);

    const QStringList errors = logged(DebugLogLevel::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("OCR: could not read pending files: ")))
        << qPrintable(errors.first());
    EXPECT_TRUE(extracted.isEmpty());
    EXPECT_EQ(wakes.requested(), QList<double> {5});
}

TEST_F(DeepOCRDrainTest, RowChangedByAnotherWriterDuringOCRIsLeftAloneAndNotCounted)
{
    const DocumentRecord document = pendingDocument(QStringLiteral("scan.pdf"));
    // Rewrites the row with lastIndexedAt 60 seconds later and new text, so the row no longer
    // matches what the pass read.
    whileExtracting = [this, document](const QString &) {
        DocumentRecord rescanned = document;
        rescanned.lastIndexedAt += 60;
        store->apply({upsertOf(rescanned, QStringLiteral("rescanned text"), true)});
    };
    auto queue = makeDrainQueue();

    runPass(*queue);

    // The deep text was dropped and the other writer's text stands, yet the document still counts
    // as processed.
    EXPECT_EQ(store->content(*document.id), QStringLiteral("rescanned text"));
    EXPECT_EQ(processed, 1);
    EXPECT_TRUE(console.entries().isEmpty()) << "a pass whose documents were all skipped logs no summary";
}

TEST_F(DeepOCRDrainTest, DeferredDocumentStopsThePassBeforeTheNextOneUncountedAndUnlogged)
{
    pendingDocument(QStringLiteral("new.pdf"), 1'700'000'002);
    pendingDocument(QStringLiteral("old.pdf"), 1'700'000'001);
    deferring.insert(QStringLiteral("new.pdf"));
    auto queue = makeDrainQueue();

    runPass(*queue);
    EXPECT_EQ(extracted, QStringList {QStringLiteral("new.pdf")});
    EXPECT_EQ(processed, 0);
    EXPECT_TRUE(console.entries().isEmpty());
    // Nothing is re-scheduled, so no retry time is stored.
    EXPECT_FALSE(retryDelay()) << "a deferral is no failure: nothing is re-scheduled";

    deferring.clear();
    // Firing the five-second wake starts a new pass, which retries new.pdf and then reaches
    // old.pdf.
    wakes.fireLatest();
    runUntilIdle(*queue);
    EXPECT_EQ(extracted,
              (QStringList {QStringLiteral("new.pdf"), QStringLiteral("new.pdf"), QStringLiteral("old.pdf")}));
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 0);
}

TEST_F(DeepOCRDrainTest, YieldStopsThePassBeforeTheNextDocumentAndTheWakeResumesIt)
{
    pendingDocument(QStringLiteral("new.pdf"), 1'700'000'002);
    pendingDocument(QStringLiteral("old.pdf"), 1'700'000'001);
    // Yielding is switched on during the first document, and the queue checks it before taking the
    // next one.
    whileExtracting = [this](const QString &) { yielding = true; };
    auto queue = makeDrainQueue();

    runPass(*queue);
    EXPECT_EQ(extracted, QStringList {QStringLiteral("new.pdf")});
    EXPECT_TRUE(console.entries().isEmpty()) << "a pass that yielded logs no summary";
    EXPECT_EQ(wakes.requested(), QList<double> {5});

    yielding = false;
    whileExtracting = nullptr;
    wakes.fireLatest();
    runUntilIdle(*queue);
    EXPECT_EQ(extracted, (QStringList {QStringLiteral("new.pdf"), QStringLiteral("old.pdf")}));
    // requested() accumulates across passes, so an unchanged list means the resumed pass asked for
    // no further wake.
    EXPECT_EQ(wakes.requested(), QList<double> {5}) << "the queue is idle again";
}

TEST_F(DeepOCRDrainTest, EnabledFileTypesAreAskedForAtEveryFetch)
{
    pendingDocument(QStringLiteral("scan.pdf"));
    pendingDocument(QStringLiteral("photo.png"));
    extensions = QSet<QString> {QStringLiteral("pdf")};
    auto queue = makeDrainQueue();

    runPass(*queue);
    EXPECT_EQ(extracted, QStringList {QStringLiteral("scan.pdf")});

    // The filter is edited in place between passes, and the second pass picks up photo.png from
    // the same queue.
    extensions->insert(QStringLiteral("png"));
    runPass(*queue);
    EXPECT_EQ(extracted, (QStringList {QStringLiteral("scan.pdf"), QStringLiteral("photo.png")}));
}

TEST_F(DeepOCRDrainTest, StartsDuringAPassLeadToExactlyOneMorePassAfterIt)
{
    pendingDocument(QStringLiteral("scan.pdf"));
    hold = std::make_shared<CoroutineWaitList>();
    auto queue = makeDrainQueue();

    queue->startDrainingIfNeeded();
    waitUntilExtracting();
    // Both starts arrive while the first pass is held; they merge into one follow-up pass, which
    // finds nothing pending.
    queue->startDrainingIfNeeded();
    queue->startDrainingIfNeeded();
    hold->complete();
    runUntilIdle(*queue);

    EXPECT_EQ(passes, 2);
    EXPECT_EQ(mostRunning, 1);
    EXPECT_EQ(extracted, QStringList {QStringLiteral("scan.pdf")});
    EXPECT_TRUE(wakes.requested().isEmpty());
}

TEST_F(DeepOCRDrainTest, CancelledPassEndsWithoutCommitOrWake)
{
    const DocumentRecord document = pendingDocument(QStringLiteral("scan.pdf"));
    hold = std::make_shared<CoroutineWaitList>();
    auto queue = makeDrainQueue();

    queue->startDrainingIfNeeded();
    waitUntilExtracting();
    // Cancels while the extraction is parked on the hold; runUntilIdle returns once the pass has
    // ended.
    queue->cancelDrain();
    runUntilIdle(*queue);
    hold->complete();
    drainEventLoop([this] { return running == 0; });

    EXPECT_EQ(passes, 1);
    EXPECT_EQ(store->content(*document.id), QStringLiteral("first pass text"));
    EXPECT_TRUE(wakes.requested().isEmpty());
}

TEST_F(DeepOCRDrainTest, CancelDropsThePendingWakeSoItNeverFires)
{
    unavailableFile(*this);
    auto queue = makeDrainQueue();
    runPass(*queue);
    // The missing file left one ten-minute wake waiting to fire.
    ASSERT_EQ(wakes.pending(), 1);

    queue->cancelDrain();
    EXPECT_EQ(wakes.pending(), 0);
    // Firing after the cancel starts no pass, so passes stays at 1 and no task is left.
    wakes.fireLatest();
    runUntilIdle(*queue);

    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(queue->drainTask());
}

TEST_F(DeepOCRDrainTest, StartRightAfterCancelRunsAFreshPassOnceTheCancelledOneEnds)
{
    const DocumentRecord document = pendingDocument(QStringLiteral("scan.pdf"));
    hold = std::make_shared<CoroutineWaitList>();
    auto queue = makeDrainQueue();

    queue->startDrainingIfNeeded();
    waitUntilExtracting();
    queue->cancelDrain();
    // The fresh pass waits for the cancelled one to end; it extracts scan.pdf again, and this time
    // the result is committed.
    queue->startDrainingIfNeeded();
    hold->complete();
    runUntilIdle(*queue);

    EXPECT_EQ(passes, 2);
    EXPECT_EQ(extracted, (QStringList {QStringLiteral("scan.pdf"), QStringLiteral("scan.pdf")}));
    EXPECT_EQ(store->content(*document.id), QStringLiteral("Deep text of scan.pdf"));
}

TEST_F(DeepOCRDrainTest, ReleasedQueueCancelsNothingAndItsTasksEndQuietly)
{
    pendingDocument(QStringLiteral("scan.pdf"));
    hold = std::make_shared<CoroutineWaitList>();
    auto queue = makeDrainQueue();
    queue->startDrainingIfNeeded();
    waitUntilExtracting();
    // The task handle is copied before the queue is released, so the test can still join the
    // running pass.
    const TaskHandle<> task = *queue->drainTask();

    queue.reset();
    hold->complete();
    awaitInEventLoop(task.join());

    // The released queue committed nothing, so the row is still pending.
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 1);
}

// Identical copies wait for verification before any OCR: while the verifier has more
// candidates, passes do no OCR and follow each other closely.
class DeepOCRVerificationTest : public DeepOCRDrainTest {
protected:
    // Indexed, unverified copies of one file, each row describing its file exactly.
    void identicalCopies(int count)
    {
        // Each row takes its size and modification time from the file's own OCRFileRevision, so
        // every row matches its file exactly; the copies share identical bytes.
        for (int index = 0; index < count; ++index) {
            const QString path = folder.write(QStringLiteral("root/copy-%1.pdf").arg(index), "the same scanned bytes");
            const OCRFileRevision revision = OCRFileRevision::read(path);
            DocumentRecord document = documentAt(rootPath(), path);
            document.size = revision.size;
            document.modifiedAt = double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
            // Without the trailing true these rows are not marked pending, so only verification
            // looks at them.
            store->apply({upsertOf(document, QStringLiteral("copy text"))});
        }
    }
};

TEST_F(DeepOCRVerificationTest, MoreCandidatesHoldOCRBackAndBringTheNextPassSoon)
{
    // One more copy than a verifier batch holds, so the first pass leaves one candidate
    // unverified, does no OCR and asks for a 0.1-second wake.
    identicalCopies(DuplicateFileIndex::batchSize + 1);
    pendingDocument(QStringLiteral("scan.pdf"));
    int groupUpdates = 0;
    auto queue = makeDrainQueue(std::make_unique<DuplicateFileIndex>(store, [](const QString &) { return false; },
                                                                      [] { return false; }));
    queue->onDuplicateGroupsUpdated = [&groupUpdates] { ++groupUpdates; };

    runPass(*queue);
    EXPECT_TRUE(extracted.isEmpty());
    EXPECT_EQ(groupUpdates, 1);
    EXPECT_EQ(wakes.requested(), QList<double> {0.1});

    // The second pass verifies the last candidate, moves on to OCR scan.pdf, and adds no wake of
    // its own.
    wakes.fireLatest();
    runUntilIdle(*queue);
    EXPECT_EQ(extracted, QStringList {QStringLiteral("scan.pdf")}) << "the last candidates were verified";
    EXPECT_EQ(groupUpdates, 2);
    EXPECT_EQ(wakes.requested(), QList<double> {0.1});
}

TEST_F(DeepOCRVerificationTest, PassThatYieldsWithCandidatesLeftWaitsFiveSeconds)
{
    identicalCopies(DuplicateFileIndex::batchSize + 1);
    auto queue = makeDrainQueue(std::make_unique<DuplicateFileIndex>(store, [](const QString &) { return false; },
                                                                      [] { return false; }));
    runPass(*queue);
    ASSERT_EQ(wakes.requested(), QList<double> {0.1});

    // Yielding with candidates still left turns the close follow-up into the five-second wait,
    // appended after the earlier 0.1.
    yielding = true;
    wakes.fireLatest();
    runUntilIdle(*queue);

    EXPECT_EQ(wakes.requested(), (QList<double> {0.1, 5}));
}

} // namespace
