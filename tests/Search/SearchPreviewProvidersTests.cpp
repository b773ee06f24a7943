/*
 * Exercises SearchPreviewProviders against a real SQLite index in a temporary folder. One store
 * writes rows and a second store on the same file is handed to the providers. Each test awaits an
 * asynchronous provider call in an event loop, then checks the returned value and the debug
 * console lines, which show whether the fallback extractor ran, failed or stayed silent. Providers
 * are rebuilt for every call from launch options, so a test can point the extraction worker at a
 * missing, crashing or slow helper. The cases cover stored text, worker fallbacks, snippets, mail,
 * document facts, page placement, cancellation and store failures.
 */
#include "Common/TemporaryFolder.h"
#include "Model/QtPrinters.h"
#include "Store/DocumentFixtures.h"
#include "Store/MailRowWriter.h"
#include "Store/RawDatabase.h"
#include "Support/AwaitInEventLoop.h"

#include "App/Search/SearchPreviewProviders.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentPageMap.h"
#include "Model/MailAccount.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationSource.h"
#include "Support/DebugConsole.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The helper binary's path is fixed at build time by the MAROVI_WORKER_EXECUTABLE definition, so
// every fallback extraction runs the built worker.
const QString workerExecutable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);

QString fixture(const QString &name)
{
    // The fixtures directory comes from a build definition, and the literal "/" is joined to it at
    // compile time.
    return QStringLiteral(MAROVI_FIXTURES_DIR "/") + name;
}

class SearchPreviewProvidersTest : public ::testing::Test {
protected:
    ExtractionWorker::LaunchOptions workerLaunch() const
    {
        ExtractionWorker::LaunchOptions launch;
        launch.executable = workerExecutable;
        // OCR checkpoints go inside the temporary folder, so no run writes outside it.
        launch.checkpointRoot = m_folder.filePath(QStringLiteral("OCRCheckpoints"));
        return launch;
    }

    SearchPreviewProviders providers(ExtractionWorker::LaunchOptions launch)
    {
        // A fresh provider set shares the preview store and the console. The extractors are built
        // from the given launch options, which lets a case swap the executable or shorten the
        // timeout.
        return SearchPreviewProviders(m_previewStore, &m_console, PreviewSourceExtractors(std::move(launch)));
    }
    SearchPreviewProviders providers() { return providers(workerLaunch()); }

    // Stores the document at path with its text and returns its row as a search lists it.
    SearchResult indexed(const QString &path, const QString &storedText,
                         const QString &snippet = QStringLiteral("  stored\r\n\r\n\r\nsnippet  "),
                         const std::optional<DocumentPageMap> &pageMap = std::nullopt)
    {
        IndexedDocumentMutation mutation;
        mutation.document = documentAt(m_folder.path(), path);
        // A fixed note is stored in the row so that extractionNotes and the page preview's note
        // can be checked against a known value.
        mutation.document.errorMessage = QStringLiteral("Extracted with antiword");
        mutation.text = storedText;
        mutation.pageMap = pageMap;
        // The write goes through the writable store. The row is read back afterwards because the
        // store assigns its id.
        m_writeStore.apply({IndexPersistenceOperation::upsert(mutation)});
        // This dereferences without checking, so an upsert that stored nothing ends the test here.
        const DocumentRecord stored = *m_writeStore.fetchDocument(path);
        SearchResult result;
        result.id = *stored.id;
        result.path = stored.path;
        result.fileName = stored.fileName;
        result.fileType = stored.fileType;
        // The default snippet carries edge spaces and a run of CRLFs. Shown as a preview it
        // normalizes to "stored\n\nsnippet", which the snippet-fallback cases expect.
        result.snippet = snippet;
        return result;
    }

    // A copy of the fixture under name, indexed with the stored text.
    SearchResult indexedCopy(const QString &fixtureName, const QString &name, const QString &storedText)
    {
        const QString path = m_folder.filePath(name);
        // EXPECT rather than ASSERT, so a failed copy is reported and the path is still indexed.
        EXPECT_TRUE(QFile::copy(fixture(fixtureName), path));
        return indexed(path, storedText);
    }

