/*
 * Tests the store's fallback searches. One is a literal file-name search that needs every term to
 * match. Another is an OCR fallback that tries misread spellings in scanned documents. The last
 * swaps an unknown three-letter word for one taken from matching file names. FallbacksTest stores
 * documents under /root with a chosen folder, date and extraction state, singly or in one batch,
 * and the OCR and short-name fixtures build on it. The OCR fallback and the short-name correction
 * both return nothing once their time budget is spent, yet an active cancellation token still
 * throws, and each gives nothing at all when too many candidates match.
 */
#include "StoredDocumentFixture.h"

#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/OCRSearch.h"
#include "Query/SearchQueryPlan.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Keeps result order, so comparisons check ordering as well as membership.
QStringList namesOf(const QList<SearchResult> &results)
{
    QStringList names;
    for (const SearchResult &result : results)
        names.append(result.fileName);
    return names;
}

class FallbacksTest : public StoredDocumentFixture {
protected:
    // A document at /root/<folder>/<name>, so several can share a file name.
    DocumentRecord storedAt(const QString &folder, const QString &name, const QString &text,
                            double modifiedAt = 1'700'000'000.25,
                            ExtractionStatus status = ExtractionStatus::indexed)
    {
        DocumentRecord document = documentNamed(name);
        // Putting the folder in the path lets documents share a file name while keeping distinct
        // paths.
        document.path = QStringLiteral("/root/") + folder + QLatin1Char('/') + name;
        document.modifiedAt = modifiedAt;
        document.extractionStatus = status;
        return stored(document, text);
    }

    // Writes every name in a single apply call; each path gets the name's index as a folder, so
    // repeated names still get distinct paths and one document can be deleted by its
    // /root/<folder>/<index> path.
    void storeBatch(const QString &folder, const QStringList &names, const QString &text)
    {
        QList<IndexPersistenceOperation> operations;
        for (qsizetype index = 0; index < names.size(); ++index) {
            DocumentRecord document = documentNamed(names[index]);
            document.path = QStringLiteral("/root/%1/%2/%3").arg(folder).arg(index).arg(names[index]);
            IndexedDocumentMutation mutation;
            mutation.document = document;
            mutation.text = text;
            operations.append(IndexPersistenceOperation::upsert(mutation));
        }
        store().apply(operations);
    }
};

