/*
 * Tests a session that takes recognised OCR pages one at a time and writes them into a document's
 * row in a SQLite index. Each test stores a scanned file's row through the fixture and opens a
 * session over that same row, text, page map and file revision. It feeds pages through accept and
 * flush, then reads the row, text and map back from the store. Each call of the session's update
 * callback is counted as one write, and an injected clock decides the time-based writes.
 * Parameterised suites cover how stored text outlives writes and how closely the row's revision
 * must match the file's.
 */
#include "Common/TemporaryFolder.h"
#include "Store/DocumentFixtures.h"
#include "Support/AwaitInEventLoop.h"

#include "Indexing/OCRIncrementalSession.h"
#include "Model/DocumentPageMap.h"
#include "Model/ExtractionError.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/OCRFileRevision.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/EventLoopYield.h"
#include "Support/OCRWorkDeferred.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// The exact message of the ExtractionError raised when a page is refused because the file, or the
// row's revision, no longer matches.
const QString sourceChangedSentence = QStringLiteral("Source changed during OCR; saved search text was retained");
// The error message a row carries after each progress write; expectWritten checks for it after
// every write.
const QString progressNote = QStringLiteral("OCR page progress saved");
// Every page built here reports this total, and expectWritten passes the same total to assemble,
// so both sides agree on the document's length.
constexpr qint64 totalPages = 40;
// The scanned file's modification time; a double of seconds holds it exactly.
constexpr qint64 fileSeconds = 1'700'000'000;
constexpr qint64 fileNanoseconds = 250'000'000;
// Must equal fileSeconds plus fileNanoseconds as seconds: 250,000,000 ns is 0.25 s. Only then does
// a row stored with no offset describe the file's own revision.
constexpr double fileModifiedAt = 1'700'000'000.25;

// For page 3 the text is "recognised words of page 3". Passing other words gives a changed version
// of the same page number, which the resend tests use.
IndexedPageText pageText(qint64 page, const QString &words = QStringLiteral("recognised words"))
{
    return {page, totalPages, words + QStringLiteral(" of page ") + QString::number(page), true};
}

// Both ends are included, so pageTexts(0, 16) gives 17 pages.
QList<IndexedPageText> pageTexts(qint64 first, qint64 last)
{
    QList<IndexedPageText> pages;
    for (qint64 page = first; page <= last; ++page)
        pages.append(pageText(page));
    return pages;
}

