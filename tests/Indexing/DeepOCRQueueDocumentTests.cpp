/*
 * Tests the deep-OCR queue on one document at a time. DeepOCRDocumentTest replaces the extraction
 * with a scripted coroutine that counts its calls and may touch the file mid-read, to check how
 * the queue commits, retries or borrows text. DeepOCRWorkerTest runs the real worker on a
 * three-page scanned PDF built with pdfunite, snapshots the store at each update, and kills
 * workers or hosts found through /proc to check resuming and retrying. Each test starts a pass
 * with startDrainingIfNeeded and runUntilIdle, then inspects the store, the log and the checkpoint
 * folders.
 */
#include "DeepOCRQueueFixture.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Model/DocumentPageMap.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/FileFingerprint.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"
#include "Support/VerifiedFileContentReader.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

// The worker binary's path comes from a compile definition.
const QString workerExecutable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
// The words of the scanned notice that every page of the test document shows.
const QString scannedWords = QStringLiteral("motion to compel discovery");

// Joins a name onto the fixtures folder, e.g. "pdf/scanned-page.pdf".
QString fixture(const QString &name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/") + name;
}

// Combines whole seconds and nanoseconds into fractional seconds, the form modifiedAt holds: 10 s
// and 500'000'000 ns give 10.5.
double modificationDate(const OCRFileRevision &revision)
{
    return double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
}

// A file's pending row as indexing leaves it: describing the file exactly, with the text
// of the first pass.
DocumentRecord pendingRowOf(SQLiteIndexStore &store, const QString &rootPath, const QString &path,
                            const QString &text)
{
    // Size, time and fingerprint are taken from the file as it is now, so the queue finds the row
    // matching the file it reads.
    const OCRFileRevision revision = OCRFileRevision::read(path);
    DocumentRecord document = documentAt(rootPath, path);
    document.size = revision.size;
    document.modifiedAt = modificationDate(revision);
    document.fingerprint = FileFingerprint::fingerprint(path);
    document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
    store.apply({upsertOf(document, text, true)});
    // The row is read back so the caller gets the id the store assigned.
    return *store.fetchDocument(path);
}

// One document read by a stand-in for the deep extraction, which answers by the test's
// script and may act on the file while it "reads".
class DeepOCRDocumentTest : public DeepOCRQueueFixture {
public:
    // Number of times the scripted extraction ran. whileExtracting runs before the result is
    // built, so a test can change the file while the queue is reading it.
    int extractions = 0;
    std::function<void(const QString &path)> whileExtracting;
    std::function<ExtractedDocument(const QString &path)> result;
    // Counts onDocumentUpdated calls, that is, commits that changed the stored text.
    int updates = 0;

    // The queue's deep extraction calls this fixture's extract. The verifier passes straight to
    // makeQueue, and the null default means no duplicate lookup.
    std::unique_ptr<DeepOCRQueue> makeScriptedQueue(std::unique_ptr<DuplicateFileIndex> verifier = nullptr)
    {
        auto queue = makeQueue(
            DeepOCRQueue::DeepExtraction(
                [this](QString path, CancellationToken token) { return extract(std::move(path), std::move(token)); }),
            std::move(verifier));
        queue->onDocumentUpdated = [this] { ++updates; };
        return queue;
    }

    QString checkpointRoot() const { return folder.filePath(QStringLiteral("OCRCheckpoints")); }

private:
    // The cancellation token is ignored, so every call runs the script to its result.
    QCoro::Task<ExtractedDocument> extract(QString path, CancellationToken)
    {
        ++extractions;
        if (whileExtracting)
            whileExtracting(path);
        co_return result(path);
    }
};

// A successful extraction carrying the same parser version as the pending rows.
ExtractedDocument recognised(const QString &text)
{
    ExtractedDocument document;
    document.text = text;
    document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
    return document;
}

