/*
 * Checks how DocumentFilterQuery turns SearchResultFilters into SQL: the text and bindings it
 * builds, the way it writes dates, and, in a real index database, which documents each filter lets
 * through. makeFilteredQuery wraps a base query that yields document ids inside a select over
 * documents. It appends one condition per set field and binds every user value instead of writing
 * it into the SQL. The database tests run that SQL as a subquery and compare the sorted paths it
 * finds.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentRowWriter.h"
#include "Model/SearchResultFilters.h"
#include "Store/DocumentFilterQuery.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// defaultBaseSQL must yield only indexed documents, which is why the fixture's skipped row never
// appears in any result.
const QString base = QStringLiteral("SELECT id FROM documents WHERE extraction_status = 'indexed'");

TEST(DocumentFilterQueryTest, EmptyFiltersLeaveTheBaseQueryAlone)
{
    // A prefix set to an empty string counts as no prefix, so it leaves the query exactly as the
    // empty filters do.
    SearchResultFilters onlyEmptyPrefix;
    onlyEmptyPrefix.rootPathPrefix = QString();
    for (const SearchResultFilters &filters : {SearchResultFilters::empty, onlyEmptyPrefix}) {
        const SearchQueryPlan::SQLSetQuery query =
            DocumentFilterQuery::makeFilteredQuery(QStringLiteral("SELECT rowid AS id FROM t WHERE x = ?"),
                                                   {QStringLiteral("b")}, filters);
        EXPECT_EQ(query.sql, QStringLiteral("SELECT rowid AS id FROM t WHERE x = ?"));
        EXPECT_EQ(query.bindings, QStringList {QStringLiteral("b")});
    }
    EXPECT_EQ(DocumentFilterQuery::defaultBaseSQL(), base);
}

TEST(DocumentFilterQueryTest, EveryFieldAddsItsConditionInOrderWithEscapedPatterns)
{
    SearchResultFilters filters;
    filters.fileNameTerms = {QStringLiteral("Re%port"), QStringLiteral("a_b\\c")};
    filters.dateFrom = 1700000000.25;
    filters.dateTo = 1700000100;
    filters.typeFilters = {QStringLiteral("PDF"), QStringLiteral("Txt")};
    filters.rootPathPrefix = QStringLiteral("/home/x/it's 100%_done");
    filters.allowedFileTypes = {QStringLiteral("pdf")};
    filters.pathTerms = {QStringLiteral("Ab%")};
    filters.excludedFileTypes = {QStringLiteral("DOCX"), QStringLiteral("rtf")};

    // The conditions follow a fixed order, not the order the fields were set above: names, dates,
    // types, prefix, excluded types, allowed types, then path terms. The base bindings come first,
    // then one binding per placeholder in that order.
    const SearchQueryPlan::SQLSetQuery query =
        DocumentFilterQuery::makeFilteredQuery(QStringLiteral("SELECT id FROM x WHERE y = ?"), {QStringLiteral("base")},
                                               filters);
    EXPECT_EQ(query.sql, QStringLiteral("SELECT d.id\nFROM documents d\nWHERE d.id IN (SELECT id FROM x WHERE y = ?)\n"
                                        "  AND d.file_name LIKE ? ESCAPE '\\' AND d.file_name LIKE ? ESCAPE '\\' AND "
                                        "d.modified_at >= ? AND d.modified_at < ? AND "
                                        "LOWER(d.file_type) IN (?, ?) AND (d.path = ? OR d.path GLOB ?) AND "
                                        "LOWER(d.file_type) NOT IN (?,?) AND LOWER(d.file_type) IN (?) AND "
                                        "LOWER(d.path) LIKE ? ESCAPE '\\'"));
    const QStringList expected {
        QStringLiteral("base"),
        QStringLiteral("%Re\\%port%"),
        QStringLiteral("%a\\_b\\\\c%"),
        QStringLiteral("1700000000.25"),
        QStringLiteral("1700000100"),
        QStringLiteral("pdf"),
        QStringLiteral("txt"),
        QStringLiteral("/home/x/it's 100%_done"),
        QStringLiteral("/home/x/it's 100%_done/*"),
        QStringLiteral("docx"),
        QStringLiteral("rtf"),
        QStringLiteral("pdf"),
        QStringLiteral("%ab\\%%"),
    };
    EXPECT_EQ(query.bindings, expected);
}

TEST(DocumentFilterQueryTest, DatesAreWrittenAsShortestRoundTripText)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-86400.5, "-86400.5"},
        {1700000000.123456789, "1700000000.1234567"},
        {0.1, "0.1"},
        {std::numeric_limits<double>::infinity(), "1e999"},
        {-std::numeric_limits<double>::infinity(), "-1e999"},
    };
    // dateText writes the shortest text that reads back as the same double. 1700000000.123456789
    // has no exact double, and 1700000000.1234567 is the shortest text for the nearest one. The
    // infinities become ±1e999, a number too large for a double, so they are checked by their text
    // alone.
    for (const auto &[seconds, text] : cases) {
        EXPECT_EQ(DocumentFilterQuery::dateText(seconds), QString::fromLatin1(text));
        if (std::isfinite(seconds)) {
            EXPECT_EQ(DocumentFilterQuery::dateText(seconds).toDouble(), seconds);
        }
    }
}

// Runs filtered queries against documents in a real index database.
class DocumentFilterQueryDatabaseTest : public ::testing::Test {
protected:
    // The store is opened first so the database exists with its tables, then the writer adds rows
    // over its own connection. The rows pair lookalikes: /r/a beside /r/ab, 100% beside 100x, a_b
    // beside axb, and Docs beside the skipped docs. They also include GLOB's own characters, a
    // backslash and a date before the epoch.
    void SetUp() override
    {
        const SQLiteIndexStore store(databasePath(), false);
        const DocumentRowWriter writer(databasePath());
        for (const DocumentRow &row : {
                 DocumentRow {.path = QStringLiteral("/r/a")},
                 DocumentRow {.path = QStringLiteral("/r/a/Report.PDF"), .modifiedAt = 1700000000.125},
                 DocumentRow {.path = QStringLiteral("/r/ab/report.pdf"), .modifiedAt = 1700000000.5},
                 DocumentRow {.path = QStringLiteral("/r/100%/it's.txt"), .modifiedAt = 1699999999.875},
                 DocumentRow {.path = QStringLiteral("/r/100x/its.txt")},
                 DocumentRow {.path = QStringLiteral("/r/a_b/x_y.md")},
                 DocumentRow {.path = QStringLiteral("/r/axb/xzy.md")},
                 DocumentRow {.path = QStringLiteral("/r/back\\slash/b\\s.Txt")},
                 DocumentRow {.path = QStringLiteral("/r/Docs/Notes.docx"), .modifiedAt = -3600.5},
                 DocumentRow {.path = QStringLiteral("/r/docs/skipped.pdf"), .status = QStringLiteral("skipped")},
                 DocumentRow {.path = QStringLiteral("/r/[x]*?/f.txt")},
             })
            writer.insert(row);
    }

    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }

    // The base bindings are empty because defaultBaseSQL has no placeholder. The expected lists
    // follow byte order of the paths: /r/1… before /r/D… before /r/[… before /r/a….
    QStringList matchingPaths(const SearchResultFilters &filters) const
    {
        const SearchQueryPlan::SQLSetQuery query =
            DocumentFilterQuery::makeFilteredQuery(DocumentFilterQuery::defaultBaseSQL(), {}, filters);
        const std::vector<SQLiteBindable> bindings(query.bindings.begin(), query.bindings.end());
        const SQLiteConnection connection(databasePath(), true);
        QStringList paths;
        for (const SQLiteRow &row : connection.query(
                 QStringLiteral("SELECT d.path FROM documents d WHERE d.id IN (") + query.sql
                     + QStringLiteral(") ORDER BY d.path;"),
                 bindings))
            paths.append(row.text(0));
        return paths;
    }

    TemporaryFolder m_folder;
};

TEST_F(DocumentFilterQueryDatabaseTest, UserTextMatchesLiterallyAndPrefixesFollowFolders)
{
    const auto prefix = [](const QString &path) {
        SearchResultFilters filters;
        filters.rootPathPrefix = path;
        return filters;
    };
    // x_ matches x_y.md but not xzy.md only because the underscore is escaped; unescaped, LIKE
    // would let it stand for z.
    const auto nameTerms = [](const QStringList &terms) {
        SearchResultFilters filters;
        filters.fileNameTerms = terms;
        return filters;
    };
    // Path terms are lowered and compared with the lowered path, so DOCS finds /r/Docs/Notes.docx.
    // The row /r/docs/skipped.pdf would match too, but its status keeps it out; likewise 0%/ finds
    // /r/100%/ and not /r/100x/.
    const auto pathTerms = [](const QStringList &terms) {
        SearchResultFilters filters;
        filters.pathTerms = terms;
        return filters;
    };
    // /r/ab is not inside /r/a, so the merged filter is expected to match nothing rather than
    // either folder.
    SearchResultFilters disjointFolders = prefix(QStringLiteral("/r/a"));
    disjointFolders = disjointFolders.merged(prefix(QStringLiteral("/r/ab")));

    const struct {
        const char *name;
        SearchResultFilters filters;
        QStringList paths;
    } cases[] = {
        {"folder and what lies in it, not its sibling", prefix(QStringLiteral("/r/a")),
         {QStringLiteral("/r/a"), QStringLiteral("/r/a/Report.PDF")}},
        {"a trailing slash is not doubled", prefix(QStringLiteral("/r/a/")), {QStringLiteral("/r/a/Report.PDF")}},
        {"percent in a folder", prefix(QStringLiteral("/r/100%")), {QStringLiteral("/r/100%/it's.txt")}},
        {"underscore in a folder", prefix(QStringLiteral("/r/a_b")), {QStringLiteral("/r/a_b/x_y.md")}},
        {"backslash in a folder", prefix(QStringLiteral("/r/back\\slash")), {QStringLiteral("/r/back\\slash/b\\s.Txt")}},
        {"the whole computer", prefix(QStringLiteral("/")),
         {QStringLiteral("/r/100%/it's.txt"), QStringLiteral("/r/100x/its.txt"), QStringLiteral("/r/Docs/Notes.docx"),
          QStringLiteral("/r/[x]*?/f.txt"), QStringLiteral("/r/a"), QStringLiteral("/r/a/Report.PDF"), QStringLiteral("/r/a_b/x_y.md"),
          QStringLiteral("/r/ab/report.pdf"), QStringLiteral("/r/axb/xzy.md"),
          QStringLiteral("/r/back\\slash/b\\s.Txt")}},
        {"GLOB's own characters in a folder", prefix(QStringLiteral("/r/[x]*?")), {QStringLiteral("/r/[x]*?/f.txt")}},
        {"a folder's letter case counts, as on the disk", prefix(QStringLiteral("/r/A")), {}},
        {"two folders side by side", disjointFolders, {}},
        {"no such path", prefix(SearchResultFilters::noMatchingPath()), {}},
        {"a quote in a name", nameTerms({QStringLiteral("it's")}), {QStringLiteral("/r/100%/it's.txt")}},
        {"underscore in a name", nameTerms({QStringLiteral("x_")}), {QStringLiteral("/r/a_b/x_y.md")}},
        {"backslash in a name", nameTerms({QStringLiteral("b\\s")}), {QStringLiteral("/r/back\\slash/b\\s.Txt")}},
        {"name terms all hold, ASCII case ignored", nameTerms({QStringLiteral("REP"), QStringLiteral("pdf")}),
         {QStringLiteral("/r/a/Report.PDF"), QStringLiteral("/r/ab/report.pdf")}},
        {"a blank term restricts nothing but the status", nameTerms({QString()}),
         {QStringLiteral("/r/100%/it's.txt"), QStringLiteral("/r/100x/its.txt"), QStringLiteral("/r/Docs/Notes.docx"),
          QStringLiteral("/r/[x]*?/f.txt"), QStringLiteral("/r/a"), QStringLiteral("/r/a/Report.PDF"), QStringLiteral("/r/a_b/x_y.md"),
          QStringLiteral("/r/ab/report.pdf"), QStringLiteral("/r/axb/xzy.md"),
          QStringLiteral("/r/back\\slash/b\\s.Txt")}},
        {"path terms ignore case", pathTerms({QStringLiteral("DOCS")}), {QStringLiteral("/r/Docs/Notes.docx")}},
        {"percent in a path term", pathTerms({QStringLiteral("0%/")}), {QStringLiteral("/r/100%/it's.txt")}},
    };
    for (const auto &[name, filters, paths] : cases)
        EXPECT_EQ(matchingPaths(filters), paths) << name;
}

TEST_F(DocumentFilterQueryDatabaseTest, TypesCompareLowerCasedAndContradictionsMatchNothing)
{
    // file_type comes from the suffix, so the fixture holds PDF, pdf, txt and Txt. Lowering both
    // sides lets pdf and TXT find all six, while /r/a, with an empty type, matches neither.
    SearchResultFilters types;
    types.typeFilters = {QStringLiteral("pdf"), QStringLiteral("TXT")};
    EXPECT_EQ(matchingPaths(types),
              (QStringList {QStringLiteral("/r/100%/it's.txt"), QStringLiteral("/r/100x/its.txt"),
                            QStringLiteral("/r/[x]*?/f.txt"), QStringLiteral("/r/a/Report.PDF"),
                            QStringLiteral("/r/ab/report.pdf"),
                            QStringLiteral("/r/back\\slash/b\\s.Txt")}));

    // Allowing Txt and excluding TXT contradict each other once lowered, so nothing is left.
    SearchResultFilters narrower = types;
    narrower.allowedFileTypes = {QStringLiteral("Txt")};
    narrower.excludedFileTypes = {QStringLiteral("TXT")};
    EXPECT_TRUE(matchingPaths(narrower).isEmpty());

    // Merging two type lists with nothing in common yields the single noMatchingFileType value,
    // which then matches no row.
    SearchResultFilters other;
    other.typeFilters = {QStringLiteral("md")};
    EXPECT_EQ(types.merged(other).typeFilters, QStringList {SearchResultFilters::noMatchingFileType()});
    EXPECT_TRUE(matchingPaths(types.merged(other)).isEmpty());

    // An empty type is not among the excluded ones, so /r/a passes along with Notes.docx.
    SearchResultFilters excluded;
    excluded.excludedFileTypes = {QStringLiteral("PDF"), QStringLiteral("txt"), QStringLiteral("md")};
    EXPECT_EQ(matchingPaths(excluded), (QStringList {QStringLiteral("/r/Docs/Notes.docx"), QStringLiteral("/r/a")}));
}

TEST_F(DocumentFilterQueryDatabaseTest, DateBoundsAreExactDoubles)
{
    // The lower bound is inclusive. 1700000000.125 is an exact double, so Report.PDF, stored with
    // that very value, is kept, while rows at the default 1700000000 are not.
    SearchResultFilters from;
    from.dateFrom = 1700000000.125;
    EXPECT_EQ(matchingPaths(from), (QStringList {QStringLiteral("/r/a/Report.PDF"), QStringLiteral("/r/ab/report.pdf")}));

    // The upper bound is exclusive, so Report.PDF at .125 drops out. it's.txt, sitting on the
    // lower bound, stays along with the six rows at the default date.
    SearchResultFilters window;
    window.dateFrom = 1699999999.875;
    window.dateTo = 1700000000.125;
    EXPECT_EQ(matchingPaths(window),
              (QStringList {QStringLiteral("/r/100%/it's.txt"), QStringLiteral("/r/100x/its.txt"),
                            QStringLiteral("/r/[x]*?/f.txt"), QStringLiteral("/r/a"), QStringLiteral("/r/a_b/x_y.md"),
                            QStringLiteral("/r/axb/xzy.md"),
                            QStringLiteral("/r/back\\slash/b\\s.Txt")}));

    SearchResultFilters beforeEpoch;
    beforeEpoch.dateTo = 0;
    EXPECT_EQ(matchingPaths(beforeEpoch), QStringList {QStringLiteral("/r/Docs/Notes.docx")});

    // Bounds of ±infinity, written as ±1e999, keep all ten indexed rows.
    SearchResultFilters unbounded;
    unbounded.dateFrom = -std::numeric_limits<double>::infinity();
    unbounded.dateTo = std::numeric_limits<double>::infinity();
    EXPECT_EQ(matchingPaths(unbounded).size(), 10);
}

TEST_F(DocumentFilterQueryDatabaseTest, LongFiltersStayInStepWithTheirBindings)
{
    // 2001 type placeholders, 100 path terms and one name term check that bindings stay aligned
    // with their ? marks however many there are. MD, lowered to md, finds the two .md files, each
    // with y in its name and /r/ in its path.
    SearchResultFilters filters;
    for (int index = 0; index < 2000; ++index)
        filters.typeFilters.append(QStringLiteral("type%1").arg(index));
    filters.typeFilters.append(QStringLiteral("MD"));
    for (int index = 0; index < 100; ++index)
        filters.pathTerms.append(QStringLiteral("/r/"));
    filters.fileNameTerms = {QStringLiteral("y")};
    EXPECT_EQ(matchingPaths(filters), (QStringList {QStringLiteral("/r/a_b/x_y.md"), QStringLiteral("/r/axb/xzy.md")}));

    // Counting ? in the SQL works because every user value is bound, so the only question marks
    // are placeholders. Here there are 1 + 2001 + 100 + 1 = 2103 of them, the first being the
    // base's skipped.
    const SearchQueryPlan::SQLSetQuery query = DocumentFilterQuery::makeFilteredQuery(
        QStringLiteral("SELECT id FROM documents WHERE extraction_status = ?"), {QStringLiteral("skipped")}, filters);
    EXPECT_EQ(query.sql.count(u'?'), query.bindings.size());
    EXPECT_EQ(query.bindings.first(), QStringLiteral("skipped"));
}

} // namespace
