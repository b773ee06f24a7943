/*
 * Exercises SearchResultAssembly's pure functions. They merge file and mail rows by relevance,
 * compare rows with precedes, keep the on-screen order through a refresh, count facets by
 * canonical file type, and remove repeated or blank terms. The helpers build rows labelled through
 * fileName, with a path derived from the label, so each case compares plain lists of labels. The
 * table-driven cases spell out the ordering rules: rank first, then date, then id, with mail
 * winning a full tie.
 */
#include "App/Search/SearchResultAssembly.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A row named by `label` (kept in fileName), so expectations read as lists of labels.
SearchResult row(SearchSourceType source, const char *label, std::optional<double> rank, double modifiedAt,
                 qint64 id)
{
    SearchResult result;
    result.id = id;
    result.fileName = QString::fromUtf8(label);
    // The path derives from the label, so two rows with the same label share the path that
    // identifies a file row on screen.
    result.path = QStringLiteral("/root/") + result.fileName;
    result.modifiedAt = modifiedAt;
    result.rank = rank;
    result.sourceType = source;
    return result;
}

// By default a row is unranked, dated 100 and has id 1. This lets a case set only what it
// compares.
SearchResult file(const char *label, std::optional<double> rank = std::nullopt, double modifiedAt = 100,
                  qint64 id = 1)
{
    return row(SearchSourceType::file, label, rank, modifiedAt, id);
}

SearchResult message(const char *label, std::optional<double> rank = std::nullopt, double modifiedAt = 100,
                     qint64 id = 1)
{
    return row(SearchSourceType::email, label, rank, modifiedAt, id);
}

QStringList labels(const QList<SearchResult> &rows)
{
    QStringList names;
    for (const SearchResult &result : rows)
        names.append(result.fileName);
    return names;
}

QStringList split(const char *labels)
{
    // Empty parts are skipped, so "" gives an empty list for cases that expect nothing.
    return QString::fromUtf8(labels).split(u' ', Qt::SkipEmptyParts);
}

