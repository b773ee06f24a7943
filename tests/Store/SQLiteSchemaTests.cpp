/*
 * Exercises the schema logic that runs whenever a writable SQLiteConnection opens: creating a new
 * database at version 6, stepping older versions up after copying the file to a timestamped
 * backup, refusing newer ones and pruning expired backups. Each test works in its own temporary
 * folder and inspects results through RawDatabase rather than through the connection under test.
 * Helpers let a test create a current database and then rewind its version number, so the steps
 * from that version run against tables that already exist.
 */
#include "Common/TemporaryFolder.h"
#include "RawDatabase.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteSchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SQLiteSchemaTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    // Backups share the database's file name plus a .backup- suffix, so this lists every backup of
    // this database and nothing else in the folder.
    QStringList backups() const
    {
        return QDir(m_folder.path()).entryList({QStringLiteral("veltora.sqlite3.backup-*")}, QDir::Files);
    }
    // The connection is destroyed at the end of the statement, so each call is one complete
    // opening, with its creation or migration, followed by a close.
    void open() const { const SQLiteConnection connection(databasePath(), false); }
    // Opening must fail with exactly this sentence.
    void expectOpeningFails(const QString &message) const
    {
        try {
            open();
            ADD_FAILURE() << "opening succeeded";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    qint64 version() const
    {
        return RawDatabase(databasePath()).integer(QStringLiteral("SELECT version FROM schema_version;"));
    }
    // A database created by the current code, then set back to an older version.
    void makeDatabaseAtVersion(int version) const
    {
        open();
        RawDatabase(databasePath()).execute(QStringLiteral("UPDATE schema_version SET version = %1;").arg(version));
    }

    TemporaryFolder m_folder;
};

TEST_F(SQLiteSchemaTest, NewDatabaseGetsWholeSchemaAtVersionSixWithoutBackup)
{
    open();
    const RawDatabase database(databasePath());
    EXPECT_EQ(version(), 6);
    // schema_version holds exactly one row, here and again after the second opening below.
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM schema_version;")), 1);
    // The list covers plain tables, full-text tables, indexes and the triggers that raise the
    // search content version.
    const QStringList names = database.texts(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name;"));
    for (const char *name :
         {"index_roots", "documents", "document_content_fts", "document_content_vocab", "document_written_fts",
          "file_content_hashes",
          "document_page_maps", "mail_accounts", "mail_messages", "mail_content_fts", "schema_version",
          "search_content_version", "documents_root_path_index", "documents_last_seen_index",
          "documents_status_modified", "documents_file_identifiers", "documents_duplicate_candidates",
          "documents_pending_ocr",
          "file_content_hashes_digest", "mail_messages_graph_id", "mail_messages_received",
          "invalidate_file_content_hash", "search_version_documents_INSERT", "search_version_documents_DELETE",
          "search_version_documents_update", "search_version_mail_messages_INSERT",
          "search_version_mail_messages_DELETE", "search_version_mail_update"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // New databases are switched to write-ahead logging.
    EXPECT_EQ(database.texts(QStringLiteral("PRAGMA journal_mode;")), QStringList{QStringLiteral("wal")});
    EXPECT_TRUE(backups().isEmpty());

    // A second opening of a database already at version 6 neither backs it up nor adds a version
    // row.
    open();
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM schema_version;")), 1);
}

TEST_F(SQLiteSchemaTest, ContentVersionCountsRowsAndSearchableChangesOnly)
{
    open();
    const RawDatabase database(databasePath());
    const auto contentVersion = [&] {
        return database.integer(QStringLiteral("SELECT version FROM search_content_version;"));
    };
    // The triggers raise search_content_version by one for each inserted, deleted or searchably
    // changed row, and a fresh database starts at 0.
    EXPECT_EQ(contentVersion(), 0);
    database.execute(QStringLiteral(
        "INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at, fingerprint, "
        "parser_version, last_indexed_at, last_seen_at, extraction_status) VALUES ('/r', '/r/a.txt', 'a.txt', "
        "'txt', 1, 10.5, 'f', 'p', 11, 12, 'indexed');"));
    EXPECT_EQ(contentVersion(), 1);
    // None of these five columns is searchable, so this update leaves the version at 1 even though
    // it changes every one of them.
    database.execute(QStringLiteral("UPDATE documents SET last_seen_at = 13, fingerprint = 'g', parser_version = 'q', "
                                    "error_message = 'e', pending_deep_ocr = 1;"));
    EXPECT_EQ(contentVersion(), 1);

    const struct {
        const char *assignment;
    } searchable[] = {{"path = '/r/b.txt'"}, {"file_name = 'b.txt'"}, {"file_type = 'pdf'"},
                      {"modified_at = 10.75"}, {"size = 2"}, {"extraction_status = 'failed'"},
                      {"last_indexed_at = 14"}};
    // Each of the seven updates below changes one searchable column of the single row and adds
    // one, taking the version from 2 to 8; the delete then gives 9.
    qint64 expected = 1;
    for (const auto &change : searchable) {
        database.execute(QStringLiteral("UPDATE documents SET %1;").arg(QLatin1String(change.assignment)));
        EXPECT_EQ(contentVersion(), ++expected) << change.assignment;
    }
    database.execute(QStringLiteral("DELETE FROM documents;"));
    EXPECT_EQ(contentVersion(), ++expected);

    // Only the message insert counts, not the account insert, so these two statements raise the
    // version by exactly one.
    database.execute(QStringLiteral(
        "INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, sync_status) VALUES ('a', 'x@y', "
        "'X', 't', 'active');"
        "INSERT INTO mail_messages (account_id, graph_message_id, sent_at, received_at, folder_name, folder_id, "
        "last_indexed_at) VALUES ('a', 'g', 1, 2, 'Inbox', 'f', 3);"));
    EXPECT_EQ(contentVersion(), ++expected);
    // The attachment flag and sender name are not searchable for mail; the subject is.
    database.execute(QStringLiteral("UPDATE mail_messages SET has_attachments = 1, sender_name = 'n';"));
    EXPECT_EQ(contentVersion(), expected);
    database.execute(QStringLiteral("UPDATE mail_messages SET subject = 'Hello';"));
    EXPECT_EQ(contentVersion(), ++expected);
    database.execute(QStringLiteral("DELETE FROM mail_messages;"));
    EXPECT_EQ(contentVersion(), ++expected);
}

TEST_F(SQLiteSchemaTest, UnversionedDatabaseIsBackedUpAndMigratedToSix)
{
    // An expired backup dated eight days back and one whose suffix is not a timestamp are planted
    // to see which ones the migration prunes.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString expiredBackup = databasePath() + QStringLiteral(".backup-%1").arg(now - 8 * 86400);
    const QString oddBackup = databasePath() + QStringLiteral(".backup-old");
    QFile(expiredBackup).open(QIODevice::WriteOnly);
    QFile(oddBackup).open(QIODevice::WriteOnly);
    {
        // The schema as it stood before versioning: no file names in the full-text table,
        // no deep-OCR flag, no event ids, no mail tables, no page maps.
        const RawDatabase database(databasePath());
        // Rowid 99 has no matching document, so the migration must drop it, while rowid 7 must
        // gain its file name.
        database.execute(QStringLiteral(
            "CREATE TABLE index_roots (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, mode TEXT NOT NULL, "
            "last_scan_at REAL);"
            "CREATE TABLE documents (id INTEGER PRIMARY KEY AUTOINCREMENT, root_path TEXT NOT NULL, path TEXT NOT "
            "NULL UNIQUE, file_name TEXT NOT NULL, file_type TEXT NOT NULL, volume_identifier TEXT, file_identifier "
            "TEXT, size INTEGER NOT NULL, modified_at REAL NOT NULL, fingerprint TEXT NOT NULL, parser_version TEXT "
            "NOT NULL, last_indexed_at REAL NOT NULL, last_seen_at REAL NOT NULL, extraction_status TEXT NOT NULL, "
            "error_message TEXT);"
            "CREATE VIRTUAL TABLE document_content_fts USING fts5(content, tokenize='porter unicode61 "
            "remove_diacritics 2', prefix='2 3 4');"
            "INSERT INTO documents (id, root_path, path, file_name, file_type, size, modified_at, fingerprint, "
            "parser_version, last_indexed_at, last_seen_at, extraction_status) VALUES (7, '/r', '/r/report.txt', "
            "'report.txt', 'txt', 1, 1, 'f', 'p', 1, 1, 'indexed');"
            "INSERT INTO document_content_fts (rowid, content) VALUES (7, 'quarterly figures');"
            "INSERT INTO document_content_fts (rowid, content) VALUES (99, 'orphaned text');"));
    }

    open();

    const RawDatabase database(databasePath());
    EXPECT_EQ(version(), 6);
    // The migrated full-text table carries the file name from documents for rowid 7, and the
    // orphaned row 99 is gone, leaving one row.
    EXPECT_EQ(database.texts(QStringLiteral("SELECT rowid || ':' || file_name FROM document_content_fts WHERE "
                                            "document_content_fts MATCH 'quarterly';")),
              QStringList{QStringLiteral("7:report.txt")});
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 1);
    // The existing document receives 0 for the new deep-OCR flag.
    EXPECT_EQ(database.integer(QStringLiteral("SELECT pending_deep_ocr FROM documents WHERE id = 7;")), 0);
    EXPECT_EQ(database.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM pragma_table_info('index_roots') WHERE name = 'last_event_id';")),
              1);
    for (const char *name : {"document_page_maps", "mail_messages", "mail_content_fts", "documents_pending_ocr",
                             "documents_file_identifiers", "document_content_vocab",
                             "search_version_documents_update"})
        EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1';")
                                       .arg(QLatin1String(name))),
                  1)
            << name;

    // Migration prunes the expired backup but keeps the one with a non-numeric suffix.
    EXPECT_FALSE(QFile::exists(expiredBackup));
    EXPECT_TRUE(QFile::exists(oddBackup));
    // Dropping the planted odd backup leaves exactly the one copy this opening made.
    QStringList made = backups();
    made.removeOne(QStringLiteral("veltora.sqlite3.backup-old"));
    ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
    const RawDatabase copy(m_folder.filePath(made.first()));
    // The copy reads version 1 yet still holds both full-text rows, so the unversioned file was
    // marked as version 1 and copied before any step changed its contents.
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT version FROM schema_version;")), 1);
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 2);
}

