#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/ResultSortOrder.h"
#include "Model/SQLiteError.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SearchTextFolding.h"
#include "RawDatabase.h"
#include "SearchCorpus.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <QDateTime>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr double day = SearchCorpus::secondsPerDay;

double now()
{
    return static_cast<double>(QDateTime::currentSecsSinceEpoch());
}

QStringList fileNames(const QList<SearchResult> &results)
{
    QStringList names;
    for (const SearchResult &result : results)
        names.append(result.fileName);
    return names;
}

QList<qint64> ids(const QList<SearchResult> &results)
{
    QList<qint64> list;
    for (const SearchResult &result : results)
        list.append(result.id);
    return list;
}

// A write store that fills the database and a read-only store that searches it, as the
// application runs them.
class SearchStoreTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    SQLiteIndexStore &writer()
    {
        if (!m_writer)
            m_writer = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        return *m_writer;
    }
    SQLiteIndexStore &searcher()
    {
        writer();
        if (!m_searcher)
            m_searcher = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        return *m_searcher;
    }
    const RawDatabase &raw()
    {
        writer();
        if (!m_raw)
            m_raw = std::make_unique<RawDatabase>(databasePath());
        return *m_raw;
    }
    void add(const QString &fileName, const QString &text, double modifiedAt, qint64 size = 1000)
    {
        DocumentRecord document = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/") + fileName);
        document.modifiedAt = modifiedAt;
        document.size = size;
        writer().apply({upsertOf(document, text)});
    }
    QList<SearchResult> search(const QString &query, const ResultSortOrder &order = ResultSortOrder::relevance(),
                               const SearchResultFilters &filters = {}, qint64 limit = 50, qint64 offset = 0,
                               bool includeSnippet = false)
    {
        return searcher().search(SearchQueryPlan::make(query), filters, limit, offset, includeSnippet, order);
    }

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_writer;
    std::unique_ptr<SQLiteIndexStore> m_searcher;
    std::unique_ptr<RawDatabase> m_raw;
};

TEST_F(SearchStoreTest, MembershipIsReusedUntilTheContentVersionMoves)
{
    add(QStringLiteral("Lease Zoë.txt"), QStringLiteral("Zoë signed the lease in Zürich."), now());
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("lease"));
    const auto total = [&] {
        return searcher().booleanSearchBundle(plan, {}, {}, 10, false, ResultSortOrder::relevance()).total;
    };
    ASSERT_EQ(total(), 1);

    // A write moves the version, so the next search evaluates the query again.
    add(QStringLiteral("Lease José.txt"), QStringLiteral("José keeps the lease."), now());
    EXPECT_EQ(total(), 2);

    // With the version put back by hand, the stored membership still stands for the query:
    // the third lease is not seen until the version moves again.
    const qint64 version = raw().integer(QStringLiteral("SELECT version FROM search_content_version;"));
    add(QStringLiteral("Lease Łukasz.txt"), QStringLiteral("Łukasz renewed the lease."), now());
    raw().execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version));
    EXPECT_EQ(total(), 2);
    EXPECT_EQ(searcher().countSearchResults(plan, {}), 3) << "counting alone reads the full-text query itself";
    raw().execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version + 1));
    EXPECT_EQ(total(), 3);

    // Without a version row the version reads as 0 and searches still answer.
    raw().execute(QStringLiteral("DELETE FROM search_content_version;"));
    EXPECT_EQ(total(), 3);
    EXPECT_EQ(search(QStringLiteral("renewed")).size(), 1);
    EXPECT_EQ(total(), 3);
}

TEST_F(SearchStoreTest, ReadAheadFactsServeTheFirstSearchUntilTheContentVersionMoves)
{
    add(QStringLiteral("Lease Zoë.txt"), QStringLiteral("Zoë signed the lease."), now());
    const auto names = [&] {
        QStringList found = fileNames(searcher()
                                          .booleanSearchBundle(SearchQueryPlan::make(QStringLiteral("lease")), {}, {},
                                                               10, false, ResultSortOrder::relevance())
                                          .page);
        found.sort();
        return found;
    };
    searcher().prepareSearches();

    // A row changed behind the version's back: the search answers from the facts read
    // ahead, which it does not read again, until the version moves.
    const qint64 version = raw().integer(QStringLiteral("SELECT version FROM search_content_version;"));
    raw().execute(QStringLiteral("UPDATE documents SET file_name = 'Lease Zoe.txt';"));
    raw().execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version));
    EXPECT_EQ(names(), QStringList {QStringLiteral("Lease Zoë.txt")});
    raw().execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version + 1));
    EXPECT_EQ(names(), QStringList {QStringLiteral("Lease Zoe.txt")});

    // A later read-ahead brings the facts to the version as the search would.
    add(QStringLiteral("Lease José.txt"), QStringLiteral("José keeps the lease."), now());
    searcher().prepareSearches();
    EXPECT_EQ(names(), (QStringList {QStringLiteral("Lease José.txt"), QStringLiteral("Lease Zoe.txt")}));
}

TEST_F(SearchStoreTest, CancelledReadAheadLeavesTheReadToTheFirstSearch)
{
    add(QStringLiteral("Lease Zoë.txt"), QStringLiteral("Zoë signed the lease."), now());
    {
        const CancellationSource source;
        source.cancel();
        const CancellationTokenScope scope(source.token());
        EXPECT_THROW(searcher().prepareSearches(), CancellationError);
    }
    // Had the cancelled read been taken as done, the search would show the stale row.
    const qint64 version = raw().integer(QStringLiteral("SELECT version FROM search_content_version;"));
    raw().execute(QStringLiteral("UPDATE documents SET file_name = 'Lease Zoe.txt';"));
    raw().execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version));
    const BooleanSearchBundle bundle = searcher().booleanSearchBundle(
        SearchQueryPlan::make(QStringLiteral("lease")), {}, {}, 10, false, ResultSortOrder::relevance());
    ASSERT_EQ(bundle.total, 1);
    EXPECT_EQ(bundle.page.front().fileName, QStringLiteral("Lease Zoe.txt"));
}

