/*
 * Tests how IndexCoordinator prepares one discovered file for the store, and whether its batch
 * paths agree with that per-file decision. prepareIndexingResult compares the file with its stored
 * record, asks the online-only test, consults the extraction attempt journal and may run an
 * extractor from the registry. It returns an Upsert or a MarkSeen operation, or no operation,
 * together with a log line and a level. The fixture scripts the extractor, counts extractions and
 * inspects the journal file that sits beside the database. BatchDecisionTest runs two coordinators
 * over identical stores and requires decideWithoutReading, processBatch and index to leave the
 * same rows, log lines, progress and health as preparing each file alone. SettledRunStopTest
 * checks what a run of settled files leaves when it is cancelled, out of time or unable to write.
 */
#include "Common/TemporaryFolder.h"
#include "FailingDiskFileSystem.h"
#include "Support/AwaitInEventLoop.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationSource.h"
#include "Support/DebugConsole.h"
#include "Support/FileFingerprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <random>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The error sentence expected when the journal refuses a file because of an earlier unfinished or
// quarantined attempt. Tests compare it whole.
const QString interruptedSentence = QStringLiteral(
    "A previous extraction was interrupted or is still running. Use Retry in Failed Files to try this file again.");
// The text thrown in the timed-out case. After it, the journal keeps the attempt, so the same
// revision is refused the next time it is prepared.
const QString timedOutSentence = QStringLiteral("Extraction timed out; it will be retried later");

// What the scripted extractor does with a file; it runs on the test's thread.
using Script = std::function<ExtractedDocument(const QString &path)>;

// Wraps the synchronous script in a coroutine that finishes at once, giving it the Task shape
// extractors need. The script is taken by value, so the coroutine owns its own copy.
QCoro::Task<ExtractedDocument> runScript(Script script, QString path)
{
    co_return script(path);
}

// Diagnostics become the record's errorMessage, joined with ", " when there are several, as the
// skipped-file test shows.
ExtractedDocument textDocument(const QString &text, const QString &parserVersion, QStringList diagnostics = {})
{
    ExtractedDocument document;
    document.text = text;
    document.parserVersion = parserVersion;
    document.diagnostics = std::move(diagnostics);
    return document;
}

// Valid only when result.operation is set and holds an Upsert. std::get throws
// std::bad_variant_access if it holds a MarkSeen.
const IndexedDocumentMutation &upserted(const PreparedIndexingResult &result)
{
    return std::get<IndexPersistenceOperation::Upsert>(result.operation->operation).mutation;
}

// The MarkSeen counterpart of upserted, with the same precondition on the held operation.
const DocumentSeenUpdate &marked(const PreparedIndexingResult &result)
{
    return std::get<IndexPersistenceOperation::MarkSeen>(result.operation->operation).update;
}

class IndexCoordinatorPreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_databasePath = m_folder.filePath(QStringLiteral("data/index.sqlite3"));
        m_store = std::make_shared<SQLiteIndexStore>(m_databasePath, false);
        // The journal is keyed by the database path, and its file name is that path plus a suffix
        // (see journalPath). Making a new journal on the same path reads back what an earlier one
        // wrote, which is how the crash tests stand in for a restart.
        m_journal = std::make_shared<ExtractionAttemptJournal>(m_databasePath);
        m_root = m_folder.filePath(QStringLiteral("root"));
        QDir().mkpath(m_root);
        // The default script returns "text of " and the file name, with version plain-v1.
        m_script = [](const QString &path) {
            return textDocument(QStringLiteral("text of ") + QFileInfo(path).fileName(), QStringLiteral("plain-v1"));
        };
    }

    // The registry's extractors for txt and pdf run m_script with the given versions.
    ExtractionRegistry registry(const QString &textVersion = QStringLiteral("plain-v1"),
                                const QString &pdfVersion = QStringLiteral("pdf-v1"))
    {
        // The operation captures this and reads m_script each time it runs. A script assigned
        // after registry() has been called still takes effect, and every call adds one to
        // m_extractions.
        auto operation = [this](QString path, CancellationToken) {
            ++m_extractions;
            return runScript(m_script, std::move(path));
        };
        return ExtractionRegistry({AnyDocumentExtractor({QStringLiteral("txt")}, textVersion, operation),
                                   AnyDocumentExtractor({QStringLiteral("pdf")}, pdfVersion, operation)});
    }

    QString write(const QString &name, const QByteArray &bytes) { return m_folder.write(QStringLiteral("root/") + name, bytes); }

    // Builds a DiscoveredFile from a real stat call: size, modification time with nanoseconds, the
    // inode as fileIdentifier and a fixed volume. If stat fails, the zeroed struct gives size 0
    // and time 0.
    DiscoveredFile discovered(const QString &path)
    {
        struct stat status {};
        ::stat(QFile::encodeName(path).constData(), &status);
        DiscoveredFile file;
        file.url = QUrl::fromLocalFile(path);
        file.rootPath = m_root;
        file.fileName = QFileInfo(path).fileName();
        file.fileType = QFileInfo(path).suffix().toUpper();
        file.size = status.st_size;
        // For example, tv_sec 1500000000 and tv_nsec 250000000 give 1500000000.25.
        file.modifiedAt = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        file.volumeIdentifier = QStringLiteral("volume");
        file.fileIdentifier = QString::number(status.st_ino);
        return file;
    }

    // The record a successful earlier indexing of file left.
    DocumentRecord storedRecord(const DiscoveredFile &file, ExtractionStatus status = ExtractionStatus::indexed)
    {
        // The fixed id 7 and the fingerprint of the current content make the record match the file
        // as it is now. Both timestamps lie 100 s before scanStart, so the record is older than
        // the scan and an untouched file comes out "unchanged".
        DocumentRecord record;
        record.id = 7;
        record.rootPath = file.rootPath;
        record.path = file.url.toLocalFile();
        record.fileName = file.fileName;
        record.fileType = file.fileType;
        record.volumeIdentifier = file.volumeIdentifier;
        record.fileIdentifier = file.fileIdentifier;
        record.size = file.size;
        record.modifiedAt = file.modifiedAt;
        record.fingerprint = FileFingerprint::fingerprint(file.url.toLocalFile());
        record.parserVersion = QStringLiteral("plain-v1");
        record.lastIndexedAt = scanStart - 100;
        record.lastSeenAt = scanStart - 100;
        record.extractionStatus = status;
        return record;
    }

    // Awaits the coroutine in a nested event loop. The fixture's journal and store are passed in,
    // and the store is where verified OCR text is found by the identical-copy test. An empty
    // OnlineOnlyTest is the default.
    PreparedIndexingResult prepare(const DiscoveredFile &file, std::optional<DocumentRecord> existing,
                                   const ExtractionRegistry &table, double startedAt = scanStart,
                                   CancellationToken token = CancellationToken(),
                                   IndexCoordinator::OnlineOnlyTest isOnlineOnly = {})
    {
        return awaitInEventLoop(IndexCoordinator::prepareIndexingResult(file, std::move(existing), table, startedAt,
                                                                        std::move(isOnlineOnly), m_journal, m_store,
                                                                        std::move(token)));
    }

    // The journal's file name beside the database. Tests check whether it exists and also block
    // it.
    QString journalPath() const { return m_databasePath + QStringLiteral(".extraction-attempts.json"); }

    // The scan's start time. Last-seen stamps, the "newer revision" check and the failed-retry
    // wait are all measured against it.
    static constexpr double scanStart = 1'800'000'000.0;

    TemporaryFolder m_folder;
    QString m_databasePath;
    QString m_root;
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::shared_ptr<ExtractionAttemptJournal> m_journal;
    Script m_script;
    int m_extractions = 0;
};

