/*
 * Implements RawDatabase directly on the SQLite C API: execute runs any number of statements
 * through sqlite3_exec, while integer and texts each prepare one statement through the local
 * Statement wrapper and read its first column.
 */
#include "RawDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Owns one prepared statement and finalizes it when the wrapper leaves scope, also when reading
// throws.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        // A length of -1 makes SQLite read the SQL up to its terminating NUL.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

}

RawDatabase::RawDatabase(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(m_db);
}

void RawDatabase::execute(const QString &sql) const
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases SQLite's buffer.
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

qint64 RawDatabase::integer(const QString &sql) const
{
    const Statement statement(m_db, sql);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        throw std::runtime_error("no row");
    return sqlite3_column_int64(statement.get(), 0);
}

QStringList RawDatabase::texts(const QString &sql) const
{
    const Statement statement(m_db, sql);
    QStringList result;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0));
        // Passing the byte count keeps embedded NUL characters, and a NULL column comes back as an
        // empty string.
        result.append(QString::fromUtf8(text, sqlite3_column_bytes(statement.get(), 0)));
    }
    return result;
}