TEST_F(DeepOCRDocumentTest, CompleteTextIsCommittedForTheFilesRevisionAndItsSavedPagesGo)
{
    const QString path = folder.write(QStringLiteral("root/scan.pdf"), "the scanned bytes");
    DocumentRecord indexed = documentAt(rootPath(), path);
    // lastSeenAt is set so the comparison below shows that committing leaves it as it was.
    indexed.lastSeenAt = 1'700'000'200;
    store->apply({upsertOf(indexed, QStringLiteral("first pass text"), true)});
    const DocumentRecord before = *store->fetchDocument(path);
    // The script saves page 0 as a checkpoint and returns both pages joined by a form feed, with
    // that checkpoint attached, so the test can check that the commit removes the checkpoint
    // folder.
    result = [this](const QString &source) {
        const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, checkpointRoot(), true);
        OCRPageCheckpoints::save(checkpoint, QStringLiteral("page one"), 0, source);
        ExtractedDocument document = recognised(QStringLiteral("page one\fpage two"));
        // The diagnostics, joined with ", ", become the row's errorMessage.
        document.diagnostics = {QStringLiteral("OCR: 2 pages (accurate)"), QStringLiteral("Rotated page 2")};
        document.ocrCheckpoint = checkpoint;
        return document;
    };
    auto queue = makeScriptedQueue();

    queue->startDrainingIfNeeded();
    runUntilIdle(*queue);

    // The expected row is the earlier one with the file's current revision, fingerprint, parser
    // version and lastIndexedAt set to now; every other field stays unchanged.
    const OCRFileRevision revision = OCRFileRevision::read(path);
    DocumentRecord expected = before;
    expected.size = revision.size;
    expected.modifiedAt = modificationDate(revision);
    expected.fingerprint = FileFingerprint::fingerprint(path);
    expected.parserVersion = QStringLiteral("pdfkit-ocr-v1");
    expected.lastIndexedAt = now;
    expected.errorMessage = QStringLiteral("OCR: 2 pages (accurate), Rotated page 2");
    const DocumentRecord stored = *store->fetchDocument(path);
    // On a mismatch, both rows are printed as JSON so the differing field shows.
    EXPECT_EQ(stored, expected) << nlohmann::json(stored).dump() << "\n" << nlohmann::json(expected).dump();
    EXPECT_EQ(store->content(*before.id), QStringLiteral("page one\fpage two"));
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 0);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(checkpointRoot()).filePath(OCRPageCheckpoints::sourceFolderName(path))));
}

TEST_F(DeepOCRDocumentTest, FileWrittenWhileItIsReadKeepsItsTextAndIsRetriedLater)
{
    const DocumentRecord document = pendingDocument(QStringLiteral("scan.pdf"));
    // Appending during the read changes the file's revision, so the recognised text belongs to an
    // older revision and must not be committed.
    whileExtracting = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" and a later page");
    };
    result = [](const QString &) { return recognised(QStringLiteral("text of the old revision")); };
    auto queue = makeScriptedQueue();

    queue->startDrainingIfNeeded();
    runUntilIdle(*queue);

    // One warning for the file, then the pass summary counting it as awaiting retry.
    EXPECT_EQ(logged(DebugLogLevel::warning),
              (QStringList {QStringLiteral("OCR failed for scan.pdf: Source changed during OCR; retaining the previous "
                                           "indexed text; preserving text and retrying later"),
                            QStringLiteral("OCR: 0 updated, 1 awaiting retry, 0 unavailable")}));
    EXPECT_EQ(store->content(*document.id), QStringLiteral("first pass text"));
    // The retry is set 3600 seconds later, and no update fires because nothing was committed.
    EXPECT_EQ(retryDelay(), 3600);
    EXPECT_EQ(updates, 0);
}

