/*
 * Checks how the rows a results table shows are derived from raw search results.
 * DisplayedResults::derive narrows rows by a sidebar filter, orders them by a sort, and moves rows
 * that matched only through OCR after the rest. With grouping on, it also folds rows whose
 * duplicate entries share a digest and file type into one row. Table-driven cases compare the
 * shown IDs, the count before folding, and whether positionByID agrees with each row's index; two
 * further tests cover lookup when two rows share one ID and how a selection moves to the row that
 * stands for its folded group.
 */
#include "App/Search/DisplayedResults.h"

#include <gtest/gtest.h>

namespace {

// Builds a file result whose size and modification time come from the ID, so each ID gets its own
// size and time. For example, ID 3 gives size 300 and time 1'700'000'003.
SearchResult row(qint64 id, const QString &name, const QString &type = QStringLiteral("PDF"),
                 SearchSourceType source = SearchSourceType::file)
{
    SearchResult result;
    result.id = id;
    result.fileName = name;
    result.path = QStringLiteral("/home/anna/Documents/") + name;
    result.fileType = type;
    // A negative ID gives a negative size: the message with ID -7 has size -700. That is why
    // ResultSortOrder::size(false) shows it after the files, as {3, 2, 1, -7}.
    result.size = id * 100;
    result.modifiedAt = 1'700'000'000 + id;
    result.sourceType = source;
    return result;
}

// A non-empty ocrMatchExpression is what these tests treat as an OCR-only match, which derive
// places after every other row.
SearchResult ocrRow(qint64 id, const QString &name)
{
    SearchResult result = row(id, name);
    result.ocrMatchExpression = QStringLiteral("rep0rt");
    return result;
}

// Reduces rows to their IDs in order, so each expectation compares only which rows are shown and
// in what order.
QList<qint64> ids(const QList<SearchResult> &rows)
{
    QList<qint64> list;
    for (const SearchResult &result : rows)
        list.append(result.id);
    return list;
}

// The count is always 3. Grouping keys on the digest and type pair, so the same digest with
// another type starts another group, as the selection test shows.
DuplicateMatchInfo copyOf(const QString &digest, const QString &type = QStringLiteral("pdf"))
{
    return {{digest, type}, 3};
}

TEST(DisplayedResults, DeriveNarrowsSortsPutsOCRMatchesLastAndFoldsIdenticalCopies)
{
    const SearchResult mail = row(-7, QStringLiteral("Re: lease"), QStringLiteral("EML"), SearchSourceType::email);
    const QList<SearchResult> mixed {row(1, QStringLiteral("b.pdf")), row(2, QStringLiteral("a.docx"),
                                                                          QStringLiteral("DOCX")),
                                     mail, row(3, QStringLiteral("c.txt"), QStringLiteral("TXT"))};
    const QList<SearchResult> withOCR {ocrRow(1, QStringLiteral("a.pdf")), row(2, QStringLiteral("c.pdf")),
                                       ocrRow(3, QStringLiteral("b.pdf")), row(4, QStringLiteral("d.pdf"))};
    const QList<SearchResult> copies {row(1, QStringLiteral("x.pdf")), row(2, QStringLiteral("one.pdf")),
                                      row(3, QStringLiteral("two.pdf")), row(4, QStringLiteral("three.pdf")), mail};
    // Rows 2, 3 and 4 share the digest "aa" and fold into one shown row. Row 1 and the message
    // have no duplicate entry and always stay.
    const QHash<qint64, DuplicateMatchInfo> threeIdentical {
        {2, copyOf(QStringLiteral("aa"))}, {3, copyOf(QStringLiteral("aa"))}, {4, copyOf(QStringLiteral("aa"))}};

    struct Case {
        const char *name;
        QList<SearchResult> results;
        SidebarFilter sidebar;
        ResultSortOrder sort;
        QHash<qint64, DuplicateMatchInfo> duplicates;
        bool grouping;
        QList<qint64> shown;
        // The number of rows left after the sidebar filter but before folding. It is 1 when only
        // the message is kept, and 5 for the copies even though only 3 rows are shown.
        qsizetype ungrouped;
    };
    // In the name-sorted grouping case the order is one.pdf, Re: lease, three.pdf, two.pdf, x.pdf.
    // one.pdf therefore comes first of its group and stands for three.pdf and two.pdf, which gives
    // {2, -7, 1}.
    const std::vector<Case> cases {
        {"all items keeps every row in the model's order", mixed, SidebarFilter(), ResultSortOrder::relevance(), {},
         true, {1, 2, -7, 3}, 4},
        {"e-mail keeps only the messages", mixed, SidebarFilter(SidebarFilter::Kind::email),
         ResultSortOrder::relevance(), {}, true, {-7}, 1},
        {"a type group keeps its own types", mixed, SidebarFilter(SidebarFilter::Kind::word),
         ResultSortOrder::relevance(), {}, true, {2}, 1},
        {"a location keeps the files under it, never a message", mixed,
         SidebarFilter::root(QStringLiteral("/home/anna/Documents")), ResultSortOrder::relevance(), {}, true,
         {1, 2, 3}, 3},
        {"the table's sort orders the rows", mixed, SidebarFilter(), ResultSortOrder::size(false), {}, true,
         {3, 2, 1, -7}, 4},
        {"OCR matches follow the others, also when sorted by name", withOCR, SidebarFilter(),
         ResultSortOrder::name(true), {}, true, {2, 4, 1, 3}, 4},
        {"OCR matches follow the others in relevance order", withOCR, SidebarFilter(), ResultSortOrder::relevance(), {},
         true, {2, 4, 1, 3}, 4},
        {"three identical files fold into the first, counted three times", copies, SidebarFilter(),
         ResultSortOrder::relevance(), threeIdentical, true, {1, 2, -7}, 5},
        {"the sort decides which copy stands for the group", copies, SidebarFilter(), ResultSortOrder::name(true),
         threeIdentical, true, {2, -7, 1}, 5},
        {"grouping off keeps every copy", copies, SidebarFilter(), ResultSortOrder::relevance(), threeIdentical, false,
         {1, 2, 3, 4, -7}, 5},
    };
    for (const Case &test : cases) {
        const DisplayedResults displayed = DisplayedResults::derive(test.results, test.sidebar, test.sort,
                                                                    test.duplicates, test.grouping);
        EXPECT_EQ(ids(displayed.rows), test.shown) << test.name;
        EXPECT_EQ(displayed.ungroupedResultCount, test.ungrouped) << test.name;
        // Every shown row's ID must map back to its own index, because lookups go through
        // positionByID and not through a scan of the rows.
        for (qsizetype position = 0; position < displayed.rows.size(); ++position)
            EXPECT_EQ(displayed.positionByID.value(displayed.rows.at(position).id), position) << test.name;
    }
}

// When two rows carry one ID, row(id) returns the first. An ID no row has, and nullopt, both give
// nothing.
TEST(DisplayedResults, TwoRowsWithOneIdAreFoundAsTheFirst)
{
    SearchResult second = row(5, QStringLiteral("second.pdf"));
    const DisplayedResults displayed = DisplayedResults::derive({row(5, QStringLiteral("first.pdf")), second},
                                                                SidebarFilter(), ResultSortOrder::relevance(), {}, true);
    // This is an ASSERT because the next line dereferences the returned row.
    ASSERT_TRUE(displayed.row(5));
    EXPECT_EQ(displayed.row(5)->fileName, QStringLiteral("first.pdf"));
    EXPECT_FALSE(displayed.row(6));
    EXPECT_FALSE(displayed.row(std::nullopt));
}

// selectionFollowingGroup moves a selection whose row was folded away onto the row shown for its
// group, taking that row's ID and path. The third field is changed only when it held the old
// selected ID: it becomes 2 when it was 3, and it stays 1 or nullopt otherwise.
TEST(DisplayedResults, ASelectionFoldedIntoItsGroupMovesToTheGroupsRow)
{
    const QHash<qint64, DuplicateMatchInfo> duplicates {{2, copyOf(QStringLiteral("aa"))},
                                                        {3, copyOf(QStringLiteral("aa"))},
                                                        {4, copyOf(QStringLiteral("bb"))},
                                                        {5, copyOf(QStringLiteral("aa"), QStringLiteral("docx"))}};
    // Under relevance, rows 2 and 3 fold into 2. Row 4 has a digest of its own, and 5 is not among
    // the rows at all.
    const DisplayedResults displayed = DisplayedResults::derive(
        {row(1, QStringLiteral("x.pdf")), row(2, QStringLiteral("one.pdf")), row(3, QStringLiteral("two.pdf")),
         row(4, QStringLiteral("other.pdf"))},
        SidebarFilter(), ResultSortOrder::relevance(), duplicates, true);
    const QString onePath = QStringLiteral("/home/anna/Documents/one.pdf");
    const QString twoPath = QStringLiteral("/home/anna/Documents/two.pdf");

    struct Case {
        const char *name;
        ResultSelectionState before;
        ResultSelectionState after;
    };
    const std::vector<Case> cases {
        {"the system's choice stays the system's", {3, twoPath, 3}, {2, onePath, 2}},
        {"the person's choice stays the person's", {3, twoPath, std::nullopt}, {2, onePath, std::nullopt}},
        {"a choice the system made of another row stays as it was", {3, twoPath, 1}, {2, onePath, 1}},
        {"a shown row keeps the selection", {4, QStringLiteral("/x"), 4}, {4, QStringLiteral("/x"), 4}},
        {"a row without copies is not replaced", {9, QStringLiteral("/gone"), std::nullopt},
         {9, QStringLiteral("/gone"), std::nullopt}},
        {"another file type is another group", {5, QStringLiteral("/five"), 5}, {5, QStringLiteral("/five"), 5}},
        {"no selection", {}, {}},
    };
    // Each case needs the same duplicate table that derive was given, so the groups it finds match
    // the rows that were folded.
    for (const Case &test : cases)
        EXPECT_EQ(displayed.selectionFollowingGroup(test.before, duplicates), test.after) << test.name;
}

}