TEST_F(SQLiteSchemaTest, MailFullTextTableGainsRecipientsAndAccountsRestartSync)
{
    // Starts from version 4, with the mail full-text table rebuilt without its recipients column,
    // an extra index on account and an account holding a delta token.
    makeDatabaseAtVersion(4);
    {
        const RawDatabase database(databasePath());
        database.execute(QStringLiteral(
            "DROP TABLE mail_content_fts;"
            "CREATE VIRTUAL TABLE mail_content_fts USING fts5(subject, sender, body, tokenize='porter unicode61 "
            "remove_diacritics 2');"
            "CREATE INDEX mail_messages_account ON mail_messages(account_id);"
            "INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, sync_status, delta_token) "
            "VALUES ('a', 'x@y', 'X', 't', 'active', 'token');"
            "INSERT INTO mail_messages (id, account_id, graph_message_id, recipient_addresses, sent_at, received_at, "
            "folder_name, folder_id, last_indexed_at) VALUES (3, 'a', 'g', 'ada@example.com', 1, 2, 'Inbox', 'f', "
            "3);"
            "INSERT INTO mail_content_fts (rowid, subject, sender, body) VALUES (3, 'Budget', 'bob', 'numbers');"));
    }
    open();
    const RawDatabase database(databasePath());
    EXPECT_EQ(version(), 6);
    // The step refills the full-text row from mail_messages, taking recipients from
    // recipient_addresses, clears the account's delta token and drops the extra index.
    EXPECT_EQ(database.texts(QStringLiteral("SELECT subject || '|' || recipients FROM mail_content_fts;")),
              QStringList{QStringLiteral("Budget|ada@example.com")});
    EXPECT_EQ(database.texts(QStringLiteral("SELECT delta_token IS NULL FROM mail_accounts;")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                              "'mail_messages_account';")),
              0);
}