// The token is cancelled before preparation begins, so nothing may be extracted and no journal
// file may be written.
TEST_F(IndexCoordinatorPreparationTest, ACancelledTaskDecidesNothingAndBeginsNoAttempt)
{
    const DiscoveredFile file = discovered(write(QStringLiteral("a.txt"), "alpha"));
    CancellationSource source;
    source.cancel();

    const PreparedIndexingResult result = prepare(file, std::nullopt, registry(), scanStart, source.token());

    EXPECT_FALSE(result.operation);
    EXPECT_EQ(result.logMessage, QStringLiteral("Cancelled"));
    EXPECT_EQ(result.logLevel, DebugLogLevel::info);
    EXPECT_EQ(m_extractions, 0);
    // No journal file exists afterwards, so no attempt was begun.
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(IndexCoordinatorPreparationTest, ANewFileIsExtractedIntoAnIndexedRecord)
{
    // The name keeps its case in the log line, while the type comes from the upper-cased suffix in
    // discovered().
    const DiscoveredFile file = discovered(write(QStringLiteral("Notes.TXT"), "alpha beta"));
    m_script = [](const QString &) {
        return textDocument(QStringLiteral("alpha beta"), QStringLiteral("plain-v1"), {QStringLiteral("in-process")});
    };

    const PreparedIndexingResult result = prepare(file, std::nullopt, registry());

    ASSERT_TRUE(result.operation);
    const IndexedDocumentMutation &mutation = upserted(result);
    EXPECT_EQ(result.logMessage, QStringLiteral("Indexed Notes.TXT (TXT)"));
    EXPECT_EQ(result.logLevel, DebugLogLevel::success);
    // There is no id because no record was stored for this file.
    EXPECT_FALSE(mutation.document.id);
    EXPECT_EQ(mutation.document.path, file.url.toLocalFile());
    EXPECT_EQ(mutation.document.fileType, QStringLiteral("TXT"));
    EXPECT_EQ(mutation.document.fingerprint, FileFingerprint::fingerprint(file.url.toLocalFile()));
    EXPECT_EQ(mutation.document.parserVersion, QStringLiteral("plain-v1"));
    EXPECT_EQ(mutation.document.extractionStatus, ExtractionStatus::indexed);
    // A diagnostic is kept as errorMessage even on a successfully indexed record.
    EXPECT_EQ(mutation.document.errorMessage, QStringLiteral("in-process"));
    EXPECT_EQ(mutation.document.lastSeenAt, scanStart);
    EXPECT_EQ(mutation.text, QStringLiteral("alpha beta"));
    EXPECT_EQ(mutation.pendingDeepOCR, false);
    EXPECT_FALSE(mutation.verifiedContent);
    // The attempt left the journal as soon as its extraction returned.
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(IndexCoordinatorPreparationTest, EmptyTextWithANoteSayingWhyIsStoredAsSkipped)
{
    // The file holds one space. The script returns empty text with two notes, and the notes are
    // joined into "no text found, x".
    const DiscoveredFile file = discovered(write(QStringLiteral("empty.txt"), " "));
    m_script = [](const QString &) {
        return textDocument(QString(), QStringLiteral("plain-v1"), {QStringLiteral("no text found"), QStringLiteral("x")});
    };
    const PreparedIndexingResult skipped = prepare(file, std::nullopt, registry());
    EXPECT_EQ(upserted(skipped).document.extractionStatus, ExtractionStatus::skipped);
    EXPECT_EQ(upserted(skipped).document.errorMessage, QStringLiteral("no text found, x"));

    m_journal->complete(file, QStringLiteral("plain-v1"));
    // Empty text without any note is still indexed: only a note explaining the emptiness turns it
    // into skipped.
    m_script = [](const QString &) { return textDocument(QString(), QStringLiteral("plain-v1")); };
    EXPECT_EQ(upserted(prepare(file, std::nullopt, registry())).document.extractionStatus, ExtractionStatus::indexed);
}

TEST_F(IndexCoordinatorPreparationTest, OutcomesDecidedBeforeExtraction)
{
    const QString path = write(QStringLiteral("a.txt"), "alpha");
    const DiscoveredFile file = discovered(path);
    const DocumentRecord record = storedRecord(file);

    struct Case {
        const char *name;
        std::function<void(DiscoveredFile &, std::optional<DocumentRecord> &, double &)> arrange;
        QString message;
        DebugLogLevel level;
        bool extracted;
    };
    // Worked boundaries: modification times 0.0009 s apart count as the same, while 0.0011 s apart
    // triggers extraction. A lastIndexedAt equal to scanStart is not newer, and one at scanStart +
    // 1 is retained. An ignored record stays ignored even after a size change. When only the inode
    // moved, the fingerprint still matches, so the file is marked seen without extraction.
    const std::vector<Case> cases = {
        {"unchanged", [](auto &, auto &, auto &) {}, QStringLiteral("Skipped unchanged file: a.txt"),
         DebugLogLevel::info, false},
        {"dates 0.0009 s apart are the same",
         [](auto &f, auto &, auto &) { f.modifiedAt += 0.0009; }, QStringLiteral("Skipped unchanged file: a.txt"),
         DebugLogLevel::info, false},
        {"dates a millisecond apart are not",
         [](auto &f, auto &, auto &) { f.modifiedAt += 0.0011; }, QStringLiteral("Indexed a.txt (TXT)"),
         DebugLogLevel::success, true},
        {"another parser version", [](auto &, auto &r, auto &) { r->parserVersion = QStringLiteral("plain-v0"); },
         QStringLiteral("Indexed a.txt (TXT)"), DebugLogLevel::success, true},
        {"a record indexed at the scan's start is not newer",
         [](auto &, auto &r, auto &) { r->lastIndexedAt = scanStart; }, QStringLiteral("Skipped unchanged file: a.txt"),
         DebugLogLevel::info, false},
        {"a record indexed after the scan's start is kept",
         [](auto &, auto &r, auto &) { r->lastIndexedAt = scanStart + 1; },
         QStringLiteral("Retained newer indexed revision: a.txt"), DebugLogLevel::info, false},
        {"ignored, even when changed",
         [](auto &f, auto &r, auto &) {
             // The ignored status wins even though the size now differs from the record's.
             r->extractionStatus = ExtractionStatus::ignored;
             f.size += 1;
         },
         QStringLiteral("Skipped ignored file: a.txt"), DebugLogLevel::info, false},
        {"failed 21,599 s ago, unchanged",
         [](auto &, auto &r, auto &start) {
             r->extractionStatus = ExtractionStatus::failed;
             // 21599 s is one second short of 21600 s (six hours), so the failed record is left
             // alone.
             r->lastIndexedAt = start - 21599;
         },
         QStringLiteral("Skipped unchanged file: a.txt"), DebugLogLevel::info, false},
        {"failed 21,600 s ago, retried",
         [](auto &, auto &r, auto &start) {
             r->extractionStatus = ExtractionStatus::failed;
             // Exactly 21600 s is enough for a retry, so the wait's bound is inclusive.
             r->lastIndexedAt = start - 21600;
         },
         QStringLiteral("Indexed a.txt (TXT)"), DebugLogLevel::success, true},
        {"same content copied over it: only the identity moved",
         [](auto &f, auto &, auto &) { f.fileIdentifier = QStringLiteral("another inode"); },
         QStringLiteral("Fingerprint unchanged: a.txt"), DebugLogLevel::info, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies of the file, record and start time, so one case's
        // changes never carry into the next.
        DiscoveredFile thisFile = file;
        std::optional<DocumentRecord> existing = record;
        double start = scanStart;
        c.arrange(thisFile, existing, start);
        m_extractions = 0;
        const PreparedIndexingResult result = prepare(thisFile, existing, registry(), start);
        // Clears any attempt this case began on the same revision, so every case meets the journal
        // in the same state.
        m_journal->complete(thisFile, QStringLiteral("plain-v1"));
        EXPECT_EQ(result.logMessage, c.message);
        EXPECT_EQ(result.logLevel, c.level);
        EXPECT_EQ(m_extractions, c.extracted ? 1 : 0);
        // The three skip-style outcomes mark the record seen with what was just discovered, not
        // with the stored size or identity.
        if (c.message.startsWith(u"Skipped unchanged") || c.message.startsWith(u"Fingerprint")
            || c.message.startsWith(u"Skipped ignored")) {
            // The seen update carries what was discovered now.
            EXPECT_EQ(marked(result).size, thisFile.size);
            EXPECT_EQ(marked(result).fileIdentifier, thisFile.fileIdentifier);
            EXPECT_EQ(marked(result).lastSeenAt, start);
        }
        // A retained newer record is still marked seen at the scan's start.
        if (c.message.startsWith(u"Retained newer")) {
            EXPECT_EQ(marked(result).lastSeenAt, scanStart);
        }
    }
}

TEST_F(IndexCoordinatorPreparationTest, ExtensionsAreLookedUpLowerCasedAndAFileWithoutOneIsUnsupported)
{
    // The suffix PDF finds the pdf extractor, and the log shows the type as PDF.
    const DiscoveredFile upper = discovered(write(QStringLiteral("SCAN.PDF"), "%PDF-1.4"));
    EXPECT_EQ(prepare(upper, std::nullopt, registry()).logMessage, QStringLiteral("Indexed SCAN.PDF (PDF)"));

    // README has no suffix, so there is no extractor. The result carries no operation and logs a
    // warning.
    const DiscoveredFile bare = discovered(write(QStringLiteral("README"), "read me"));
    const PreparedIndexingResult result = prepare(bare, std::nullopt, registry());
    EXPECT_FALSE(result.operation);
    EXPECT_EQ(result.logMessage, QStringLiteral("Skipped unsupported file: README"));
    EXPECT_EQ(result.logLevel, DebugLogLevel::warning);
}

TEST_F(IndexCoordinatorPreparationTest, OnlineOnlyFilesAreDeferredWithTheStoredFacts)
{
    const DiscoveredFile file = discovered(write(QStringLiteral("a.txt"), "alpha"));
    // Every path counts as online-only here.
    const auto cloud = [](const QString &) { return true; };

    // Without a stored record, a deferred file produces no operation at all.
    const PreparedIndexingResult fresh = prepare(file, std::nullopt, registry(), scanStart, {}, cloud);
    EXPECT_FALSE(fresh.operation);
    EXPECT_TRUE(fresh.deferredOnlineOnly);
    EXPECT_EQ(fresh.logMessage, QStringLiteral("Deferred online-only file"));

    // With a record, the deferral marks it seen carrying the stored size of 3 rather than the 5
    // bytes on disk. Neither preparation extracts anything.
    DocumentRecord record = storedRecord(file);
    record.size = 3;
    const PreparedIndexingResult known = prepare(file, record, registry(), scanStart, {}, cloud);
    EXPECT_TRUE(known.deferredOnlineOnly);
    EXPECT_EQ(marked(known).size, 3);
    EXPECT_EQ(marked(known).lastSeenAt, scanStart);
    EXPECT_EQ(m_extractions, 0);
}

TEST_F(IndexCoordinatorPreparationTest, AFileThatVanishedKeepsItsRecordMarkedSeen)
{
    // The record is made while the file exists and the file is then removed. Preparing it keeps
    // the record alive through a MarkSeen and logs a warning.
    const QString path = write(QStringLiteral("gone.txt"), "alpha");
    const DiscoveredFile file = discovered(path);
    const DocumentRecord record = storedRecord(file);
    QFile::remove(path);

    const PreparedIndexingResult before = prepare(file, record, registry());
    EXPECT_EQ(before.logMessage, QStringLiteral("File disappeared before indexing: gone.txt"));
    EXPECT_EQ(before.logLevel, DebugLogLevel::warning);
    EXPECT_EQ(marked(before).path, path);
    EXPECT_EQ(marked(before).lastSeenAt, scanStart);

    // The file is rewritten, and the script deletes it before failing. The failure is logged as a
    // disappearance, and the MarkSeen carries the record's size, not the rewritten file's.
    write(QStringLiteral("gone.txt"), "alpha beta");
    m_script = [](const QString &path) -> ExtractedDocument {
        QFile::remove(path);
        throw ExtractionError(QStringLiteral("Could not read the file."));
    };
    const PreparedIndexingResult during = prepare(discovered(path), record, registry());
    EXPECT_EQ(during.logMessage, QStringLiteral("File disappeared during extraction: gone.txt"));
    EXPECT_EQ(marked(during).size, record.size);
}

TEST_F(IndexCoordinatorPreparationTest, AFailedExtractionStoresAFailedRecordWithoutText)
{
    // The failed Upsert keeps the fingerprint and parser version of the content that failed, and
    // it carries no text and no deep OCR.
    const DiscoveredFile file = discovered(write(QStringLiteral("bad.txt"), "alpha"));
    m_script = [](const QString &) -> ExtractedDocument {
        throw ExtractionError(QStringLiteral("The file is damaged."));
    };

    const PreparedIndexingResult result = prepare(file, std::nullopt, registry());

    EXPECT_EQ(result.logMessage, QStringLiteral("Failed to index bad.txt: The file is damaged."));
    EXPECT_EQ(result.logLevel, DebugLogLevel::error);
    const IndexedDocumentMutation &mutation = upserted(result);
    EXPECT_EQ(mutation.document.extractionStatus, ExtractionStatus::failed);
    EXPECT_EQ(mutation.document.errorMessage, QStringLiteral("The file is damaged."));
    EXPECT_EQ(mutation.document.parserVersion, QStringLiteral("plain-v1"));
    EXPECT_EQ(mutation.document.fingerprint, FileFingerprint::fingerprint(file.url.toLocalFile()));
    EXPECT_TRUE(mutation.text.isEmpty());
    EXPECT_FALSE(mutation.pendingDeepOCR);
}

TEST_F(IndexCoordinatorPreparationTest, ATimedOutFileIsQuarantinedAndRefusedUntilItChanges)
{
    const QString path = write(QStringLiteral("slow.txt"), "alpha");
    const DiscoveredFile file = discovered(path);
    m_script = [](const QString &) -> ExtractedDocument { throw ExtractionError(timedOutSentence); };

    const PreparedIndexingResult first = prepare(file, std::nullopt, registry());
    EXPECT_EQ(first.logMessage, QStringLiteral("Failed to index slow.txt: ") + timedOutSentence);
    EXPECT_EQ(upserted(first).document.errorMessage, timedOutSentence);

    // The attempt has completed, and completing it again changes nothing: a quarantined
    // attempt stays on record.
    m_journal->complete(file, QStringLiteral("plain-v1"));
    m_script = [](const QString &) { return textDocument(QStringLiteral("alpha"), QStringLiteral("plain-v1")); };
    // This second preparation of the same revision is refused without running the extractor, so
    // m_extractions is still 1 from the first attempt.
    const PreparedIndexingResult again = prepare(file, std::nullopt, registry());
    EXPECT_EQ(upserted(again).document.errorMessage, interruptedSentence);
    EXPECT_EQ(again.logMessage, QStringLiteral("Failed to index slow.txt: ") + interruptedSentence);
    EXPECT_EQ(m_extractions, 1);

    // A new revision is a fresh attempt.
    write(QStringLiteral("slow.txt"), "alpha beta");
    // New content is a new revision, so the journal lets it through and extraction succeeds.
    EXPECT_EQ(prepare(discovered(path), std::nullopt, registry()).logMessage, QStringLiteral("Indexed slow.txt (TXT)"));
}

TEST_F(IndexCoordinatorPreparationTest, AnAttemptLeftByOneCrashIsTriedOnceMoreAndByASecondRefused)
{
    // One end of the application in the middle of a file says nothing against the file.
    const DiscoveredFile once = discovered(write(QStringLiteral("once.txt"), "alpha"));
    // begin without complete, followed by a fresh journal on the same database path, leaves an
    // unfinished attempt behind, as a process ending mid-extraction would.
    m_journal->begin(once, QStringLiteral("plain-v1"));
    m_journal = std::make_shared<ExtractionAttemptJournal>(m_databasePath);
    const PreparedIndexingResult retried = prepare(once, std::nullopt, registry());
    EXPECT_EQ(m_extractions, 1);
    EXPECT_EQ(retried.logMessage, QStringLiteral("Indexed once.txt (TXT)"));
    m_extractions = 0;

    // The run that gave the file its one more attempt ended in the middle of it too.
    const QString path = write(QStringLiteral("crash.txt"), "alpha");
    const DiscoveredFile file = discovered(path);
    // Two such unfinished attempts on the same revision mean a refusal. The file is stored as
    // failed with the interrupted sentence and is never extracted.
    for (int run = 0; run < 2; ++run) {
        m_journal->begin(file, QStringLiteral("plain-v1"));
        m_journal = std::make_shared<ExtractionAttemptJournal>(m_databasePath);
    }

    const PreparedIndexingResult result = prepare(file, std::nullopt, registry());

    EXPECT_EQ(m_extractions, 0);
    EXPECT_EQ(upserted(result).document.extractionStatus, ExtractionStatus::failed);
    EXPECT_EQ(upserted(result).document.errorMessage, interruptedSentence);
}

TEST_F(IndexCoordinatorPreparationTest, AFailedAttemptOnUnchangedContentKeepsTheStoredText)
{
    // A new parser version meets a file whose content is what the stored text was read
    // from; its extraction fails for reasons of its own (here the journal's refusal after a
    // second crash). The stored text stays searchable and only the log tells of the failure.
    const QString path = write(QStringLiteral("kept.txt"), "alpha");
    const DiscoveredFile file = discovered(path);
    // The record was indexed with plain-v1, so the plain-v2 registry below sees a new parser
    // version for the same content.
    DocumentRecord record = storedRecord(file);
    for (int run = 0; run < 2; ++run) {
        m_journal->begin(file, QStringLiteral("plain-v2"));
        m_journal = std::make_shared<ExtractionAttemptJournal>(m_databasePath);
    }

    // Because the content still matches the record's fingerprint, the refusal gives a MarkSeen
    // rather than a failed Upsert, and the stored text remains.
    const PreparedIndexingResult result = prepare(file, record, registry(QStringLiteral("plain-v2")));

    EXPECT_EQ(result.logMessage, QStringLiteral("Failed to index kept.txt: ") + interruptedSentence);
    EXPECT_EQ(result.logLevel, DebugLogLevel::error);
    EXPECT_EQ(marked(result).path, path);
    EXPECT_EQ(marked(result).lastSeenAt, scanStart);

    // Content that differs from what was indexed gets the failed record as designed.
    write(QStringLiteral("kept.txt"), "something else");
    m_script = [](const QString &) -> ExtractedDocument { throw ExtractionError(QStringLiteral("Broken.")); };
    // The content now differs from the record's, so the failure replaces the record with a failed
    // Upsert.
    const PreparedIndexingResult changed = prepare(discovered(path), record, registry(QStringLiteral("plain-v2")));
    EXPECT_EQ(upserted(changed).document.extractionStatus, ExtractionStatus::failed);
}

TEST_F(IndexCoordinatorPreparationTest, StorageFailuresStopTheBatchInsteadOfFailingTheFile)
{
    const DiscoveredFile file = discovered(write(QStringLiteral("a.txt"), "alpha"));

    // A full disk met while extracting.
    m_script = [](const QString &) -> ExtractedDocument { throw PosixError::fromErrno(ENOSPC); };
    // ENOSPC during extraction sets storageError and produces no operation, so the file itself is
    // not recorded as failed.
    const PreparedIndexingResult full = prepare(file, std::nullopt, registry());
    EXPECT_FALSE(full.operation);
    EXPECT_TRUE(full.storageError);
    EXPECT_EQ(full.logLevel, DebugLogLevel::error);

    // A journal file that cannot be written, whatever the reason.
    m_journal->complete(file, QStringLiteral("plain-v1"));
    // The journal file is removed and a non-empty folder is made at its path, so the journal
    // cannot be written there.
    QFile::remove(journalPath());
    QDir().mkpath(journalPath() + QStringLiteral("/blocked"));
    m_script = [](const QString &) { return textDocument(QStringLiteral("alpha"), QStringLiteral("plain-v1")); };
    m_extractions = 0;
    const PreparedIndexingResult unwritable = prepare(file, std::nullopt, registry());
    EXPECT_FALSE(unwritable.operation);
    EXPECT_TRUE(unwritable.storageError);
    // The failure comes when the attempt is begun, before extraction: m_extractions stays 0.
    EXPECT_EQ(m_extractions, 0);
}

TEST_F(IndexCoordinatorPreparationTest, APDFThatChangedWhileReadKeepsItsPreviousRecord)
{
    const QString pdf = write(QStringLiteral("scan.pdf"), "%PDF-1.4 first");
    const DiscoveredFile file = discovered(pdf);
    // The script appends to the PDF while reading it, so the file that was read no longer matches
    // what is on disk when extraction returns.
    m_script = [](const QString &path) {
        QFile out(path);
        out.open(QIODevice::Append);
        out.write(" and more");
        return textDocument(QStringLiteral("first"), QStringLiteral("pdf-v1"));
    };
    const PreparedIndexingResult result = prepare(file, std::nullopt, registry());
    EXPECT_EQ(result.logMessage, QStringLiteral("File changed during extraction; retained previous text for scan.pdf"));
    EXPECT_EQ(result.logLevel, DebugLogLevel::warning);
    // No operation is produced: the earlier record, if there is one, stays as it was.
    EXPECT_FALSE(result.operation);

    // A text file has no change check: what was read is stored.
    const DiscoveredFile text = discovered(write(QStringLiteral("notes.txt"), "first"));
    EXPECT_EQ(prepare(text, std::nullopt, registry()).logMessage, QStringLiteral("Indexed notes.txt (TXT)"));
}

TEST_F(IndexCoordinatorPreparationTest, APDFWaitingForDeepOCRKeepsItsCheckpoint)
{
    const DiscoveredFile file = discovered(write(QStringLiteral("scan.pdf"), "%PDF-1.4"));
    m_script = [](const QString &) {
        ExtractedDocument document = textDocument(QStringLiteral("page"), QStringLiteral("pdf-v1"));
        // needsDeepOCR together with a checkpoint gives pendingDeepOCR and adds the deep-OCR
        // suffix to the log line. The result carries no completed checkpoint and no verified
        // content.
        document.needsDeepOCR = true;
        document.ocrCheckpoint = OCRPageCheckpoint {QUrl::fromLocalFile(QStringLiteral("/tmp/checkpoint")), {}};
        return document;
    };

    const PreparedIndexingResult result = prepare(file, std::nullopt, registry());

    EXPECT_EQ(result.logMessage, QStringLiteral("Indexed scan.pdf (PDF) \u2014 queued for deep OCR"));
    EXPECT_EQ(upserted(result).pendingDeepOCR, true);
    EXPECT_FALSE(result.completedOCRCheckpoint);
    EXPECT_FALSE(upserted(result).verifiedContent);
}

TEST_F(IndexCoordinatorPreparationTest, AScannedPDFIdenticalToAVerifiedCopyReusesItsText)
{
    const QByteArray bytes = "%PDF-1.4 scanned pages";
    const DiscoveredFile original = discovered(write(QStringLiteral("original.pdf"), bytes));
    m_script = [](const QString &) {
        // The note "OCR used on 1 page" is what this test expects to produce verifiedContent,
        // which the next line asserts.
        return textDocument(QStringLiteral("recognised words"), QStringLiteral("pdf-v1"),
                            {QStringLiteral("OCR used on 1 page")});
    };
    const PreparedIndexingResult first = prepare(original, std::nullopt, registry());
    ASSERT_TRUE(upserted(first).verifiedContent);
    // The first result is stored and its attempt completed, so the copy below can find verified
    // text under the same digest.
    m_store->apply({*first.operation});
    m_journal->complete(original, QStringLiteral("pdf-v1"));

    const QString copyPath = write(QStringLiteral("copy.pdf"), bytes);
    const DiscoveredFile copy = discovered(copyPath);
    m_extractions = 0;
    const PreparedIndexingResult reused = prepare(copy, std::nullopt, registry());

    // Byte-identical content reuses the stored text without any extraction, and the reuse note is
    // appended to the existing note.
    EXPECT_EQ(m_extractions, 0);
    EXPECT_EQ(reused.logMessage, QStringLiteral("Reused verified OCR for copy.pdf"));
    EXPECT_EQ(reused.logLevel, DebugLogLevel::success);
    const IndexedDocumentMutation &mutation = upserted(reused);
    EXPECT_EQ(mutation.text, QStringLiteral("recognised words"));
    EXPECT_EQ(mutation.document.parserVersion, QStringLiteral("pdf-v1"));
    EXPECT_EQ(mutation.document.errorMessage, QStringLiteral("OCR used on 1 page, OCR reused from an identical file"));
    EXPECT_EQ(mutation.pendingDeepOCR, false);
    ASSERT_TRUE(mutation.verifiedContent);
    EXPECT_EQ(mutation.verifiedContent->digest, upserted(first).verifiedContent->digest);
    ASSERT_TRUE(reused.completedOCRCheckpoint);
    // The completed checkpoint describes the copy's revision: "%PDF-1.4 scanned pages" is 22
    // bytes.
    EXPECT_EQ(reused.completedOCRCheckpoint->revision.size, bytes.size());

    // Reused once more, now from a copy whose notes already say so: not said twice.
    m_store->apply({*reused.operation, IndexPersistenceOperation::deletePath(original.url.toLocalFile())});
    const DiscoveredFile third = discovered(write(QStringLiteral("third.pdf"), bytes));
    EXPECT_EQ(upserted(prepare(third, std::nullopt, registry())).document.errorMessage,
              QStringLiteral("OCR used on 1 page, OCR reused from an identical file"));
}

} // namespace

namespace {

// Sets both access and modification time through utime. Converting to time_t drops any fraction,
// so dates set this way are whole seconds.
void setModified(const QString &path, double seconds)
{
    const utimbuf times {time_t(seconds), time_t(seconds)};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Settling a batch's files without reading them, in one job, must give exactly what the
// per-file decision gives them; and the batch pipeline built on it must write the same rows
// and log the same lines as the per-file form, which prepares every file on its own and
// writes the batch in file order.
class BatchDecisionTest : public IndexCoordinatorPreparationTest {
protected:
    // One way a file can stand against its stored record when a scan meets it.
    struct FileCase {
        // The name also picks a case's file name in makeTree: "online-only" and names beginning
        // "of a type" get special suffixes.
        const char *name;
        // Changes the file, its discovery or its record; the file was written as "alpha" and
        // the record made from it.
        std::function<void(const QString &path, DiscoveredFile &, std::optional<DocumentRecord> &)> arrange;
    };

    // A static table built once. Index 1 is "unchanged", which later tests use as filler and
    // identify by address.
    static const std::vector<FileCase> &fileCases()
    {
        static const std::vector<FileCase> cases = {
            {"new", [](auto &, auto &, auto &record) { record.reset(); }},
            {"unchanged", [](auto &, auto &, auto &) {}},
            {"dates 0.0009 s apart", [](auto &, auto &file, auto &) { file.modifiedAt += 0.0009; }},
            {"on another volume", [](auto &, auto &file, auto &) { file.volumeIdentifier = QStringLiteral("other"); }},
            {"content and size changed",
             [](const QString &path, auto &file, auto &) {
                 QFile out(path);
                 out.open(QIODevice::WriteOnly);
                 out.write("alpha beta gamma");
                 out.close();
                 // The new content "alpha beta gamma" is 16 bytes, and the date moves to
                 // 1'600'000'000. The discovery matches the disk while the record keeps the old
                 // size, date and fingerprint.
                 setModified(path, 1'600'000'000);
                 file.size = 16;
                 file.modifiedAt = 1'600'000'000;
             }},
            {"date changed", [](auto &, auto &, auto &record) { record->modifiedAt -= 5; }},
            {"parser changed", [](auto &, auto &, auto &record) { record->parserVersion = QStringLiteral("plain-v0"); }},
            {"identity moved", [](auto &, auto &file, auto &) { file.fileIdentifier = QStringLiteral("another inode"); }},
            {"ignored and changed",
             [](auto &, auto &file, auto &record) {
                 record->extractionStatus = ExtractionStatus::ignored;
                 file.size += 1;
             }},
            {"failed, retry not due",
             [](auto &, auto &, auto &record) {
                 record->extractionStatus = ExtractionStatus::failed;
                 // One second inside the six-hour retry wait, measured from scanStart.
                 record->lastIndexedAt = scanStart - 21599;
             }},
            {"failed, retry due",
             [](auto &, auto &, auto &record) {
                 record->extractionStatus = ExtractionStatus::failed;
                 // Exactly on the wait's bound, so a retry is due.
                 record->lastIndexedAt = scanStart - 21600;
             }},
            {"indexed after the scan began", [](auto &, auto &, auto &record) { record->lastIndexedAt = scanStart + 1; }},
            {"vanished", [](const QString &path, auto &, auto &) { QFile::remove(path); }},
            {"vanished, never stored",
             [](const QString &path, auto &, auto &record) {
                 // The file is removed after discovery and has no record, so nothing can be marked
                 // seen for it.
                 QFile::remove(path);
                 record.reset();
             }},
            {"online-only", [](auto &, auto &, auto &) {}},
            {"of a type no extractor reads", [](auto &, auto &, auto &) {}},
        };
        return cases;
    }

    // Pointers to the table's cases in order, so tests can recognise a case by its address, as the
    // filler check does.
    static std::vector<const FileCase *> everyCase()
    {
        std::vector<const FileCase *> order;
        for (const FileCase &fileCase : fileCases())
            order.push_back(&fileCase);
        return order;
    }

    // Each form has its own store, preferences and console under its own folder, so the two forms
    // never share a database. console is declared after preferences because it is built from them.
    struct Form {
        explicit Form(const QString &folder)
            : store(std::make_shared<SQLiteIndexStore>(folder + QStringLiteral("/index.sqlite3"), false))
            , preferences(folder + QStringLiteral("/settings.json"))
        {
        }
        std::shared_ptr<SQLiteIndexStore> store;
        AppPreferences preferences;
        DebugConsole console {nullptr, preferences};
        // Created by makeTree only after the starting records are stored.
        std::unique_ptr<IndexCoordinator> coordinator;
    };

    // Both coordinators are shut down and background work is settled before the fixture's stores
    // and folders go away. A form that a test has already reset is skipped.
    void TearDown() override
    {
        for (Form *form : {m_batched.get(), m_perFile.get()}) {
            if (form && form->coordinator)
                awaitInEventLoop(form->coordinator->shutdown());
        }
        settleBackgroundWork();
    }

    // Only the names makeTree gives the "online-only" case contain "cloud".
    static bool isOnlineOnly(const QString &path) { return path.contains(u"cloud"); }

    // Writes one file per case, in the given order, stores the records both forms start
    // from and returns the files as a scan discovers them.
    QList<DiscoveredFile> makeTree(const std::vector<const FileCase *> &order)
    {
        // Each call replaces both forms, so every tree starts from empty stores.
        m_batched = std::make_unique<Form>(m_folder.filePath(QStringLiteral("batched")));
        m_perFile = std::make_unique<Form>(m_folder.filePath(QStringLiteral("per-file")));
        QList<DiscoveredFile> files;
        QList<IndexPersistenceOperation> records;
        for (size_t index = 0; index < order.size(); ++index) {
            const QString name = QString::fromLatin1(order[index]->name);
            // Zero-padded index and name length: the case "online-only" at index 14 has 11
            // characters, giving "014-11", and then the file "014-11-cloud.txt".
            const QString stem = QStringLiteral("%1-%2").arg(index, 3, 10, QChar(u'0')).arg(name.size());
            const QString fileName = name == u"online-only" ? stem + QStringLiteral("-cloud.txt")
                : name.startsWith(u"of a type")             ? stem + QStringLiteral(".xyz")
                                                            : stem + QStringLiteral(".txt");
            const QString path = write(fileName, "alpha");
            // Each file gets its own whole-second date, 1'500'000'000 plus its index, before
            // discovery, so the discovery and the record share it.
            setModified(path, 1'500'000'000 + double(index));
            DiscoveredFile file = discovered(path);
            std::optional<DocumentRecord> record = storedRecord(file);
            // The record is built from the untouched file first, so the arrangement alone makes
            // the difference.
            order[index]->arrange(path, file, record);
            files.append(file);
            // Only cases that keep a record are stored, with placeholder text. m_storedIndexedAt
            // keeps their original lastIndexedAt so that rebuilt records can be spotted later.
            if (record) {
                m_storedIndexedAt.insert(path, record->lastIndexedAt);
                IndexedDocumentMutation mutation;
                mutation.document = *record;
                mutation.text = QStringLiteral("stored text of ") + file.fileName;
                records.append(IndexPersistenceOperation::upsert(mutation));
            }
        }
        for (Form *form : {m_batched.get(), m_perFile.get()}) {
            form->store->apply(records);
            // Both coordinators receive identical stores and registries and the same online-only
            // test, which also runs the change and notification hooks.
            form->coordinator = std::make_unique<IndexCoordinator>(
                form->store, registry(), registry(), &form->console, form->preferences, std::nullopt,
                [this](const QString &path) { return isOnlineOnlyChangingSome(path); });
        }
        return files;
    }

    // The online-only test runs as a file is decided, after its existence test: a file named
    // in m_changedWhenDecided is written over right then, as if it changed while the scan
    // went through the files before it. Writing it over again leaves it the same, so both
    // forms meet the same file. m_whenDecided, when set, is told of every file decided.
    bool isOnlineOnlyChangingSome(const QString &path) const
    {
        // The hook runs first, so a test can react to a file the moment it is decided.
        if (m_whenDecided)
            m_whenDecided(path);
        if (m_changedWhenDecided.contains(path)) {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write("changed while the scan decided it");
            out.close();
            // The fixed content and date make a second rewrite produce the same bytes and time,
            // which the comment above relies on.
            setModified(path, 1'700'000'000);
        }
        return isOnlineOnly(path);
    }

    // Runs both forms over the files in batches of 20 and compares what they left.
    void expectSameOutcome(const QList<DiscoveredFile> &files)
    {
        // The per-file form runs first and builds the log the batched form must produce. Results
        // logged at info level and not deferred are only counted. Any other result contributes its
        // own line, and each batch ends with a summary line.
        QList<std::pair<QString, DebugLogLevel>> expectedLines;
        m_extractions = 0;
        // Slices of 20: the 16 table cases make one batch, while 150 random files make eight, the
        // last holding 10.
        for (qsizetype start = 0; start < files.size(); start += 20) {
            const QList<DiscoveredFile> batch = files.mid(start, 20);
            QStringList paths;
            for (const DiscoveredFile &file : batch)
                paths.append(file.url.toLocalFile());
            // Records are fetched for each batch after the previous batch's operations were
            // applied, just as they are stored.
            const QList<PreparedIndexingResult> results = awaitInEventLoop(m_perFile->coordinator->prepareBatch(
                batch, m_perFile->store->fetchDocuments(paths), scanStart, CancellationToken()));
            ASSERT_EQ(results.size(), batch.size());
            QList<IndexPersistenceOperation> operations;
            qint64 unchanged = 0;
            qint64 changed = 0;
            qint64 deferred = 0;
            for (const PreparedIndexingResult &result : results) {
                if (result.operation)
                    operations.append(*result.operation);
                if (result.deferredOnlineOnly) {
                    ++deferred;
                } else if (result.logLevel == DebugLogLevel::info) {
                    ++unchanged;
                } else {
                    ++changed;
                    expectedLines.append({result.logMessage, result.logLevel});
                }
            }
            m_perFile->store->apply(operations);
            expectedLines.append({QStringLiteral("%1 unchanged, %2 changed, %3 online-only deferred")
                                      .arg(unchanged)
                                      .arg(changed)
                                      .arg(deferred),
                                  DebugLogLevel::info});
        }
        // Kept before the counter is reset for the batched run.
        const int perFileExtractions = m_extractions;

        m_extractions = 0;
        for (qsizetype start = 0; start < files.size(); start += 20)
            awaitInEventLoop(m_batched->coordinator->processBatch(files.mid(start, 20), scanStart, CancellationToken()));
        // Both forms must extract the same number of files, so the batch path reads nothing more
        // than the per-file path does.
        EXPECT_EQ(m_extractions, perFileExtractions);

        QList<std::pair<QString, DebugLogLevel>> lines;
        for (const DebugLogEntry &entry : m_batched->console.entries())
            lines.append({entry.message, entry.level});
        // The batched console must hold exactly these lines in this order, with nothing extra.
        EXPECT_EQ(lines, expectedLines);

        QStringList paths;
        qint64 deferred = 0;
        for (const DiscoveredFile &file : files) {
            paths.append(file.url.toLocalFile());
            // Only online-only files that still exist count as deferred. A cloud file that
            // vanished would not.
            deferred += isOnlineOnly(paths.last()) && QFile::exists(paths.last()) ? 1 : 0;
        }
        EXPECT_EQ(m_batched->coordinator->health().deferredOnlineOnly, deferred);
        expectSameRecords(paths);
    }

    // Compares the two forms' stored records and texts.
    void expectSameRecords(const QStringList &paths)
    {
        // Both forms must store the same set of paths with identical records and texts.
        const QHash<QString, DocumentRecord> written = m_batched->store->fetchDocuments(paths);
        const QHash<QString, DocumentRecord> expected = m_perFile->store->fetchDocuments(paths);
        EXPECT_EQ(written.size(), expected.size());
        for (auto record = expected.cbegin(); record != expected.cend(); ++record) {
            SCOPED_TRACE(record.key().toStdString());
            ASSERT_TRUE(written.contains(record.key()));
            DocumentRecord mine = written.value(record.key());
            const DocumentRecord &theirs = record.value();
            // An extracted record is stamped with the time it was built, which differs
            // between the two runs; every other field must match to the last digit.
            const auto stored = m_storedIndexedAt.constFind(record.key());
            // A record that is new, or whose per-file lastIndexedAt differs from the stored value,
            // was rebuilt. The batched record must then also differ from the stored value, and its
            // stamp is copied from the per-file record before the full comparison.
            if (stored == m_storedIndexedAt.cend() || theirs.lastIndexedAt != *stored) {
                EXPECT_TRUE(stored == m_storedIndexedAt.cend() || mine.lastIndexedAt != *stored);
                mine.lastIndexedAt = theirs.lastIndexedAt;
            }
            EXPECT_EQ(mine, theirs);
            // Stored text is compared through each store's own id for the path.
            EXPECT_EQ(m_batched->store->content(*mine.id), m_perFile->store->content(*theirs.id));
        }
    }

    std::unique_ptr<Form> m_batched;
    std::unique_ptr<Form> m_perFile;
    // The lastIndexedAt of each starting record, keyed by path.
    QHash<QString, double> m_storedIndexedAt;
    // Paths rewritten by isOnlineOnlyChangingSome at the moment they are decided.
    QSet<QString> m_changedWhenDecided;
    // Called with every path as it is decided. Tests use it to cancel, or to block the write path,
    // at a chosen file.
    std::function<void(const QString &path)> m_whenDecided;
};

TEST_F(BatchDecisionTest, EachCaseIsSettledWithoutReadingExactlyAsTheFileOnItsOwnWouldBe)
{
    const std::vector<const FileCase *> order = everyCase();
    const QList<DiscoveredFile> files = makeTree(order);
    // The plain static test, without the rewriting and notification hooks.
    const IndexCoordinator::OnlineOnlyTest onlineOnly = isOnlineOnly;
    QStringList paths;
    for (const DiscoveredFile &file : files)
        paths.append(file.url.toLocalFile());
    // Both stores start from the same rows, so either one can supply the existing records.
    const QHash<QString, DocumentRecord> existing = m_perFile->store->fetchDocuments(paths);

    const QList<std::optional<PreparedIndexingResult>> settled = IndexCoordinator::decideWithoutReading(
        files, existing, registry(), scanStart, onlineOnly, CancellationToken());
    ASSERT_EQ(settled.size(), files.size());
    QStringList readCases;
    for (qsizetype index = 0; index < files.size(); ++index) {
        SCOPED_TRACE(order[size_t(index)]->name);
        // An empty slot means the file needs reading, and such cases are collected in table order.
        if (!settled[index]) {
            readCases.append(QString::fromLatin1(order[size_t(index)]->name));
            continue;
        }
        const auto record = existing.constFind(paths[index]);
        m_extractions = 0;
        // A settled file must match preparing it alone: the same operation, log line, level and
        // deferral, no extraction and no storage error.
        const PreparedIndexingResult alone =
            prepare(files[index], record == existing.cend() ? std::nullopt : std::optional<DocumentRecord>(*record),
                    registry(), scanStart, CancellationToken(), onlineOnly);
        EXPECT_EQ(m_extractions, 0);
        EXPECT_EQ(settled[index]->operation, alone.operation);
        EXPECT_EQ(settled[index]->logMessage, alone.logMessage);
        EXPECT_EQ(settled[index]->logLevel, alone.logLevel);
        EXPECT_EQ(settled[index]->deferredOnlineOnly, alone.deferredOnlineOnly);
        EXPECT_FALSE(settled[index]->storageError);
    }
    // Only these need the file's content: its fingerprint, then perhaps its extraction.
    EXPECT_EQ(readCases, (QStringList {QStringLiteral("new"), QStringLiteral("content and size changed"),
                                       QStringLiteral("date changed"), QStringLiteral("parser changed"),
                                       QStringLiteral("identity moved"), QStringLiteral("failed, retry due")}));
}

TEST_F(BatchDecisionTest, TheBatchPipelineWritesAndLogsWhatThePerFileFormDoes)
{
    expectSameOutcome(makeTree(everyCase()));
}

TEST_F(BatchDecisionTest, ARandomTreeComesOutTheSameInBothForms)
{
    // Mostly unchanged files, as on a rescan, with every other case scattered among them.
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> anyCase(0, fileCases().size() - 1);
    std::vector<const FileCase *> order;
    for (int index = 0; index < 150; ++index)
        order.push_back(random() % 3 == 0 ? &fileCases()[anyCase(random)] : &fileCases()[1]);
    expectSameOutcome(makeTree(order));
}

// A scan settles runs of files that need nothing read many batches at a time. What it
// leaves must be what writing batch after batch leaves: the same rows to the last-seen
// time, the same log lines in the same order, the same progress and health. The form with
// runs of a single batch is the one that writes batch by batch.
class SettledRunTest : public BatchDecisionTest, public ::testing::WithParamInterface<qint64> {
protected:
    struct Outcome {
        bool complete = false;
        // Extractions counted during this form's index call.
        int extractions = 0;
        QList<std::pair<QString, DebugLogLevel>> lines;
        // Pending, total, completed and deferred files, each time one of them changed.
        QList<std::array<qint64, 4>> progress;
        // The coordinator's health once the pass has finished.
        IndexHealth health;
    };

    Outcome index(Form &form, const QList<DiscoveredFile> &files, qint64 runLength)
    {
        // The run length is set with a one-minute time budget, which these trees do not come close
        // to using up.
        form.coordinator->setSettledRunLength(runLength, std::chrono::minutes(1));
        Outcome outcome;
        IndexCoordinator &coordinator = *form.coordinator;
        const QMetaObject::Connection connection =
            QObject::connect(&coordinator, &IndexCoordinator::healthChanged, [&] {
                // A step is recorded only when one of the four numbers changes, so repeated
                // signals that change nothing do not count.
                const IndexHealth &health = coordinator.health();
                const std::array<qint64, 4> step {health.pendingFiles, health.currentScanTotal,
                                                  health.currentScanCompleted, health.deferredOnlineOnly};
                if (outcome.progress.isEmpty() || outcome.progress.last() != step)
                    outcome.progress.append(step);
            });
        m_extractions = 0;
        outcome.complete = awaitInEventLoop(coordinator.index(files, scanStart, CancellationToken()));
        // The handler captures outcome by reference, so it is disconnected before outcome is
        // returned.
        QObject::disconnect(connection);
        outcome.extractions = m_extractions;
        for (const DebugLogEntry &entry : form.console.entries())
            outcome.lines.append({entry.message, entry.level});
        outcome.health = coordinator.health();
        return outcome;
    }

    void expectRunsWriteWhatBatchesWrite(const QList<DiscoveredFile> &files)
    {
        // A run length of 20 equals the batch size, which makes the per-file form the one that
        // writes batch by batch.
        const Outcome batches = index(*m_perFile, files, 20);
        const Outcome runs = index(*m_batched, files, GetParam());
        EXPECT_TRUE(batches.complete);
        EXPECT_EQ(runs.complete, batches.complete);
        EXPECT_EQ(runs.extractions, batches.extractions);
        EXPECT_EQ(runs.lines, batches.lines);
        EXPECT_EQ(runs.progress, batches.progress);
        EXPECT_EQ(runs.health, batches.health);
        // The last progress step must show every file completed.
        EXPECT_EQ(runs.progress.last()[2], files.size());
        QStringList paths;
        for (const DiscoveredFile &file : files)
            paths.append(file.url.toLocalFile());
        expectSameRecords(paths);
    }

    // Each case of the table after a stretch of unchanged files long enough to fill whole
    // runs, and some unchanged files that change while their run is settled.
    std::vector<const FileCase *> casesAmongUnchangedStretches(std::mt19937 &random)
    {
        std::vector<const FileCase *> order;
        for (const FileCase &fileCase : fileCases()) {
            // Each case is preceded by 0 to 69 unchanged files, so some cases sit on run
            // boundaries and others fall mid-run.
            const size_t stretch = random() % 70;
            for (size_t index = 0; index < stretch; ++index)
                order.push_back(&fileCases()[1]);
            order.push_back(&fileCase);
        }
        return order;
    }

    void changeSomeUnchangedWhenDecided(const std::vector<const FileCase *> &order,
                                        const QList<DiscoveredFile> &files, std::mt19937 &random)
    {
        for (size_t index = 0; index < order.size(); ++index) {
            // About one unchanged file in 25 is rewritten when it is decided. The assert makes
            // sure the fixed seed actually picks at least one.
            if (order[index] == &fileCases()[1] && random() % 25 == 0)
                m_changedWhenDecided.insert(files[qsizetype(index)].url.toLocalFile());
        }
        ASSERT_FALSE(m_changedWhenDecided.isEmpty());
    }
};

TEST_P(SettledRunTest, EveryCaseAmongUnchangedFilesComesOutAsBatchByBatch)
{
    // A fixed seed, so the tree and the files that change are the same on every run.
    std::mt19937 random(7);
    const std::vector<const FileCase *> order = casesAmongUnchangedStretches(random);
    const QList<DiscoveredFile> files = makeTree(order);
    changeSomeUnchangedWhenDecided(order, files, random);
    expectRunsWriteWhatBatchesWrite(files);
}

TEST_P(SettledRunTest, ARandomTreeComesOutAsBatchByBatch)
{
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> anyCase(0, fileCases().size() - 1);
    std::vector<const FileCase *> order;
    for (int index = 0; index < 400; ++index)
        order.push_back(random() % 10 == 0 ? &fileCases()[anyCase(random)] : &fileCases()[1]);
    const QList<DiscoveredFile> files = makeTree(order);
    // Files 0, 97, 194, 291 and 388 are rewritten when decided, whatever their case.
    for (size_t index = 0; index < order.size(); index += 97)
        m_changedWhenDecided.insert(files[qsizetype(index)].url.toLocalFile());
    expectRunsWriteWhatBatchesWrite(files);
}

// Runs shorter than a batch, of a few batches, of parts of batches, and longer than the tree.
INSTANTIATE_TEST_SUITE_P(RunLengths, SettledRunTest, ::testing::Values(1, 60, 70, 500, 5000));

// 100 unchanged files, settled in runs of 60: the first run covers three batches, the
// second the other two.
class SettledRunStopTest : public BatchDecisionTest {
protected:
    // The run length is set only on the batched form: 60 files with a one-minute budget.
    QList<DiscoveredFile> makeUnchangedTree()
    {
        QList<DiscoveredFile> files = makeTree(std::vector<const FileCase *>(100, &fileCases()[1]));
        m_batched->coordinator->setSettledRunLength(60, std::chrono::minutes(1));
        return files;
    }

    // The files whose records carry this scan's start as their last-seen time.
    qsizetype seenByTheScan(const QList<DiscoveredFile> &files, qsizetype first, qsizetype end)
    {
        qsizetype seen = 0;
        for (qsizetype index = first; index < end; ++index) {
            const std::optional<DocumentRecord> record = m_batched->store->fetchDocument(files[index].url.toLocalFile());
            EXPECT_TRUE(record);
            seen += record && record->lastSeenAt == scanStart ? 1 : 0;
        }
        return seen;
    }

    // Each full batch of 20 unchanged files writes one such summary line.
    qsizetype summaryLines() const
    {
        const QList<DebugLogEntry> &entries = m_batched->console.entries();
        return std::count_if(entries.begin(), entries.end(), [](const DebugLogEntry &entry) {
            return entry.message == QStringLiteral("20 unchanged, 0 changed, 0 online-only deferred");
        });
    }
};

TEST_F(SettledRunStopTest, APassCancelledWhileARunIsSettledWritesNothingOfThatRun)
{
    const QList<DiscoveredFile> files = makeUnchangedTree();
    const QString trigger = files[70].url.toLocalFile();
    CancellationSource cancel;
    // Cancels while file 70 is decided, which falls in the second run (files 60 to 99).
    m_whenDecided = [&](const QString &path) {
        if (path == trigger)
            cancel.cancel();
    };
    EXPECT_FALSE(awaitInEventLoop(m_batched->coordinator->index(files, scanStart, cancel.token())));
    // Waits for background work before reading the store.
    settleBackgroundWork();

    // The first run, three batches of files 0 to 59, is fully written. Nothing of the second run
    // is written, and progress stops at 60.
    EXPECT_EQ(seenByTheScan(files, 0, 60), 60);
    EXPECT_EQ(seenByTheScan(files, 60, 100), 0);
    EXPECT_EQ(summaryLines(), 3);
    EXPECT_EQ(m_batched->coordinator->health().currentScanCompleted, 60);
}

// A settling job that starts after its time is up (on a loaded machine, say) still
// settles one batch, so the scan moves on instead of asking for the same run again.
TEST_F(SettledRunStopTest, ARunOutOfTimeBeforeItStartsStillSettlesABatch)
{
    const QList<DiscoveredFile> files = makeUnchangedTree();
    // A zero budget means every run is out of time before it starts, yet each still settles a
    // batch. All 100 files get written, as five summaries show.
    m_batched->coordinator->setSettledRunLength(60, std::chrono::milliseconds(0));
    EXPECT_TRUE(awaitInEventLoop(m_batched->coordinator->index(files, scanStart, CancellationToken())));
    settleBackgroundWork();

    EXPECT_EQ(seenByTheScan(files, 0, 100), 100);
    EXPECT_EQ(summaryLines(), 5);
    EXPECT_EQ(m_batched->coordinator->health().currentScanCompleted, 100);
}

TEST_F(SettledRunStopTest, ARunWhoseWriteFailsStopsTheScanAndKeepsTheRunsBeforeIt)
{
    // Every connection the test opens from here on writes to this disk.
    FailingDiskFileSystem disk;
    const QList<DiscoveredFile> files = makeUnchangedTree();
    const QString trigger = files[70].url.toLocalFile();
    // File 59 is the last of the first run. Once its record shows scanStart, the first run has
    // been stored.
    const QString endOfFirstRun = files[59].url.toLocalFile();
    // The second run is settled while the first is written; the disk fills once the first
    // is stored.
    m_whenDecided = [&](const QString &path) {
        if (path != trigger)
            return;
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms, for at most 20 s, until the first run is stored, and only then makes
        // writes fail with SQLITE_FULL. The second run's write is the one that meets the full
        // disk.
        while (m_batched->store->fetchDocument(endOfFirstRun)->lastSeenAt != scanStart && waited.elapsed() < 20'000)
            QThread::msleep(5);
        disk.failWrites(SQLITE_FULL);
    };
    EXPECT_THROW(awaitInEventLoop(m_batched->coordinator->index(files, scanStart, CancellationToken())),
                 std::exception);
    // Writes work again, so the checks and the shutdown below can use the store.
    disk.failWrites(SQLITE_OK);

    const QString fullDisk = QStringLiteral("Marovi couldn't save indexing changes because the disk is full. Free some "
                                            "space, then use Settings > Folders > Scan Now. Existing search data is "
                                            "retained.");
    // The full-disk sentence becomes both the health's lastError and an error line in the console.
    EXPECT_EQ(m_batched->coordinator->health().lastError, fullDisk);
    const QList<DebugLogEntry> &entries = m_batched->console.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const DebugLogEntry &entry) {
        return entry.message == fullDisk && entry.level == DebugLogLevel::error;
    }));
    // The first run survives intact, and none of the second run's 40 files is marked seen.
    EXPECT_EQ(seenByTheScan(files, 0, 60), 60);
    EXPECT_EQ(seenByTheScan(files, 60, 100), 0);
    EXPECT_EQ(summaryLines(), 3);
    EXPECT_EQ(m_batched->coordinator->health().currentScanCompleted, 60);

    // The connections close while the disk still stands.
    for (std::unique_ptr<Form> *form : {&m_batched, &m_perFile}) {
        // Each coordinator is shut down and reset here. TearDown then finds the forms empty and
        // skips them.
        awaitInEventLoop((*form)->coordinator->shutdown());
        settleBackgroundWork();
        form->reset();
    }
}

} // namespace
