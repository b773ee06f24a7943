/*
 * Builds a scratch SQLite database file for tests: it opens the file in a TemporaryFolder, runs
 * the schema statements in order and then registers the folding SQL function. Statement prepares
 * one statement, binds every argument as text and finalizes in its destructor. addDocument and
 * addMail each insert a base row and then a full-text row under the same rowid; column and ids
 * read back the first column of each result row. Any SQLite failure is thrown as
 * std::runtime_error carrying SQLite's message.
 */
#include "FtsTestDatabase.h"

#include "Query/SearchFoldFunction.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Run in this order: the last statement seeds the account that every addMail row refers to through
// account_id, so mail_accounts must exist before it.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS documents (\n    id INTEGER PRIMARY KEY AUTOINCREMENT,\n    root_path TEXT NOT NULL,\n"
    "    path TEXT NOT NULL UNIQUE,\n    file_name TEXT NOT NULL,\n    file_type TEXT NOT NULL,\n"
    "    volume_identifier TEXT,\n    file_identifier TEXT,\n    size INTEGER NOT NULL,\n"
    "    modified_at REAL NOT NULL,\n    fingerprint TEXT NOT NULL,\n    parser_version TEXT NOT NULL,\n"
    "    last_indexed_at REAL NOT NULL,\n    last_seen_at REAL NOT NULL,\n    extraction_status TEXT NOT NULL,\n"
    "    error_message TEXT,\n    pending_deep_ocr INTEGER NOT NULL DEFAULT 0\n);",
    "CREATE VIRTUAL TABLE IF NOT EXISTS document_content_fts USING fts5(\n    content,\n    file_name,\n"
    "    tokenize='porter unicode61 remove_diacritics 2',\n    prefix='2 3 4'\n);",
    "CREATE TABLE IF NOT EXISTS mail_accounts (\n    id TEXT PRIMARY KEY,\n    email_address TEXT NOT NULL,\n"
    "    display_name TEXT NOT NULL,\n    tenant_id TEXT NOT NULL,\n    last_sync_at REAL,\n"
    "    sync_status TEXT NOT NULL,\n    error_message TEXT,\n    delta_token TEXT\n);",
    "CREATE TABLE IF NOT EXISTS mail_messages (\n    id INTEGER PRIMARY KEY AUTOINCREMENT,\n    account_id TEXT NOT NULL,\n"
    "    graph_message_id TEXT NOT NULL,\n    subject TEXT NOT NULL DEFAULT '',\n"
    "    sender_address TEXT NOT NULL DEFAULT '',\n    sender_name TEXT NOT NULL DEFAULT '',\n"
    "    recipient_addresses TEXT NOT NULL DEFAULT '',\n    body_preview TEXT NOT NULL DEFAULT '',\n"
    "    sent_at REAL NOT NULL,\n    received_at REAL NOT NULL,\n    folder_name TEXT NOT NULL,\n"
    "    folder_id TEXT NOT NULL,\n    has_attachments INTEGER NOT NULL DEFAULT 0,\n"
    "    attachment_count INTEGER NOT NULL DEFAULT 0,\n    web_link TEXT NOT NULL DEFAULT '',\n"
    "    change_key TEXT NOT NULL DEFAULT '',\n    last_indexed_at REAL NOT NULL,\n"
    "    FOREIGN KEY (account_id) REFERENCES mail_accounts(id) ON DELETE CASCADE\n);",
    "CREATE VIRTUAL TABLE IF NOT EXISTS mail_content_fts USING fts5(\n    subject, sender, body, recipients,\n"
    "    tokenize='porter unicode61 remove_diacritics 2'\n);",
    "INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, sync_status)"
    " VALUES ('account', 'me@example.com', 'Me', 'tenant', 'idle');",
};

// Adds the connection's latest error message to the step that failed; being noreturn, it can stand
// where a return would be needed.
[[noreturn]] void fail(sqlite3 *connection, const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(connection));
}

// A prepared statement with its texts bound, finalised on every path.
class Statement {
public:
    Statement(sqlite3 *connection, const QString &sql, const QStringList &bindings)
        : m_connection(connection)
    {
        const QByteArray text = sql.toUtf8();
        // Only the first statement of the text is compiled; the tail is ignored.
        if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
            fail(connection, "prepare");
        for (int index = 0; index < bindings.size(); ++index) {
            const QByteArray value = bindings[index].toUtf8();
            // Parameters are 1-based, and SQLITE_TRANSIENT makes SQLite copy the bytes because
            // value is destroyed at the end of each iteration.
            if (sqlite3_bind_text(m_statement, index + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
                fail(connection, "bind");
        }
    }
    // sqlite3_finalize on a null statement does nothing.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // True while rows remain, false once done; any other code throws.
    bool step()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            fail(m_connection, "step");
        return false;
    }
    sqlite3_stmt *handle() const { return m_statement; }

private:
    sqlite3 *m_connection;
    sqlite3_stmt *m_statement = nullptr;
};

}

