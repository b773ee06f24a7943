/*
 * Checks that SQLiteTableRows::read copies rows from one connection's table, optionally filtered
 * by a WHERE condition, and that write inserts them into the same-named table on another
 * connection, matching columns by name and keeping rowids and storage classes.
 */
#include "Common/TemporaryFolder.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteTableRows.h"

#include <gtest/gtest.h>

namespace {

// Collects the first column of every row as text.
QStringList texts(const SQLiteConnection &connection, const QString &sql)
{
    QStringList result;
    for (const SQLiteRow &row : connection.query(sql))
        result.append(row.text(0));
    return result;
}

TEST(SQLiteTableRowsTest, RowsArriveByColumnNameWithTheirStorageClassesAndFullTextRowids)
{
    const TemporaryFolder folder;
    const SQLiteConnection old(folder.filePath(QStringLiteral("old.sqlite3")), false);
    const SQLiteConnection successor(folder.filePath(QStringLiteral("new.sqlite3")), false);
    // The old file's columns lie in another order, as after a migration appended one.
    old.query(QStringLiteral("CREATE TABLE kept (id INTEGER PRIMARY KEY, added TEXT, name TEXT, data BLOB);"));
    successor.query(QStringLiteral("CREATE TABLE kept (id INTEGER PRIMARY KEY, name TEXT, data BLOB, added TEXT);"));
    for (const SQLiteConnection *connection : {&old, &successor})
        connection->query(QStringLiteral("CREATE VIRTUAL TABLE words USING fts5(body);"));
    // Row 12 fails the filter below, while row 9's NULLs and row 7's blob test that storage
    // classes arrive unchanged.
    old.query(QStringLiteral("INSERT INTO kept VALUES (7, 'late', 'seven', x'00ff'), (9, NULL, 'nine', NULL), "
                             "(12, 'late', 'twelve', 1.5);"));
    old.query(QStringLiteral("INSERT INTO words (rowid, body) VALUES (7, 'quarterly harvest'), (9, 'lunch');"));

    // The filter limits copying to rows 7 and 9, and the full-text table is copied whole, keeping
    // rowids 7 and 9.
    SQLiteTableRows::read(old, QStringLiteral("kept"), QStringLiteral("id < 10")).write(successor);
    SQLiteTableRows::read(old, QStringLiteral("words")).write(successor);

    // The value 'late' lands in the added column despite its different position, and the blob
    // stays a blob rather than turning into text.
    EXPECT_EQ(texts(successor, QStringLiteral("SELECT id || '|' || name || '|' || typeof(data) || '|' || "
                                              "quote(data) || '|' || quote(added) FROM kept ORDER BY id;")),
              (QStringList{QStringLiteral("7|seven|blob|X'00FF'|'late'"), QStringLiteral("9|nine|null|NULL|NULL")}));
    EXPECT_EQ(texts(successor, QStringLiteral("SELECT rowid || '' FROM words WHERE words MATCH 'harvest';")),
              QStringList{QStringLiteral("7")});
}

}
