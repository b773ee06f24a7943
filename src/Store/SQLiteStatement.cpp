/*
 * Owns one prepared sqlite3_stmt from construction to destruction: the constructor prepares or
 * throws, bind and bindAll fill its parameters, step or run execute it, reset readies another
 * round, and row copies the current result into SQLiteValue variants. The connection is held by
 * reference and supplies the handle and error messages, so it must outlive the statement.
 */
#include "Store/SQLiteStatement.h"

#include "Model/SQLiteError.h"
#include "Store/SQLiteConnection.h"

#include <sqlite3.h>

SQLiteStatement::SQLiteStatement(const SQLiteConnection &connection, const QString &sql)
    : m_connection(connection)
{
    const QByteArray utf8 = sql.toUtf8();
    // Length -1 makes SQLite read up to the NUL that QByteArray keeps after its data. A text with
    // no statement in it returns SQLITE_OK but leaves m_statement null, which the check below also
    // rejects.
    const int result = sqlite3_prepare_v2(connection.handle(), utf8.constData(), -1, &m_statement, nullptr);
    if (result != SQLITE_OK || !m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw connection.runtimeError();
    }
}

SQLiteStatement::~SQLiteStatement()
{
    sqlite3_finalize(m_statement);
}

void SQLiteStatement::bind(int index, const SQLiteBindable &value)
{
    const int result = value.bind(m_statement, index);
    if (result == SQLITE_OK)
        return;
    const char *message = sqlite3_errmsg(m_connection.handle());
    throw SQLiteError::sqlite(result, message ? QString::fromUtf8(message) : QStringLiteral("Unknown sqlite error"));
}

void SQLiteStatement::bindAll(const std::vector<SQLiteBindable> &values)
{
    // SQLite numbers parameters from 1, so the first value goes to index 1; an empty vector binds
    // nothing.
    int index = 1;
    for (const SQLiteBindable &value : values)
        bind(index++, value);
}

int SQLiteStatement::step()
{
    return sqlite3_step(m_statement);
}

void SQLiteStatement::run()
{
    if (step() != SQLITE_DONE)
        throw m_connection.runtimeError();
}

void SQLiteStatement::reset()
{
    sqlite3_reset(m_statement);
    // Reset alone keeps the earlier bindings; clearing them returns every parameter to NULL.
    sqlite3_clear_bindings(m_statement);
}

SQLiteRow SQLiteStatement::row() const
{
    const int count = sqlite3_column_count(m_statement);
    SQLiteRow row;
    row.values.reserve(static_cast<size_t>(count));
    for (int column = 0; column < count; ++column) {
        // The type is this row's storage class, not the column's declared type, so one column can
        // yield different alternatives from row to row.
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            row.values.emplace_back(static_cast<qint64>(sqlite3_column_int64(m_statement, column)));
            break;
        case SQLITE_FLOAT:
            row.values.emplace_back(sqlite3_column_double(m_statement, column));
            break;
        case SQLITE_TEXT: {
            // Pointer first, then the length: the documented order that leaves the length
            // describing the pointer's bytes.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
            const int bytes = sqlite3_column_bytes(m_statement, column);
            row.values.emplace_back(QString::fromUtf8(text, bytes));
            break;
        }
        case SQLITE_BLOB: {
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
            const int bytes = sqlite3_column_bytes(m_statement, column);
            // A zero-length blob comes back as a null pointer, so it becomes an empty array
            // instead of being built from that pointer.
            row.values.emplace_back(bytes > 0 ? QByteArray(blob, bytes) : QByteArray());
            break;
        }
        default:
            row.values.emplace_back(std::monostate{});
            break;
        }
    }
    return row;
}