TEST_F(FallbacksTest, FileNameSearchMatchesEveryTermLiterallyInAnyDocument)
{
    // Dates run from 50 to 500 so every date order below is fully decided, and the failed document
    // has no text at all.
    storedAt(QStringLiteral("a"), QStringLiteral("Settlement Agreement 2023.pdf"), QStringLiteral("x"), 300);
    storedAt(QStringLiteral("a"), QStringLiteral("agreement_draft.docx"), QString(), 200, ExtractionStatus::failed);
    storedAt(QStringLiteral("a"), QStringLiteral("underXdraft.txt"), QStringLiteral("x"), 100);
    storedAt(QStringLiteral("a"), QStringLiteral("100% final.txt"), QStringLiteral("x"), 400);
    storedAt(QStringLiteral("a"), QStringLiteral("1000 final.txt"), QStringLiteral("x"), 500);
    storedAt(QStringLiteral("a"), QStringLiteral("back\\slash.txt"), QStringLiteral("x"), 50);
    storedAt(QStringLiteral("a"), QStringLiteral("backXslash.txt"), QStringLiteral("x"), 60);

    struct Case {
        QStringList terms;
        SearchResultFilters filters;
        qint64 limit;
        ResultSortOrder order;
        QStringList expected;
    };
    SearchResultFilters pdfOnly;
    pdfOnly.typeFilters = {QStringLiteral("PDF")};
    SearchResultFilters nameTerm;
    nameTerm.fileNameTerms = {QStringLiteral("nowhere")};
    // Underscore, percent and backslash are matched literally: "_draft" misses underXdraft.txt,
    // "100%" misses 1000 final.txt and "k\s" misses backXslash.txt. Terms are trimmed and compared
    // without regard to case, and date(true) lists oldest first, so limit 1 keeps 100% final.txt
    // (400) over 1000 final.txt (500). A negative limit, blank-only terms and no terms each give
    // nothing.
    const std::vector<Case> cases = {
        // Newest first under relevance; the failed document is found by its name too.
        {{QStringLiteral("agreement")}, {}, 10, ResultSortOrder::relevance(),
         {QStringLiteral("Settlement Agreement 2023.pdf"), QStringLiteral("agreement_draft.docx")}},
        {{QStringLiteral(" AGREEMENT\n"), QStringLiteral("settlement")}, {}, 10, ResultSortOrder::relevance(),
         {QStringLiteral("Settlement Agreement 2023.pdf")}},
        {{QStringLiteral("_draft")}, {}, 10, ResultSortOrder::relevance(), {QStringLiteral("agreement_draft.docx")}},
        {{QStringLiteral("100%")}, {}, 10, ResultSortOrder::relevance(), {QStringLiteral("100% final.txt")}},
        {{QStringLiteral("k\\s")}, {}, 10, ResultSortOrder::relevance(), {QStringLiteral("back\\slash.txt")}},
        {{QStringLiteral("final")}, {}, 10, ResultSortOrder::name(true),
         {QStringLiteral("100% final.txt"), QStringLiteral("1000 final.txt")}},
        {{QStringLiteral("final")}, {}, 1, ResultSortOrder::date(true), {QStringLiteral("100% final.txt")}},
        {{QStringLiteral("final")}, {}, -5, ResultSortOrder::relevance(), {}},
        {{QStringLiteral("agreement")}, pdfOnly, 10, ResultSortOrder::relevance(),
         {QStringLiteral("Settlement Agreement 2023.pdf")}},
        // The filters' own name terms are this search's business, not a second condition.
        {{QStringLiteral("draft")}, nameTerm, 10, ResultSortOrder::name(false),
         {QStringLiteral("underXdraft.txt"), QStringLiteral("agreement_draft.docx")}},
        {{QStringLiteral("  "), QStringLiteral("\n")}, {}, 10, ResultSortOrder::relevance(), {}},
        {{}, {}, 10, ResultSortOrder::relevance(), {}},
    };
    // The trace names the terms so a failing case can be told apart.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.terms.join(u'|').toStdString());
        EXPECT_EQ(namesOf(store().searchByFileNameTerms(test.terms, test.filters, test.limit, test.order)),
                  test.expected);
    }
}

TEST_F(FallbacksTest, FileNameResultsCarryTheDocumentRowAndNothingElse)
{
    const DocumentRecord document =
        storedAt(QStringLiteral("b"), QStringLiteral("Lease.pdf"), QStringLiteral("lease text"), 1'700'000'123.5);
    // Every field comes from the stored row; fileType is "PDF" for Lease.pdf, and snippet, rank
    // and OCR expression stay empty.
    const QList<SearchResult> results = store().searchByFileNameTerms(
        {QStringLiteral("lease")}, SearchResultFilters::empty, 10, ResultSortOrder::relevance());
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.front().id, *document.id);
    EXPECT_EQ(results.front().path, document.path);
    EXPECT_EQ(results.front().fileType, QStringLiteral("PDF"));
    EXPECT_EQ(results.front().modifiedAt, 1'700'000'123.5);
    EXPECT_EQ(results.front().size, document.size);
    EXPECT_TRUE(results.front().snippet.isEmpty());
    EXPECT_EQ(results.front().rank, std::nullopt);
    EXPECT_EQ(results.front().ocrMatchExpression, std::nullopt);
}

class OCRFallbackTest : public FallbacksTest {
protected:
    // Built once per test; expression dereferences the optional, so this plan has to be one that
    // OCRSearch gives an expression for.
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("settlement agreement"));
    const QString expression = *OCRSearch::expression(plan);
};

