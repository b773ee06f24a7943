#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryPlan.h"
#include "RawDatabase.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

// Boolean searches that hold their membership in memory must give exactly the bundles of
// the designed statements over the membership table: the same counts, types, results in
// the same order with the same ranks and excerpts, across filters, sort orders, longer
// pages and writes between visits. Both run on one generated archive, each on its own
// read-only store.
namespace {

constexpr double day = 86400;

// Common words reach past the 2000 matches that bm25 ranks whole; the rest stay below.
const char *const kCommon[] = {"contract", "court", "payment", "agreement", "party", "notice"};
const char *const kRare[] = {"subrogation", "replevin", "interpleader", "Pétursdóttir", "champerty",
                             "Müller",      "Zürich",   "Kraków",       "arbitration",  "negotiator",
                             "happiness",   "running",  "indemnity",    "deposition",   "lease",
                             "tenant",      "invoice",  "paid",         "draft",        "confidential"};
const char *const kFolders[] = {"Pleadings", "Downloads", "Müller", "2019", "Clients/Zoë", "Archive"};
const char *const kTypes[] = {"pdf", "PDF", "docx", "txt", "Txt", "xlsx", "msg"};

class Archive {
public:
    explicit Archive(unsigned seed)
        : m_random(seed)
    {
    }

    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    template<typename T, size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

    QString word()
    {
        if (chance(0.55))
            return QString::fromUtf8(pick(kCommon));
        return QString::fromUtf8(pick(kRare));
    }

    QString text()
    {
        QStringList words;
        const int count = 12 + below(40);
        for (int i = 0; i < count; ++i) {
            if (chance(0.04))
                words.append(QStringLiteral("breach of contract"));
            else if (chance(0.03))
                words.append(QStringLiteral("São Paulo"));
            else
                words.append(word());
        }
        return words.join(u' ') + u'.';
    }

    // A date away from the recency tiers' edges, so the clock moving during a comparison
    // cannot move a document between tiers.
    double date(double now)
    {
        const double tiers[] = {7, 30, 90};
        for (;;) {
            const double age = (below(400 * 24) + 0.5) * 3600;
            if (std::none_of(std::begin(tiers), std::end(tiers),
                             [&](double tier) { return std::abs(age - tier * day) < 2 * 3600; }))
                return now - age;
        }
    }

    DocumentRecord document(int number, double now)
    {
        const QString folder = QString::fromUtf8(pick(kFolders));
        const QString type = QString::fromUtf8(pick(kTypes));
        const QString name = word() + u' ' + (chance(0.3) ? word() + u' ' : QString()) + QString::number(number)
            + u'.' + type.toLower();
        DocumentRecord record
            = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/") + folder + u'/' + name);
        record.fileType = type;
        record.modifiedAt = date(now);
        record.size = 1000 + below(50000);
        return record;
    }

    std::mt19937 &random() { return m_random; }

private:
    std::mt19937 m_random;
};

struct Visit {
    QString query;
    SearchResultFilters resultFilters;
    SearchResultFilters facetFilters;
    ResultSortOrder order = ResultSortOrder::relevance();
};

class SearchEquivalenceTest : public ::testing::Test {
protected:
    static constexpr int documents = 2300;