TEST_F(DeepOCRDocumentTest, VerifiedIdenticalCopyLendsItsTextAndNoOCRRuns)
{
    const QByteArray bytes = "the same scanned bytes";
    const QString originalPath = folder.write(QStringLiteral("root/original.pdf"), bytes);
    const OCRFileRevision originalRevision = OCRFileRevision::read(originalPath);
    DocumentRecord original = documentAt(rootPath(), originalPath);
    original.size = originalRevision.size;
    original.modifiedAt = modificationDate(originalRevision);
    // The original is a finished row (pendingDeepOCR false) whose verified content is read from
    // its bytes, making it a candidate for reuse.
    original.parserVersion = QStringLiteral("pdfkit-ocr-v1");
    original.errorMessage = QStringLiteral("OCR: 1 page (accurate)");
    IndexedDocumentMutation finished;
    finished.document = original;
    finished.text = QStringLiteral("Text read from the original");
    finished.pendingDeepOCR = false;
    finished.verifiedContent = VerifiedFileContentReader::read(originalPath);
    store->apply({IndexPersistenceOperation::upsert(finished)});

    // The copy has identical bytes and is still pending, and it carries a checkpoint page left by
    // an earlier attempt.
    const QString copyPath = folder.write(QStringLiteral("root/copy.pdf"), bytes);
    const DocumentRecord copy = pendingRowOf(*store, rootPath(), copyPath, QStringLiteral("first pass text"));
    const OCRPageCheckpoint earlierAttempt = OCRPageCheckpoints::make(copyPath, checkpointRoot(), true);
    OCRPageCheckpoints::save(earlierAttempt, QStringLiteral("a page of an earlier attempt"), 0, copyPath);
    // The duplicate index is built on the same store, with both callbacks answering false.
    auto queue = makeScriptedQueue(std::make_unique<DuplicateFileIndex>(store, [](const QString &) { return false; },
                                                                        [] { return false; }));

    queue->startDrainingIfNeeded();
    runUntilIdle(*queue);

    // No extraction runs: the copy takes the original's text and its note, with the reuse suffix
    // added.
    EXPECT_EQ(extractions, 0);
    EXPECT_EQ(store->content(*copy.id), QStringLiteral("Text read from the original"));
    EXPECT_EQ(store->fetchDocument(copyPath)->errorMessage,
              QStringLiteral("OCR: 1 page (accurate), OCR reused from an identical file"));
    EXPECT_EQ(logged(DebugLogLevel::success), QStringList {QStringLiteral("Reused verified OCR for copy.pdf")});
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 0);
    // Borrowing the text also removes the copy's saved page.
    EXPECT_FALSE(OCRPageCheckpoints::text(earlierAttempt, 0));
}

// The real extraction worker reading a scanned PDF of three pages, with the system state
// read from a fake sysfs tree so that the machine's power profile cannot defer the work.
class DeepOCRWorkerTest : public DeepOCRQueueFixture {
public:
    // What the store holds at one update: the document's text, the pending deep-OCR count and the
    // row's note.
    struct Snapshot {
        QString text;
        qint64 pending = 0;
        std::optional<QString> note;
    };

    QString path;
    DocumentRecord document;
    QList<Snapshot> snapshots;
    QList<std::optional<OCRProgress>> progress;
    std::function<void()> onFirstUpdate;

    // The system state is read from an empty temporary folder. TearDown resets this so later tests
    // read the real state.
    void SetUp() override
    {
        BackgroundWorkPolicy::setSystemStateReaders(
            LowPowerModeReader(m_sysfs.path(), [] { return std::optional<QString>(); }),
            ThermalStateReader(m_sysfs.path()));
        path = folder.filePath(QStringLiteral("root/scan.pdf"));
        QDir().mkpath(rootPath());
        const QString page = fixture(QStringLiteral("pdf/scanned-page.pdf"));
        // pdfunite joins three copies of the scanned page into one PDF; its exit code must be 0.
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdfunite"), {page, page, page, path}), 0);
        document = pendingRowOf(*store, rootPath(), path, QString());
    }

    void TearDown() override { BackgroundWorkPolicy::resetSystemStateReaders(); }

    std::unique_ptr<DeepOCRQueue> makeWorkerQueue()
    {
        // No scripted extraction and no verifier; with the worker path, the queue runs the real
        // worker.
        auto queue = makeQueue(std::nullopt, nullptr, workerExecutable);
        queue->onDocumentUpdated = [this] {
            snapshots.append({store->content(*document.id).value_or(QString()),
                              store->pendingDeepOCRCount(std::nullopt), store->fetchDocument(path)->errorMessage});
            // onFirstUpdate runs once, right after the first snapshot, so a test can act as soon
            // as the first pages are committed.
            if (snapshots.size() == 1 && onFirstUpdate)
                onFirstUpdate();
        };
        queue->onProgress = [this](std::optional<OCRProgress> value) { progress.append(std::move(value)); };
        return queue;
    }

    // Starts a pass and waits until the queue is idle.
    void runPass(DeepOCRQueue &queue)
    {
        queue.startDrainingIfNeeded();
        runUntilIdle(queue);
        // Progress still on its way arrives now, after the document has finished.
        QCoreApplication::processEvents();
    }

    // Builds the checkpoint under the same root the queue uses, so tests can read which pages are
    // saved.
    OCRPageCheckpoint checkpointOf(const QString &source) const
    {
        return OCRPageCheckpoints::make(source, folder.filePath(QStringLiteral("OCRCheckpoints")), true);
    }

private:
    TemporaryFolder m_sysfs;
};

