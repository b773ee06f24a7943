#include "Store/SQLiteConnection.h"

#include "Model/AppPreferences.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchExcerpt.h"
#include "Store/QueryBudgetExceeded.h"
#include "Store/SQLiteSchema.h"
#include "Store/SQLiteStatement.h"
#include "Support/CancellationToken.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace {

const QString unknownError = QStringLiteral("Unknown sqlite error");

// The instant a statement must finish by, handed to SQLite as the progress handler's
// context. It lives on the stack of the statement's run: the handler is removed before
// the run returns.
struct QueryDeadline {
    BootClock::time_point instant;
};

// Runs on the thread that steps the statement. A non-zero answer makes SQLite stop the
// statement with SQLITE_INTERRUPT; query() then tells cancellation and a spent budget
// apart by looking again, so the interrupt itself never reaches a caller.
int progressHandler(void *context)
{
    if (CancellationToken::current().isCancelled())
        return 1;
    const auto *deadline = static_cast<const QueryDeadline *>(context);
    if (!deadline)
        return 0;
    return BootClock::now() >= deadline->instant ? 1 : 0;
}

// Removes the progress handler however query() leaves; it must never outlive the
// QueryDeadline it points at.
class ProgressHandlerScope {
public:
    ProgressHandlerScope(sqlite3 *db, QueryDeadline *deadline)
        : m_db(db)
    {
        sqlite3_progress_handler(m_db, 1000, &progressHandler, deadline);
    }
    ~ProgressHandlerScope() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressHandlerScope(const ProgressHandlerScope &) = delete;
    ProgressHandlerScope &operator=(const ProgressHandlerScope &) = delete;

private:
    sqlite3 *m_db;
};

bool hasPassed(const std::optional<QueryDeadline> &deadline)
{
    return deadline && BootClock::now() >= deadline->instant;
}

QString connectionMessage(sqlite3 *db)
{
    const char *message = db ? sqlite3_errmsg(db) : nullptr;
    return message ? QString::fromUtf8(message) : unknownError;
}

} // namespace

void SQLiteConnection::configureLibrary()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

SQLiteConnection::SQLiteConnection(QString databasePath, bool readOnly)
    : m_databasePath(std::move(databasePath))
    , m_readOnly(readOnly)
    , m_db(openAndConfigure(m_databasePath, readOnly))
{
}

SQLiteConnection::~SQLiteConnection()
{
    m_cachedStatements.clear();
    sqlite3_close_v2(m_db);
}