    static void SetUpTestSuite()
    {
        s_now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        s_folder = std::make_unique<TemporaryFolder>();
        s_writer = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        Archive archive(20261213);
        QList<IndexPersistenceOperation> batch;
        for (int number = 0; number < documents; ++number) {
            DocumentRecord record = archive.document(number, s_now);
            if (number % 97 == 0)
                record.extractionStatus = ExtractionStatus::failed;
            batch.append(upsertOf(record, archive.text()));
        }
        // Names that hold a query word the text lacks, where the text has a longer word it
        // begins: the whole words then match only through the name, and the excerpt must
        // come from the prefixes' passage, far from the text's first word. And texts where
        // the longer word comes first, whose excerpt must show the whole word. "court" has
        // more matches than bm25 ranks, "lease tenant" fewer.
        const auto nameOnly = [&](int number, const QString &name, const QString &text) {
            DocumentRecord record = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/Archive/") + name
                                                   + u' ' + QString::number(number) + QStringLiteral(".txt"));
            record.modifiedAt = s_now - (number - documents + 1) * 3600;
            batch.append(upsertOf(record, text));
        };
        for (int number = documents; number < documents + 3; ++number) {
            nameOnly(number, QStringLiteral("tenant"),
                     QStringLiteral("lease ") + QStringLiteral("court ").repeated(60)
                         + QStringLiteral("lease tenantship notice."));
            nameOnly(number + 3, QStringLiteral("court"),
                     QStringLiteral("notice ") + QStringLiteral("party ").repeated(60)
                         + QStringLiteral("courtyard notice."));
            nameOnly(number + 6, QStringLiteral("court"),
                     QStringLiteral("courtyard ") + QStringLiteral("party ").repeated(60)
                         + QStringLiteral("court notice."));
            // Near each other in the name only: no proximity hit of the text.
            nameOnly(number + 9, QStringLiteral("contract payment"),
                     QStringLiteral("contract ") + QStringLiteral("notice ").repeated(30)
                         + QStringLiteral("payment."));
        }
        // Long texts, whose excerpts are made from as much of the stored text as they
        // reach: the words at the start, far past the first pages (after words longer
        // than most, so that the first read falls short of them), and after many
        // characters of more than one byte.
        const int longTexts = documents + 12;
        nameOnly(longTexts, QStringLiteral("lease tenant"),
                 QStringLiteral("tenant lease ") + QStringLiteral("party notice ").repeated(1500) + u'.');
        nameOnly(longTexts + 1, QStringLiteral("lease tenant"),
                 QStringLiteral("indemnification notwithstanding ").repeated(400)
                     + QStringLiteral("lease tenant Zürich ") + QStringLiteral("party ").repeated(500) + u'.');
        nameOnly(longTexts + 2, QStringLiteral("lease tenant"),
                 QStringLiteral("Zürich Kraków ").repeated(300) + QStringLiteral("lease tenant ")
                     + QStringLiteral("court ").repeated(1000) + u'.');
        // Other forms of the query words' stems, alone and beside the words as written, in
        // the names too: a word typed bare counts where it is written so, and the forms
        // tell the documents that hold it apart from those that do not.
        const char *const forms[][2] = {
            {"courts", "The courts sat. Contracts were signed."},
            {"court", "Tenants leased the flat; payments followed."},
            {"leases", "The lease and the leases of tenants."},
            {"contracting", "Contracting parties noticed the courts."},
            {"invoices", "Invoices paid, indemnities deposited in Zürich."},
            {"notices", "Notices to the parties; depositions and arbitrations."},
            {"payment", "Paying the payments of the contract."},
            {"agreements", "The agreements of the court, agreed."},
        };
        const int formTexts = longTexts + 3;
        for (int copy = 0; copy < 4; ++copy) {
            for (std::size_t form = 0; form < std::size(forms); ++form)
                nameOnly(formTexts + copy * int(std::size(forms)) + int(form), QString::fromUtf8(forms[form][0]),
                         QString::fromUtf8(forms[form][1]));
        }
        s_writer->apply(batch);
        s_held = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        // Statements that read stored texts are split into ranges read at once, as they
        // are over a large index.
        s_held->setDocumentsPerReadRange(250);
        s_designed = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        s_designed->setSearchesAsDesigned(true);
    }
    static void TearDownTestSuite()
    {
        s_held.reset();
        s_designed.reset();
        s_writer.reset();
        s_folder.reset();
    }
    static QString databasePath() { return s_folder->filePath(QStringLiteral("archive.sqlite3")); }

