#include "Store/SQLiteTableRows.h"

#include "Store/SQLiteBindable.h"
#include "Store/SQLiteConnection.h"

#include <type_traits>
#include <variant>

namespace {

// Turns a read value back into something bindable: NULL becomes an empty optional, and every other
// alternative is passed through as stored.
SQLiteBindable bindable(const SQLiteValue &value)
{
    return std::visit(
        [](const auto &stored) -> SQLiteBindable {
            if constexpr (std::is_same_v<std::decay_t<decltype(stored)>, std::monostate>)
                return std::nullopt;
            else
                return stored;
        },
        value);
}

}

SQLiteTableRows SQLiteTableRows::read(const SQLiteConnection &connection, const QString &table,
                                      const QString &condition)
{
    SQLiteTableRows rows;
    rows.m_table = table;
    const std::vector<SQLiteRow> virtualTables = connection.query(
        QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = ? AND sql LIKE 'CREATE VIRTUAL TABLE%';"), {table});
    if (!virtualTables.empty())
        rows.m_columns.append(QStringLiteral("rowid"));
    for (const SQLiteRow &column :
         connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid;"), {table}))
        rows.m_columns.append(column.text(0));
    // The select list follows m_columns, so each row's values line up index by index with the
    // column names that write inserts them under.
    rows.m_rows = connection.query(QStringLiteral("SELECT ") + rows.m_columns.join(QStringLiteral(", "))
                                   + QStringLiteral(" FROM ") + table
                                   + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
                                   + u';');
    return rows;
}

void SQLiteTableRows::write(const SQLiteConnection &connection) const
{
    const QString sql = QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (")
                        + m_columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                        + QStringList(m_columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                        + QStringLiteral(");");
    for (const SQLiteRow &row : m_rows) {
        std::vector<SQLiteBindable> bindings;
        bindings.reserve(row.values.size());
        for (const SQLiteValue &value : row.values)
            bindings.push_back(bindable(value));
        connection.query(sql, bindings);
    }
}