// The running children of parent.
QList<pid_t> runningChildrenOf(pid_t parent)
{
    // Each numeric /proc entry's stat is read. The fields after the last ')' are used because the
    // command name may itself contain spaces or parentheses. Field 0 is the state and field 1 the
    // parent: "123 (a b) S 45 ..." gives S and 45. Zombies, state Z, are skipped.
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isNumber || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toInt() == parent)
            children.append(pid);
    }
    return children;
}

bool isWorkerHost(pid_t pid)
{
    // cmdline holds the arguments separated by NUL bytes; a process is a host when one argument
    // equals ExtractionWorker::hostArgument.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return commandLine.open(QIODevice::ReadOnly)
        && commandLine.readAll().split('\0').contains(QByteArray(ExtractionWorker::hostArgument));
}

// The extraction workers this process started: its children, or those of its worker host,
// which is not killed, since the loss of a host is no failure of the file.
QList<pid_t> runningWorkers()
{
    // Hosts are replaced by their own children, so the result holds only workers and never a host.
    QList<pid_t> workers;
    for (const pid_t child : runningChildrenOf(::getpid())) {
        if (isWorkerHost(child))
            workers.append(runningChildrenOf(child));
        else
            workers.append(child);
    }
    return workers;
}

TEST_F(DeepOCRWorkerTest, PagesReachTheIndexWhileTheDocumentIsStillBeingRead)
{
    auto queue = makeWorkerQueue();

    runPass(*queue);

    // There must be at least two snapshots: one after the first page is committed while the
    // document is still pending, and one after the whole document.
    ASSERT_GE(snapshots.size(), 2);
    const Snapshot &first = snapshots.first();
    EXPECT_EQ(first.text.count(scannedWords), 1) << qPrintable(first.text);
    EXPECT_EQ(first.pending, 1) << "the first page is searchable before the document is done";
    EXPECT_EQ(first.note, QStringLiteral("OCR page progress saved"));
    const Snapshot &last = snapshots.last();
    EXPECT_EQ(last.text.count(scannedWords), 3) << qPrintable(last.text);
    EXPECT_EQ(last.pending, 0);
    const std::optional<DocumentPageMap> map = store->pageMap(*document.id);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->pages(last.text).size(), 3);
    EXPECT_EQ(logged(DebugLogLevel::info),
              QStringList {QStringLiteral("OCR: 1 updated, 0 awaiting retry, 0 unavailable")});
    // Page 0's checkpoint is gone after the final commit.
    EXPECT_FALSE(OCRPageCheckpoints::text(checkpointOf(path), 0)) << "the saved pages go with the final commit";
    ASSERT_GE(progress.size(), 2);
    // Progress reports reach 3 of 3 pages for the file, and the last entry is nullopt.
    EXPECT_TRUE(progress.contains(std::optional<OCRProgress>(OCRProgress {QStringLiteral("scan.pdf"), 3, 3})));
    EXPECT_EQ(progress.last(), std::nullopt) << "no progress reaches the owner after its document finished";
}

TEST_F(DeepOCRWorkerTest, WorkerKilledMidDocumentResumesFromItsSavedPagesOnTheNextPass)
{
    // Every running worker is killed on the first update, after the first page is committed but
    // before the document finishes.
    onFirstUpdate = [] {
        for (const pid_t worker : runningWorkers())
            ::kill(worker, SIGKILL);
    };
    auto queue = makeWorkerQueue();

    runPass(*queue);
    // The first of the two warnings is the failure of the file.
    ASSERT_EQ(logged(DebugLogLevel::warning).size(), 2);
    EXPECT_TRUE(logged(DebugLogLevel::warning).first().startsWith(
        QStringLiteral("OCR failed for scan.pdf: Document processing helper exited unexpectedly")));
    // The committed pages stay: the first, and on a busy machine the second as well when the
    // worker reported it before the kill reached it; never the whole document.
    const qsizetype committed = store->content(*document.id)->count(scannedWords);
    EXPECT_GE(committed, 1) << "the committed page stays";
    EXPECT_LT(committed, 3);
    EXPECT_EQ(retryDelay(), 3600);
    const OCRPageCheckpoint checkpoint = checkpointOf(path);
    // The worker saved page 0 before it was killed.
    ASSERT_TRUE(OCRPageCheckpoints::text(checkpoint, 0));

    // The saved page is taken as it stands; only the missing pages are recognised again.
    OCRPageCheckpoints::save(checkpoint, QStringLiteral("Saved first page"), 0, path);
    onFirstUpdate = nullptr;
    // The clock moves past the 3600-second retry delay so the document is due again.
    now += 3600;
    runPass(*queue);

    const QString text = *store->content(*document.id);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Saved first page"))) << qPrintable(text);
    EXPECT_EQ(text.count(scannedWords), 2) << qPrintable(text);
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 0);
}