TEST_F(SQLiteSchemaTest, StepsKeepWhatAnOlderDatabaseAlreadyHas)
{
    // The rewound database already has every current table and column, and the steps from 3 must
    // keep what they find: the account's delta token and the full-text row with its file name
    // survive, while the single backup is still made.
    makeDatabaseAtVersion(3);
    {
        const RawDatabase database(databasePath());
        database.execute(QStringLiteral(
            "INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, sync_status, delta_token) "
            "VALUES ('a', 'x@y', 'X', 't', 'active', 'token');"
            "INSERT INTO document_content_fts (rowid, content, file_name) VALUES (5, 'kept', 'kept.txt');"));
    }
    open();
    const RawDatabase database(databasePath());
    EXPECT_EQ(version(), 6);
    EXPECT_EQ(database.texts(QStringLiteral("SELECT delta_token FROM mail_accounts;")),
              QStringList{QStringLiteral("token")});
    EXPECT_EQ(database.texts(QStringLiteral("SELECT file_name FROM document_content_fts;")),
              QStringList{QStringLiteral("kept.txt")});
    EXPECT_EQ(backups().size(), 1);
}

// Databases of the current version made before the identifier index existed gain it at
// their next opening, without a backup or a version step, and the rename lookup of a new
// document then reads it instead of the whole table.
TEST_F(SQLiteSchemaTest, CurrentDatabaseWithoutTheIdentifierIndexGainsItAtOpening)
{
    open();
    // Only the index is dropped and the version stays at 6, so no step runs at the next opening.
    RawDatabase(databasePath()).execute(QStringLiteral("DROP INDEX documents_file_identifiers;"));
    open();
    const RawDatabase database(databasePath());
    EXPECT_EQ(version(), 6);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                              "'documents_file_identifiers';")),
              1);

    // The plan's detail is its fourth column.
    sqlite3 *db = nullptr;
    // A separate read-only handle asks the planner how the rename lookup by volume and file
    // identifier would run.
    ASSERT_EQ(sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "EXPLAIN QUERY PLAN SELECT id, path FROM documents "
                                 "WHERE volume_identifier = 'v' AND file_identifier = 'f';",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    QString plan;
    // Each row of the plan adds one line of detail text, and the lines are joined so a failure
    // message shows the whole plan.
    while (sqlite3_step(statement) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))) + u'\n';
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX documents_file_identifiers"))) << plan.toStdString();
}