// The read-ahead reads the facts a part at a time and lets the store go between parts. A
// search typed after its first part answers while the read-ahead still holds there: it
// reads the parts left itself, and leaves nothing for the read-ahead to read. Whoever
// reads the last part, writes between the parts (to rows of the part read and of those
// left, a row gone, rows added) show as they do in a store that read every row at once.
TEST_F(SearchStoreTest, ASearchDuringTheReadAheadTakesOverWithTheRowsOfAReadAtOnce)
{
    const double t = now();
    const auto document = [&](int number, const QString &type) {
        DocumentRecord record
            = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/Lease %1.txt").arg(number));
        record.fileType = type;
        record.modifiedAt = t - (number % 50) * day - 0.5 * day;
        record.size = 1000 + number;
        return record;
    };
    QList<IndexPersistenceOperation> batch;
    for (int number = 0; number < 600; ++number)
        batch.append(upsertOf(document(number, number % 3 == 0 ? QStringLiteral("PDF") : QStringLiteral("TXT")),
                              QStringLiteral("The lease of flat %1, signed in Zürich.").arg(number)));
    writer().apply(batch);
    const auto writeBetweenParts = [&](int round) {
        const int base = 1000 * (round + 1);
        QList<IndexPersistenceOperation> writes;
        // Rows of the first part: one retyped and dated anew, one gone.
        DocumentRecord changed = document(10 + round, QStringLiteral("DOCX"));
        changed.modifiedAt = t - 3 * day;
        changed.size = 77 + round;
        writes.append(upsertOf(changed, QStringLiteral("The lease, amended.")));
        writes.append(IndexPersistenceOperation::deletePath(document(20 + round, QStringLiteral("TXT")).path));
        // Rows of the parts left, and new rows, one of them not searchable.
        DocumentRecord later = document(450 + round, QStringLiteral("TXT"));
        later.modifiedAt = t - 2 * day;
        writes.append(upsertOf(later, QStringLiteral("The lease of the garden flat.")));
        writes.append(IndexPersistenceOperation::deletePath(document(500 + round, QStringLiteral("TXT")).path));
        writes.append(upsertOf(document(base, QStringLiteral("PDF")), QStringLiteral("A new lease.")));
        DocumentRecord failed = document(base + 1, QStringLiteral("TXT"));
        failed.extractionStatus = ExtractionStatus::failed;
        writes.append(upsertOf(failed, QStringLiteral("lease")));
        writer().apply(writes);
    };
    const auto bundles = [](SQLiteIndexStore &store) {
        SearchResultFilters pdf;
        pdf.typeFilters = {QStringLiteral("pdf")};
        SearchResultFilters recent;
        recent.dateFrom = now() - 10 * day;
        std::vector<BooleanSearchBundle> made;
        for (const SearchResultFilters &filters : {SearchResultFilters {}, pdf, recent}) {
            for (const ResultSortOrder &order : {ResultSortOrder::relevance(), ResultSortOrder::name(true)})
                made.push_back(store.booleanSearchBundle(SearchQueryPlan::make(QStringLiteral("lease")), filters,
                                                         filters, 1000, false, order));
        }
        return made;
    };

    for (const bool searchDuring : {true, false}) {
        SCOPED_TRACE(searchDuring ? "a search during the read-ahead" : "the read-ahead alone");
        const int round = searchDuring ? 0 : 2;
        SQLiteIndexStore store(databasePath(), true);
        // Parts of 100 rows.
        store.setDocumentsPerReadRange(50);
        std::mutex mutex;
        std::condition_variable moved;
        int partsRead = 0;
        int partsReleased = 0;
        bool holding = false;
        // The read-ahead holds after each part until the test lets it go on.
        store.setBetweenReadAheadParts([&] {
            std::unique_lock lock(mutex);
            ++partsRead;
            holding = true;
            moved.notify_all();
            moved.wait_for(lock, std::chrono::minutes(1), [&] { return partsReleased >= partsRead; });
            holding = false;
        });
        const auto holdsAfter = [&](int parts) {
            std::unique_lock lock(mutex);
            return moved.wait_for(lock, std::chrono::minutes(1), [&] { return partsRead == parts; });
        };
        const auto release = [&](int parts) {
            const std::lock_guard lock(mutex);
            partsReleased = parts;
            moved.notify_all();
        };
        std::thread ahead([&] { store.prepareSearches(); });
        EXPECT_TRUE(holdsAfter(1));
        writeBetweenParts(round);
        if (searchDuring) {
            const std::vector<BooleanSearchBundle> during = bundles(store);
            bool answeredWhileHeld = false;
            {
                const std::lock_guard lock(mutex);
                answeredWhileHeld = holding && partsRead == 1;
            }
            release(std::numeric_limits<int>::max());
            ahead.join();
            EXPECT_TRUE(answeredWhileHeld);
            EXPECT_EQ(partsRead, 1) << "the search left parts to the read-ahead";
            SQLiteIndexStore readAtOnce(databasePath(), true);
            EXPECT_EQ(during, bundles(readAtOnce));
        } else {
            release(1);
            EXPECT_TRUE(holdsAfter(2));
            writeBetweenParts(round + 1);
            release(std::numeric_limits<int>::max());
            ahead.join();
            EXPECT_GT(partsRead, 2);
        }
        SQLiteIndexStore readAtOnce(databasePath(), true);
        EXPECT_EQ(bundles(store), bundles(readAtOnce));
    }
}

TEST_F(SearchStoreTest, UpsertChangingOnlyTheTextMovesTheContentVersion)
{
    // Same name, type, size, date and indexing time: no document column the version's
    // triggers watch changes, so only the write of the text itself can move the version.
    const double modifiedAt = now() - 3 * day;
    add(QStringLiteral("Brief.txt"), QStringLiteral("The tenant pays the rent in Malmö."), modifiedAt);
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("rent"));
    const auto bundle = [&] {
        return searcher().booleanSearchBundle(plan, {}, {}, 10, true, ResultSortOrder::relevance());
    };
    ASSERT_EQ(bundle().total, 1);
    const qint64 version = raw().integer(QStringLiteral("SELECT version FROM search_content_version;"));

    add(QStringLiteral("Brief.txt"), QStringLiteral("The tenant left; the rent is paid twice."), modifiedAt);
    EXPECT_GT(raw().integer(QStringLiteral("SELECT version FROM search_content_version;")), version);
    const BooleanSearchBundle second = bundle();
    ASSERT_EQ(second.page.size(), 1);
    EXPECT_TRUE(second.page.front().snippet.contains(QStringLiteral("twice")))
        << qPrintable(second.page.front().snippet);

    add(QStringLiteral("Brief.txt"), QStringLiteral("The tenant moved out."), modifiedAt);
    EXPECT_EQ(bundle().total, 0);
}

TEST_F(SearchStoreTest, SetQueriesDifferingOnlyInBindingOrderDoNotShareMembership)
{
    add(QStringLiteral("a.pdf"), QStringLiteral("alpha"), now());
    add(QStringLiteral("b.txt"), QStringLiteral("beta"), now());
    SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("alpha"));
    plan.setQuery = {QStringLiteral("SELECT id FROM documents WHERE file_type = ? AND ? = 'x'"),
                     {QStringLiteral("PDF"), QStringLiteral("x")}};
    EXPECT_EQ(searcher().booleanSearchBundle(plan, {}, {}, 10, false, ResultSortOrder::relevance()).total, 1);
    plan.setQuery.bindings = QStringList {QStringLiteral("x"), QStringLiteral("PDF")};
    EXPECT_EQ(searcher().booleanSearchBundle(plan, {}, {}, 10, false, ResultSortOrder::relevance()).total, 0);
}

TEST_F(SearchStoreTest, FailedFillRaisesAndTheNextSearchFillsAgain)
{
    add(QStringLiteral("a.txt"), QStringLiteral("alpha"), now());
    const SearchQueryPlan good = SearchQueryPlan::make(QStringLiteral("alpha"));
    ASSERT_EQ(searcher().booleanSearchBundle(good, {}, {}, 10, false, ResultSortOrder::relevance()).total, 1);

    SearchQueryPlan broken = good;
    broken.setQuery = {QStringLiteral("SELECT id FROM no_such_table"), {}};
    EXPECT_THROW(searcher().booleanSearchBundle(broken, {}, {}, 10, false, ResultSortOrder::relevance()),
                 SQLiteError);
    EXPECT_THROW(searcher().search(broken, {}, 10, 0, false, ResultSortOrder::relevance()), SQLiteError);

    add(QStringLiteral("b.txt"), QStringLiteral("alpha again"), now());
    EXPECT_EQ(searcher().booleanSearchBundle(good, {}, {}, 10, false, ResultSortOrder::relevance()).total, 2);
}

TEST_F(SearchStoreTest, CancelledBundleRunsNothing)
{
    add(QStringLiteral("a.txt"), QStringLiteral("alpha"), now());
    const CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(searcher().booleanSearchBundle(SearchQueryPlan::make(QStringLiteral("alpha")), {}, {}, 10, false,
                                                ResultSortOrder::relevance()),
                 CancellationError);
}

