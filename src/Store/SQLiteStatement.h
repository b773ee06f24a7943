#pragma once

#include "Store/SQLiteBindable.h"
#include "Store/SQLiteValue.h"

#include <vector>

class QString;
class SQLiteConnection;
struct sqlite3_stmt;

// One prepared statement, finalised when the object goes. Operations that bind values
// themselves, step row by row or run the same statement many times prepare one of these;
// everything else goes through SQLiteConnection::query. Nothing is cached: a statement
// lives for one operation.
class SQLiteStatement {
public:
    // A failed prepare, or a text with no statement in it, throws the connection's
    // runtimeError().
    SQLiteStatement(const SQLiteConnection &connection, const QString &sql);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement &) = delete;
    SQLiteStatement &operator=(const SQLiteStatement &) = delete;

    sqlite3_stmt *handle() const { return m_statement; }

    // Binds at the 1-based index. A failed bind throws SQLiteError.sqlite with the bind
    // result and SQLite's message; it is a caller's mistake, not the database's state, so
    // it never raises the corruption flag.
    void bind(int index, const SQLiteBindable &value);
    // Binds the values at 1, 2, 3 and so on.
    void bindAll(const std::vector<SQLiteBindable> &values);

    // One step; returns SQLite's result (100 a row, 101 done, anything else a failure).
    int step();
    // Steps a statement that returns no rows; anything but done throws runtimeError().
    void run();
    // Makes the statement ready to be bound and run again, with no value bound.
    void reset();
    // The current row's columns by the reading rules of SQLiteValue; text and blobs are
    // read by their reported byte length, so a NUL inside a text is kept.
    SQLiteRow row() const;

private:
    const SQLiteConnection &m_connection;
    sqlite3_stmt *m_statement = nullptr;
};