    // Compares one visit of both stores field by field; false at the first difference.
    static bool sameBundles(const Visit &visit, qint64 limit, bool includeSnippet = true)
    {
        const SearchQueryPlan plan = SearchQueryPlan::make(visit.query);
        const BooleanSearchBundle expected = s_designed->booleanSearchBundle(
            plan, visit.resultFilters, visit.facetFilters, limit, includeSnippet, visit.order);
        const BooleanSearchBundle held = s_held->booleanSearchBundle(plan, visit.resultFilters, visit.facetFilters,
                                                                     limit, includeSnippet, visit.order);
        EXPECT_EQ(held.total, expected.total);
        EXPECT_EQ(held.availableFileTypes, expected.availableFileTypes);
        EXPECT_EQ(held.fileTypeCounts, expected.fileTypeCounts);
        EXPECT_EQ(held.page.size(), expected.page.size());
        for (qsizetype i = 0; i < std::min(held.page.size(), expected.page.size()); ++i) {
            const SearchResult &a = held.page[i];
            const SearchResult &b = expected.page[i];
            if (a == b)
                continue;
            ADD_FAILURE() << "result " << i << ": " << a.id << " " << qPrintable(a.fileName) << " rank "
                          << a.rank.value_or(0) << " / expected " << b.id << " " << qPrintable(b.fileName) << " rank "
                          << b.rank.value_or(0) << (a.snippet != b.snippet ? " (snippets differ)" : "");
            return false;
        }
        return !::testing::Test::HasFailure();
    }

    static inline double s_now = 0;
    static inline std::unique_ptr<TemporaryFolder> s_folder;
    static inline std::unique_ptr<SQLiteIndexStore> s_writer;
    static inline std::unique_ptr<SQLiteIndexStore> s_held;
    static inline std::unique_ptr<SQLiteIndexStore> s_designed;
};

// The filters as the search model sends them: the facet filters without allowed types and
// root folder.
Visit visitOf(const QString &query, const SearchResultFilters &filters = {})
{
    Visit visit {query, filters, filters};
    visit.facetFilters.allowedFileTypes.clear();
    visit.facetFilters.rootPathPrefix.reset();
    return visit;
}

TEST_F(SearchEquivalenceTest, DesignedCasesGiveTheSameBundles)
{
    SearchResultFilters pdf;
    pdf.typeFilters = {QStringLiteral("pdf")};
    SearchResultFilters notText;
    notText.excludedFileTypes = {QStringLiteral("TXT")};
    SearchResultFilters recent;
    recent.dateFrom = s_now - 60 * day;
    SearchResultFilters window;
    window.dateFrom = s_now - 200 * day;
    window.dateTo = s_now - 20 * day;
    SearchResultFilters named;
    named.fileNameTerms = {QStringLiteral("court")};
    SearchResultFilters inFolder;
    inFolder.pathTerms = {QStringLiteral("müller")};
    SearchResultFilters underRoot;
    underRoot.rootPathPrefix = QStringLiteral("/home/ana/Clients");
    SearchResultFilters allowed;
    allowed.allowedFileTypes = {QStringLiteral("DOCX"), QStringLiteral("xlsx")};
    SearchResultFilters several = recent;
    several.typeFilters = {QStringLiteral("PDF"), QStringLiteral("docx")};
    several.pathTerms = {QStringLiteral("pleadings")};

    const char *const queries[] = {
        "contract",           "court",
        "Müller",             "subrogation",
        "contract payment",   "lease tenant",
        "Zürich invoice",     "indemnity OR deposition",
        "Kraków OR Müller",   "contract NOT draft",
        "invoice NOT paid",   "NOT contract",
        "\"breach of contract\"", "\"São Paulo\"",
        "arbitra*",           "negotiat*",
        "happi*",             "contract NEAR/5 payment",
        "Müller NEAR/5 lease", "(lease OR invoice) NOT notice",
        "\"breach of contract\" OR court", "party notice agreement",
        "contract NOT \"breach of contract\"", "lease tenant NOT \"notice\" NOT \"Zürich\"",
        "court NOT \"the\"", "tenant",
        "COURTS",             "payment*",
        "\"tenants\"",        "tenant lease*",
        "contracting notice", "indemnities",
    };
    const SearchResultFilters filterSets[]
        = {{}, pdf, notText, recent, window, named, inFolder, underRoot, allowed, several};
    for (const char *query : queries) {
        for (const SearchResultFilters &filters : filterSets) {
            const Visit visit = visitOf(QString::fromUtf8(query), filters);
            SCOPED_TRACE(query);
            SCOPED_TRACE(filters.pathTerms.join(u',').toStdString() + " "
                         + filters.typeFilters.join(u',').toStdString());
            if (!sameBundles(visit, 200))
                return;
        }
    }
}