    SearchResult mailResult(qint64 messageRowID) const
    {
        SearchResult result;
        // Mail rows carry the negated message row id. The mail test passes this same id to the
        // store's mailContent.
        result.id = -messageRowID;
        result.fileName = QStringLiteral("Lease renewal");
        result.fileType = QStringLiteral("olk15message");
        // The double space and CRLF normalize to "The lease\nrenewal" when the snippet is shown.
        result.snippet = QStringLiteral("The  lease\r\nrenewal");
        result.sourceType = SearchSourceType::email;
        return result;
    }

    qint64 storedMessage()
    {
        MailAccount account;
        account.id = QStringLiteral("account");
        account.emailAddress = QStringLiteral("lena@example.de");
        account.displayName = QStringLiteral("Lena");
        account.tenantId = QStringLiteral("tenant");
        // The account row is written before the message that names it by id.
        m_writeStore.upsertMailAccount(account);
        MailMessage message;
        message.accountId = QStringLiteral("account");
        message.graphMessageId = QStringLiteral("message-1");
        message.subject = QStringLiteral("Lease renewal");
        message.senderAddress = QStringLiteral("jonas@example.de");
        message.senderName = QStringLiteral("Jonas");
        message.bodyContent = QStringLiteral("The lease runs for twelve more months.");
        message.receivedAt = 1'710'000'000;
        message.folderName = QStringLiteral("Inbox");
        // The message is inserted straight into the database file, and its new row id is returned.
        return MailRowWriter(m_databasePath).insert(message);
    }

    // A scanned PDF whose page 1 holds "lease" and page 2 "zebra"; the snippet lies on page 1.
    SearchResult pagedScan()
    {
        // Each page is exactly 100 characters: 49 + 7 + 44 for the first and 48 + 7 + 45 for the
        // second. Joined by one space, page one occupies 0–99, offset 100 is the separator and
        // page two starts at 101.
        const QString pageOne =
            QStringLiteral("a").repeated(49) + QStringLiteral(" lease ") + QStringLiteral("b").repeated(44);
        const QString pageTwo =
            QStringLiteral("c").repeated(48) + QStringLiteral(" zebra ") + QStringLiteral("d").repeated(45);
        // Spans number pages from 0, while the provider reports pages from 1. A match on "zebra"
        // in span 1 is therefore reported as page 2.
        const DocumentPageMap pages {.totalPages = 2,
                                     .spans = {{.page = 0, .location = 0, .length = 100, .complete = true},
                                               {.page = 1, .location = 101, .length = 100, .complete = true}}};
        return indexed(m_folder.filePath(QStringLiteral("scan.pdf")), pageOne + u' ' + pageTwo, QStringLiteral("lease"),
                       pages);
    }

    std::optional<qint64> page(const SearchResult &result, const QString &committedQuery)
    {
        // Only the page is kept. The coverage and the note are checked separately where they
        // matter.
        return awaitInEventLoop(providers().indexedPagePreview(result, committedQuery)).page;
    }

    // The console's lines as "level: message".
    QStringList consoleLines() const
    {
        QStringList lines;
        for (const DebugLogEntry &entry : m_console.entries())
            lines.append(toString(entry.level) + QStringLiteral(": ") + entry.message);
        return lines;
    }

    void clearConsole() { m_console.clear(); }

    TemporaryFolder m_folder;
    // Members initialize in declaration order: the folder exists before its path is taken, and the
    // path exists before either store opens it.
    const QString m_databasePath = m_folder.filePath(QStringLiteral("index.sqlite3"));
    SQLiteIndexStore m_writeStore {m_databasePath, false};
    // A second store on the same database file, opened with true as its second argument, is the
    // one the providers read through.
    std::shared_ptr<SQLiteIndexStore> m_previewStore = std::make_shared<SQLiteIndexStore>(m_databasePath, true);
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    // The console is made with a null first argument and the preferences. Every test inspects its
    // entries.
    DebugConsole m_console {nullptr, m_preferences};
};

