/*
 * Creates and upgrades the SQLite schema of the index database: document and mail tables, their
 * full-text tables, side indexes filled from the document full-text table, and a change counter
 * and change log kept by triggers. createSchema stamps a starting version, and runMigrations then
 * copies the file to a backup and applies each numbered step from the migrations map in its own
 * transaction. Each step records its target version before it commits. Creation statements are
 * guarded by IF NOT EXISTS or a probe, so running them again on an existing database leaves it as
 * it was. Backups are named after the database with a seconds suffix, and old ones are pruned
 * after a migration succeeds.
 */
#include "Store/SQLiteSchema.h"

#include "Model/SQLiteError.h"
#include "Store/SQLiteConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace SQLiteSchema {

namespace {

// Converts a fixed UTF-8 SQL literal for SQLiteConnection::execute; callers pass texts holding one
// or several statements.
void execute(const char *sql, sqlite3 *db)
{
    SQLiteConnection::execute(QString::fromUtf8(sql), db);
}

// Absent and 0 both mean "no": a probe of a missing table answers with no row.
bool probe(const char *sql, sqlite3 *db)
{
    // Any count above zero is yes, so a probe that counts several matching rows still answers
    // true.
    return SQLiteConnection::optionalScalarInt(QString::fromUtf8(sql), db).value_or(0) > 0;
}

// Takes the table name so that the version 4 step can create the new table beside the old one and
// rename it afterwards. prefix='2 3 4' keeps extra index entries for prefixes of two to four
// characters, and the tokenizer stems English words and drops diacritics.
QString documentFullTextTable(const QString &name)
{
    return QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + name
           + QStringLiteral(" USING fts5(\n"
                            "    content,\n"
                            "    file_name,\n"
                            "    tokenize='porter unicode61 remove_diacritics 2',\n"
                            "    prefix='2 3 4'\n"
                            ");");
}

// Shared by createSchema for new databases and by the version 6 step for older ones, keyed by the
// document's id.
const char *const pageMapsTable = "CREATE TABLE IF NOT EXISTS document_page_maps (\n"
                                  "    document_id INTEGER PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,\n"
                                  "    map TEXT NOT NULL\n"
                                  ");";

// A partial index over only the rows with pending_deep_ocr = 1, newest first, so listing pending
// documents reads just those rows. It needs the column, so it runs only where the column is known
// to exist.
const char *const pendingOCRIndex = "CREATE INDEX IF NOT EXISTS documents_pending_ocr ON documents(modified_at DESC, "
                                    "id DESC) WHERE pending_deep_ocr = 1;";

// Whole seconds since the epoch, used both for the backup's suffix and as the reference time for
// pruning, so the two compare in the same unit.
qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Version 2 changes nothing in the schema; runStep still records the number, so the chain of steps
// has no gap.
void migrateToVersion2(sqlite3 *) { }

// createMailSchema's IF NOT EXISTS leaves the mail tables alone where createSchema already made
// them.
void migrateToVersion3(sqlite3 *db)
{
    createMailSchema(db);
}

// fts5 tables cannot gain a column, so the document full-text table is rebuilt with file_name. A
// new table under a temporary name is filled from the old one joined to documents by rowid = id;
// then the old one is dropped and the new one renamed. A full-text row with no documents row is
// not copied.
void migrateToVersion4(sqlite3 *db)
{
    if (!probe("SELECT COUNT(*) FROM pragma_table_info('document_content_fts') WHERE name = 'file_name';", db)) {
        SQLiteConnection::execute(documentFullTextTable(QStringLiteral("document_content_fts_v4")), db);
        execute("INSERT INTO document_content_fts_v4(rowid, content, file_name)\n"
                "SELECT f.rowid, f.content, d.file_name\n"
                "FROM document_content_fts f\n"
                "JOIN documents d ON d.id = f.rowid;",
                db);
        execute("DROP TABLE document_content_fts;", db);
        execute("ALTER TABLE document_content_fts_v4 RENAME TO document_content_fts;", db);
    }
    // Documents from before the column get it with the default 0, so none of them starts out
    // pending.
    if (!probe("SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = 'pending_deep_ocr';", db))
        execute("ALTER TABLE documents ADD COLUMN pending_deep_ocr INTEGER NOT NULL DEFAULT 0;", db);
    // The partial index needs the column, so it comes only after the check above.
    execute(pendingOCRIndex, db);
}

// The same rebuild as in version 4, this time adding recipients to the mail full-text table,
// filled from mail_messages.recipient_addresses. Every account's delta_token is cleared in the
// same transaction.
void migrateToVersion5(sqlite3 *db)
{
    if (!probe("SELECT COUNT(*) FROM pragma_table_info('mail_content_fts') WHERE name = 'recipients';", db)) {
        execute("CREATE VIRTUAL TABLE mail_fts_v5 USING fts5(subject, sender, body, recipients, tokenize='porter "
                "unicode61 remove_diacritics 2');",
                db);
        execute("INSERT INTO mail_fts_v5(rowid, subject, sender, body, recipients) SELECT f.rowid, f.subject, "
                "f.sender, f.body, m.recipient_addresses FROM mail_content_fts f JOIN mail_messages m ON m.id = "
                "f.rowid;",
                db);
        // Drop and rename run in one call; inside the step's transaction, a failure rolls back
        // both.
        execute("DROP TABLE mail_content_fts; ALTER TABLE mail_fts_v5 RENAME TO mail_content_fts;", db);
        execute("UPDATE mail_accounts SET delta_token = NULL;", db);
    }
    // Dropped and created again because IF NOT EXISTS would keep an older index of the same name
    // unchanged.
    execute("DROP INDEX IF EXISTS documents_pending_ocr;", db);
    execute(pendingOCRIndex, db);
    // Adds the received_at index and drops mail_messages_account; IF EXISTS keeps this from
    // failing where that index was never made.
    execute("CREATE INDEX IF NOT EXISTS mail_messages_received ON mail_messages(received_at DESC); DROP INDEX IF "
            "EXISTS mail_messages_account;",
            db);
}

// Gives older databases the page-map table that new ones get directly from createSchema.
void migrateToVersion6(sqlite3 *db)
{
    execute(pageMapsTable, db);
}

// BEGIN IMMEDIATE takes the write lock at the start, so the step need not upgrade a read lock
// midway. The version row is written inside the same transaction, so a step and its recorded
// version commit or roll back together. On any exception the rollback's own result is ignored, and
// the original exception goes on to the caller.
void runStep(sqlite3 *db, int target, MigrationStep step)
{
    execute("BEGIN IMMEDIATE TRANSACTION;", db);
    try {
        step(db);
        SQLiteConnection::execute(QStringLiteral("UPDATE schema_version SET version = %1;").arg(target), db);
        execute("COMMIT;", db);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

// A whole decimal number with an optional sign, within 64 bits; anything else is not a
// backup's time stamp.
std::optional<qint64> parseSeconds(const QString &text)
{
    QByteArray digits = text.toUtf8();
    // from_chars accepts a leading '-' but not '+', so one '+' is dropped here; an empty rest or a
    // second '+' is refused. Example: "+1700" gives 1700, while "++5" and "+" give nothing.
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    if (digits.isEmpty() || digits.startsWith('+'))
        return std::nullopt;
    qint64 value = 0;
    const char *end = digits.constData() + digits.size();
    const auto [stop, error] = std::from_chars(digits.constData(), end, value);
    // Overflow reports result_out_of_range, and trailing text such as "12x" leaves stop short of
    // end; either way the name is not a time stamp.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A half-written copy looks like a backup and is not one, so a failed copy removes the
// file it created. A file that was there before (the export makes its own, with its own
// mode) is left to the caller.
struct BackupFailure {
    // Refers to the caller's encoded path, which must outlive this object; backupDatabase keeps
    // both in one scope.
    const QByteArray &destination;
    bool existedBefore;

    // Removes the file only when lstat found nothing there before the copy, then throws. It never
    // returns, so the code after each call in backupDatabase runs only on success.
    [[noreturn]] void operator()(int code, const QString &message) const
    {
        if (!existedBefore)
            ::unlink(destination.constData());
        throw SQLiteError::sqlite(code, message);
    }
};

} // namespace

// isNew is read before any table is created, since the documents table made below would make every
// database look old. A new database gets the page-map table directly and is stamped
// currentVersion. An existing one with no version row is stamped 1, so runMigrations applies every
// step from 2.
void createSchema(sqlite3 *db)
{
    const bool isNew =
        !probe("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'documents';", db);
    execute("CREATE TABLE IF NOT EXISTS index_roots (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    path TEXT NOT NULL UNIQUE,\n"
            "    mode TEXT NOT NULL,\n"
            "    last_scan_at REAL,\n"
            "    last_event_id TEXT\n"
            ");",
            db);
    // An index_roots table made before last_event_id existed gains the column here, outside the
    // versioned migrations.
    if (!probe("SELECT COUNT(*) FROM pragma_table_info('index_roots') WHERE name = 'last_event_id';", db))
        execute("ALTER TABLE index_roots ADD COLUMN last_event_id TEXT;", db);
    execute("CREATE TABLE IF NOT EXISTS documents (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    root_path TEXT NOT NULL,\n"
            "    path TEXT NOT NULL UNIQUE,\n"
            "    file_name TEXT NOT NULL,\n"
            "    file_type TEXT NOT NULL,\n"
            "    volume_identifier TEXT,\n"
            "    file_identifier TEXT,\n"
            "    size INTEGER NOT NULL,\n"
            "    modified_at REAL NOT NULL,\n"
            "    fingerprint TEXT NOT NULL,\n"
            "    parser_version TEXT NOT NULL,\n"
            "    last_indexed_at REAL NOT NULL,\n"
            "    last_seen_at REAL NOT NULL,\n"
            "    extraction_status TEXT NOT NULL,\n"
            "    error_message TEXT,\n"
            "    pending_deep_ocr INTEGER NOT NULL DEFAULT 0\n"
            ");",
            db);
    execute("CREATE INDEX IF NOT EXISTS documents_root_path_index ON documents(root_path);", db);
    execute("CREATE INDEX IF NOT EXISTS documents_last_seen_index ON documents(last_seen_at);", db);
    execute("CREATE INDEX IF NOT EXISTS documents_status_modified ON documents(extraction_status, modified_at DESC);",
            db);
    // A new document with identifiers looks for the row it may have been renamed from by
    // them; without the index every such write reads the whole table. Databases made
    // before it get it at their next opening, as every statement here runs then.
    execute("CREATE INDEX IF NOT EXISTS documents_file_identifiers ON documents(volume_identifier, file_identifier);",
            db);
    // A cached content hash goes stale when any listed column of its document changes, and the
    // trigger then deletes its row. The partial index serves lookups by file type, size and
    // fingerprint among rows whose status is 'indexed'.
    execute("CREATE TABLE IF NOT EXISTS file_content_hashes (\n"
            "    document_id INTEGER PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,\n"
            "    content_hash TEXT NOT NULL, file_type TEXT NOT NULL, indexed_at REAL NOT NULL,\n"
            "    parser_version TEXT NOT NULL, revision TEXT NOT NULL, text_verified INTEGER NOT NULL DEFAULT 0\n"
            ");\n"
            "CREATE INDEX IF NOT EXISTS file_content_hashes_digest ON file_content_hashes(content_hash, file_type);\n"
            "CREATE INDEX IF NOT EXISTS documents_duplicate_candidates ON documents(file_type, size, fingerprint)\n"
            "    WHERE extraction_status = 'indexed';\n"
            "CREATE TRIGGER IF NOT EXISTS invalidate_file_content_hash AFTER UPDATE OF\n"
            "    path, size, modified_at, fingerprint, parser_version, last_indexed_at, extraction_status ON "
            "documents\n"
            "WHEN OLD.path != NEW.path OR OLD.size != NEW.size OR OLD.modified_at != NEW.modified_at\n"
            "    OR OLD.fingerprint != NEW.fingerprint OR OLD.parser_version != NEW.parser_version\n"
            "    OR OLD.last_indexed_at != NEW.last_indexed_at OR OLD.extraction_status != NEW.extraction_status\n"
            "BEGIN DELETE FROM file_content_hashes WHERE document_id = NEW.id; END;",
            db);
    // Older databases lack pending_deep_ocr until the version 4 step, and an index on a missing
    // column would fail, so the index waits for the column.
    if (probe("SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = 'pending_deep_ocr';", db))
        execute(pendingOCRIndex, db);
    // A table that predates the file_name column keeps its old shape here, since IF NOT EXISTS
    // skips it, until the version 4 step rebuilds it.
    SQLiteConnection::execute(documentFullTextTable(QStringLiteral("document_content_fts")), db);
    createMailSchema(db);
    // Older databases get this table from the version 6 step instead, inside the migration's
    // transaction.
    if (isNew)
        execute(pageMapsTable, db);
    execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);", db);
    // Only an empty version table is stamped, so reopening never resets a recorded version: a new
    // database gets 6, an older one 1.
    if (!probe("SELECT COUNT(*) FROM schema_version;", db))
        SQLiteConnection::execute(
            QStringLiteral("INSERT INTO schema_version (version) VALUES (%1);").arg(isNew ? currentVersion : 1), db);
}

// Messages are unique per account and graph_message_id, and declare cascading deletion from their
// account.
void createMailSchema(sqlite3 *db)
{
    execute("CREATE TABLE IF NOT EXISTS mail_accounts (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    email_address TEXT NOT NULL,\n"
            "    display_name TEXT NOT NULL,\n"
            "    tenant_id TEXT NOT NULL,\n"
            "    last_sync_at REAL,\n"
            "    sync_status TEXT NOT NULL,\n"
            "    error_message TEXT,\n"
            "    delta_token TEXT\n"
            ");",
            db);
    execute("CREATE TABLE IF NOT EXISTS mail_messages (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    account_id TEXT NOT NULL,\n"
            "    graph_message_id TEXT NOT NULL,\n"
            "    subject TEXT NOT NULL DEFAULT '',\n"
            "    sender_address TEXT NOT NULL DEFAULT '',\n"
            "    sender_name TEXT NOT NULL DEFAULT '',\n"
            "    recipient_addresses TEXT NOT NULL DEFAULT '',\n"
            "    body_preview TEXT NOT NULL DEFAULT '',\n"
            "    sent_at REAL NOT NULL,\n"
            "    received_at REAL NOT NULL,\n"
            "    folder_name TEXT NOT NULL,\n"
            "    folder_id TEXT NOT NULL,\n"
            "    has_attachments INTEGER NOT NULL DEFAULT 0,\n"
            "    attachment_count INTEGER NOT NULL DEFAULT 0,\n"
            "    web_link TEXT NOT NULL DEFAULT '',\n"
            "    change_key TEXT NOT NULL DEFAULT '',\n"
            "    last_indexed_at REAL NOT NULL,\n"
            "    FOREIGN KEY (account_id) REFERENCES mail_accounts(id) ON DELETE CASCADE\n"
            ");",
            db);
    execute("CREATE UNIQUE INDEX IF NOT EXISTS mail_messages_graph_id ON mail_messages(account_id, graph_message_id);",
            db);
    execute("CREATE INDEX IF NOT EXISTS mail_messages_received ON mail_messages(received_at DESC);", db);
    // Includes recipients; where an older mail table without that column exists, IF NOT EXISTS
    // skips this, and the version 5 step rebuilds it.
    execute("CREATE VIRTUAL TABLE IF NOT EXISTS mail_content_fts USING fts5(\n"
            "    subject, sender, body, recipients,\n"
            "    tokenize='porter unicode61 remove_diacritics 2'\n"
            ");",
            db);
}

// Returns at once when the table exists. Otherwise creation and filling share one immediate
// transaction, so a failure also rolls back the table, and the next call starts again from
// scratch.
void createDocumentNameIndex(sqlite3 *db)
{
    if (probe("SELECT COUNT(*) FROM sqlite_master WHERE name = 'document_name_fts';", db))
        return;
    execute("BEGIN IMMEDIATE TRANSACTION;", db);
    try {
        // The tokenizer of document_content_fts, so that a phrase or a word matches here
        // exactly the rows it matches in that table's file_name column.
        execute("CREATE VIRTUAL TABLE document_name_fts USING fts5(\n"
                "    file_name,\n"
                "    tokenize='porter unicode61 remove_diacritics 2'\n"
                ");",
                db);
        refillDocumentNameIndex(db);
        execute("COMMIT;", db);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

// Deleting first lets the refill run again without duplicating rows: the index ends with one row
// per content row. In fts5's content table, id is the rowid and c1 the second column, file_name.
void refillDocumentNameIndex(sqlite3 *db)
{
    // The names as the full-text table stores them, read from its content table: reading
    // them through the table itself would read every document's text beside its name.
    execute("DELETE FROM document_name_fts;\n"
            "INSERT INTO document_name_fts(rowid, file_name) SELECT id, c1 FROM document_content_fts_content;",
            db);
}

// Uses the same create-then-fill transaction as createDocumentNameIndex. As an external-content
// table it stores no text of its own. detail=column keeps only which column holds a token, without
// positions, and columnsize=0 keeps no column lengths, both shrinking the index.
void createWrittenWordIndex(sqlite3 *db)
{
    if (probe("SELECT COUNT(*) FROM sqlite_master WHERE name = 'document_written_fts';", db))
        return;
    execute("BEGIN IMMEDIATE TRANSACTION;", db);
    try {
        // The texts are those of document_content_fts, read from its content table when the
        // index is filled and when a row's tokens are taken out; the index keeps only which
        // column of which row holds a token, under the token's fold. The parent tokenizer's
        // options are those of document_content_fts, so both see the same words.
        execute("CREATE VIRTUAL TABLE document_written_fts USING fts5(\n"
                "    c0,\n"
                "    c1,\n"
                "    content='document_content_fts_content',\n"
                "    content_rowid='id',\n"
                "    detail=column,\n"
                "    columnsize=0,\n"
                "    tokenize='veltora_written unicode61 remove_diacritics 2'\n"
                ");",
                db);
        refillWrittenWordIndex(db);
        execute("COMMIT;", db);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

// fts5's 'rebuild' command discards the index's entries and reads every row of the content table
// again, so it replaces whatever was there.
void refillWrittenWordIndex(sqlite3 *db)
{
    execute("INSERT INTO document_written_fts(document_written_fts) VALUES ('rebuild');", db);
}

// The counter table holds one row, inserted only while the table is empty. Each trigger adds one
// on an insert or delete in documents or mail_messages, or on an update that changes a listed
// column. The change log is trimmed to ids above the newest minus 100000: when the max id reaches
// 250000, ids up to 150000 are deleted. An update that changes a document's id logs both the old
// id and the new one.
void createContentVersioning(sqlite3 *db)
{
    execute("CREATE TABLE IF NOT EXISTS search_content_version(version INTEGER NOT NULL); INSERT INTO "
            "search_content_version SELECT 0 WHERE NOT EXISTS(SELECT 1 FROM search_content_version);",
            db);
    // Builds four triggers, one per table and event, named like search_version_documents_INSERT.
    for (const QString &table : {QStringLiteral("documents"), QStringLiteral("mail_messages")}) {
        for (const QString &event : {QStringLiteral("INSERT"), QStringLiteral("DELETE")}) {
            SQLiteConnection::execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS search_version_") + table + u'_'
                                          + event + QStringLiteral(" AFTER ") + event + QStringLiteral(" ON ") + table
                                          + QStringLiteral(" BEGIN UPDATE search_content_version SET version = "
                                                           "version + 1; END;"),
                                      db);
        }
    }
    // IS NOT treats two NULLs as equal, so a column that stays NULL does not raise the counter.
    // last_seen_at is not listed, so an update that touches only it leaves the number as it is.
    execute("CREATE TRIGGER IF NOT EXISTS search_version_documents_update AFTER UPDATE ON documents\n"
            "WHEN OLD.path IS NOT NEW.path OR OLD.file_name IS NOT NEW.file_name OR OLD.file_type IS NOT "
            "NEW.file_type\n"
            "  OR OLD.modified_at IS NOT NEW.modified_at OR OLD.size IS NOT NEW.size\n"
            "  OR OLD.extraction_status IS NOT NEW.extraction_status OR OLD.last_indexed_at IS NOT "
            "NEW.last_indexed_at\n"
            "BEGIN UPDATE search_content_version SET version = version + 1; END;\n"
            "CREATE TRIGGER IF NOT EXISTS search_version_mail_update AFTER UPDATE ON mail_messages\n"
            "WHEN OLD.change_key IS NOT NEW.change_key OR OLD.folder_id IS NOT NEW.folder_id\n"
            "  OR OLD.folder_name IS NOT NEW.folder_name OR OLD.subject IS NOT NEW.subject\n"
            "  OR OLD.sender_address IS NOT NEW.sender_address OR OLD.recipient_addresses IS NOT "
            "NEW.recipient_addresses\n"
            "  OR OLD.received_at IS NOT NEW.received_at OR OLD.body_preview IS NOT NEW.body_preview\n"
            "BEGIN UPDATE search_content_version SET version = version + 1; END;",
            db);
    // Which document rows changed what searches read of them, so that a search connection
    // that holds those facts reads only the changed rows again. The newest 100,000 entries
    // are kept; a connection that fell further behind reads every row.
    execute("CREATE TABLE IF NOT EXISTS search_document_changes(id INTEGER PRIMARY KEY, document_id INTEGER NOT NULL);\n"
            "CREATE TRIGGER IF NOT EXISTS search_changes_documents_INSERT AFTER INSERT ON documents\n"
            "BEGIN INSERT INTO search_document_changes(document_id) VALUES (NEW.id);\n"
            "  DELETE FROM search_document_changes WHERE id <= (SELECT max(id) FROM search_document_changes) - 100000;\n"
            "END;\n"
            "CREATE TRIGGER IF NOT EXISTS search_changes_documents_DELETE AFTER DELETE ON documents\n"
            "BEGIN INSERT INTO search_document_changes(document_id) VALUES (OLD.id);\n"
            "  DELETE FROM search_document_changes WHERE id <= (SELECT max(id) FROM search_document_changes) - 100000;\n"
            "END;\n"
            "CREATE TRIGGER IF NOT EXISTS search_changes_documents_update AFTER UPDATE ON documents\n"
            "WHEN OLD.id IS NOT NEW.id OR OLD.path IS NOT NEW.path OR OLD.file_name IS NOT NEW.file_name\n"
            "  OR OLD.file_type IS NOT NEW.file_type OR OLD.modified_at IS NOT NEW.modified_at\n"
            "  OR OLD.extraction_status IS NOT NEW.extraction_status\n"
            "BEGIN INSERT INTO search_document_changes(document_id) VALUES (NEW.id);\n"
            "  INSERT INTO search_document_changes(document_id) SELECT OLD.id WHERE OLD.id IS NOT NEW.id;\n"
            "  DELETE FROM search_document_changes WHERE id <= (SELECT max(id) FROM search_document_changes) - 100000;\n"
            "END;",
            db);
}

// A missing version row counts as 1. A stored version above currentVersion is refused before
// anything is written, and an equal one returns without a backup. Otherwise the backup comes
// first, so a failed copy stops the migration before the schema changes. Example: stored 4 runs
// the steps for 5 and 6, each committed on its own, so a failure at 6 leaves version 5 while the
// backup holds version 4.
void runMigrations(sqlite3 *db, const QString &databasePath)
{
    const qint64 stored =
        SQLiteConnection::optionalScalarInt(QStringLiteral("SELECT version FROM schema_version LIMIT 1;"), db)
            .value_or(1);
    if (stored > currentVersion)
        throw SQLiteError::message(QStringLiteral("Database schema version %1 is newer than the supported version "
                                                  "%2. It was created by a newer version of Marovi.")
                                       .arg(stored)
                                       .arg(currentVersion));
    if (stored == currentVersion)
        return;

    // The name is the database path, ".backup-" and the current seconds, the form that
    // deleteExpiredBackups parses back.
    backupDatabase(db, databasePath + QStringLiteral(".backup-") + QString::number(nowSeconds()));
    for (qint64 target = stored + 1; target <= currentVersion; ++target) {
        // A gap in the map is an error rather than a skipped version, since each step assumes that
        // the one before it ran.
        const auto step = migrations().find(static_cast<int>(target));
        if (step == migrations().end())
            throw SQLiteError::message(QStringLiteral("Missing migration step for schema version %1").arg(target));
        runStep(db, step->first, step->second);
    }
    // Pruning runs only after every step has committed, and only on openings that migrated.
    deleteExpiredBackups(databasePath, nowSeconds());
}

// Built once, on the first call; runMigrations looks steps up by target number.
const std::map<int, MigrationStep> &migrations()
{
    static const std::map<int, MigrationStep> steps{
        {2, &migrateToVersion2}, {3, &migrateToVersion3}, {4, &migrateToVersion4},
        {5, &migrateToVersion5}, {6, &migrateToVersion6},
    };
    return steps;
}

void backupDatabase(sqlite3 *db, const QString &destinationPath)
{
    const QByteArray nativeDestination = QFile::encodeName(destinationPath);
    struct stat status;
    // lstat does not follow a symbolic link, so a link at the destination counts as existing and
    // is not unlinked on failure.
    const bool existedBefore = ::lstat(nativeDestination.constData(), &status) == 0;
    const BackupFailure fail{nativeDestination, existedBefore};

    sqlite3 *destination = nullptr;
    // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed on the
    // failing path too.
    const int opened = sqlite3_open_v2(destinationPath.toUtf8().constData(), &destination,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close_v2(destination);
        fail(opened, QStringLiteral("Unable to create database backup"));
    }
    // sqlite3_backup_init reports its errors on the destination connection, hence
    // sqlite3_errcode(destination).
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", db, "main");
    if (!backup) {
        const int code = sqlite3_errcode(destination);
        sqlite3_close_v2(destination);
        fail(code, QStringLiteral("Unable to initialize database backup"));
    }
    // A step of -1 copies every page in one call. finish runs regardless, to release the backup,
    // and its code is the one reported when the step itself reached SQLITE_DONE.
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    sqlite3_close_v2(destination);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(stepped == SQLITE_DONE ? finished : stepped, QStringLiteral("Database backup failed; migration cancelled"));
}

// Example: with nowSeconds 1,000,000 and 604800 retained, a backup stamped 395,199 is deleted and
// one stamped 395,200 is kept, since the comparison is strict.
void deleteExpiredBackups(const QString &databasePath, qint64 nowSeconds)
{
    const QFileInfo database(databasePath);
    const QString prefix = database.fileName() + QStringLiteral(".backup-");
    const QDir folder = database.dir();
    // A database whose folder is gone has no backups to prune.
    if (!folder.exists())
        return;
    // Hidden and System are included so that dot-named entries and special files are listed as
    // well.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (QString name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString fullPath = folder.filePath(name);
        // A name whose suffix is not a whole number is left alone, so other files that share the
        // prefix are not deleted.
        const std::optional<qint64> seconds = parseSeconds(name.remove(prefix));
        if (seconds && nowSeconds - backupRetentionSeconds > *seconds)
            QFile::remove(fullPath);
    }
}

} // namespace SQLiteSchema