TEST_F(SQLiteSchemaTest, NewerVersionIsRefusedUntouched)
{
    // Version 7 is above the supported 6, so opening must fail before any backup is made or the
    // stored number changes.
    makeDatabaseAtVersion(7);
    expectOpeningFails(QStringLiteral("Database schema version 7 is newer than the supported version 6. It was "
                                      "created by a newer version of Marovi."));
    EXPECT_EQ(version(), 7);
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(SQLiteSchemaTest, VersionWithoutStepFailsAfterBackup)
{
    // Version 0 has no step to version 1; the backup is taken before the step lookup fails, and
    // the number stays at 0.
    makeDatabaseAtVersion(0);
    expectOpeningFails(QStringLiteral("Missing migration step for schema version 1"));
    EXPECT_EQ(version(), 0);
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(SQLiteSchemaTest, ExpiredBackupsAreThoseMoreThanSevenDaysOld)
{
    // A fixed clock keeps the boundaries exact: a backup exactly retention seconds old is kept,
    // and one a second older is deleted.
    const qint64 now = 2'000'000'000;
    // The expected results treat a suffix with a single leading sign as a number, so +1000 and -5
    // count as far in the past and are deleted. A suffix with letters, a doubled sign or twenty
    // digits, beyond qint64's range, is kept.
    const struct {
        QString suffix;
        bool kept;
    } cases[] = {
        {QString::number(now - SQLiteSchema::backupRetentionSeconds - 1), false},
        {QString::number(now - SQLiteSchema::backupRetentionSeconds), true},
        {QString::number(now), true},
        {QStringLiteral("+1000"), false},
        {QStringLiteral("-5"), false},
        {QStringLiteral("12abc"), true},
        {QStringLiteral("99999999999999999999"), true},
        {QStringLiteral("++1"), true},
    };
    for (const auto &entry : cases)
        QFile(databasePath() + QStringLiteral(".backup-") + entry.suffix).open(QIODevice::WriteOnly);
    // A backup of another database with an old numeric suffix must survive, since only this
    // database's prefix is matched.
    QFile(m_folder.filePath(QStringLiteral("other.sqlite3.backup-1"))).open(QIODevice::WriteOnly);

    SQLiteSchema::deleteExpiredBackups(databasePath(), now);

    for (const auto &entry : cases)
        EXPECT_EQ(QFile::exists(databasePath() + QStringLiteral(".backup-") + entry.suffix), entry.kept)
            << entry.suffix.toStdString();
    EXPECT_TRUE(QFile::exists(m_folder.filePath(QStringLiteral("other.sqlite3.backup-1"))));
}

TEST_F(SQLiteSchemaTest, BackupIntoMissingFolderFails)
{
    const SQLiteConnection connection(databasePath(), false);
    try {
        // The destination's parent folder does not exist, so the backup file cannot be created.
        SQLiteSchema::backupDatabase(connection.handle(), m_folder.filePath(QStringLiteral("absent/copy")));
        ADD_FAILURE() << "the backup succeeded";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to create database backup"));
    }
}

TEST_F(SQLiteSchemaTest, FailedBackupRemovesTheFileItCreatedAndOnlyThat)
{
    // A source in rollback-journal mode whose exclusive lock another connection holds: the
    // copy cannot read a single page.
    const QString source = m_folder.filePath(QStringLiteral("source.sqlite3"));
    const RawDatabase sourceDatabase(source);
    sourceDatabase.execute(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    // A second connection on the same file takes the exclusive lock, so the backup's reads get
    // SQLITE_BUSY.
    const RawDatabase lockHolder(source);
    lockHolder.execute(QStringLiteral("BEGIN EXCLUSIVE;"));

    const QString created = m_folder.filePath(QStringLiteral("new-copy"));
    const QString existing = m_folder.filePath(QStringLiteral("existing-copy"));
    QFile(existing).open(QIODevice::WriteOnly);
    // The first destination does not exist yet and the second is a file made beforehand, and both
    // runs must fail the same way.
    for (const QString &destination : {created, existing}) {
        SCOPED_TRACE(destination.toStdString());
        try {
            SQLiteSchema::backupDatabase(sourceDatabase.handle(), destination);
            ADD_FAILURE() << "the backup succeeded";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Database backup failed; migration cancelled"));
            EXPECT_EQ(error.code(), SQLITE_BUSY);
        }
    }
    // The file the backup created is removed together with its journal, while the file that
    // existed before is left in place.
    EXPECT_FALSE(QFile::exists(created));
    EXPECT_FALSE(QFile::exists(created + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(existing));

    // Once the lock is released, the same call succeeds into the removed path, showing the earlier
    // failures came from the lock.
    lockHolder.execute(QStringLiteral("ROLLBACK;"));
    SQLiteSchema::backupDatabase(sourceDatabase.handle(), created);
    EXPECT_EQ(RawDatabase(created).integer(QStringLiteral("SELECT x FROM t;")), 1);
}

}