void setModificationTime(const QString &path, qint64 seconds, qint64 nanoseconds)
{
    // The first entry is the access time and UTIME_OMIT leaves it alone; the second sets the
    // modification time to the second and nanosecond given.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    // An ASSERT inside a void helper only returns from the helper, so a failed call stops the time
    // change but not the calling test.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The callback's calls, and whether each had ended when the operation that made it did.
struct Updates {
    // Counts each callback call as it begins.
    int started = 0;
    // Counts the calls that got past their yield to the event loop.
    int finished = 0;
    // Starts true. awaitOperation clears it once an operation returns with a call still
    // unfinished, and nothing sets it back.
    bool endedInTime = true;
};

// The yield splits each update into two halves. An update the session starts but does not await
// has therefore begun, but not finished, when the operation returns.
QCoro::Task<void> recordUpdate(std::shared_ptr<Updates> updates)
{
    ++updates->started;
    co_await yieldToEventLoop();
    ++updates->finished;
}

// Runs the operation and notes whether its updates had ended by the time it did; the
// event loop, run on after the operation, would end them anyway.
QCoro::Task<void> awaitOperation(QCoro::Task<void> operation, std::shared_ptr<Updates> updates)
{
    co_await operation;
    // The AND keeps a lapse from any earlier operation, so one late update fails everyUpdateEnded
    // for the rest of the test.
    updates->endedInTime = updates->endedInTime && updates->finished == updates->started;
}

// Starts every page's accept before awaiting any, as a page handler that does not wait
// for one page before passing on the next would.
QCoro::Task<void> acceptTogether(OCRIncrementalSession *session, QList<IndexedPageText> pages)
{
    // Each accept is created in this loop, so all of them are in progress before the first
    // co_await below.
    std::vector<QCoro::Task<void>> accepting;
    for (const IndexedPageText &page : pages)
        accepting.push_back(session->accept(page, CancellationToken()));
    for (QCoro::Task<void> &task : accepting)
        co_await task;
}

// A scanned PDF on disk, its document row stored as a scan left it (indexed and waiting
// for deep OCR), and sessions over it with a clock the test moves.
class OCRIncrementalSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index lives under data/ in the temporary folder; the file under root/ is the scanned
        // document.
        m_store = std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
        // The 5000 bytes only give the file a size; storeDocument copies that size into the row,
        // and the row-revision cases compare against it.
        m_path = m_folder.write(QStringLiteral("root/scan.pdf"), QByteArray(5000, 'x'));
        // Writing the file stamps it with the current time, so the modification time is set
        // afterwards to the fixed value the rows are built from.
        setModificationTime(m_path, fileSeconds, fileNanoseconds);
    }

    // The row as stored; modifiedOffset and sizeOffset make it describe another revision.
    DocumentRecord storeDocument(const QString &text, const std::optional<DocumentPageMap> &map = std::nullopt,
                                 double modifiedOffset = 0, qint64 sizeOffset = 0)
    {
        // The row is built fresh for each call, so offsets passed to one call never carry into the
        // next.
        DocumentRecord document = documentAt(m_folder.filePath(QStringLiteral("root")), m_path);
        document.size = QFile(m_path).size() + sizeOffset;
        document.modifiedAt = fileModifiedAt + modifiedOffset;
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = text;
        // The row waits for deep OCR, which makes pendingDeepOCRCount return 1 in expectWritten.
        mutation.pendingDeepOCR = true;
        mutation.pageMap = map;
        m_store->apply({IndexPersistenceOperation::upsert(mutation)});
        // The row is read back so that it carries what the store filled in, such as its id. The
        // dereference assumes the upsert stored it.
        return *m_store->fetchDocument(m_path);
    }

    std::unique_ptr<OCRIncrementalSession> startSession(const DocumentRecord &document, const QString &text,
                                                        const std::optional<DocumentPageMap> &map = std::nullopt)
    {
        // The file's revision is read when the session starts, so a later setModificationTime
        // makes the file differ from it. Both lambdas capture shared pointers, which is how the
        // session sees the fixture's counters and advanceClock's moves.
        return std::make_unique<OCRIncrementalSession>(
            m_store, document, text, map, OCRFileRevision::read(m_path),
            [updates = m_updates] { return recordUpdate(updates); }, [now = m_now] { return *now; });
    }

    // Every session of the test reads the same time point, so this moves the clock for all of them
    // at once.
    void advanceClock(BootClock::duration by) { *m_now += by; }

    void accept(OCRIncrementalSession &session, const IndexedPageText &page, CancellationToken token = {})
    {
        // The default token is used wherever a test does not exercise cancellation.
        awaitInEventLoop(awaitOperation(session.accept(page, std::move(token)), m_updates));
    }
    void flush(OCRIncrementalSession &session, CancellationToken token = {})
    {
        awaitInEventLoop(awaitOperation(session.flush(std::move(token)), m_updates));
    }
    void acceptAllAtOnce(OCRIncrementalSession &session, const QList<IndexedPageText> &pages)
    {
        awaitInEventLoop(awaitOperation(acceptTogether(&session, pages), m_updates));
    }

    DocumentRecord storedRow() const { return *m_store->fetchDocument(m_path); }
    // Returns an empty string when the store holds no content for the row.
    QString storedText() const { return m_store->content(*storedRow().id).value_or(QString()); }
    std::optional<DocumentPageMap> storedMap() const { return m_store->pageMap(*storedRow().id); }

    // Asserts that the stored text and map are the pages assembled after the legacy text,
    // and that the row still waits for deep OCR with the progress note.
    void expectWritten(const QList<IndexedPageText> &pages, const QString &legacyText) const
    {
        // The expected text and map come from the same assemble function the session relies on, so
        // the checks compare outcomes rather than a hand-written layout.
        const AssembledPageText expected = DocumentPageMap::assemble(pages, totalPages, legacyText);
        EXPECT_EQ(storedText(), expected.text);
        EXPECT_EQ(storedMap(), expected.pageMap);
        // Exactly one row, this one, must still wait for deep OCR after a progress write.
        EXPECT_EQ(m_store->pendingDeepOCRCount(std::nullopt), 1);
        EXPECT_EQ(storedRow().errorMessage, progressNote);
    }

    // Callback calls begun so far; the tests take each one as one write.
    int updates() const { return m_updates->started; }
    bool everyUpdateEnded() const { return m_updates->endedInTime; }
    const QString &path() const { return m_path; }
    SQLiteIndexStore &store() { return *m_store; }

