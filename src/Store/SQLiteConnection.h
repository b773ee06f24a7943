#pragma once

#include "Model/SQLiteError.h"
#include "Store/SQLiteBindable.h"
#include "Store/SQLiteValue.h"
#include "Support/BootClock.h"

#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class SQLiteStatement;
struct sqlite3;

// One open SQLite connection to the index database and the statement core that every
// operation of the store uses: query with bindings, deadline and cancellation; scalar
// reads; the transaction wrapper; and the error that describes the connection's latest
// failure. The connection is closed (sqlite3_close_v2) when the object goes.
//
// Not thread-safe by itself: the owning SQLiteIndexStore serialises every use. SQLite
// runs in serialized mode (SQLITE_OPEN_FULLMUTEX) as a second line of defence.
class SQLiteConnection {
public:
    // Sets up the SQLite library for the process; called at its start, before any thread
    // uses SQLite. SQLite otherwise counts the memory it holds under one global lock that
    // every allocation of every connection takes, so searches on several reader threads
    // would wait on each other; nothing here reads that count.
    static void configureLibrary();

    // Opens and configures the database file (openAndConfigure). Throws SQLiteError.
    SQLiteConnection(QString databasePath, bool readOnly);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection &) = delete;
    SQLiteConnection &operator=(const SQLiteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    // Closes the file now; every later statement fails with "Database not initialized".
    void close();
    const QString &databasePath() const { return m_databasePath; }
    bool isReadOnly() const { return m_readOnly; }

    // Runs one statement and returns all its rows. Cancellation of the thread's current
    // token throws CancellationError (checked before anything and after the last step,
    // and every 1000 virtual-machine instructions in between); a deadline on the boot
    // clock throws QueryBudgetExceeded once passed, even for a statement that completed.
    // Other failures throw SQLiteError.
    std::vector<SQLiteRow> query(const QString &sql, const std::vector<SQLiteBindable> &bindings = {},
                                 std::optional<BootClock::time_point> deadline = std::nullopt) const;
    // The same, handing each row to onRow while the statement stands on it instead of
    // collecting the rows: for statements whose many rows are only tallied. Whatever onRow
    // throws ends the statement and passes through.
    void forEachRow(const QString &sql, const std::vector<SQLiteBindable> &bindings,
                    const std::function<void(const SQLiteStatement &)> &onRow,
                    std::optional<BootClock::time_point> deadline = std::nullopt) const;

    // The same as query without a deadline, through a statement prepared on first use and
    // kept until the connection closes: for the few statements a scan runs once a batch,
    // thousands of times, where preparing cost more than running. The statement must not
    // be running already (no call from inside another's rows); at most a few dozen texts
    // are kept, the oldest going first.
    std::vector<SQLiteRow> cachedQuery(const QString &sql, const std::vector<SQLiteBindable> &bindings = {}) const;

    // The first column of the first row as an integer (NULL reads as 0). A statement that
    // gives no row fails with runtimeError(). No bindings, deadline or cancellation.
    qint64 scalarInt(const QString &sql) const;

    // The error of the connection's most recent failure: its extended code and message.
    // On a corruption code it also sets the corruption flag in the settings store.
    SQLiteError runtimeError() const;

    // Runs body inside "BEGIN IMMEDIATE TRANSACTION;" ... "COMMIT;" and returns its result.
    // Any failure rolls back (a failing rollback is ignored) and the first error is
    // rethrown unchanged. Transactions never nest: inside body, call only the store's
    // *InTransaction helpers and this connection's statement helpers.
    template<typename Body>
    std::invoke_result_t<Body &> withTransaction(Body &&body) const
    {
        requireHandle();
        execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION;"), m_db);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body &>>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollbackIgnoringFailure();
            throw;
        }
    }

    // The settings key of the corruption flag of the database at databasePath.
    static QString corruptionFlagKey(const QString &databasePath);

    // Opens the file and configures the connection: busy time-out, the custom full-text
    // functions and, on the write connection only, WAL, the pragmas, the schema, the
    // migrations, content versioning and the vocabulary view. Any failure closes the
    // handle and throws that step's error.
    static sqlite3 *openAndConfigure(const QString &databasePath, bool readOnly);
    // Runs one or more statements without bindings and rows. Throws SQLiteError with the
    // call's own error text; never raises the corruption flag.
    static void execute(const QString &sql, sqlite3 *db);
    // The first column of the first row (NULL reads as 0), or nothing without a row.
    static std::optional<qint64> optionalScalarInt(const QString &sql, sqlite3 *db);
    // True for SQLiteError.sqlite whose primary code is SQLITE_CORRUPT or SQLITE_NOTADB.
    static bool isCorruptionError(const std::exception &error);

private:
    void requireHandle() const;
    void commit() const;
    void rollbackIgnoringFailure() const;
    // Binds, steps to the end handing each row to onRow, and checks cancellation and the
    // deadline the way query() documents.
    void run(SQLiteStatement &statement, const std::vector<SQLiteBindable> &bindings,
             const std::function<void(const SQLiteStatement &)> &onRow,
             std::optional<BootClock::time_point> deadline) const;

    QString m_databasePath;
    bool m_readOnly;
    sqlite3 *m_db = nullptr;
    // cachedQuery's statements, oldest first; finalised before the connection closes.
    mutable std::deque<std::pair<QString, std::unique_ptr<SQLiteStatement>>> m_cachedStatements;
};