TEST_F(OCRFallbackTest, FindsMisreadScansOfOCRTypesOnlyWithExcerptAndExpression)
{
    // Of the five documents only the indexed PDF and PNG are expected: memo.docx is not an OCR
    // type, broken.pdf failed extraction, and noise.pdf is not expected either.
    const DocumentRecord scan =
        storedAt(QStringLiteral("c"), QStringLiteral("scan.pdf"), QStringLiteral("the sett1ement agreement is signed"));
    const DocumentRecord photo =
        storedAt(QStringLiteral("c"), QStringLiteral("photo.PNG"), QStringLiteral("agreement on the sett1ement"));
    storedAt(QStringLiteral("c"), QStringLiteral("memo.docx"), QStringLiteral("the sett1ement agreement"));
    storedAt(QStringLiteral("c"), QStringLiteral("noise.pdf"), QStringLiteral("sett1ement agrecment"));
    storedAt(QStringLiteral("c"), QStringLiteral("broken.pdf"), QStringLiteral("the sett1ement agreement"), 1,
             ExtractionStatus::failed);

    QList<SearchResult> results = store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 10s);
    // The fallback's own order is not under test, so results are sorted by id before comparing.
    std::sort(results.begin(), results.end(), [](const SearchResult &a, const SearchResult &b) { return a.id < b.id; });
    EXPECT_EQ(namesOf(results), (QStringList{QStringLiteral("scan.pdf"), QStringLiteral("photo.PNG")}));
    for (const SearchResult &result : results) {
        EXPECT_EQ(result.ocrMatchExpression, expression);
        // The excerpt shows the misread word as it is stored in the text.
        EXPECT_TRUE(result.snippet.contains(QStringLiteral("sett1e"))) << result.snippet.toStdString();
        EXPECT_EQ(result.rank, std::nullopt);
    }

    // Excluded ids drop their documents, and an id with no document, like 999, is ignored.
    EXPECT_EQ(namesOf(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {*scan.id, 999}, 10s)),
              QStringList{QStringLiteral("photo.PNG")});
    SearchResultFilters pdfOnly;
    // The type filter matches regardless of case: "pdf" keeps scan.pdf and drops photo.PNG.
    pdfOnly.typeFilters = {QStringLiteral("pdf")};
    EXPECT_EQ(namesOf(store().ocrFallbackSearch(plan, pdfOnly, {}, 10s)), QStringList{QStringLiteral("scan.pdf")});
    EXPECT_TRUE(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {*scan.id, *photo.id}, 10s).isEmpty());
    // A plan without misreadings to try has no expression and runs nothing.
    EXPECT_TRUE(store()
                    .ocrFallbackSearch(SearchQueryPlan::make(QStringLiteral("settlement OR agreement")),
                                       SearchResultFilters::empty, {}, 10s)
                    .isEmpty());
}

TEST_F(OCRFallbackTest, MoreThanTwentyMatchesGiveNothing)
{
    QStringList names;
    for (int index = 0; index < 21; ++index)
        names.append(QStringLiteral("scan%1.pdf").arg(index));
    // 21 documents with the same misread text, each in its own indexed folder.
    storeBatch(QStringLiteral("many"), names, QStringLiteral("sett1ement agreement"));
    // Past twenty matches the fallback gives up and returns nothing instead of a partial list.
    EXPECT_TRUE(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 10s).isEmpty());

    // Removing the document under /root/many/0 leaves exactly 20, and all of them are returned, so
    // 20 is still allowed.
    store().deleteDocuments(QStringLiteral("/root/many/0"));
    EXPECT_EQ(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 10s).size(), 20);
}

TEST_F(OCRFallbackTest, SpentBudgetGivesNothingButCancellationPassesThrough)
{
    storedAt(QStringLiteral("d"), QStringLiteral("scan.pdf"), QStringLiteral("sett1ement agreement"));
    // Shows the document is found with time to spare, so the empty results below come from the
    // budget alone.
    ASSERT_EQ(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 10s).size(), 1);

    // A tiny, a zero and a negative budget all give an empty list without throwing.
    for (const std::chrono::nanoseconds budget : {std::chrono::nanoseconds(1ns), std::chrono::nanoseconds(0ns),
                                                  std::chrono::nanoseconds(-1s)})
        EXPECT_TRUE(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, budget).isEmpty());

    const CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 10s), CancellationError);
    // Even with no budget left, cancellation is still checked and throws rather than being treated
    // as a spent budget.
    EXPECT_THROW(store().ocrFallbackSearch(plan, SearchResultFilters::empty, {}, 0ns), CancellationError);
}

class ShortNameTest : public FallbacksTest {
protected:
    // Two file names offer three-letter words, ABC and XYZ, next to "lease", while "abe" appears
    // only in the memo's text.
    void SetUp() override
    {
        storedAt(QStringLiteral("e"), QStringLiteral("ABC lease renewal.pdf"), QStringLiteral("rent and deposit"));
        storedAt(QStringLiteral("e"), QStringLiteral("XYZ lease.pdf"), QStringLiteral("rent"));
        storedAt(QStringLiteral("e"), QStringLiteral("Tax memo.docx"), QStringLiteral("rent for abe"));
    }