// m_folder is declared before m_databasePath, so the folder exists when its file path is taken.
FtsTestDatabase::FtsTestDatabase()
    : m_databasePath(m_folder.filePath(QStringLiteral("veltora.sqlite3")))
{
    if (sqlite3_open_v2(m_databasePath.toUtf8().constData(), &m_connection,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // A null handle after a failed open means no memory was available; otherwise the handle
        // must still be closed.
        const std::string message = m_connection ? sqlite3_errmsg(m_connection) : "out of memory";
        sqlite3_close(m_connection);
        throw std::runtime_error("open: " + message);
    }
    for (const char *statement : kSchema)
        execute(QString::fromUtf8(statement));
    // Registered after the schema, on the connection every later statement uses.
    SearchFoldFunction::registerOn(m_connection);
}

FtsTestDatabase::~FtsTestDatabase()
{
    // close_v2 defers the close while any statement is still unfinalized.
    sqlite3_close_v2(m_connection);
}

void FtsTestDatabase::execute(const QString &sql) const
{
    char *error = nullptr;
    // sqlite3_exec runs every statement in the text, so tests can pass whole scripts.
    if (sqlite3_exec(m_connection, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        // The message is copied before SQLite's buffer is freed.
        sqlite3_free(error);
        throw std::runtime_error("exec: " + message);
    }
}

qint64 FtsTestDatabase::addDocument(const QString &content, const QString &fileName,
                                    const QString &extractionStatus)
{
    // documents.path is UNIQUE, so the counter keeps paths distinct when many documents share a
    // file name, as in the suites that add six with the same name.
    const QString path = QStringLiteral("/documents/%1/%2").arg(++m_nextPath).arg(fileName);
    // The size bound is the content's UTF-8 byte count, bound as text.
    Statement row(m_connection,
                  QStringLiteral("INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at,"
                                 " fingerprint, parser_version, last_indexed_at, last_seen_at, extraction_status)"
                                 " VALUES ('/documents', ?, ?, 'txt', ?, 0, 'fingerprint', 'plain-text-v1', 0, 0, ?)"),
                  {path, fileName, QString::number(content.toUtf8().size()), extractionStatus});
    row.step();
    // The new documents id becomes the full-text rowid so the two rows pair up.
    const qint64 id = sqlite3_last_insert_rowid(m_connection);
    Statement text(m_connection,
                   QStringLiteral("INSERT INTO document_content_fts (rowid, content, file_name) VALUES (?, ?, ?)"),
                   {QString::number(id), content, fileName});
    text.step();
    return id;
}

qint64 FtsTestDatabase::addMail(const QString &subject, const QString &sender, const QString &body,
                                const QString &recipients)
{
    // The shared counter gives each message its own id, and body_preview keeps only the first 255
    // UTF-16 units of the body.
    Statement row(m_connection,
                  QStringLiteral("INSERT INTO mail_messages (account_id, graph_message_id, subject, sender_address,"
                                 " recipient_addresses, body_preview, sent_at, received_at, folder_name, folder_id,"
                                 " last_indexed_at) VALUES ('account', ?, ?, ?, ?, ?, 0, 0, 'Inbox', 'inbox', 0)"),
                  {QStringLiteral("message-%1").arg(++m_nextPath), subject, sender, recipients, body.left(255)});
    row.step();
    const qint64 id = sqlite3_last_insert_rowid(m_connection);
    Statement text(m_connection,
                   QStringLiteral("INSERT INTO mail_content_fts (rowid, subject, sender, body, recipients)"
                                  " VALUES (?, ?, ?, ?, ?)"),
                   {QString::number(id), subject, sender, body, recipients});
    text.step();
    return id;
}

QVariantList FtsTestDatabase::column(const QString &sql, const QStringList &bindings) const
{
    Statement statement(m_connection, sql, bindings);
    QVariantList values;
    while (statement.step()) {
        switch (sqlite3_column_type(statement.handle(), 0)) {
        case SQLITE_INTEGER:
            values.append(qint64(sqlite3_column_int64(statement.handle(), 0)));
            break;
        case SQLITE_FLOAT:
            values.append(sqlite3_column_double(statement.handle(), 0));
            break;
        case SQLITE_NULL:
            values.append(QVariant());
            break;
        // Text and blob values both arrive here and are read as UTF-8 text.
        default:
            values.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement.handle(), 0)),
                sqlite3_column_bytes(statement.handle(), 0)));
        }
    }
    return values;
}

QList<qint64> FtsTestDatabase::ids(const SearchQueryPlan::SQLSetQuery &query) const
{
    QList<qint64> result;
    for (const QVariant &value : column(query.sql, query.bindings))
        result.append(value.toLongLong());
    // Sorted so a comparison does not depend on the order the query returns ids.
    std::sort(result.begin(), result.end());
    return result;
}