private:
    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_store;
    QString m_path;
    std::shared_ptr<Updates> m_updates = std::make_shared<Updates>();
    // Starts one hour past the clock's epoch and changes only through advanceClock.
    std::shared_ptr<BootClock::time_point> m_now = std::make_shared<BootClock::time_point>(1h);
};


} // namespace

TEST_F(OCRIncrementalSessionTest, WritesTheFirstPageAtOnceThenWhenSixteenPagesWait)
{
    const QString provisional = QStringLiteral("provisional text layer");
    const auto session = startSession(storeDocument(provisional), provisional);

    accept(*session, pageText(0));
    // The first page writes at once, which makes one update.
    EXPECT_EQ(updates(), 1);
    EXPECT_TRUE(everyUpdateEnded());
    expectWritten({pageText(0)}, provisional);
    // The session's expected row must be the row it just wrote, because that is what its next
    // write is checked against.
    EXPECT_EQ(session->expected(), storedRow());
    const QString firstWrite = storedText();

    // Out of order, as the worker may deliver them; the sixteenth waiting page writes.
    for (qint64 page : {9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 8}) {
        accept(*session, pageText(page));
        // Pages 1 to 15 make fifteen waiting pages, one short of a write; the message names the
        // page if one wrote early.
        ASSERT_EQ(updates(), 1) << "page " << page;
    }
    // No write happened in between, so the stored text is still the first write's.
    EXPECT_EQ(storedText(), firstWrite);
    // Page 16 is the sixteenth page waiting since the page-0 write, so it triggers the second
    // write, which holds pages 0 to 16.
    accept(*session, pageText(16));
    EXPECT_EQ(updates(), 2);
    EXPECT_TRUE(everyUpdateEnded());
    expectWritten(pageTexts(0, 16), provisional);
    EXPECT_EQ(session->expected(), storedRow());
}

TEST_F(OCRIncrementalSessionTest, WritesWhenThreeSecondsHavePassedSinceTheLastWrite)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));

    // Page 0 wrote at the start. 2999 ms later page 1 only waits; at 3000 ms page 2 writes pages 0
    // to 2, so the three seconds count as passed once they are reached.
    advanceClock(2999ms);
    accept(*session, pageText(1));
    EXPECT_EQ(updates(), 1);
    advanceClock(1ms);
    accept(*session, pageText(2));
    EXPECT_EQ(updates(), 2);
    expectWritten(pageTexts(0, 2), QString());
}

TEST_F(OCRIncrementalSessionTest, APageSentAgainCountsOnlyWhenItChanged)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    // Ten seconds are past the time limit, yet the identical page below still writes nothing. Time
    // alone does not write; a changed page must be waiting.
    advanceClock(10s);

    accept(*session, pageText(0));
    EXPECT_EQ(updates(), 1);

    const IndexedPageText corrected = pageText(0, QStringLiteral("corrected words"));
    accept(*session, corrected);
    EXPECT_EQ(updates(), 2);
    // The corrected words replace page 0; they are not added as a second page.
    expectWritten({corrected}, QString());
}

TEST_F(OCRIncrementalSessionTest, FlushWritesThePendingPagesOnce)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    accept(*session, pageText(1));
    accept(*session, pageText(2));
    EXPECT_EQ(updates(), 1);

    flush(*session);
    EXPECT_EQ(updates(), 2);
    EXPECT_TRUE(everyUpdateEnded());
    expectWritten(pageTexts(0, 2), QString());

    const DocumentRecord written = storedRow();
    // Nothing waits since the last write, so a second flush makes no update and leaves the row as
    // it was.
    flush(*session);
    EXPECT_EQ(updates(), 2);
    EXPECT_EQ(storedRow(), written);
}