    std::optional<QString> correction(const QString &word, const QStringList &anchors,
                                      const SearchResultFilters &filters = SearchResultFilters::empty)
    {
        // A generous budget: these cases are about the answer, not the deadline.
        return store().shortNameCorrection(word, anchors, filters, 10s);
    }
};

TEST_F(ShortNameTest, ReplacesAnUnknownThreeLetterWordFromMatchingFileNames)
{
    const QString lease = QStringLiteral("lease");
    struct Case {
        QString word;
        QStringList anchors;
        std::optional<QString> expected;
    };
    // "abd" is one edit from ABC in ABC lease renewal.pdf and "xyq" one from XYZ, while "qqq" is
    // near neither; the answer keeps the file name's spelling, upper case included. Only words of
    // exactly three letters are tried, and no anchors, or four copies of a good one, give nothing.
    const std::vector<Case> cases = {
        {QStringLiteral("abd"), {lease}, QStringLiteral("ABC")},
        {QStringLiteral("abd"), {QStringLiteral("Leases"), QStringLiteral("renewal")}, QStringLiteral("ABC")},
        // Quotation marks inside an anchor stay inside its FTS5 string.
        {QStringLiteral("abd"), {QStringLiteral("\"lease\"")}, QStringLiteral("ABC")},
        // A word the index knows, here from a document's text, is left alone even though
        // a file name holds a word one edit away.
        {QStringLiteral("abe"), {lease}, std::nullopt},
        {QStringLiteral("ABE"), {lease}, std::nullopt},
        // Every anchor must be known to the index.
        {QStringLiteral("abd"), {lease, QStringLiteral("sublet")}, std::nullopt},
        {QStringLiteral("ab"), {lease}, std::nullopt},
        {QStringLiteral("abde"), {lease}, std::nullopt},
        {QStringLiteral("abd"), {}, std::nullopt},
        {QStringLiteral("abd"), {lease, lease, lease, lease}, std::nullopt},
        {QStringLiteral("xyq"), {lease}, QStringLiteral("XYZ")},
        {QStringLiteral("qqq"), {lease}, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.word.toStdString() + " " + test.anchors.join(u' ').toStdString());
        EXPECT_EQ(correction(test.word, test.anchors), test.expected);
    }

    SearchResultFilters elsewhere;
    elsewhere.rootPathPrefix = QStringLiteral("/elsewhere");
    // A root filter that no stored document falls under leaves no candidate names.
    EXPECT_EQ(correction(QStringLiteral("abd"), {lease}, elsewhere), std::nullopt);
}

TEST_F(ShortNameTest, MoreThanSixtyFourCandidateNamesGiveNothing)
{
    // 63 more copies of "ABC lease.pdf", each in its own folder.
    storeBatch(QStringLiteral("many"), QStringList(63, QStringLiteral("ABC lease.pdf")), QStringLiteral("rent"));
    // With the two leases of the fixture: 65 names.
    EXPECT_EQ(correction(QStringLiteral("abd"), {QStringLiteral("lease")}), std::nullopt);

    // Without XYZ lease.pdf 64 names remain and the correction comes back, so 64 is the largest
    // count that still gets an answer.
    store().deleteDocuments(QStringLiteral("/root/e/XYZ lease.pdf"));
    EXPECT_EQ(correction(QStringLiteral("abd"), {QStringLiteral("lease")}), QStringLiteral("ABC"));
}

TEST_F(ShortNameTest, SpentBudgetGivesNothingButCancellationPassesThrough)
{
    // A spent budget gives nullopt, not an error.
    for (const std::chrono::nanoseconds budget : {std::chrono::nanoseconds(1ns), std::chrono::nanoseconds(0ns)}) {
        EXPECT_EQ(store().shortNameCorrection(QStringLiteral("abd"), {QStringLiteral("lease")},
                                              SearchResultFilters::empty, budget),
                  std::nullopt);
    }
    // The same request with time to spare does answer, so the nullopt above came from the budget.
    EXPECT_EQ(correction(QStringLiteral("abd"), {QStringLiteral("lease")}), QStringLiteral("ABC"));

    const CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    // Cancellation throws instead of yielding nullopt.
    EXPECT_THROW(correction(QStringLiteral("abd"), {QStringLiteral("lease")}), CancellationError);
}

}