TEST_F(SearchStoreTest, FiltersNarrowCountsAndTypesAsDesigned)
{
    const double t = now();
    add(QStringLiteral("Budget 2024.pdf"), QStringLiteral("budget for Malmö"), t - 10 * day);
    add(QStringLiteral("Budget notes.txt"), QStringLiteral("budget notes"), t - 20 * day);
    add(QStringLiteral("Budget sheet.XLSX"), QStringLiteral("budget sheet"), t - 30 * day);
    add(QStringLiteral("Budget 50%_off.pdf"), QStringLiteral("budget discount"), t - 40 * day);
    add(QStringLiteral("Minutes.pdf"), QStringLiteral("no money words here"), t);
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("budget"));

    SearchResultFilters pdfOnly;
    pdfOnly.typeFilters = {QStringLiteral("PDF")};
    SearchResultFilters notText;
    notText.excludedFileTypes = {QStringLiteral("TXT")};
    notText.typeFilters = {QStringLiteral("pdf")};
    SearchResultFilters recent;
    recent.dateFrom = t - 25 * day;
    SearchResultFilters literal;
    literal.fileNameTerms = {QStringLiteral("50%_")};
    SearchResultFilters nothing;
    nothing.allowedFileTypes = {SearchResultFilters::noMatchingFileType()};

    struct Case {
        const char *name;
        SearchResultFilters filters;
        qint64 count;
        QStringList types;
        QHash<QString, qint64> counts;
    };
    const QList<Case> cases {
        {"no filters", {}, 4, {"PDF", "TXT", "XLSX"}, {{"PDF", 2}, {"TXT", 1}, {"XLSX", 1}}},
        {"type choice ignored by the type list", pdfOnly, 2, {"PDF", "TXT", "XLSX"}, {{"PDF", 2}}},
        {"excluded types honoured everywhere", notText, 2, {"PDF", "XLSX"}, {{"PDF", 2}}},
        {"date from", recent, 2, {"PDF", "TXT"}, {{"PDF", 1}, {"TXT", 1}}},
        {"percent and underscore match literally", literal, 1, {"PDF"}, {{"PDF", 1}}},
        {"empty intersection", nothing, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searcher().countSearchResults(plan, c.filters), c.count);
        EXPECT_EQ(searcher().availableFileTypes(plan, c.filters), c.types);
        EXPECT_EQ(searcher().fileTypeCounts(plan, c.filters), c.counts);
        const BooleanSearchBundle bundle
            = searcher().booleanSearchBundle(plan, c.filters, c.filters, 10, false, ResultSortOrder::relevance());
        EXPECT_EQ(bundle.total, c.count);
        EXPECT_EQ(bundle.availableFileTypes, c.types);
        EXPECT_EQ(bundle.fileTypeCounts, c.counts);
        EXPECT_EQ(bundle.page.size(), c.count);
    }

    // Without a plan the listing covers every indexed document.
    EXPECT_EQ(searcher().fileTypeCounts(std::nullopt, {}),
              (QHash<QString, qint64> {{"PDF", 3}, {"TXT", 1}, {"XLSX", 1}}));
    EXPECT_EQ(searcher().availableFileTypes(std::nullopt, pdfOnly), (QStringList {"PDF", "TXT", "XLSX"}));

    // The bundle takes its counts per type from the facet filters, its page from the others.
    const BooleanSearchBundle split
        = searcher().booleanSearchBundle(plan, pdfOnly, {}, 10, false, ResultSortOrder::name(true));
    EXPECT_EQ(split.total, 2);
    EXPECT_EQ(fileNames(split.page), (QStringList {"Budget 2024.pdf", "Budget 50%_off.pdf"}));
    EXPECT_EQ(split.fileTypeCounts, (QHash<QString, qint64> {{"PDF", 2}, {"TXT", 1}, {"XLSX", 1}}));
}

// The bundle answers its count, type list and per-type counts from one grouping of the
// matches where the filters allow it; the figures must be those of the separate calls.
TEST_F(SearchStoreTest, BundleFiguresAgreeWithTheSeparateCalls)
{
    // Types spelt in two cases, an empty one, and one that sorts before letters without
    // regard to case but after them byte by byte.
    const std::pair<const char *, const char *> files[] {
        {"a.pdf", "pdf"}, {"b.PDF", "PDF"}, {"c.zip", "Zip"}, {"d.x", "_x"}, {"e", ""}, {"f.md", "md"}};
    for (const auto &[name, type] : files) {
        DocumentRecord document = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/") + name);
        document.fileType = QString::fromLatin1(type);
        writer().apply({upsertOf(document, QStringLiteral("contract terms"))});
    }
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("contract"));

    SearchResultFilters allowed;
    allowed.allowedFileTypes = {QStringLiteral("pdf"), QStringLiteral("zip"), QStringLiteral("")};
    SearchResultFilters chosen;
    chosen.typeFilters = {QStringLiteral("PDF")};
    SearchResultFilters withoutMarkdown;
    withoutMarkdown.excludedFileTypes = {QStringLiteral("md")};
    struct Case {
        const char *name;
        SearchResultFilters result;
        SearchResultFilters facet;
    };
    const QList<Case> cases {
        {"no filters", {}, {}},
        {"allowed types narrow the page, not the facets", allowed, {}},
        {"a type choice", chosen, chosen},
        {"a type choice with other facets", chosen, withoutMarkdown},
        {"an exclusion on both", withoutMarkdown, withoutMarkdown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BooleanSearchBundle bundle
            = searcher().booleanSearchBundle(plan, c.result, c.facet, 10, true, ResultSortOrder::relevance());
        EXPECT_EQ(bundle.total, searcher().countSearchResults(plan, c.result));
        EXPECT_EQ(bundle.availableFileTypes, searcher().availableFileTypes(plan, c.result));
        EXPECT_EQ(bundle.fileTypeCounts, searcher().fileTypeCounts(plan, c.facet));
        EXPECT_EQ(bundle.page.size(), bundle.total);
    }

    const BooleanSearchBundle all = searcher().booleanSearchBundle(plan, {}, {}, 10, false, ResultSortOrder::relevance());
    EXPECT_EQ(all.total, 6);
    EXPECT_EQ(all.availableFileTypes, (QStringList {"", "_X", "MD", "PDF", "ZIP"}));
    EXPECT_EQ(all.fileTypeCounts, (QHash<QString, qint64> {{"_X", 1}, {"MD", 1}, {"PDF", 2}, {"ZIP", 1}}));
}

TEST_F(SearchStoreTest, SortOrdersPageInSQL)
{
    const double t = now();
    add(QStringLiteral("beta.txt"), QStringLiteral("report"), t - 1 * day, 300);
    add(QStringLiteral("Alpha.pdf"), QStringLiteral("report"), t - 3 * day, 100);
    add(QStringLiteral("gamma.md"), QStringLiteral("report"), t - 2 * day, 300);
    add(QStringLiteral("delta.PDF"), QStringLiteral("report"), t - 4 * day, 200);

    struct Case {
        ResultSortOrder order;
        qint64 limit;
        qint64 offset;
        QStringList expected;
    };
    const QList<Case> cases {
        {ResultSortOrder::name(true), 10, 0, {"Alpha.pdf", "beta.txt", "delta.PDF", "gamma.md"}},
        {ResultSortOrder::name(false), 2, 1, {"delta.PDF", "beta.txt"}},
        {ResultSortOrder::date(true), 10, 0, {"delta.PDF", "Alpha.pdf", "gamma.md", "beta.txt"}},
        {ResultSortOrder::date(false), 1, 0, {"beta.txt"}},
        {ResultSortOrder::size(false), 10, 0, {"beta.txt", "gamma.md", "delta.PDF", "Alpha.pdf"}},
        {ResultSortOrder::size(true), 10, 2, {"beta.txt", "gamma.md"}},
        {ResultSortOrder::type(true), 10, 0, {"gamma.md", "Alpha.pdf", "delta.PDF", "beta.txt"}},
        {ResultSortOrder::type(false), -5, 0, {}},
        {ResultSortOrder::date(false), 2, -3, {"beta.txt", "gamma.md"}},
        {ResultSortOrder::name(true), 10, 4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.order.order.index() << " limit " << c.limit << " offset " << c.offset);
        EXPECT_EQ(fileNames(search(QStringLiteral("report"), c.order, {}, c.limit, c.offset)), c.expected);
    }
}

