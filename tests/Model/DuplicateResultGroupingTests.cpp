/*
 * Tests hiding duplicate search results. rows() takes rows in display order, a map from row id to
 * duplicate information and an on/off switch, and keeps only the first row of each group. Rows
 * without an entry, and email rows, stay in the list. A group key joins the file type and the
 * content digest, so identical bytes with different types form separate groups.
 */
#include "Model/DuplicateResultGrouping.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// File rows differ only by id and path; the source type is left at its default.
SearchResult fileRow(qint64 id)
{
    SearchResult row;
    row.id = id;
    row.path = QStringLiteral("/docs/%1.pdf").arg(id);
    return row;
}

// Message rows in the cases below use negative ids, apart from the file ids.
SearchResult messageRow(qint64 id)
{
    SearchResult row = fileRow(id);
    row.sourceType = SearchSourceType::email;
    return row;
}

QList<qint64> ids(const QList<SearchResult> &rows)
{
    QList<qint64> result;
    for (const SearchResult &row : rows)
        result.append(row.id);
    return result;
}

// Both keys share one digest and differ only in file type.
const DuplicateGroupKey contractPDF {QString(64, u'a'), QStringLiteral("pdf")};
const DuplicateGroupKey contractText {QString(64, u'a'), QStringLiteral("txt")};

}

TEST(DuplicateResultGrouping, KeepsTheFirstRowOfEachGroupInDisplayOrder)
{
    struct Case {
        const char *name;
        QList<SearchResult> rows;
        QHash<qint64, DuplicateMatchInfo> info;
        bool enabled;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {"later copy dropped, row without information kept",
         {fileRow(1), fileRow(2), fileRow(3)}, {{1, {contractPDF, 2}}, {3, {contractPDF, 2}}}, true, {1, 2}},
        {"display order decides which copy stands",
         {fileRow(3), fileRow(2), fileRow(1)}, {{1, {contractPDF, 2}}, {3, {contractPDF, 2}}}, true, {3, 2}},
        {"grouping off keeps every copy",
         {fileRow(1), fileRow(2), fileRow(3)}, {{1, {contractPDF, 2}}, {3, {contractPDF, 2}}}, false, {1, 2, 3}},
        {"same bytes, different file types are two groups",
         {fileRow(1), fileRow(2)}, {{1, {contractPDF, 2}}, {2, {contractText, 2}}}, true, {1, 2}},
        {"no information keeps every row", {fileRow(1), fileRow(2)}, {}, true, {1, 2}},
        {"a message row with an entry is never dropped",
         {fileRow(1), messageRow(-1), messageRow(-2)},
         {{1, {contractPDF, 3}}, {-1, {contractPDF, 3}}, {-2, {contractPDF, 3}}}, true, {1, -1, -2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(DuplicateResultGrouping::rows(c.rows, c.info, c.enabled)), c.expected) << c.name;
}

TEST(DuplicateResultGrouping, KeyIdentityIsTheFileTypeAColonAndTheDigest)
{
    const QString digest = QStringLiteral("0123456789abcdef").repeated(4);
    // The id is the file type, a colon, then the 64-character digest.
    EXPECT_EQ((DuplicateGroupKey {digest, QStringLiteral("pdf")}).id(), QStringLiteral("pdf:") + digest);
    EXPECT_NE(contractPDF.id(), contractText.id());
}
