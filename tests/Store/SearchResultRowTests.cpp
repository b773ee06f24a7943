/*
 * Checks how SQL rows of id, path, file name, type, modification date and an optional size become
 * search results. A row whose columns have the expected value types becomes a result, and any
 * other row is dropped. The shared select text leaves its id list open for callers to fill.
 */
#include "Model/SearchResult.h"
#include "Store/SQLiteValue.h"
#include "Store/SearchResultRow.h"

#include <gtest/gtest.h>

namespace {

// Wraps the column values in the order the select lists them: id, path, name, type, date, size.
SQLiteRow row(std::vector<SQLiteValue> values)
{
    return SQLiteRow {std::move(values)};
}

const QString path = QStringLiteral("/home/x/a.pdf");
const QString name = QStringLiteral("a.pdf");
const QString type = QStringLiteral("pdf");

TEST(SearchResultRowTest, RowsThatFitBecomeFileResults)
{
    // A date may come as a real or as a whole integer; a size that is missing, a real or NULL
    // becomes 0 rather than rejecting the row.
    const struct {
        const char *name;
        SQLiteRow row;
        double modifiedAt;
        qint64 size;
    } cases[] = {
        {"real date", row({qint64(7), path, name, type, 1700000000.5, qint64(1234)}), 1700000000.5, 1234},
        {"whole-second date stored as an integer", row({qint64(7), path, name, type, qint64(1700000000), qint64(9)}),
         1700000000, 9},
        {"no sixth column", row({qint64(7), path, name, type, 1.5}), 1.5, 0},
        {"a size that is not an integer", row({qint64(7), path, name, type, 1.5, 12.0}), 1.5, 0},
        {"a size of NULL", row({qint64(7), path, name, type, 1.5, std::monostate {}}), 1.5, 0},
    };
    for (const auto &[caseName, input, modifiedAt, size] : cases) {
        SearchResult expected;
        expected.id = 7;
        expected.path = path;
        expected.fileName = name;
        expected.fileType = type;
        expected.modifiedAt = modifiedAt;
        expected.size = size;
        EXPECT_EQ(SearchResultRow::makeSearchResult(input), expected) << caseName;
    }
}

TEST(SearchResultRowTest, RowsThatDoNotFitAreSkipped)
{
    // Only the rows with ids 1 and 2 fit. The others fail on an id stored as text, a missing date
    // column, a NULL path, a name stored as a blob, or a date stored as text. The last row keeps
    // an integer date of 3 and has no size.
    const std::vector<SQLiteRow> rows {
        row({QStringLiteral("7"), path, name, type, 1.5, qint64(1)}),
        row({qint64(1), path, name, type, 1.5, qint64(1)}),
        row({qint64(7), path, name, type}),
        row({qint64(7), std::monostate {}, name, type, 1.5}),
        row({qint64(7), path, QByteArray("a.pdf"), type, 1.5}),
        row({qint64(7), path, name, type, QStringLiteral("1700000000")}),
        row({qint64(2), path, name, type, qint64(3)}),
    };
    const QList<SearchResult> results = SearchResultRow::makeSearchResults(rows);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].id, 1);
    EXPECT_EQ(results[1].id, 2);
    // The text ends at "IN (", so callers append the ids and the closing parenthesis.
    EXPECT_EQ(SearchResultRow::commonDocumentSelect(),
              QStringLiteral("SELECT d.id, d.path, d.file_name, d.file_type, d.modified_at, d.size\n"
                             "FROM documents d\nWHERE d.id IN ("));
}

} // namespace