TEST_F(SearchStoreTest, RelevanceWeighsNamesWholeWordsVersionsAndRecency)
{
    const double t = now();
    // Equal names and texts but for the version word: signed, final, neutral, draft.
    add(QStringLiteral("Lease agreement draft.pdf"), QStringLiteral("The lease for the flat."), t - 1 * day);
    add(QStringLiteral("Lease agreement signed.pdf"), QStringLiteral("The lease for the flat."), t - 5 * day);
    add(QStringLiteral("Lease agreement copy.pdf"), QStringLiteral("The lease for the flat."), t - 2 * day);
    add(QStringLiteral("Lease agreement final.pdf"), QStringLiteral("The lease for the flat."), t - 4 * day);
    // The query as the whole name outranks every partial name.
    add(QStringLiteral("Lease.pdf"), QStringLiteral("Unrelated words only."), t - 400 * day);
    // Content only: a whole word beats a word that merely begins with the query.
    add(QStringLiteral("Notes 1.txt"), QStringLiteral("Leaseholders met on Tuesday."), t);
    add(QStringLiteral("Notes 2.txt"), QStringLiteral("The lease ends in May."), t - 300 * day);

    const QList<SearchResult> page = search(QStringLiteral("lease"));
    EXPECT_EQ(fileNames(page),
              (QStringList {"Lease.pdf", "Lease agreement signed.pdf", "Lease agreement final.pdf",
                            "Lease agreement copy.pdf", "Lease agreement draft.pdf", "Notes 2.txt", "Notes 1.txt"}));
    for (const SearchResult &result : page)
        EXPECT_TRUE(result.rank.has_value()) << result.fileName.toStdString();
}

TEST_F(SearchStoreTest, RecentDocumentsMoveAheadAmongEqualScores)
{
    const double t = now();
    // Pairs equal in every score; the recent one (3 days, multiplier 1.3) has the longer
    // text and so the weaker raw bm25 rank than the older one (60 days, 1.05).
    struct Case {
        const char *word;
        int recentPadding;
        int olderPadding;
        bool recentFirst;
    };
    // Close ranks: the boost reverses them. Far apart ranks: the older one stays ahead,
    // which a plain newest-first order would not give.
    const QList<Case> cases {{"invoice", 26, 20, true}, {"statement", 120, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // Names without the word, so that only the texts tell the two apart.
        const QString word = QString::fromLatin1(c.word);
        const auto text = [&](int padding) {
            return word + QStringLiteral(" for Reykjavík. ") + QStringLiteral("Paid. ").repeated(padding);
        };
        add(QString::number(c.recentPadding) + QStringLiteral("-recent.txt"), text(c.recentPadding), t - 3 * day);
        add(QString::number(c.olderPadding) + QStringLiteral("-older.txt"), text(c.olderPadding), t - 60 * day);
        const QList<SearchResult> page = search(word);
        ASSERT_EQ(page.size(), 2);
        ASSERT_TRUE(page[0].rank && page[1].rank);
        const bool recentAtTop = page[0].fileName.endsWith(QStringLiteral("-recent.txt"));
        const double recentRank = recentAtTop ? *page[0].rank : *page[1].rank;
        const double olderRank = recentAtTop ? *page[1].rank : *page[0].rank;
        ASSERT_LT(olderRank, recentRank);
        ASSERT_EQ(recentRank * 1.3 < olderRank * 1.05, c.recentFirst) << "the fixture must decide the case";
        EXPECT_EQ(recentAtTop, c.recentFirst);
    }

    // Equal in everything measured: newer first, and the larger id among equal dates.
    add(QStringLiteral("y1.txt"), QStringLiteral("Receipt from Kraków."), t - 500 * day);
    add(QStringLiteral("y2.txt"), QStringLiteral("Receipt from Kraków."), t - 500 * day);
    add(QStringLiteral("y3.txt"), QStringLiteral("Receipt from Kraków."), t - 400 * day);
    EXPECT_EQ(fileNames(search(QStringLiteral("receipt"))), (QStringList {"y3.txt", "y2.txt", "y1.txt"}));
}

TEST_F(SearchStoreTest, SnippetsPreferPassagesWithWholeWords)
{
    const double t = now();
    const QString filler = QStringLiteral(" Nothing of note happened in São Paulo that week.").repeated(12);
    add(QStringLiteral("Diary.txt"),
        QStringLiteral("Contractors began early.") + filler + QStringLiteral(" Amélie finally read the contract."),
        t);
    add(QStringLiteral("Other.txt"), QStringLiteral("Contractors arrived from Leeds."), t - day);

    const auto snippetOf = [](const QList<SearchResult> &results, const QString &fileName) {
        for (const SearchResult &result : results) {
            if (result.fileName == fileName)
                return result.snippet;
        }
        return QStringLiteral("<missing>");
    };
    for (const ResultSortOrder &order : {ResultSortOrder::relevance(), ResultSortOrder::name(true)}) {
        SCOPED_TRACE(order.order.index());
        const QList<SearchResult> results = search(QStringLiteral("contract"), order, {}, 10, 0, true);
        ASSERT_EQ(results.size(), 2);
        EXPECT_TRUE(snippetOf(results, QStringLiteral("Diary.txt")).contains(QStringLiteral("read the contract")))
            << snippetOf(results, QStringLiteral("Diary.txt")).toStdString();
        // No whole-word passage: the prefix passage's excerpt stays.
        EXPECT_TRUE(snippetOf(results, QStringLiteral("Other.txt")).contains(QStringLiteral("Contractors")));

        const QList<SearchResult> bare = search(QStringLiteral("contract"), order, {}, 10, 0, false);
        for (const SearchResult &result : bare)
            EXPECT_TRUE(result.snippet.isEmpty());
    }

    // Without a ranking expression there are no ranks and no excerpts; names and dates
    // still order the page.
    SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("contract"));
    plan.rankingExpression.reset();
    const QList<SearchResult> plain = searcher().search(plan, {}, 10, 0, true, ResultSortOrder::relevance());
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].fileName, QStringLiteral("Diary.txt"));
    for (const SearchResult &result : plain) {
        EXPECT_FALSE(result.rank.has_value());
        EXPECT_TRUE(result.snippet.isEmpty());
    }
}

TEST_F(SearchStoreTest, PrefixesReachingPastTheStemFindAndShowTheirWords)
{
    // The index holds "arbitration" and "negotiator" as "arbitr" and "negoti".
    const QString filler = QStringLiteral(" Nothing of note happened in Malmö that week.").repeated(12);
    add(QStringLiteral("Award.txt"), filler + QStringLiteral(" The arbitration clause binds both sides."), now());
    add(QStringLiteral("Talks.txt"), filler + QStringLiteral(" Our negotiator left early."), now() - day);

    const struct {
        const char *query;
        const char *fileName;
        const char *shown;
    } cases[] = {
        {"arbitra*", "Award.txt", "arbitration clause"},
        {"negotiat*", "Talks.txt", "negotiator left"},
        {"negotiat* Malmö", "Talks.txt", "negotiator left"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.query);
        const BooleanSearchBundle bundle = searcher().booleanSearchBundle(
            SearchQueryPlan::make(QString::fromUtf8(test.query)), {}, {}, 10, true, ResultSortOrder::relevance());
        ASSERT_EQ(bundle.page.size(), 1);
        EXPECT_EQ(bundle.page.front().fileName, QString::fromUtf8(test.fileName));
        EXPECT_TRUE(bundle.page.front().snippet.contains(QString::fromUtf8(test.shown)))
            << qPrintable(bundle.page.front().snippet);
    }
}

