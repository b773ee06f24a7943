#pragma once

#include "Store/SQLiteValue.h"

#include <QString>
#include <QStringList>

#include <vector>

class SQLiteConnection;

// Rows of one table read whole from a database that is about to be replaced, to be
// written unchanged into the table of the same name in its successor. Columns go by name,
// as migrations appended some of them and an older file may hold them in another order.
// A virtual table's rows keep their rowid, which is no column of theirs and yet ties a
// full-text row to its document or message.
class SQLiteTableRows {
public:
    // The rows of the table that the condition selects (all of them without one). Throws
    // SQLiteError when they cannot be read.
    static SQLiteTableRows read(const SQLiteConnection &connection, const QString &table,
                                const QString &condition = QString());
    // Inserts them one statement each, in the order they were read. Throws SQLiteError.
    void write(const SQLiteConnection &connection) const;

private:
    QString m_table;
    QStringList m_columns;
    std::vector<SQLiteRow> m_rows;
};