// Only doc, docx, wpd and rtf have a fallback extractor, and the file type is matched regardless
// of case, as "DOCX" and "Wpd" show. PDF, plain text, ODT and an empty type get none.
TEST(PreviewSourceExtractors, FourTypesFallBackWithTheIndexsParserVersions)
{
    const PreviewSourceExtractors extractors;
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"doc", QStringLiteral("textutil-doc-v1")}, {"DOCX", QStringLiteral("docx-ooxml-v3")},
        {"Wpd", QStringLiteral("libwpd-wpd-v2")},   {"rtf", QStringLiteral("textutil-rtf-v1")},
        {"pdf", std::nullopt},                      {"txt", std::nullopt},
        {"odt", std::nullopt},                      {"", std::nullopt},
    };
    for (const auto &[fileType, parserVersion] : cases) {
        SCOPED_TRACE(fileType);
        const std::optional<AnyDocumentExtractor> extractor = extractors.extractor(QString::fromUtf8(fileType));
        // An absent extractor maps to nullopt, so one comparison covers both outcomes.
        EXPECT_EQ(extractor ? std::optional(extractor->parserVersion()) : std::nullopt, parserVersion);
    }
}

// "  First\r\n\r\n\r\n\r\nSecond\t\t line " becomes "First\n\nSecond line". The ends are trimmed,
// a run of blank lines shrinks to one, and tabs with spaces become a single space. Stored text
// logs nothing.
TEST_F(SearchPreviewProvidersTest, StoredTextIsShownNormalizedWithoutALine)
{
    const SearchResult result = indexed(m_folder.filePath(QStringLiteral("notes.txt")),
                                        QStringLiteral("  First\r\n\r\n\r\n\r\nSecond\t\t line "));

    EXPECT_EQ(awaitInEventLoop(providers().previewText(result)), QStringLiteral("First\n\nSecond line"));
    EXPECT_EQ(consoleLines(), QStringList());
}

