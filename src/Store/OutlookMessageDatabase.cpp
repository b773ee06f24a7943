/*
 * Looks up one row of Outlook's Mail table by data-file path, on a fresh read-only connection that
 * is hardened before use and closed on return. mailRow opens the database, configures it through
 * distrust, installs the cancellation hook, prepares and binds the one query, steps once and
 * copies the columns out. Any failure along the way yields nothing.
 */
#include "Store/OutlookMessageDatabase.h"

#include <sqlite3.h>

#include <memory>

namespace OutlookMessageDatabase {
namespace {

// Outlook keeps short fields here; a longer value is a damaged or hostile file.
constexpr int longestValue = 4 * 1024 * 1024;
// Virtual-machine instructions between cancellation checks.
constexpr int instructionsPerCheck = 1000;

constexpr const char *mailRowQuery = "SELECT Message_NormalizedSubject, Message_SenderList, Message_DisplayTo,\n"
                                     "       Message_TimeSent, Message_Preview\n"
                                     "FROM Mail WHERE PathToDataFile = ?\n"
                                     "LIMIT 1;";

struct ConnectionCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

int interruptWhenCancelled(void *isCancelled)
{
    // A nonzero return makes SQLite abandon the running statement. sqlite3_step then returns no
    // row, and mailRow gives nothing.
    return (*static_cast<const CancellationTest *>(isCancelled))() ? 1 : 0;
}

// Every setting that keeps an untrusted file from doing more than answer the query.
bool distrust(sqlite3 *db)
{
    const bool configured = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK
        && sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA cell_size_check=ON;", nullptr, nullptr, nullptr) == SQLITE_OK
        // A second lock besides the read-only open: no statement on this connection may write.
        && sqlite3_exec(db, "PRAGMA query_only=ON;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The length limit is set whatever the result of the settings above, but only their result
    // decides whether the connection is used.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longestValue);
    return configured;
}

QString textColumn(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // NULL reads as a null pointer and becomes an empty string. The byte count is asked for after
    // the text, as SQLite's conversion to text can change it.
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

}

std::optional<MailRow> mailRow(const QString &databasePath, const QString &pathToDataFile,
                               const CancellationTest &isCancelled)
{
    if (isCancelled())
        return std::nullopt;
    sqlite3 *opened = nullptr;
    const int result = sqlite3_open_v2(databasePath.toUtf8().constData(), &opened,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned at once, before the result is checked, because SQLite can hand back a
    // handle even when opening fails, and that handle still needs closing.
    const std::unique_ptr<sqlite3, ConnectionCloser> db(opened);
    if (result != SQLITE_OK || !db || !distrust(db.get()))
        return std::nullopt;
    sqlite3_busy_timeout(db.get(), busyTimeoutMilliseconds);
    // The handler takes a non-const pointer; interruptWhenCancelled only reads through it.
    // isCancelled outlives the connection, which closes when this function returns.
    sqlite3_progress_handler(db.get(), instructionsPerCheck, &interruptWhenCancelled,
                             const_cast<CancellationTest *>(&isCancelled));

    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), mailRowQuery, -1, &prepared, nullptr) != SQLITE_OK || !prepared)
        return std::nullopt;
    // The statement is declared after db, so it is destroyed first and finalized before the
    // connection closes.
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
    const QByteArray path = pathToDataFile.toUtf8();
    if (sqlite3_bind_text(statement.get(), 1, path.constData(), int(path.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        return std::nullopt;
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;

    MailRow row;
    row.subject = textColumn(statement.get(), 0);
    row.sender = textColumn(statement.get(), 1);
    row.recipients = textColumn(statement.get(), 2);
    row.timeSent = sqlite3_column_double(statement.get(), 3);
    row.preview = textColumn(statement.get(), 4);
    return row;
}

}