void SQLiteConnection::close()
{
    m_cachedStatements.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

std::vector<SQLiteRow> SQLiteConnection::query(const QString &sql, const std::vector<SQLiteBindable> &bindings,
                                               std::optional<BootClock::time_point> deadline) const
{
    std::vector<SQLiteRow> rows;
    forEachRow(sql, bindings, [&](const SQLiteStatement &statement) { rows.push_back(statement.row()); }, deadline);
    return rows;
}

void SQLiteConnection::forEachRow(const QString &sql, const std::vector<SQLiteBindable> &bindings,
                                  const std::function<void(const SQLiteStatement &)> &onRow,
                                  std::optional<BootClock::time_point> deadline) const
{
    CancellationToken::current().throwIfCancelled();
    if (deadline && BootClock::now() >= *deadline)
        throw QueryBudgetExceeded();
    requireHandle();
    SQLiteStatement statement(*this, sql);
    run(statement, bindings, onRow, deadline);
}

std::vector<SQLiteRow> SQLiteConnection::cachedQuery(const QString &sql,
                                                     const std::vector<SQLiteBindable> &bindings) const
{
    CancellationToken::current().throwIfCancelled();
    requireHandle();
    constexpr size_t keptStatements = 32;
    auto cached = std::find_if(m_cachedStatements.begin(), m_cachedStatements.end(),
                               [&](const auto &entry) { return entry.first == sql; });
    if (cached == m_cachedStatements.end()) {
        if (m_cachedStatements.size() == keptStatements)
            m_cachedStatements.pop_front();
        m_cachedStatements.emplace_back(sql, std::make_unique<SQLiteStatement>(*this, sql));
        cached = std::prev(m_cachedStatements.end());
    }
    SQLiteStatement &statement = *cached->second;
    std::vector<SQLiteRow> rows;
    // However the run ends, the statement is left unbound and ready for the next one.
    try {
        run(statement, bindings, [&](const SQLiteStatement &current) { rows.push_back(current.row()); },
            std::nullopt);
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return rows;
}

void SQLiteConnection::run(SQLiteStatement &statement, const std::vector<SQLiteBindable> &bindings,
                           const std::function<void(const SQLiteStatement &)> &onRow,
                           std::optional<BootClock::time_point> deadline) const
{
    std::optional<QueryDeadline> queryDeadline;
    if (deadline)
        queryDeadline = QueryDeadline {*deadline};
    const ProgressHandlerScope progress(m_db, queryDeadline ? &*queryDeadline : nullptr);
    statement.bindAll(bindings);

    int result = statement.step();
    while (result == SQLITE_ROW) {
        onRow(statement);
        result = statement.step();
    }
    CancellationToken::current().throwIfCancelled();
    if (hasPassed(queryDeadline))
        throw QueryBudgetExceeded();
    if (result != SQLITE_DONE)
        throw runtimeError();
}

qint64 SQLiteConnection::scalarInt(const QString &sql) const
{
    requireHandle();
    SQLiteStatement statement(*this, sql);
    if (statement.step() != SQLITE_ROW)
        throw runtimeError();
    return statement.row().int64(0);
}

SQLiteError SQLiteConnection::runtimeError() const
{
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_ERROR;
    SQLiteError error = SQLiteError::sqlite(code, connectionMessage(m_db));
    if (isCorruptionError(error))
        AppPreferences::defaults().setBool(corruptionFlagKey(m_databasePath), true);
    return error;
}

QString SQLiteConnection::corruptionFlagKey(const QString &databasePath)
{
    return QStringLiteral("veltora.corruptIndex.") + databasePath;
}

sqlite3 *SQLiteConnection::openAndConfigure(const QString &databasePath, bool readOnly)
{
    sqlite3 *db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX
                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(databasePath.toUtf8().constData(), &db, flags, nullptr);
    if (result != SQLITE_OK || !db) {
        sqlite3_close_v2(db);
        throw SQLiteError::sqlite(result, QStringLiteral("Unable to open database at ") + databasePath);
    }
    try {
        sqlite3_busy_timeout(db, 5000);
        SearchExcerpt::registerOn(db);
        MessageHeaderSearch::registerOn(db);
        if (readOnly) {
            // A search reads the same document rows and full-text pages in statement after
            // statement: a page cache of 64 MiB keeps them in memory instead of reading them
            // from the file again each time, and the member table and the sorters of the
            // search never go to a temporary file.
            // The temporary tables only copy what the index file holds, so their freed pages
            // need no overwriting (Debian's SQLite overwrites by default): dropping the last
            // search's members, tens of thousands of rows, costs 1 ms instead of 12.
            execute(QStringLiteral("PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; PRAGMA temp.secure_delete=OFF;"),
                    db);
            return db;
        }
        execute(QStringLiteral("PRAGMA journal_mode=WAL;"), db);
        execute(QStringLiteral("PRAGMA synchronous=NORMAL;"), db);
        execute(QStringLiteral("PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON; PRAGMA journal_size_limit=67108864;"),
                db);
        SQLiteSchema::createSchema(db);
        SQLiteSchema::runMigrations(db, databasePath);
        SQLiteSchema::createContentVersioning(db);
        SQLiteSchema::createDocumentNameIndex(db);
        SQLiteSchema::createWrittenWordIndex(db);
        execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS document_content_vocab USING "
                               "fts5vocab('document_content_fts', 'row');"),
                db);
        return db;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

void SQLiteConnection::execute(const QString &sql, sqlite3 *db)
{
    char *errorText = nullptr;
    const int result = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &errorText);
    if (result == SQLITE_OK)
        return;
    const QString message = errorText ? QString::fromUtf8(errorText) : connectionMessage(db);
    sqlite3_free(errorText);
    throw SQLiteError::sqlite(result, message);
}

std::optional<qint64> SQLiteConnection::optionalScalarInt(const QString &sql, sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    if (prepared != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        throw SQLiteError::sqlite(prepared, connectionMessage(db));
    }
    const int stepped = sqlite3_step(statement);
    std::optional<qint64> value;
    if (stepped == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // The message is read before finalising: finalising may replace it.
    const QString message = stepped == SQLITE_ROW || stepped == SQLITE_DONE ? QString() : connectionMessage(db);
    sqlite3_finalize(statement);
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
        throw SQLiteError::sqlite(stepped, message);
    return value;
}

bool SQLiteConnection::isCorruptionError(const std::exception &error)
{
    const auto *sqliteError = dynamic_cast<const SQLiteError *>(&error);
    if (!sqliteError || sqliteError->kind() != SQLiteError::Kind::sqlite)
        return false;
    const int primary = sqliteError->code() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void SQLiteConnection::requireHandle() const
{
    if (!m_db)
        throw SQLiteError::message(QStringLiteral("Database not initialized"));
}

void SQLiteConnection::commit() const
{
    requireHandle();
    execute(QStringLiteral("COMMIT;"), m_db);
}

void SQLiteConnection::rollbackIgnoringFailure() const
{
    if (m_db)
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
}