// The index keeps stems: "downloader" finds every document with "download" in any form.
// A word typed bare means that word as written (its case and marks aside): the documents
// that hold it lead, ahead of newer ones that hold only other forms of its stem many
// times, which bm25 and the recency boost alone would put first. A prefix keeps every
// form of the stem.
TEST_F(SearchStoreTest, AWordTypedBareLeadsWhereItIsWrittenSoNotWhereOnlyItsStemIs)
{
    const double t = now();
    const QString filler = QStringLiteral(" Nothing of note happened in Malmö that week.").repeated(12);
    add(QStringLiteral("Note 1.txt"), filler + QStringLiteral(" The downloader stopped."), t - 400 * day);
    add(QStringLiteral("Note 2.txt"), filler + QStringLiteral(" Its downloader-plugin failed."), t - 450 * day);
    add(QStringLiteral("Note 3.txt"), QStringLiteral("Downloads, downloading, downloaded downloads."), t - day);
    add(QStringLiteral("Note 4.txt"), QStringLiteral("A downloaderplugin, downloaderplugins."), t - day);
    add(QStringLiteral("Note 5.txt"), filler + QStringLiteral(" Meet me at the Café."), t - 400 * day);
    add(QStringLiteral("Note 6.txt"), QStringLiteral("Cafes, cafes and more cafes."), t - day);
    add(QStringLiteral("Note 7.txt"), filler + QStringLiteral(" The downloader in the CAFE."), t - 500 * day);
    add(QStringLiteral("Note 8.txt"), QStringLiteral("The downloader in cafés, downloads."), t - day);
    add(QStringLiteral("Note 9.txt"), QStringLiteral("Downloads, downloads at the café, downloads."), t - day);

    const struct {
        const char *query;
        QSet<QString> leading;
    } cases[] = {
        // Written so, also split from a longer word by a hyphen; not inside a longer token.
        {"downloader", {"Note 1.txt", "Note 2.txt", "Note 7.txt", "Note 8.txt"}},
        {"DOWNLOADER", {"Note 1.txt", "Note 2.txt", "Note 7.txt", "Note 8.txt"}},
        {"cafe", {"Note 5.txt", "Note 7.txt", "Note 9.txt"}},
        {"CAFÉ", {"Note 5.txt", "Note 7.txt", "Note 9.txt"}},
        {"downloader cafe", {"Note 7.txt"}},
        {"downloader café*", {"Note 7.txt", "Note 8.txt"}},
        // A prefix: every form of the stem counts, and the newer documents that hold many
        // of them lead. A phrase finds only the documents whose text holds it as written.
        {"downloader*", {"Note 3.txt", "Note 8.txt", "Note 9.txt"}},
        {"\"downloader\"", {"Note 1.txt", "Note 2.txt", "Note 7.txt", "Note 8.txt"}},
        {"\"cafe\"", {"Note 6.txt", "Note 8.txt", "Note 9.txt"}},
    };
    SQLiteIndexStore designed(databasePath(), true);
    designed.setSearchesAsDesigned(true);
    for (SQLiteIndexStore *store : {&searcher(), &designed}) {
        SCOPED_TRACE(store == &designed ? "designed" : "held");
        for (const auto &test : cases) {
            SCOPED_TRACE(test.query);
            const BooleanSearchBundle bundle
                = store->booleanSearchBundle(SearchQueryPlan::make(QString::fromUtf8(test.query)), {}, {}, 10, true,
                                             ResultSortOrder::relevance());
            ASSERT_GE(bundle.page.size(), test.leading.size());
            const QStringList leading = fileNames(bundle.page.first(test.leading.size()));
            EXPECT_EQ(QSet<QString>(leading.cbegin(), leading.cend()), test.leading)
                << leading.join(u", ").toStdString();
        }
    }
}

TEST_F(SearchStoreTest, SendersAndRecipientsOfMessageFilesAnswerAlikeOnEveryPath)
{
    const double t = now();
    add(QStringLiteral("eyes.eml"),
        QStringLiteral("Subject: Eyes From: Jane Dawson <jane@example.com> To: Bob <bob@example.com> "
                       "Date: Mon, 1 Jan 2024 09:00:00 +0000 The unblinking owl."),
        t - day);
    add(QStringLiteral("reply.eml"),
        QStringLiteral("Subject: Re: Eyes From: Bob <bob@example.com> To: Erin <erin@example.com> "
                       "Date: Tue, 2 Jan 2024 09:00:00 +0000 -----Original Message----- From: Jane Dawson To: Bob "
                       "The unblinking owl."),
        t);
    add(QStringLiteral("notes.txt"), QStringLiteral("From: Jane Dawson <jane@example.com> unblinking"), t);

    const struct {
        std::optional<QString> query;
        QStringList from;
        QStringList to;
        QSet<QString> rows;
    } cases[] = {
        {std::nullopt, {QStringLiteral("dawson")}, {}, {QStringLiteral("eyes.eml")}},
        {QStringLiteral("unblinking"), {QStringLiteral("Dawson")}, {}, {QStringLiteral("eyes.eml")}},
        {QStringLiteral("unblinking"), {QStringLiteral("bob")}, {}, {QStringLiteral("reply.eml")}},
        {QStringLiteral("unblinking"), {}, {QStringLiteral("bob")}, {QStringLiteral("eyes.eml")}},
        {QStringLiteral("unblinking"), {QStringLiteral("bob")}, {QStringLiteral("bob")}, {}},
    };
    SQLiteIndexStore designed(databasePath(), true);
    designed.setSearchesAsDesigned(true);
    for (SQLiteIndexStore *store : {&searcher(), &designed}) {
        SCOPED_TRACE(store == &designed ? "designed" : "held");
        for (const auto &test : cases) {
            SCOPED_TRACE((test.query.value_or(QString()) + u' ' + test.from.join(u',') + QStringLiteral(" to ")
                          + test.to.join(u','))
                             .toStdString());
            const std::optional<SearchQueryPlan> words
                = test.query ? std::optional(SearchQueryPlan::make(*test.query)) : std::nullopt;
            const BooleanSearchBundle bundle = store->booleanSearchBundle(
                MessageHeaderSearch::plan(words, test.from, test.to), {}, {}, 10, true, ResultSortOrder::relevance());
            const QStringList names = fileNames(bundle.page);
            EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()), test.rows);
            EXPECT_EQ(bundle.total, test.rows.size());
        }
    }
}