// The worker's host, killed while the document is read, and the new host the worker is
// tried in killed the same way: the document is no failure. It keeps its text and place,
// and the pass its own wake starts a minute later reads it whole.
TEST_F(DeepOCRWorkerTest, ADocumentWhoseHostIsLostTwiceIsReadOnTheNextPassWithoutAFailure)
{
    QList<pid_t> killed;
    QTimer look;
    // Every 5 ms, up to two distinct hosts that currently have a running child are killed, so both
    // the first host and the host the document is retried in are lost.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (const pid_t child : runningChildrenOf(::getpid())) {
            if (killed.size() < 2 && !killed.contains(child) && isWorkerHost(child)
                && !runningChildrenOf(child).isEmpty()) {
                killed.append(child);
                ::kill(child, SIGKILL);
            }
        }
    });
    look.start(5);
    auto queue = makeWorkerQueue();

    runPass(*queue);
    look.stop();

    ASSERT_EQ(killed.size(), 2) << "the document was tried once more, in a new host";
    EXPECT_EQ(logged(DebugLogLevel::warning),
              QStringList {QStringLiteral(
                  "OCR interrupted for scan.pdf; preserving text and trying again on the next pass")});
    EXPECT_EQ(logged(DebugLogLevel::info),
              QStringList {QStringLiteral("OCR: 0 updated, 0 awaiting retry, 0 unavailable, 1 interrupted")});
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 1);
    // A lost host gives a 60-second delay and a single wake request, not the one-hour failure
    // delay.
    EXPECT_EQ(retryDelay(), 60);
    EXPECT_EQ(wakes.requested(), QList<double> {60});

    now += 60;
    // Firing the requested wake starts the pass that reads the whole document.
    ASSERT_TRUE(wakes.fire(60));
    runUntilIdle(*queue);

    EXPECT_EQ(store->content(*document.id)->count(scannedWords), 3);
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 0);
    EXPECT_EQ(store->fetchDocument(path)->extractionStatus, ExtractionStatus::indexed);
}

TEST_F(DeepOCRWorkerTest, FileReplacedDuringOCRNeverGetsTheOldRevisionsPagesCommittedUnderTheNew)
{
    const QString replacement = folder.filePath(QStringLiteral("replacement.pdf"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("pdf/text-pages.pdf")), replacement));
    // At the first update, rename replaces the path with a different PDF while the worker is still
    // reading the old one.
    onFirstUpdate = [this, replacement] {
        ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    };
    auto queue = makeWorkerQueue();

    runPass(*queue);

    // The worker's own save or the session may notice the new revision first; either
    // stops the run.
    const QString failure = logged(DebugLogLevel::warning).value(0);
    // The failure may come from the worker's save or from the session, so only the common parts of
    // the message are checked.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("OCR failed for scan.pdf: "))
                && failure.contains(u"changed during OCR")
                && failure.endsWith(QStringLiteral("; preserving text and retrying later")))
        << qPrintable(failure);
    const DocumentRecord stored = *store->fetchDocument(path);
    // The row keeps the old revision's size and time, matching the one committed page that came
    // from it.
    EXPECT_EQ(stored.size, document.size) << "the row still describes the revision its pages came from";
    EXPECT_EQ(stored.modifiedAt, document.modifiedAt);
    EXPECT_EQ(store->content(*document.id)->count(scannedWords), 1);
    EXPECT_EQ(store->pendingDeepOCRCount(std::nullopt), 1);
    EXPECT_EQ(retryDelay(), 3600);
    // Page 1 must not be saved under the new revision.
    EXPECT_FALSE(OCRPageCheckpoints::text(checkpointOf(path), 1)) << "no old page is saved for the new revision";
}

} // namespace