TEST_F(OCRIncrementalSessionTest, FlushWritesNothingWhenThePagesCameBackToTheLastWrite)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    const DocumentRecord written = storedRow();

    // The misread version makes page 0 differ; sending the original back makes it match the last
    // write again.
    accept(*session, pageText(0, QStringLiteral("misread words")));
    accept(*session, pageText(0));
    // The waiting page equals what is stored, so flush finds nothing to write.
    flush(*session);
    EXPECT_EQ(updates(), 1);
    EXPECT_EQ(storedRow(), written);
    EXPECT_EQ(session->expected(), written);
}

// Operations that overlap take turns: without them the second page would find the first
// write still in flight, write too, and find the row changed by the first.
TEST_F(OCRIncrementalSessionTest, OperationsStartedTogetherTakeTurns)
{
    const auto session = startSession(storeDocument(QString()), QString());
    // Page 0 writes and pages 1 to 16 are the sixteen that trigger the second write, which makes
    // two updates in all.
    acceptAllAtOnce(*session, pageTexts(0, 16));
    EXPECT_EQ(updates(), 2);
    EXPECT_TRUE(everyUpdateEnded());
    expectWritten(pageTexts(0, 16), QString());
}

TEST_F(OCRIncrementalSessionTest, AChangedFileStopsWritesAndItsPagesStayPending)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    accept(*session, pageText(1));
    const QString firstWrite = storedText();

    // One second later with the same nanoseconds: the file now differs from the revision the
    // session read at its start.
    setModificationTime(path(), fileSeconds + 1, fileNanoseconds);
    // Flush defers the work rather than failing it, and keeps the waiting page.
    EXPECT_THROW(flush(*session), OCRWorkDeferred);
    try {
        accept(*session, pageText(2));
        // Reached only if accept returned normally; an exception of any other type leaves the test
        // through gtest as a failure.
        ADD_FAILURE() << "a page of a changed file was accepted";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), sourceChangedSentence);
    }
    EXPECT_EQ(storedText(), firstWrite);
    // Neither refused operation reached the store.
    EXPECT_EQ(updates(), 1);

    // The same revision again: the page that waited is written, the refused one is not.
    setModificationTime(path(), fileSeconds, fileNanoseconds);
    flush(*session);
    expectWritten(pageTexts(0, 1), QString());
}

// A rescan that indexed the document again between two writes owns the row now.
TEST_F(OCRIncrementalSessionTest, ARowChangedInTheIndexIsNeverOverwritten)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    const DocumentRecord firstWrite = storedRow();

    // A later index time and no error message make this row differ from the one the session wrote.
    DocumentRecord rescanned = firstWrite;
    rescanned.lastIndexedAt += 100;
    rescanned.errorMessage.reset();
    store().apply({upsertOf(rescanned, QStringLiteral("rescanned text"), true)});

    // Three seconds pass so the time rule alone would make page 1 write; the deferral comes from
    // the changed row.
    advanceClock(3s);
    EXPECT_THROW(accept(*session, pageText(1)), OCRWorkDeferred);
    // Unlike accept, flush returns normally here; the checks below show it wrote nothing.
    EXPECT_NO_THROW(flush(*session));
    advanceClock(3s);
    EXPECT_THROW(accept(*session, pageText(2)), OCRWorkDeferred);

    EXPECT_EQ(storedText(), QStringLiteral("rescanned text"));
    EXPECT_EQ(storedRow().lastIndexedAt, rescanned.lastIndexedAt);
    // The session keeps the row it wrote last and does not take on the rescanned one.
    EXPECT_EQ(session->expected(), firstWrite);
    EXPECT_EQ(updates(), 1);
}

TEST_F(OCRIncrementalSessionTest, CancellationChangesNothingAndKeepsPendingPages)
{
    const auto session = startSession(storeDocument(QString()), QString());
    accept(*session, pageText(0));
    accept(*session, pageText(1));

    CancellationSource cancelled;
    // The source is cancelled before either call, so both fail at once.
    cancelled.cancel();
    EXPECT_THROW(flush(*session, cancelled.token()), CancellationError);
    EXPECT_THROW(accept(*session, pageText(2), cancelled.token()), CancellationError);
    EXPECT_EQ(updates(), 1);

    // A later flush without a token writes only pages 0 and 1; the cancelled page 2 was never
    // kept.
    flush(*session);
    EXPECT_EQ(updates(), 2);
    expectWritten(pageTexts(0, 1), QString());
}