TEST_F(SearchStoreTest, SendersAndRecipientsFollowEachMessageFileThroughItsRevisions)
{
    // A mailbox of a few thousand message files, with names inside and outside ASCII and
    // replies that quote the message before them.
    const char *const people[] = {"Jane Dawson <jane@example.com>", "Zoë Müller <zoe@beispiel.de>",
                                  "bob@example.com", "\"O’Brien, Siobhán\" <siobhan@example.ie>",
                                  "Erin Marsh <erin@example.com>", "李雷 <lei@example.cn>"};
    struct Message {
        QString path;
        QString sender;
        QStringList recipients;
    };
    std::vector<Message> messages;
    const auto write = [&](int from, int to, int seed, double indexedAt) {
        QList<IndexPersistenceOperation> batch;
        for (int index = from; index < to; ++index) {
            Message &message = messages[size_t(index)];
            const auto person = [&](int which) {
                return QString::fromUtf8(people[(index * 7 + seed * 3 + which) % 6]);
            };
            message.sender = person(0);
            message.recipients = {person(1) + QStringLiteral(", ") + person(2)};
            QString text = QStringLiteral("Subject: Matter %1 From: ").arg(index) + message.sender
                + QStringLiteral(" To: ") + message.recipients.front();
            if (index % 3 == 0) {
                message.recipients.append(person(3));
                text += QStringLiteral(" Cc: ") + person(3);
            }
            text += QStringLiteral(" Date: Mon, 1 Jan 2024 Thanks. -----Original Message----- From: ") + person(4)
                + QStringLiteral(" To: ") + person(5) + QStringLiteral(" The owls are not what they seem.");
            DocumentRecord document = documentAt(QStringLiteral("/home/ana"), message.path);
            document.lastIndexedAt = indexedAt;
            batch.append(upsertOf(document, text));
            if (batch.size() == 200 || index + 1 == to) {
                writer().apply(batch);
                batch.clear();
            }
        }
    };
    for (int index = 0; index < 3000; ++index) {
        const QLatin1StringView type = index % 4 ? QLatin1StringView("eml") : QLatin1StringView("emlx");
        messages.push_back({QStringLiteral("/home/ana/Mail/%1.%2").arg(index).arg(type), {}, {}});
    }
    write(0, 3000, 0, now());

    const auto expectAsWritten = [&](SQLiteIndexStore &store) {
        for (const char *typed : {"dawson", "MULLER", "o'brien", "example.com", "李", "erin"}) {
            const QString term = QString::fromUtf8(typed);
            for (const bool sender : {true, false}) {
                SCOPED_TRACE((sender ? "from:" : "to:") + term.toStdString());
                QSet<QString> expected;
                for (const Message &message : messages) {
                    const QStringList values = sender ? QStringList {message.sender} : message.recipients;
                    if (std::any_of(values.cbegin(), values.cend(), [&](const QString &value) {
                            return foldSearchText(value).contains(foldSearchText(term));
                        }))
                        expected.insert(message.path);
                }
                const BooleanSearchBundle bundle = store.booleanSearchBundle(
                    MessageHeaderSearch::plan(std::nullopt, sender ? QStringList {term} : QStringList {},
                                              sender ? QStringList {} : QStringList {term}),
                    {}, {}, 3000, false, ResultSortOrder::relevance());
                QSet<QString> found;
                for (const SearchResult &result : bundle.page)
                    found.insert(result.path);
                EXPECT_EQ(bundle.total, expected.size());
                EXPECT_EQ(found, expected);
            }
        }
    };
    SQLiteIndexStore designed(databasePath(), true);
    designed.setSearchesAsDesigned(true);
    // The first search of this one reads the headers in parts over its readers, however
    // many processors the machine has.
    SQLiteIndexStore inParts(databasePath(), true);
    inParts.setDocumentsPerReadRange(100);
    inParts.setReaderCount(4);
    std::vector<int> readsInParts;
    inParts.setAfterMessageHeadersReadInParts([&](int parts) { readsInParts.push_back(parts); });
    for (SQLiteIndexStore *store : {&searcher(), &designed, &inParts})
        expectAsWritten(*store);
    // A third of them indexed again with other people, while the same connections search.
    write(1000, 2000, 1, now() + 1);
    for (SQLiteIndexStore *store : {&searcher(), &designed, &inParts})
        expectAsWritten(*store);
    // Its connection's first search only; the later ones read what changed themselves.
    EXPECT_EQ(readsInParts, std::vector<int> {4});
}

// A search still running on a thread of its own when the application quits goes on after
// main() has returned, when the statics the searches made are destroyed: the statements it
// builds, the texts it tokenizes and the passages it cuts come from none of them.
TEST_F(SearchStoreTest, ASearchLeftRunningAfterMainReturnsFindsWhatItFoundBefore)
{
    add(QStringLiteral("owl.eml"),
        QStringLiteral("Subject: Owls From: Jane Dawson <jane@example.com> To: Bob <bob@example.com> "
                       "Date: Mon, 1 Jan 2024 09:00:00 +0000 The unblinking owl."),
        now());
    add(QStringLiteral("barn.eml"),
        QStringLiteral("Subject: Barn From: Bob <bob@example.com> To: Jane Dawson <jane@example.com> "
                       "Date: Mon, 1 Jan 2024 10:00:00 +0000 The owl in the barn."),
        now());

    QProcess late;
    late.start(QStringLiteral(MAROVI_LATE_SEARCH_PROCESS_EXECUTABLE), {databasePath()});
    ASSERT_TRUE(late.waitForStarted());
    // However long a loaded machine takes: the test's own time limit still stands.
    ASSERT_TRUE(late.waitForFinished(-1));
    const QList<QByteArray> lines = late.readAllStandardOutput().split('\n');
    EXPECT_EQ(late.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(late.exitCode(), 0) << late.readAllStandardError().toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("before: owl.eml|")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("barn.eml")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), "after" + lines[0].mid(int(qstrlen("before"))).toStdString());
}

// 2002 documents that all match the firm's name: the archive and, much older than the rest,
// a file named after the firm alone. The newest 2000 lie exactly at the threshold between
// the two rankings.
class LargeCorpusSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_newest = now();
        s_folder = std::make_unique<TemporaryFolder>();
        s_writer = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        s_writer->apply(SearchCorpus::documents(2001, s_newest));
        DocumentRecord namesake = documentAt(SearchCorpus::rootPath(), SearchCorpus::rootPath() + "/Hofstädter.pdf");
        namesake.modifiedAt = s_newest - 3000 * day;
        s_writer->apply({upsertOf(namesake, QStringLiteral("Founded by Hofstädter in Leeds."))});
        s_searcher = std::make_unique<SQLiteIndexStore>(databasePath(), true);
    }
    static void TearDownTestSuite()
    {
        s_searcher.reset();
        s_writer.reset();
        s_folder.reset();
    }
    static QString databasePath() { return s_folder->filePath(QStringLiteral("archive.sqlite3")); }
    static SQLiteIndexStore &searcher() { return *s_searcher; }
    static SearchQueryPlan firm() { return SearchQueryPlan::make(QStringLiteral("Hofstädter")); }
    // The newest `count` documents: numbers 0 to count - 1.
    static SearchResultFilters newest(int count)
    {
        SearchResultFilters filters;
        filters.dateFrom = s_newest - (count - 1) * day;
        return filters;
    }

    static inline double s_newest = 0;
    static inline std::unique_ptr<TemporaryFolder> s_folder;
    static inline std::unique_ptr<SQLiteIndexStore> s_writer;
    static inline std::unique_ptr<SQLiteIndexStore> s_searcher;
};