TEST(SearchResultAssembly, MergeKeepsTheFileOrderAndPlacesMailByRelevance)
{
    struct Case {
        const char *name;
        QList<SearchResult> files;
        QList<SearchResult> mail;
        const char *expected;
    };
    // The files keep their given order. Each mail row goes before the first file it precedes, and
    // mail rows among themselves sort by precedes.
    const std::vector<Case> cases = {
        {"no files: the mail sorted",
         {},
         {message("m3", 3.0), message("m1", 1.0), message("m2", 2.0)},
         "m1 m2 m3"},
        {"no mail: the files untouched, even out of relevance order",
         {file("f2", 2.0), file("f1", 1.0), file("f0")},
         {},
         "f2 f1 f0"},
        {"a later file that would go first stays behind the earlier one",
         {file("f2", 2.0), file("f1", 1.0)},
         {message("m", 1.5)},
         "m f2 f1"},
        {"a full tie puts the mail first",
         {file("f", 1.0, 100, 7)},
         {message("m", 1.0, 100, 7)},
         "m f"},
        {"a ranked mail row goes before an unranked file, whatever the dates",
         {file("f", std::nullopt, 900)},
         {message("m", 5.0, 1)},
         "m f"},
        {"a ranked file goes before every unranked mail row",
         {file("f", 5.0, 1)},
         {message("m1", std::nullopt, 900), message("m2", std::nullopt, 800)},
         "f m1 m2"},
        {"unranked mail after files ranked 1 and 2",
         {file("f1", 1.0), file("f2", 2.0)},
         {message("m")},
         "f1 f2 m"},
        {"equal ranks: the newer mail row first, then the higher id",
         {},
         {message("old", 1.0, 100, 9), message("low", 1.0, 200, 1), message("high", 1.0, 200, 2)},
         "high low old"},
        {"unranked rows merge newest first, then by the higher id",
         {file("f300", std::nullopt, 300, 1), file("f100", std::nullopt, 100, 5)},
         {message("m200", std::nullopt, 200, 3), message("m100", std::nullopt, 100, 6),
          message("m100low", std::nullopt, 100, 4)},
         "f300 m200 m100 f100 m100low"},
        {"equal mail rows keep their given order",
         {},
         {message("first", 1.0, 100, 4), message("second", 1.0, 100, 4)},
         "first second"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(labels(SearchResultAssembly::mergeRelevanceResults(test.files, test.mail)), split(test.expected));
    }
}

TEST(SearchResultAssembly, RelevanceOrderIgnoresTheSource)
{
    // precedes compares only rank, date and id. A lower rank precedes whatever the source, and a
    // full tie precedes in neither direction.
    EXPECT_TRUE(SearchResultAssembly::precedes(message("m", 1.0), file("f", 2.0)));
    EXPECT_TRUE(SearchResultAssembly::precedes(file("f", 1.0), message("m", 2.0)));
    EXPECT_FALSE(SearchResultAssembly::precedes(file("f", 1.0, 100, 7), message("m", 1.0, 100, 7)));
    EXPECT_FALSE(SearchResultAssembly::precedes(message("m", 1.0, 100, 7), file("f", 1.0, 100, 7)));
}

TEST(SearchResultAssembly, RefreshedRowsKeepTheirPlaceOnScreen)
{
    // Same path, so the same row on screen although the two values differ.
    SearchResult firstCopy = file("A1");
    firstCopy.path = QStringLiteral("/root/A");
    SearchResult secondCopy = file("A2");
    secondCopy.path = QStringLiteral("/root/A");
    // A message with id 42 and a file whose path is "42" are different rows.
    SearchResult fileNamed42 = file("file42");
    fileNamed42.path = QStringLiteral("42");

    struct Case {
        const char *name;
        QList<SearchResult> current;
        QList<SearchResult> fresh;
        const char *expected;
    };
    // Rows still present keep their on-screen order, and new rows follow in fresh order. Rows
    // missing from the fresh list are dropped, and the returned values are the fresh ones.
    const std::vector<Case> cases = {
        {"nothing on screen yet", {}, {file("B"), file("A")}, "B A"},
        {"nothing fresh", {file("A"), file("B")}, {}, ""},
        {"a background refresh that reorders and adds", {file("A"), file("B")}, {file("B"), file("A"), file("C")},
         "A B C"},
        {"a row that left is gone", {file("A"), file("B"), file("C")}, {file("C"), file("A")}, "A C"},
        {"the first occurrence on screen counts", {file("B"), file("A"), file("B")}, {file("A"), file("B")}, "B A"},
        {"fresh rows with one key stay together in fresh order", {file("A"), file("B")},
         {file("B"), firstCopy, file("C"), secondCopy}, "A1 A2 B C"},
        {"a message and a file never share a key", {message("mail42", std::nullopt, 100, 42)},
         {fileNamed42, message("mail42", std::nullopt, 100, 42)}, "mail42 file42"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(labels(SearchResultAssembly::preservingVisibleOrder(test.current, test.fresh)),
                  split(test.expected));
    }
}

TEST(SearchResultAssembly, LoadingMoreKeepsTheShownPageOnTop)
{
    QList<SearchResult> current;
    QList<SearchResult> fresh;
    QStringList expected;
    // The names outlive the loops, and file() copies each label as the row is built.
    std::vector<QByteArray> names;
    for (int index = 0; index < 400; ++index)
        names.push_back(QByteArray("row") + QByteArray::number(index));
    for (int index = 0; index < 200; ++index) {
        current.append(file(names[size_t(index)].constData()));
        expected.append(QString::fromLatin1(names[size_t(index)]));
    }
    // The refetch returns the shown rows in another order, then 200 new ones.
    for (int index = 199; index >= 0; --index)
        fresh.append(file(names[size_t(index)].constData()));
    for (int index = 200; index < 400; ++index) {
        fresh.append(file(names[size_t(index)].constData()));
        expected.append(QString::fromLatin1(names[size_t(index)]));
    }
    EXPECT_EQ(labels(SearchResultAssembly::preservingVisibleOrder(current, fresh)), expected);
}

// Types are trimmed and upper-cased before counting: "pdf" and " PDF" both count as PDF. Mail rows
// and rows whose type is blank or unset are skipped.
TEST(SearchResultAssembly, FileTypesAndFacetsCountFileRowsByCanonicalType)
{
    SearchResult pdf = file("a");
    pdf.fileType = QStringLiteral("pdf");
    SearchResult spacedPDF = file("b");
    spacedPDF.fileType = QStringLiteral(" PDF");
    SearchResult docx = file("c");
    docx.fileType = QStringLiteral("Docx");
    SearchResult mail = message("m");
    mail.fileType = QStringLiteral("eml");
    SearchResult blank = file("d");
    blank.fileType = QStringLiteral(" \t\n");
    SearchResult untyped = file("e");
    const QList<SearchResult> rows = {pdf, spacedPDF, docx, mail, blank, untyped};

    const QHash<QString, qint64> expectedCounts = {{QStringLiteral("PDF"), 2}, {QStringLiteral("DOCX"), 1}};
    EXPECT_EQ(SearchResultAssembly::facetTypeCounts(rows), expectedCounts);
    // The available types come out sorted, DOCX before PDF.
    EXPECT_EQ(SearchResultAssembly::normalizedAvailableFileTypes(rows),
              (QStringList{QStringLiteral("DOCX"), QStringLiteral("PDF")}));
    // With no countable file rows, both functions return empty.
    EXPECT_TRUE(SearchResultAssembly::facetTypeCounts({mail, blank}).isEmpty());
    EXPECT_TRUE(SearchResultAssembly::normalizedAvailableFileTypes({mail, blank}).isEmpty());
}

TEST(SearchResultAssembly, TermListsLoseRepeatsAndBlanks)
{
    // orderedUniqueStrings drops exact repeats only. normalizedHighlightTerms first collapses and
    // trims white space, then drops blanks and repeats.
    struct Case {
        const char *name;
        QStringList terms;
        QStringList unique;
        QStringList highlight;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}},
        {"white space inside and around collapses before repeats are found",
         {QStringLiteral(" tax\n\nreturn "), QStringLiteral("tax return"), QString(), QStringLiteral("Tax return")},
         {QStringLiteral(" tax\n\nreturn "), QStringLiteral("tax return"), QString(), QStringLiteral("Tax return")},
         {QStringLiteral("tax return"), QStringLiteral("Tax return")}},
        {"a NUL separates like a space",
         {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
         {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
         {QStringLiteral("a b")}},
        {"repeats go, the first place stays, case counts",
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")},
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A")},
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A")}},
        {"blank terms vanish",
         {QStringLiteral(" "), QStringLiteral("\u00A0\u3000"), QStringLiteral("x")},
         {QStringLiteral(" "), QStringLiteral("\u00A0\u3000"), QStringLiteral("x")},
         {QStringLiteral("x")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SearchResultAssembly::orderedUniqueStrings(test.terms), test.unique);
        EXPECT_EQ(SearchResultAssembly::normalizedHighlightTerms(test.terms), test.highlight);
    }
}

}
