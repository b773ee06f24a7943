/*
 * Tests the store's read paths that list and inspect documents: failed and ignored listings,
 * stored texts and page maps, bulk text reads, the parser-upgrade check, paged recent documents
 * and the indexed-page preview. Rows are written directly with DocumentRowWriter into the same
 * database file that the SQLiteIndexStore opens. That lets a test plant raw column values, such as
 * a date stored as text or a page map that is not valid JSON, and check how the store reads them.
 * The preview fixture adds a shared two-span page map and texts laid out so that offsets, spans
 * and character widths can be traced by hand.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentRowWriter.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/ExtractionStatus.h"
#include "Model/JsonDecodingError.h"
#include "Model/ResultSortOrder.h"
#include "Model/SQLiteError.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Store/IndexedPagePreview.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class SQLiteIndexStoreListingsTest : public ::testing::Test {
protected:
    // Both the store and the writer open this file inside the temporary folder.
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    qint64 insert(const DocumentRow &row) const { return m_writer.insert(row); }

    static QStringList fileNames(const QList<DocumentRecord> &documents)
    {
        QStringList names;
        for (const DocumentRecord &document : documents)
            names.append(document.fileName);
        return names;
    }
    static QStringList fileNames(const QList<SearchResult> &results)
    {
        QStringList names;
        for (const SearchResult &result : results)
            names.append(result.fileName);
        return names;
    }

    // Declared first because members are built in declaration order, and the two below call
    // databasePath, which needs the folder.
    TemporaryFolder m_folder;
    SQLiteIndexStore m_store {databasePath(), false};
    DocumentRowWriter m_writer {databasePath()};
};

TEST_F(SQLiteIndexStoreListingsTest, FailedAndIgnoredDocumentsListByNameInByteOrder)
{
    // Only b's id is kept, for the status changes further down.
    const qint64 b = insert({.path = QStringLiteral("/r/b.pdf"), .status = QStringLiteral("failed")});
    insert({.path = QStringLiteral("/r/a.pdf"), .status = QStringLiteral("failed")});
    insert({.path = QStringLiteral("/r/A.pdf"), .status = QStringLiteral("failed")});
    insert({.path = QStringLiteral("/r/c.pdf"), .status = QStringLiteral("ignored")});
    insert({.path = QStringLiteral("/r/d.pdf")});

    // Byte order puts the upper-case A.pdf before a.pdf; the ignored c.pdf and the indexed d.pdf
    // stay out of the failed list.
    EXPECT_EQ(fileNames(m_store.fetchFailedDocuments(10)),
              (QStringList {QStringLiteral("A.pdf"), QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(fileNames(m_store.fetchFailedDocuments(2)), (QStringList {QStringLiteral("A.pdf"), QStringLiteral("a.pdf")}));
    // A negative limit gives an empty list.
    EXPECT_TRUE(m_store.fetchFailedDocuments(-5).isEmpty());
    EXPECT_EQ(fileNames(m_store.fetchIgnoredDocuments(10)), QStringList {QStringLiteral("c.pdf")});

    m_store.setExtractionStatus(ExtractionStatus::ignored, b);
    // An id with no row changes nothing and raises nothing.
    m_store.setExtractionStatus(ExtractionStatus::ignored, 987654);
    EXPECT_EQ(fileNames(m_store.fetchIgnoredDocuments(10)), (QStringList {QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    // Listed documents carry the status read from the row.
    EXPECT_EQ(m_store.fetchIgnoredDocuments(10).first().extractionStatus, ExtractionStatus::ignored);
    m_store.setExtractionStatus(ExtractionStatus::failed, b);
    // Setting b back to failed restores a failed count of three.
    EXPECT_EQ(m_store.failedDocumentCount(), 3);
}

TEST_F(SQLiteIndexStoreListingsTest, OneDamagedRowFailsTheWholeListing)
{
    insert({.path = QStringLiteral("/r/a.pdf"), .status = QStringLiteral("failed")});
    // A date stored as text makes this row unreadable as a document.
    insert({.path = QStringLiteral("/r/b.pdf"), .modifiedAtText = QStringLiteral("yesterday"),
            .status = QStringLiteral("failed")});
    try {
        // The good a.pdf is not returned either: the whole call throws with the message checked
        // below.
        m_store.fetchFailedDocuments(10);
        FAIL() << "a damaged row was listed";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Corrupt document row"));
    }
}

TEST_F(SQLiteIndexStoreListingsTest, StoredTextsAndPageMaps)
{
    // A one-span map for a three-page document, stored as JSON, so pageMap has to decode it back
    // to an equal value.
    const DocumentPageMap map {.totalPages = 3, .spans = {{.page = 0, .location = 0, .length = 5, .complete = true}}};
    const qint64 mapped = insert({.path = QStringLiteral("/r/a.pdf"), .content = QStringLiteral("hello"),
                                  .pageMap = QString::fromStdString(nlohmann::json(map).dump())});
    const qint64 bare = insert({.path = QStringLiteral("/r/b.txt")});
    // The JSON stops after the opening bracket, so decoding fails.
    const qint64 damaged = insert({.path = QStringLiteral("/r/c.pdf"), .pageMap = QStringLiteral("{\"spans\": [")});

    EXPECT_EQ(m_store.pageMap(mapped), map);
    // A missing map gives nullopt, while a map that fails to decode throws.
    EXPECT_EQ(m_store.pageMap(bare), std::nullopt);
    EXPECT_THROW(m_store.pageMap(damaged), JsonDecodingError);
    EXPECT_EQ(m_store.content(mapped), QStringLiteral("hello"));
    // A document stored without text has no content at all, not an empty string.
    EXPECT_EQ(m_store.content(bare), std::nullopt);
}

TEST_F(SQLiteIndexStoreListingsTest, ManyTextsComeInChunksAndAreCutByCharacters)
{
    QList<qint64> ids;
    // Each text starts with three two-byte letters, so a cut by characters and a cut by UTF-8
    // bytes would differ.
    for (int index = 0; index < 401; ++index) {
        ids.append(insert({.path = QStringLiteral("/r/%1.txt").arg(index),
                           .content = QStringLiteral("äöü %1 and some more words").arg(index)}));
    }
    const qint64 withoutText = insert({.path = QStringLiteral("/r/none.txt")});
    ids.append(withoutText);

    // No ids give an empty hash.
    EXPECT_TRUE(m_store.contents({}).isEmpty());
    // No limit and a limit of 0 both return whole texts.
    for (const std::optional<qint64> &whole : {std::optional<qint64>(), std::optional<qint64>(0)}) {
        const QHash<qint64, QString> texts = m_store.contents(ids, whole);
        EXPECT_EQ(texts.size(), 401);
        // A row without text is left out of the hash rather than mapped to an empty string.
        EXPECT_FALSE(texts.contains(withoutText));
        EXPECT_EQ(texts.value(ids[400]), QStringLiteral("äöü 400 and some more words"));
    }
    // Ten characters of "äöü 0 and some more words" are ä, ö, ü, space, 0, space, a, n, d and a
    // space, giving "äöü 0 and "; ten UTF-8 bytes would stop after "äöü 0 a".
    const QHash<qint64, QString> cut = m_store.contents(ids, 10);
    EXPECT_EQ(cut.size(), 401);
    EXPECT_EQ(cut.value(ids[0]), QStringLiteral("äöü 0 and "));
    // With a three-digit number the ten characters end after "an".
    EXPECT_EQ(cut.value(ids[399]), QStringLiteral("äöü 399 an"));
}

TEST_F(SQLiteIndexStoreListingsTest, ParserUpgradeLooksAtEveryStateButIgnored)
{
    // Ignored, upper-case extension and parser version "alpha", while the .txt row has an empty
    // parser version.
    const qint64 id = insert({.path = QStringLiteral("/r/a.PDF"), .status = QStringLiteral("ignored"),
                              .parserVersion = QStringLiteral("alpha")});
    insert({.path = QStringLiteral("/r/b.txt"), .parserVersion = QString()});

    const std::map<QString, QString> beta {{QStringLiteral("pdf"), QStringLiteral("beta")}};
    // An empty map asks for nothing.
    EXPECT_FALSE(m_store.hasDocumentsNeedingParserUpgrade({}));
    // The only PDF is ignored, so "beta" finds nothing to upgrade.
    EXPECT_FALSE(m_store.hasDocumentsNeedingParserUpgrade(beta));
    m_store.setExtractionStatus(ExtractionStatus::failed, id);
    // Once the row is failed it is looked at, and "alpha" differs from "beta".
    EXPECT_TRUE(m_store.hasDocumentsNeedingParserUpgrade(beta));
    // "PDF" comes before "pdf" in the map, so the lower-case entry is met last and wins.
    EXPECT_FALSE(m_store.hasDocumentsNeedingParserUpgrade(
        {{QStringLiteral("PDF"), QStringLiteral("beta")}, {QStringLiteral("pdf"), QStringLiteral("alpha")}}));
    // Keys match extensions regardless of case: "TXT" applies to b.txt, whose empty version
    // differs from "v1".
    EXPECT_TRUE(m_store.hasDocumentsNeedingParserUpgrade({{QStringLiteral("TXT"), QStringLiteral("v1")}}));
}

TEST_F(SQLiteIndexStoreListingsTest, RecentDocumentsPageThroughIndexedDocumentsInOrder)
{
    // Four readable rows, bad.txt with a date stored as text, and failed.txt, which a recent
    // listing never includes.
    insert({.path = QStringLiteral("/r/b.txt"), .modifiedAt = 5, .size = 30});
    insert({.path = QStringLiteral("/r/A.txt"), .modifiedAt = 3, .size = 11});
    insert({.path = QStringLiteral("/r/x/a.txt"), .modifiedAt = 4.5, .size = 20});
    insert({.path = QStringLiteral("/r/c.pdf"), .modifiedAt = 1, .size = 20});
    insert({.path = QStringLiteral("/r/bad.txt"), .modifiedAtText = QStringLiteral("soon"), .size = 5});
    insert({.path = QStringLiteral("/r/failed.txt"), .modifiedAt = 9, .status = QStringLiteral("failed")});

    const SearchResultFilters none;
    // Relevance lists newest first and date(true) oldest first. a.txt and A.txt tie on name and
    // keep the same relative order in both name directions, and among the two 20-byte files a.txt
    // comes before c.pdf.
    const struct {
        ResultSortOrder order;
        QStringList names;
    } cases[] = {
        {ResultSortOrder::relevance(),
         {QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("A.txt"), QStringLiteral("c.pdf")}},
        {ResultSortOrder::name(true),
         {QStringLiteral("a.txt"), QStringLiteral("A.txt"), QStringLiteral("b.txt"), QStringLiteral("c.pdf")}},
        {ResultSortOrder::name(false),
         {QStringLiteral("c.pdf"), QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("A.txt")}},
        {ResultSortOrder::size(false),
         {QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("c.pdf"), QStringLiteral("A.txt")}},
        {ResultSortOrder::date(true),
         {QStringLiteral("c.pdf"), QStringLiteral("A.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
    };
    for (const auto &[order, names] : cases)
        EXPECT_EQ(fileNames(m_store.recentDocuments(none, 10, 0, order)), names);
    // The row whose date is text sorts above every number, so newest first lists it first,
    // and it takes its place in a page without becoming a result.
    EXPECT_EQ(fileNames(m_store.recentDocuments(none, 2, 1, ResultSortOrder::relevance())),
              (QStringList {QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    // A negative offset or limit gives an empty page.
    EXPECT_TRUE(m_store.recentDocuments(none, 1, -3, ResultSortOrder::relevance()).isEmpty());
    EXPECT_TRUE(m_store.recentDocuments(none, -1, 1, ResultSortOrder::relevance()).isEmpty());
    // Newest first the rows are bad.txt, b.txt, a.txt, A.txt and c.pdf, so offset 4 lands on
    // c.pdf, the last row, and a page of two holds only it.
    EXPECT_EQ(fileNames(m_store.recentDocuments(none, 2, 4, ResultSortOrder::relevance())),
              QStringList {QStringLiteral("c.pdf")});

    const SearchResult first = m_store.recentDocuments(none, 10, 0, ResultSortOrder::relevance()).first();
    EXPECT_EQ(first.path, QStringLiteral("/r/b.txt"));
    // fileType is the path's extension as written, and a listing has no snippet or rank.
    EXPECT_EQ(first.fileType, QStringLiteral("txt"));
    EXPECT_EQ(first.size, 30);
    EXPECT_EQ(first.modifiedAt, 5);
    EXPECT_EQ(first.sourceType, SearchSourceType::file);
    EXPECT_TRUE(first.snippet.isEmpty());
    EXPECT_EQ(first.rank, std::nullopt);

    SearchResultFilters underX;
    underX.rootPathPrefix = QStringLiteral("/r/x");
    SearchResultFilters texts;
    texts.typeFilters = {QStringLiteral("TXT")};
    EXPECT_EQ(fileNames(m_store.recentDocuments(underX, 10, 0, ResultSortOrder::relevance())),
              QStringList {QStringLiteral("a.txt")});
    // The count includes bad.txt, which takes a place in pages but never shows, and leaves out the
    // failed row.
    EXPECT_EQ(m_store.countRecentDocuments(none), 5);
    // "TXT" matches the lower-case .txt files: b, A, a and bad.
    EXPECT_EQ(m_store.countRecentDocuments(texts), 4);
    // merged applies both the root and the type filter, leaving only /r/x/a.txt.
    EXPECT_EQ(m_store.countRecentDocuments(underX.merged(texts)), 1);
}

// Page 0 holds 80 two-byte letters among its 100 characters, so the UTF-8 offset of a word on
// page 1 lies beyond page 1 when it is taken for a UTF-16 offset.
const QString pageOne = QStringLiteral("üüüü ").repeated(20);
// 48 letters, " zebra " and 45 more make 100 characters; joined after pageOne and a space, zebra
// starts at 101 + 48 + 1 = 150.
const QString pageTwo = QStringLiteral("a").repeated(48) + QStringLiteral(" zebra ") + QStringLiteral("b").repeated(45);
// Span 0 covers characters 0 to 99 and span 1 covers 101 to 200, with the separating space at 100;
// three pages are declared but only two have spans.
const DocumentPageMap twoPages {.totalPages = 3,
                                .spans = {{.page = 0, .location = 0, .length = 100, .complete = true},
                                          {.page = 1, .location = 101, .length = 100, .complete = true}}};

class IndexedPagePreviewTest : public SQLiteIndexStoreListingsTest {
protected:
    // fileName and fileType are cut from the given path, so a test can change the extension's case
    // or type without touching the row.
    SearchResult result(const QString &path, qint64 id, const QString &snippet = QString()) const
    {
        SearchResult result;
        result.id = id;
        result.path = path;
        result.fileName = path.section(u'/', -1);
        result.fileType = path.section(u'.', -1);
        result.snippet = snippet;
        return result;
    }
    // Every paged document shares the same two-span map whatever its text, and the note goes into
    // the row's error message column.
    qint64 insertPaged(const QString &path, const QString &text, const std::optional<QString> &note = {}) const
    {
        return insert({.path = path, .errorMessage = note, .content = text,
                       .pageMap = QString::fromStdString(nlohmann::json(twoPages).dump())});
    }
};

TEST_F(IndexedPagePreviewTest, TheMatchPlacesThePageAndTheSnippetStandsInWithoutIt)
{
    const QString text = pageOne + u' ' + pageTwo;
    // The note stored with the row comes back in the preview.
    const qint64 id = insertPaged(QStringLiteral("/r/scan.pdf"), text, QStringLiteral("OCR: 2 pages"));
    const SearchResult scan = result(QStringLiteral("/r/scan.pdf"), id, QStringLiteral("üüüü"));
    const QString coverage = twoPages.coverageDescription();

    // Without a query the snippet "üüüü" decides: it lies in span 0, shown as page 1.
    EXPECT_EQ(m_store.indexedPagePreview(scan, std::nullopt),
              (IndexedPagePreview {.page = 1, .coverage = coverage, .note = QStringLiteral("OCR: 2 pages")}));
    // zebra at character 150 falls in span 1, shown as page 2.
    EXPECT_EQ(m_store.indexedPagePreview(scan, QStringLiteral("zebra")).page, 2);
    SearchResult snippetOnSecondPage = scan;
    snippetOnSecondPage.snippet = QStringLiteral("zebra");
    EXPECT_EQ(m_store.indexedPagePreview(snippetOnSecondPage, std::nullopt).page, 2);
    // A query that matches wins over the snippet.
    EXPECT_EQ(m_store.indexedPagePreview(snippetOnSecondPage, QStringLiteral("üüüü")).page, 1);
    // A query that matches elsewhere than the snippet wins; one that does not match keeps
    // the snippet's page.
    EXPECT_EQ(m_store.indexedPagePreview(scan, QStringLiteral("nothinglikethis")).page, 1);

    // Past every span (text that belongs to no page) there is no page, whatever the snippet.
    const qint64 tail = insertPaged(QStringLiteral("/r/tail.png"),
                                    pageOne + u' ' + QStringLiteral("c").repeated(100) + u' '
                                        + QStringLiteral("d").repeated(48) + QStringLiteral(" zebra"));
    // The text puts zebra at 100 + 1 + 100 + 1 + 48 + 1 = 251, past span 1's last character at
    // 200; the result's upper-case PNG still counts as a paged type.
    const SearchResult tailResult = result(QStringLiteral("/r/tail.PNG"), tail, QStringLiteral("üüüü"));
    EXPECT_EQ(m_store.indexedPagePreview(tailResult, std::nullopt).page, 1);
    EXPECT_EQ(m_store.indexedPagePreview(tailResult, QStringLiteral("zebra")).page, std::nullopt);
}

TEST_F(IndexedPagePreviewTest, WithoutAMapOnlyTheOCRStateAndNotesShow)
{
    // pendingDeepOCR yields the coverage text checked below even though there is no map.
    const qint64 pending = insert({.path = QStringLiteral("/r/p.pdf"), .errorMessage = QStringLiteral("note"),
                                   .pendingDeepOCR = true, .content = QStringLiteral("zebra")});
    const qint64 done = insert({.path = QStringLiteral("/r/d.jpeg"), .content = QStringLiteral("zebra")});

    // No map means no match query, so even an expression FTS5 would reject is never run.
    EXPECT_EQ(m_store.indexedPagePreview(result(QStringLiteral("/r/p.pdf"), pending, QStringLiteral("zebra")),
                                         QStringLiteral("\"unbalanced")),
              (IndexedPagePreview {.page = std::nullopt,
                                   .coverage = QStringLiteral("Partly indexed: more pages awaiting OCR"),
                                   .note = QStringLiteral("note")}));
    // A finished document with no map and no note yields an empty preview.
    EXPECT_EQ(m_store.indexedPagePreview(result(QStringLiteral("/r/d.jpeg"), done), QStringLiteral("zebra")),
              IndexedPagePreview {});
    // An id with no row also yields an empty preview rather than an error.
    EXPECT_EQ(m_store.indexedPagePreview(result(QStringLiteral("/r/gone.pdf"), 424242), QStringLiteral("zebra")),
              IndexedPagePreview {});
}

TEST_F(IndexedPagePreviewTest, OtherResultsNeverTouchTheDatabase)
{
    // Every result below points at a row whose page map would fail to decode.
    const qint64 damaged = insert({.path = QStringLiteral("/r/x.pdf"), .content = QStringLiteral("zebra"),
                                   .pageMap = QStringLiteral("not json")});
    // The row is a PDF with a broken map, so reading it throws, as the last check shows.
    SearchResult message = result(QStringLiteral("/r/x.pdf"), damaged);
    message.sourceType = SearchSourceType::email;
    // An email result gets an empty preview without reading the row.
    EXPECT_EQ(m_store.indexedPagePreview(message, QStringLiteral("zebra")), IndexedPagePreview {});
    // A .docx result also gets an empty preview, though the row behind it is the same PDF, so the
    // type comes from the result.
    EXPECT_EQ(m_store.indexedPagePreview(result(QStringLiteral("/r/x.docx"), damaged), QStringLiteral("zebra")),
              IndexedPagePreview {});

    // The same row through a PDF result does read the map, and throws.
    EXPECT_THROW(m_store.indexedPagePreview(result(QStringLiteral("/r/x.pdf"), damaged), std::nullopt),
                 JsonDecodingError);
}

TEST_F(IndexedPagePreviewTest, ARejectedRankingExpressionIsAnError)
{
    const qint64 id = insertPaged(QStringLiteral("/r/scan.tiff"), pageOne + u' ' + pageTwo);
    // With a map present the query is run, so an expression FTS5 rejects surfaces as SQLiteError.
    EXPECT_THROW(m_store.indexedPagePreview(result(QStringLiteral("/r/scan.tiff"), id), QStringLiteral("\"unbalanced")),
                 SQLiteError);
}

} // namespace