TEST_F(LargeCorpusSearchTest, TwoThousandMatchesAreRankedByBm25AndMoreByRecency)
{
    const BooleanSearchBundle ranked
        = searcher().booleanSearchBundle(firm(), newest(2000), {}, 30, false, ResultSortOrder::relevance());
    EXPECT_EQ(ranked.total, 2000);
    // The facet filters are empty: the counts per type cover the whole archive.
    qint64 faceted = 0;
    for (qint64 count : ranked.fileTypeCounts)
        faceted += count;
    EXPECT_EQ(faceted, 2002);
    ASSERT_EQ(ranked.page.size(), 30);
    for (const SearchResult &result : ranked.page)
        EXPECT_TRUE(result.rank.has_value());
    // The firm's own statements carry its name: they lead, newest first among equals.
    EXPECT_EQ(fileNames(ranked.page.first(4)),
              (QStringList {"Hofstädter & Søn statement 100000.pdf", "Hofstädter & Søn statement 100500.pdf",
                            "Hofstädter & Søn statement 101000.pdf", "Hofstädter & Søn statement 101500.pdf"}));

    const BooleanSearchBundle justOver
        = searcher().booleanSearchBundle(firm(), newest(2001), {}, 30, false, ResultSortOrder::relevance());
    EXPECT_EQ(justOver.total, 2001);
    ASSERT_EQ(justOver.page.size(), 30);
    for (const SearchResult &result : justOver.page)
        EXPECT_FALSE(result.rank.has_value());

    const BooleanSearchBundle recent
        = searcher().booleanSearchBundle(firm(), {}, {}, 30, false, ResultSortOrder::relevance());
    EXPECT_EQ(recent.total, 2002);
    ASSERT_EQ(recent.page.size(), 30);
    for (const SearchResult &result : recent.page)
        EXPECT_FALSE(result.rank.has_value());
    // The probe for the name finds the named files and ranks them, the oldest file first
    // by its name alone, before the newest documents of the recent listing.
    EXPECT_EQ(fileNames(recent.page.first(6)),
              (QStringList {"Hofstädter.pdf", "Hofstädter & Søn statement 100000.pdf",
                            "Hofstädter & Søn statement 100500.pdf", "Hofstädter & Søn statement 101000.pdf",
                            "Hofstädter & Søn statement 101500.pdf", "Hofstädter & Søn statement 102000.pdf"}));
    for (qsizetype i = 6; i + 1 < recent.page.size(); ++i)
        EXPECT_GT(recent.page[i].modifiedAt, recent.page[i + 1].modifiedAt);
    const QList<qint64> recentIDs = ids(recent.page);
    EXPECT_EQ(QSet<qint64>(recentIDs.cbegin(), recentIDs.cend()).size(), recent.page.size());
}

TEST_F(LargeCorpusSearchTest, EveryWayOfReadingTheMembersGivesTheSameSearch)
{
    // The membership is filled by one full-text match or by the set query as written, and
    // read through the facts kept with it or, once a filter reads the path, through the
    // document rows. A set query that is the compiled one with a trailing space, and a root
    // folder that holds every document, must change nothing.
    const auto everywhere = [](SearchResultFilters filters) {
        filters.rootPathPrefix = SearchCorpus::rootPath();
        return filters;
    };
    // All but the namesake: still more than 2000, so ranked by recency.
    SearchResultFilters recent;
    recent.dateFrom = s_newest - 2500 * day;
    SearchResultFilters recentPDFs = recent;
    recentPDFs.typeFilters = {QStringLiteral("pdf")};
    recentPDFs.fileNameTerms = {QStringLiteral("Søn")};
    for (const char *query : {"Hofstädter", "Hofstädter statement", "Hofstädter NOT Leeds", "statement OR Leeds",
                              "\"Søn statement\" Hofstädter"}) {
        SCOPED_TRACE(query);
        const SearchQueryPlan plan = SearchQueryPlan::make(QString::fromUtf8(query));
        SearchQueryPlan asWritten = plan;
        asWritten.setQuery.sql += QLatin1Char(' ');
        for (const ResultSortOrder &order : {ResultSortOrder::relevance(), ResultSortOrder::date(false)}) {
            const BooleanSearchBundle expected = searcher().booleanSearchBundle(plan, {}, {}, 60, true, order);
            ASSERT_GT(expected.total, 0);
            EXPECT_EQ(searcher().booleanSearchBundle(asWritten, {}, {}, 60, true, order), expected);
            EXPECT_EQ(searcher().booleanSearchBundle(plan, everywhere({}), everywhere({}), 60, true, order),
                      expected);
            for (const SearchResultFilters &filters : {recent, recentPDFs}) {
                const BooleanSearchBundle fromFacts
                    = searcher().booleanSearchBundle(plan, filters, recent, 60, true, order);
                EXPECT_GT(fromFacts.total, 0);
                EXPECT_EQ(searcher().booleanSearchBundle(plan, everywhere(filters), everywhere(recent), 60, true,
                                                         order),
                          fromFacts);
            }
        }
    }
}

TEST_F(LargeCorpusSearchTest, RelevancePagesAreSlicesOfOneRanking)
{
    for (const SearchResultFilters &filters : {newest(2000), SearchResultFilters {}}) {
        SCOPED_TRACE(filters.isEmpty() ? "recency" : "bm25");
        const QList<SearchResult> first60
            = searcher().search(firm(), filters, 60, 0, false, ResultSortOrder::relevance());
        ASSERT_EQ(first60.size(), 60);
        const QList<SearchResult> page3
            = searcher().search(firm(), filters, 20, 40, false, ResultSortOrder::relevance());
        EXPECT_EQ(ids(page3), ids(first60.sliced(40)));
        // With excerpts, a later page is that slice too, excerpts and ranks included.
        const QList<SearchResult> excerpted
            = searcher().search(firm(), filters, 60, 0, true, ResultSortOrder::relevance());
        const QList<SearchResult> excerptedPage3
            = searcher().search(firm(), filters, 20, 40, true, ResultSortOrder::relevance());
        EXPECT_EQ(excerptedPage3, excerpted.sliced(40));
        for (const SearchResult &result : excerptedPage3)
            EXPECT_TRUE(result.snippet.contains(QStringLiteral("Hofstädter"))) << result.snippet.toStdString();
        EXPECT_TRUE(searcher().search(firm(), filters, 0, 0, false, ResultSortOrder::relevance()).isEmpty());
        EXPECT_EQ(ids(searcher().search(firm(), filters, 5, -7, false, ResultSortOrder::relevance())),
                  ids(first60.first(5)));
        // "Everything after the first" must not overflow the number of rows asked for.
        const qint64 all = searcher().countSearchResults(firm(), filters);
        const QList<SearchResult> rest = searcher().search(firm(), filters, std::numeric_limits<qint64>::max(), 1,
                                                           false, ResultSortOrder::relevance());
        EXPECT_EQ(rest.size(), all - 1);
        EXPECT_EQ(rest.first().id, first60[1].id);
    }
}

TEST_F(LargeCorpusSearchTest, ExcerptsForALongPageComeFromTheMatchingText)
{
    for (const SearchResultFilters &filters : {newest(2000), SearchResultFilters {}}) {
        SCOPED_TRACE(filters.isEmpty() ? "recency" : "bm25");
        const BooleanSearchBundle bundle
            = searcher().booleanSearchBundle(firm(), filters, {}, 450, true, ResultSortOrder::relevance());
        ASSERT_EQ(bundle.page.size(), 450);
        for (const SearchResult &result : bundle.page)
            ASSERT_TRUE(result.snippet.contains(QStringLiteral("Hofstädter"))) << result.snippet.toStdString();
    }
}