TEST_F(SearchEquivalenceTest, RandomVisitsLongerPagesAndWritesGiveTheSameBundles)
{
    Archive archive(7);
    const auto term = [&] {
        QString word = archive.word();
        if (archive.chance(0.15))
            word = word.left(std::max<qsizetype>(1, word.size() - 1 - archive.below(4))) + u'*';
        return word;
    };
    const auto query = [&] {
        switch (archive.below(7)) {
        case 0:
            return term();
        case 1:
            return term() + u' ' + term();
        case 2:
            return term() + QStringLiteral(" OR ") + term();
        case 3:
            if (archive.chance(0.5))
                return term() + QStringLiteral(" NOT \"") + archive.word() + u'"';
            return term() + QStringLiteral(" NOT ") + term();
        case 4:
            return QStringLiteral("\"") + archive.word() + u' ' + archive.word() + u'"';
        case 5:
            return archive.word() + QStringLiteral(" NEAR/") + QString::number(1 + archive.below(8)) + u' '
                + archive.word();
        default:
            return u'(' + term() + QStringLiteral(" OR ") + term() + QStringLiteral(") ") + term();
        }
    };
    const auto filters = [&] {
        SearchResultFilters made;
        if (archive.chance(0.2))
            made.typeFilters = {QString::fromUtf8(archive.pick(kTypes))};
        if (archive.chance(0.15))
            made.excludedFileTypes = {QString::fromUtf8(archive.pick(kTypes))};
        if (archive.chance(0.2))
            made.dateFrom = archive.date(s_now);
        if (archive.chance(0.1))
            made.dateTo = archive.date(s_now);
        if (archive.chance(0.15))
            made.fileNameTerms = {archive.word().left(4)};
        if (archive.chance(0.15))
            made.pathTerms = {QString::fromUtf8(archive.pick(kFolders)).toLower()};
        if (archive.chance(0.1))
            made.allowedFileTypes = {QString::fromUtf8(archive.pick(kTypes)), QStringLiteral("DOCX")};
        return made;
    };
    const ResultSortOrder orders[] = {ResultSortOrder::relevance(), ResultSortOrder::name(true),
                                      ResultSortOrder::relevance(), ResultSortOrder::relevance()};

    int written = documents;
    for (int round = 0; round < 60; ++round) {
        Visit visit = visitOf(query(), filters());
        visit.order = orders[archive.below(4)];
        SCOPED_TRACE(visit.query.toStdString());
        if (!sameBundles(visit, 200) || !sameBundles(visit, 400) || !sameBundles(visit, 400, false))
            return;

        // Writes between visits: new documents, a renamed or retyped one, one gone, one
        // that failed.
        if (round % 4 == 3) {
            QList<IndexPersistenceOperation> batch;
            for (int i = 0; i < 5; ++i) {
                DocumentRecord record = archive.document(written++, s_now);
                if (i == 4)
                    record.extractionStatus = ExtractionStatus::failed;
                batch.append(upsertOf(record, archive.text()));
            }
            const QList<SearchResult> existing = s_held->search(SearchQueryPlan::make(archive.word()), {}, 2,
                                                                archive.below(50), false, ResultSortOrder::name(true));
            ASSERT_EQ(existing.size(), 2);
            DocumentRecord changed = documentAt(QStringLiteral("/home/ana"), existing[0].path);
            changed.fileType = QString::fromUtf8(archive.pick(kTypes));
            changed.modifiedAt = archive.date(s_now);
            batch.append(upsertOf(changed, archive.text()));
            batch.append(IndexPersistenceOperation::deletePath(existing[1].path));
            s_writer->apply(batch);
            // Now and then the log of changed rows no longer reaches back to the last visit,
            // as when it dropped its oldest entries, or is empty.
            if (round % 16 == 7)
                RawDatabase(databasePath()).execute(QStringLiteral("DELETE FROM search_document_changes;"));
            if (round % 16 == 15)
                RawDatabase(databasePath())
                    .execute(QStringLiteral("DELETE FROM search_document_changes WHERE id < "
                                            "(SELECT max(id) FROM search_document_changes);"));
            if (!sameBundles(visit, 400))
                return;
        }
    }
}