namespace {

struct StoredTextCase {
    const char *name;
    // The stored text after pages 0 to 4, or the whole stored text without a map.
    QString trailingText;
    // Whether the stored row has a page map covering pages 0 to 4.
    bool hasMap;
    // The text the session should keep after the pages: the legacy text passed to assemble when
    // the expected result is built.
    QString keptText;
};

class OCRIncrementalSessionStoredTextTest : public OCRIncrementalSessionTest,
                                            public ::testing::WithParamInterface<StoredTextCase> {};

} // namespace

// The stored pages stay in every write, and stored text that belongs to no page stays
// after them.
TEST_P(OCRIncrementalSessionStoredTextTest, EveryWriteKeepsTheStoredPagesAndTheTextBeyondThem)
{
    const StoredTextCase &storedCase = GetParam();
    std::optional<DocumentPageMap> map;
    // Without a map, the whole stored text belongs to no page.
    QString text = storedCase.trailingText;
    QList<IndexedPageText> pages;
    if (storedCase.hasMap) {
        pages = pageTexts(0, 4);
        const AssembledPageText assembled = DocumentPageMap::assemble(pages, totalPages, QString());
        // With a map, the text beyond the last page follows the assembled pages 0 to 4.
        text = assembled.text + storedCase.trailingText;
        map = assembled.pageMap;
    }
    // The session starts from the same text and map that were stored, as a session over this row
    // would.
    const auto session = startSession(storeDocument(text, map), text, map);

    accept(*session, pageText(5));
    pages.append(pageText(5));
    // The expected write is pages 0 to 5 followed by the kept text.
    expectWritten(pages, storedCase.keptText);
}

// The empty first argument gives the suite no prefix; the lambda names each case by its name
// field.
INSTANTIATE_TEST_SUITE_P(
    , OCRIncrementalSessionStoredTextTest,
    ::testing::Values(
        StoredTextCase {"TrailingTextTrimmedOfSpacesAndTabsOnly", QStringLiteral(" \t\nolder words\n \t"), true,
                        QStringLiteral("\nolder words\n")},
        StoredTextCase {"NothingBeyondTheLastPage", QString(), true, QString()},
        StoredTextCase {"WithoutAMapAllOfIt", QStringLiteral("older words"), false, QStringLiteral("older words")}),
    [](const ::testing::TestParamInfo<StoredTextCase> &info) { return info.param.name; });

namespace {

struct RowRevisionCase {
    const char *name;
    // Seconds added to the row's modification time, away from the file's.
    double modifiedOffset;
    // Bytes added to the row's size, away from the file's.
    qint64 sizeOffset;
    // Whether the session should take page 0 despite the offsets.
    bool accepted;
};

class OCRIncrementalSessionRowRevisionTest : public OCRIncrementalSessionTest,
                                             public ::testing::WithParamInterface<RowRevisionCase> {};

} // namespace

// A row that describes another revision than the one being recognised would take the new
// pages for content they do not belong to.
TEST_P(OCRIncrementalSessionRowRevisionTest, PagesAreTakenOnlyWhileTheRowDescribesTheRevision)
{
    const RowRevisionCase &revisionCase = GetParam();
    const auto session = startSession(
        storeDocument(QString(), std::nullopt, revisionCase.modifiedOffset, revisionCase.sizeOffset), QString());
    if (revisionCase.accepted) {
        accept(*session, pageText(0));
        expectWritten({pageText(0)}, QString());
        return;
    }
    try {
        accept(*session, pageText(0));
        ADD_FAILURE() << "the page was accepted";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), sourceChangedSentence);
    }
    // A refused page makes no update and writes nothing over the row's empty text.
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(storedText(), QString());
}

// Half a millisecond either way still matches, two milliseconds do not, and one byte of size
// difference is refused.
INSTANTIATE_TEST_SUITE_P(, OCRIncrementalSessionRowRevisionTest,
                         ::testing::Values(RowRevisionCase {"SameDate", 0, 0, true},
                                           RowRevisionCase {"HalfAMillisecondLater", 0.0005, 0, true},
                                           RowRevisionCase {"HalfAMillisecondEarlier", -0.0005, 0, true},
                                           RowRevisionCase {"TwoMillisecondsLater", 0.002, 0, false},
                                           RowRevisionCase {"AnotherSize", 0, 1, false}),
                         [](const ::testing::TestParamInfo<RowRevisionCase> &info) { return info.param.name; });