TEST_F(LargeCorpusSearchTest, NarrowQueriesAndFiltersOverTheArchive)
{
    // Two words: the probes find names and nearby words; each document appears once.
    const SearchQueryPlan lease = SearchQueryPlan::make(QStringLiteral("lease Kraków"));
    const BooleanSearchBundle bundle
        = searcher().booleanSearchBundle(lease, {}, {}, 500, false, ResultSortOrder::date(false));
    ASSERT_GT(bundle.total, 0);
    EXPECT_EQ(bundle.page.size(), std::min<qint64>(bundle.total, 500));
    for (const SearchResult &result : bundle.page) {
        EXPECT_TRUE(result.path.contains(QStringLiteral("/Kraków/"))) << result.path.toStdString();
        EXPECT_TRUE(result.fileName.startsWith(QStringLiteral("Lease agreement"))) << result.fileName.toStdString();
    }
    for (qsizetype i = 0; i + 1 < bundle.page.size(); ++i)
        EXPECT_GT(bundle.page[i].modifiedAt, bundle.page[i + 1].modifiedAt);

    SearchResultFilters underMalmo;
    underMalmo.rootPathPrefix = SearchCorpus::rootPath() + QStringLiteral("/Malmö");
    underMalmo.pathTerms = {QStringLiteral("ZOË")};
    const QList<SearchResult> malmo
        = searcher().search(firm(), underMalmo, 1000, 0, false, ResultSortOrder::relevance());
    ASSERT_FALSE(malmo.isEmpty());
    for (const SearchResult &result : malmo) {
        EXPECT_TRUE(result.path.startsWith(*underMalmo.rootPathPrefix + QLatin1Char('/')));
        EXPECT_TRUE(result.fileName.contains(QStringLiteral("Zoë")));
    }
}

// A load-more asks again for the same search with a longer page, and the store goes on
// from what it ranked and excerpted before. Whatever it keeps, every answer must be the
// one a store that kept nothing gives. 2040 documents match the firm's name, so the whole
// archive is ranked by recency and the newest 2000 by bm25.
class LoadMoreSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_newest = now();
        m_writer = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        m_writer->apply(SearchCorpus::documents(2040, m_newest));
        m_searcher = std::make_unique<SQLiteIndexStore>(databasePath(), true);
    }
    QString databasePath() const { return m_folder.filePath(QStringLiteral("archive.sqlite3")); }
    SQLiteIndexStore &writer() { return *m_writer; }
    SQLiteIndexStore &searcher() { return *m_searcher; }
    BooleanSearchBundle fresh(const SearchQueryPlan &plan, const SearchResultFilters &filters, qint64 limit,
                              const ResultSortOrder &order) const
    {
        SQLiteIndexStore store(databasePath(), true);
        return store.booleanSearchBundle(plan, filters, {}, limit, true, order);
    }
    SearchResultFilters newest(int count) const
    {
        SearchResultFilters filters;
        filters.dateFrom = m_newest - (count - 1) * day;
        return filters;
    }

    double m_newest = 0;

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_writer;
    std::unique_ptr<SQLiteIndexStore> m_searcher;
};

TEST_F(LoadMoreSearchTest, LongerPagesAreThoseOfAFreshSearchAcrossContentChanges)
{
    const SearchQueryPlan firm = SearchQueryPlan::make(QStringLiteral("Hofstädter"));
    SearchResultFilters inLeeds;
    inLeeds.pathTerms = {QStringLiteral("leeds")};
    struct Case {
        const char *name;
        SearchResultFilters filters;
        ResultSortOrder order;
    };
    const QList<Case> cases {
        {"recency", {}, ResultSortOrder::relevance()},
        {"recency since a date", newest(2020), ResultSortOrder::relevance()},
        {"bm25", newest(2000), ResultSortOrder::relevance()},
        {"bm25 in a folder", inLeeds, ResultSortOrder::relevance()},
        {"by name", {}, ResultSortOrder::name(true)},
        {"by date in a folder", inLeeds, ResultSortOrder::date(false)},
    };
    // Page lengths as a person loads more: some within what the first visit read ahead,
    // some beyond it.
    const QList<qint64> lengths {30, 60, 61, 250, 700};
    const auto expectFreshAnswers = [&](const char *when) {
        for (const Case &c : cases) {
            for (qint64 length : lengths) {
                SCOPED_TRACE(testing::Message() << when << ", " << c.name << ", " << length << " rows");
                const BooleanSearchBundle expected = fresh(firm, c.filters, length, c.order);
                ASSERT_EQ(searcher().booleanSearchBundle(firm, c.filters, {}, length, true, c.order), expected);
                if (std::holds_alternative<ResultSortOrder::Relevance>(c.order.order)) {
                    EXPECT_EQ(searcher().search(firm, c.filters, 20, length - 20, true, c.order),
                              expected.page.sliced(std::min<qsizetype>(expected.page.size(), length - 20)));
                    // A page asked for alone has SQL order the recent listing; the bundle
                    // orders it from its pass over the matches.
                    SQLiteIndexStore alone(databasePath(), true);
                    EXPECT_EQ(alone.search(firm, c.filters, length, 0, true, c.order), expected.page);
                }
            }
        }
    };
    expectFreshAnswers("first visits");
    const BooleanSearchBundle earlier
        = searcher().booleanSearchBundle(firm, {}, {}, 30, true, ResultSortOrder::relevance());

    // A new match, the newest of all and named after the firm; a match that no longer holds
    // the name; and one whose date moves it to the top of the recent listing.
    const auto corpusDocument = [&](int index, double newest) {
        const QList<IndexPersistenceOperation> operations = SearchCorpus::documents(index + 1, newest);
        return std::get<IndexPersistenceOperation::Upsert>(operations.last().operation).mutation.document;
    };
    DocumentRecord memo = documentAt(SearchCorpus::rootPath(), SearchCorpus::rootPath() + "/Leeds/Hofstädter memo.txt");
    memo.modifiedAt = m_newest + 60;
    writer().apply({upsertOf(memo, QStringLiteral("Hofstädter & Søn, Leeds.")),
                    upsertOf(corpusDocument(4, m_newest), QStringLiteral("Nothing of the firm here.")),
                    upsertOf(corpusDocument(900, m_newest + 1000 * day), QStringLiteral("Hofstädter in Leeds."))});
    const BooleanSearchBundle later
        = searcher().booleanSearchBundle(firm, {}, {}, 30, true, ResultSortOrder::relevance());
    EXPECT_EQ(later.total, earlier.total);
    EXPECT_NE(later.page, earlier.page);
    expectFreshAnswers("after a write");

    // A date that is not a number sorts above every number in SQL; the listing of such an
    // archive is left to SQL.
    RawDatabase(databasePath())
        .execute(QStringLiteral("UPDATE documents SET modified_at = 'unknown' WHERE id = (SELECT MAX(id) - 7 FROM "
                                "documents);"));
    expectFreshAnswers("with a damaged date");
}

TEST_F(LoadMoreSearchTest, RankingsAndExcerptsBelongToTheirExpressions)
{
    // Two plans over one set query, so one membership, ranked and excerpted by different
    // words.
    const SearchQueryPlan firm = SearchQueryPlan::make(QStringLiteral("Hofstädter"));
    SearchQueryPlan payment = firm;
    payment.rankingExpression = QStringLiteral("payment");
    payment.highlightTerms = {QStringLiteral("payment")};
    for (const SearchResultFilters &filters : {newest(2000), SearchResultFilters {}}) {
        SCOPED_TRACE(filters.isEmpty() ? "recency" : "bm25");
        for (qint64 length : {40, 80}) {
            for (const SearchQueryPlan &plan : {firm, payment}) {
                const BooleanSearchBundle bundle
                    = searcher().booleanSearchBundle(plan, filters, {}, length, true, ResultSortOrder::relevance());
                EXPECT_EQ(bundle, fresh(plan, filters, length, ResultSortOrder::relevance()));
                // Not every match mentions a payment, but every excerpt made for it does.
                qsizetype excerpted = 0;
                for (const SearchResult &result : bundle.page) {
                    if (result.snippet.isEmpty())
                        continue;
                    ++excerpted;
                    EXPECT_TRUE(result.snippet.contains(plan.highlightTerms.first(), Qt::CaseInsensitive))
                        << result.snippet.toStdString();
                }
                EXPECT_GT(excerpted, 0);
            }
        }
    }
}

} // namespace