// Empty or whitespace-only stored text counts as missing for these four types, and the worker
// extracts the file again. The expected text is only a prefix because the full extraction is
// longer.
TEST_F(SearchPreviewProvidersTest, MissingTextOfWordAndRTFFilesIsExtractedAgainInAWorkerAndOnlyShown)
{
    const struct {
        const char *fixture;
        const char *name;
        const char *storedText;
        const char *expectedStart;
    } cases[] = {
        {"docx/report.docx", "report.docx", "", "Quarterly report Revenue grew strongly Café & crème"},
        {"rtf/report.rtf", "report.rtf", " \n\t ", "page-header Quarterly report Revenue grew strongly in Zürich"},
        {"legacy/memo.doc", "memo.DOC", "", "Short memo."},
        {"legacy/notice.wpd", "notice.wpd", "\n", "Quarterly lease notice for the harbour office."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        clearConsole();
        const SearchResult result = indexedCopy(QString::fromUtf8(testCase.fixture), QString::fromUtf8(testCase.name),
                                                QString::fromUtf8(testCase.storedText));

        const QString text = awaitInEventLoop(providers().previewText(result));

        EXPECT_TRUE(text.startsWith(QString::fromUtf8(testCase.expectedStart))) << text.toStdString();
        // Each successful fallback leaves exactly one info line naming the file.
        EXPECT_EQ(consoleLines(),
                  QStringList {QStringLiteral("info: Preview source fallback loaded for ") + result.fileName});
        // The extracted text is only shown. The stored content stays what was indexed, blanks
        // included.
        EXPECT_EQ(m_writeStore.content(result.id), QString::fromUtf8(testCase.storedText));
    }
}

TEST_F(SearchPreviewProvidersTest, OtherTypesWithoutStoredTextShowTheSnippet)
{
    // The worker cannot even start, so any attempt to extract would leave a warning.
    ExtractionWorker::LaunchOptions launch = workerLaunch();
    launch.executable = m_folder.filePath(QStringLiteral("no-such-worker"));
    const SearchResult pdf = indexedCopy(QStringLiteral("pdf/text-pages.pdf"), QStringLiteral("scan.pdf"),
                                         QStringLiteral("  "));

    // The PDF's whitespace-only text falls back to the normalized snippet. An empty console proves
    // the broken worker was never launched.
    EXPECT_EQ(awaitInEventLoop(providers(launch).previewText(pdf)), QStringLiteral("stored\n\nsnippet"));
    EXPECT_EQ(consoleLines(), QStringList());
}

// A file that breaks or stalls its reader costs one worker and one warning; the preview
// shows the snippet, and the application goes on to read the next file.
TEST_F(SearchPreviewProvidersTest, AFileThatBreaksItsReaderEndsWithTheSnippetAndOneWarning)
{
    // The script drains its input and then sends itself SIGSEGV, so the worker dies mid-request.
    const QString crashingWorker =
        m_folder.write(QStringLiteral("crashing-worker"), "#!/bin/sh\ncat > /dev/null\nkill -SEGV $$\n");
    // The script needs owner execute permission to be launched as the worker.
    QFile::setPermissions(crashingWorker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A WordPerfect document of a terabyte of holes: the converter gives up on it, and the
    // strings tool then reads zeros for far longer than any test runs.
    const QString endless = m_folder.write(QStringLiteral("endless.wpd"), QByteArray());
    // Resizing an empty file to 2^40 bytes makes a sparse file, with no terabyte written to disk.
    QFile(endless).resize(qint64(1) << 40);

    const struct {
        const char *name;
        QString path;
        std::function<void(ExtractionWorker::LaunchOptions &)> adjust;
        // The expected start of the failure reason. The empty string for malformed XML accepts any
        // reason, and the size check below still requires that some reason follows the prefix.
        const char *failure;
    } cases[] = {
        {"malformed XML", fixture(QStringLiteral("docx/malformed-footnotes.docx")), {}, ""},
        {"crashing reader", fixture(QStringLiteral("docx/report.docx")),
         [&](ExtractionWorker::LaunchOptions &launch) { launch.executable = crashingWorker; },
         "Document processing helper exited unexpectedly ("},
        {"stalled reader", endless, [](ExtractionWorker::LaunchOptions &launch) { launch.timeout = 1s; },
         "Document processing timed out; the helper was stopped. Completed OCR pages are saved."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        clearConsole();
        ExtractionWorker::LaunchOptions launch = workerLaunch();
        // An empty std::function leaves the default launch options unchanged.
        if (testCase.adjust)
            testCase.adjust(launch);
        // The fixture or the sparse file is indexed in place with empty text, which forces the
        // fallback.
        const SearchResult result = indexed(testCase.path, QString());

        EXPECT_EQ(awaitInEventLoop(providers(launch).previewText(result)), QStringLiteral("stored\n\nsnippet"));

        const QStringList lines = consoleLines();
        // ASSERT stops the case before front() could be called on an empty list.
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        const QString prefix = QStringLiteral("warning: Preview source fallback failed for ") + result.fileName
            + QStringLiteral(": ");
        EXPECT_TRUE(lines.front().startsWith(prefix + QString::fromUtf8(testCase.failure)))
            << lines.front().toStdString();
        EXPECT_GT(lines.front().size(), prefix.size());
    }

    // After the crash and the timeout, a new provider set with the normal worker still extracts,
    // so a failure does not disable later previews.
    clearConsole();
    const SearchResult report =
        indexedCopy(QStringLiteral("docx/report.docx"), QStringLiteral("after.docx"), QString());
    EXPECT_TRUE(awaitInEventLoop(providers().previewText(report)).startsWith(QStringLiteral("Quarterly report")));
}

TEST_F(SearchPreviewProvidersTest, MailPreviewsShowTheStoredMessageElseTheSnippetSilently)
{
    const qint64 messageRow = storedMessage();
    const SearchResult message = mailResult(messageRow);
    // The next row id has no stored message, so its preview falls back to the snippet without
    // logging.
    const SearchResult missing = mailResult(messageRow + 1);
    const SearchResult file = indexed(m_folder.filePath(QStringLiteral("notes.txt")), QStringLiteral("text"));

    EXPECT_EQ(awaitInEventLoop(providers().previewText(message)), m_writeStore.mailContent(message.id));
    EXPECT_EQ(awaitInEventLoop(providers().previewText(missing)), QStringLiteral("The lease\nrenewal"));

    // Metadata is returned only for a stored mail row. A missing message and a file row both give
    // nullopt.
    const std::optional<MailMessage> metadata = awaitInEventLoop(providers().mailMessage(message));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->subject, QStringLiteral("Lease renewal"));
    EXPECT_EQ(awaitInEventLoop(providers().mailMessage(missing)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().mailMessage(file)), std::nullopt);
    // None of these outcomes logs, not even the missing message.
    EXPECT_EQ(consoleLines(), QStringList());
}

TEST_F(SearchPreviewProvidersTest, DocumentFactsComeFromTheStoredRow)
{
    const SearchResult result = indexed(m_folder.filePath(QStringLiteral("notes.txt")), QStringLiteral("text"));
    const DocumentRecord stored = *m_writeStore.fetchDocument(result.path);

    // Both facts are read by path from the stored row. A path that was never indexed gives nullopt
    // rather than an error.
    EXPECT_EQ(awaitInEventLoop(providers().lastIndexedAt(result.path)), stored.lastIndexedAt);
    EXPECT_EQ(awaitInEventLoop(providers().extractionNotes(result.path)), QStringLiteral("Extracted with antiword"));
    const QString absent = m_folder.filePath(QStringLiteral("absent.txt"));
    EXPECT_EQ(awaitInEventLoop(providers().lastIndexedAt(absent)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().extractionNotes(absent)), std::nullopt);
}

TEST_F(SearchPreviewProvidersTest, TheOCRMatchExpressionElseTheCommittedQueryPlacesThePage)
{
    SearchResult scan = pagedScan();

    // The committed query places the match. "zebra" lies in span 1 and is reported as page 2.
    EXPECT_EQ(page(scan, QStringLiteral("zebra")), 2);
    // Filters and the negated word are dropped, so only "zebra" places the page.
    EXPECT_EQ(page(scan, QStringLiteral("in:scans from:lena zebra NOT lease")), 2);
    // No expression: the snippet's page, and the coverage and notes all the same.
    const IndexedPagePreview unparsed =
        awaitInEventLoop(providers().indexedPagePreview(scan, QStringLiteral("zebra AND (")));
    EXPECT_EQ(unparsed.page, 1);
    EXPECT_TRUE(unparsed.coverage);
    EXPECT_EQ(unparsed.note, QStringLiteral("Extracted with antiword"));

    // A result's own OCR match expression takes precedence over the committed query. "lease" alone
    // would give page 1.
    scan.ocrMatchExpression = QStringLiteral("zebra");
    EXPECT_EQ(page(scan, QStringLiteral("lease")), 2);
    EXPECT_EQ(consoleLines(), QStringList());
}

TEST(SearchPreviewProviders, RankingExpressionTakesThePositiveWordsOfTheQueryWithoutItsOperators)
{
    // The filter token and the negated word are dropped. A bare word becomes a quoted term
    // followed by *, a phrase stays quoted, and the parts are joined with OR.
    EXPECT_EQ(SearchPreviewProviders::rankingExpression(QStringLiteral("in:docs lease NOT rent \"due date\"")),
              QStringLiteral("\"lease\" * OR \"due date\""));
    // An unparsable query, a purely negative one and an empty one all give no expression.
    EXPECT_EQ(SearchPreviewProviders::rankingExpression(QStringLiteral("lease AND (")), std::nullopt);
    EXPECT_EQ(SearchPreviewProviders::rankingExpression(QStringLiteral("NOT rent")), std::nullopt);
    EXPECT_EQ(SearchPreviewProviders::rankingExpression(QString()), std::nullopt);
}

TEST_F(SearchPreviewProvidersTest, ACancelledPreviewGetsEmptyValuesAndLogsNothing)
{
    const SearchResult scan = pagedScan();
    const SearchResult word = indexedCopy(QStringLiteral("docx/report.docx"), QStringLiteral("report.docx"), QString());
    const SearchResult message = mailResult(storedMessage());
    CancellationSource selectionMoved;
    // The source is cancelled before any call, so every provider sees a cancelled token from its
    // start.
    selectionMoved.cancel();
    const CancellationToken token = selectionMoved.token();

    // Each kind of row, and every provider, returns its empty value. The empty console shows that
    // cancellation is never logged.
    EXPECT_EQ(awaitInEventLoop(providers().previewText(scan, token)), QString());
    EXPECT_EQ(awaitInEventLoop(providers().previewText(word, token)), QString());
    EXPECT_EQ(awaitInEventLoop(providers().previewText(message, token)), QString());
    EXPECT_EQ(awaitInEventLoop(providers().mailMessage(message, token)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().lastIndexedAt(scan.path, token)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().extractionNotes(scan.path, token)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().indexedPagePreview(scan, QStringLiteral("zebra"), token)),
              IndexedPagePreview {});
    EXPECT_EQ(consoleLines(), QStringList());
}

// The preview connection fails under the providers: a table is gone.
TEST_F(SearchPreviewProvidersTest, StoreFailuresAreSwallowedWithTheirOneLine)
{
    const SearchResult scan = pagedScan();
    const SearchResult word = indexedCopy(QStringLiteral("docx/report.docx"), QStringLiteral("report.docx"), QString());
    const SearchResult message = mailResult(storedMessage());
    // RawDatabase opens the file directly, so dropping the tables goes around both stores.
    const RawDatabase database(m_databasePath);
    database.execute(QStringLiteral("DROP TABLE document_content_fts;"));
    database.execute(QStringLiteral("DROP TABLE mail_messages;"));
    database.execute(QStringLiteral("DROP TABLE documents;"));

    // The Word file is recovered from disk despite the index miss and logs an info line. The scan
    // and the mail row fall back to their normalized snippets with an error each.
    EXPECT_TRUE(awaitInEventLoop(providers().previewText(word)).startsWith(QStringLiteral("Quarterly report")));
    EXPECT_EQ(awaitInEventLoop(providers().previewText(scan)), QStringLiteral("lease"));
    EXPECT_EQ(awaitInEventLoop(providers().previewText(message)), QStringLiteral("The lease\nrenewal"));
    EXPECT_EQ(awaitInEventLoop(providers().mailMessage(message)), std::nullopt);
    const QStringList lines = consoleLines();
    // Exactly four lines, in call order. Each level marks how the failure was handled.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("info: Preview source fallback recovered report.docx after index miss"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("error: Preview load failed for scan.pdf: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("error: Mail preview load failed for Lease renewal: ")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("warning: Mail metadata load failed for Lease renewal: ")))
        << lines[3].toStdString();

    // The document facts and the page preview swallow the same failures without logging.
    clearConsole();
    EXPECT_EQ(awaitInEventLoop(providers().lastIndexedAt(scan.path)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().extractionNotes(scan.path)), std::nullopt);
    EXPECT_EQ(awaitInEventLoop(providers().indexedPagePreview(scan, QStringLiteral("zebra"))), IndexedPagePreview {});
    EXPECT_EQ(consoleLines(), QStringList());
}

} // namespace