TEST_F(SearchEquivalenceTest, RowsThatSQLReadsOtherwiseGiveTheSameBundles)
{
    // A date stored as text sorts after every number and fails every date bound; a type
    // stored as a blob is no text. Facts cannot stand for such rows, so searches read
    // them through SQL.
    const RawDatabase raw(databasePath());
    const qint64 dated = raw.integer(QStringLiteral("SELECT min(id) FROM documents WHERE file_type = 'pdf';"));
    const qint64 typed = raw.integer(QStringLiteral("SELECT max(id) FROM documents WHERE file_type = 'txt';"));
    raw.execute(QStringLiteral("UPDATE documents SET modified_at = 'soon' WHERE id = %1;").arg(dated));
    SearchResultFilters recent;
    recent.dateFrom = s_now - 90 * day;
    for (const char *query : {"contract", "subrogation OR lease", "\"breach of contract\""}) {
        SCOPED_TRACE(query);
        ASSERT_TRUE(sameBundles(visitOf(QString::fromUtf8(query)), 200));
        ASSERT_TRUE(sameBundles(visitOf(QString::fromUtf8(query), recent), 200));
    }
    raw.execute(
        QStringLiteral("UPDATE documents SET modified_at = 1.5e9, file_type = x'747874' WHERE id IN (%1, %2);")
            .arg(dated)
            .arg(typed));
    for (const char *query : {"contract", "invoice NOT paid"}) {
        SCOPED_TRACE(query);
        ASSERT_TRUE(sameBundles(visitOf(QString::fromUtf8(query)), 200));
    }
    raw.execute(QStringLiteral("UPDATE documents SET file_type = 'txt' WHERE id = %1;").arg(typed));
    ASSERT_TRUE(sameBundles(visitOf(QStringLiteral("contract payment")), 200));
}

}

TEST_F(SearchEquivalenceTest, APrefixThatANewWordBeginsFindsItInEveryOrder)
{
    // "replevin" begins no other word of the archive, so its prefix can be matched as that
    // word alone; once a document brings a longer word that begins with it, every order
    // must find that document again, with its excerpt.
    const Visit byRelevance = visitOf(QStringLiteral("replevin"));
    Visit byName = byRelevance;
    byName.order = ResultSortOrder::name(true);
    ASSERT_TRUE(sameBundles(byRelevance, 200));
    ASSERT_TRUE(sameBundles(byName, 200));

    DocumentRecord record = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/Archive/aaa 1.txt"));
    record.modifiedAt = s_now;
    s_writer->apply({upsertOf(record, QStringLiteral("notice ").repeated(12) + QStringLiteral("replevinxq court."))});
    EXPECT_TRUE(sameBundles(byName, 200));
    EXPECT_TRUE(sameBundles(byRelevance, 200));
}
