/*
 * Tests the index store's maintenance operations: rebuild requests saved beside the database and
 * restored after reopening, resets that keep or drop roots, compaction and its busy failure,
 * backup export, parser invalidation, and recovery from a damaged database file. MaintenanceTest
 * builds on StoredDocumentFixture, and populate() fills every kind of row so each test can check
 * what an operation keeps and what it drops. Mail rows are written through a second connection,
 * and every reset or rebuild is expected to leave them in place. DamagedIndexTest builds a small
 * index with its own store and closes it. It then overwrites the root page of one table or index
 * and opens a new store on the damaged file.
 */
#include "DocumentRowWriter.h"
#include "FileDamage.h"
#include "MailRowWriter.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentEmbedding.h"
#include "Model/IndexRoot.h"
#include "Model/JsonDecodingError.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/SQLiteError.h"
#include "Store/DatabaseResetOutcome.h"
#include "Store/IndexRecoverySnapshot.h"
#include "Store/SQLiteConnection.h"
#include "Store/VocabularyCacheBucket.h"
#include "StoredDocumentFixture.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The message carried both by the error compactDatabase throws and by a reset's compactionFailure
// while a reader pins the write-ahead log.
const QString busySentence = QStringLiteral("The database is busy. Finish active searches and try compacting again.");

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal. The dangling-link case of the export test relies on this.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper, not from the calling test. Truncate replaces
// anything an earlier call wrote, such as a stale rebuild request.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Uses stat rather than QFileInfo, and returns -1 for a missing file. That lets a checkpointed log
// of size 0 be told apart from a log file that is absent.
qint64 fileSize(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_size : -1;
}

// Fills in a scan time and an event id near the top of the quint64 range. Rebuild and reset tests
// can then see both fields cleared to absent.
IndexRoot rootAt(const QString &path, const QString &id)
{
    IndexRoot root;
    root.id = QUuid(id);
    root.path = path;
    root.lastScanAt = 1'700'000'600.75;
    root.lastEventID = 18'446'744'073'709'551'000ULL;
    return root;
}

// Every sync field is set away from its default: error status, a last sync time, an error message
// and a delta token. The rebuild test expects a new database to hold the account as active with
// the last three fields null.
MailAccount retiredAccount()
{
    MailAccount account;
    account.id = QStringLiteral("account-1");
    account.emailAddress = QStringLiteral("ada@example.org");
    account.displayName = QStringLiteral("Ada");
    account.tenantId = QStringLiteral("tenant");
    account.lastSyncAt = 1'690'000'000.5;
    account.syncStatus = MailSyncStatus::error;
    account.errorMessage = QStringLiteral("Sign-in expired");
    account.deltaToken = QStringLiteral("delta-42");
    return account;
}

// Runs the body while writes to files beyond `bytes` fail, as on a full disk, without the
// signal that would otherwise end the process.
template<typename Body>
void withFileSizeLimit(rlim_t bytes, Body body)
{
    rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored before the limit is lowered. A write past the limit then fails with an
    // error that the store can report, instead of ending the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // A fatal assertion inside body returns only from the lambda, so the previous limit and
    // handler are still put back.
    body();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

// Adds paths and helpers derived from the fixture's database path, plus populate(), which gives
// maintenance operations something to keep or discard.
class MaintenanceTest : public StoredDocumentFixture {
protected:
    QString folderPath() const { return QFileInfo(databasePath()).absolutePath(); }
    // The request and configuration files are named by static store functions from the database
    // path, and the corruption flag is a preferences key derived the same way. Each test's files
    // and flag are therefore separate from other databases.
    QString requestPath() const { return SQLiteIndexStore::rebuildRequestPath(databasePath()); }
    QString configurationPath() const { return SQLiteIndexStore::restoreConfigurationPath(databasePath()); }
    QString corruptionFlag() const { return SQLiteConnection::corruptionFlagKey(databasePath()); }

    DocumentRecord storedInState(const QString &name, ExtractionStatus status, const QString &text)
    {
        DocumentRecord document = documentNamed(name);
        document.extractionStatus = status;
        return stored(document, text);
    }

    void writeConfiguration(const IndexRecoverySnapshot &snapshot)
    {
        // Writes a snapshot in the JSON form that restoreRecoveryConfiguration reads. Tests can
        // then set up a restore without going through a rebuild.
        writeFile(configurationPath(), QByteArray::fromStdString(nlohmann::json(snapshot).dump()));
    }

    // Documents in every state with text, an indexed one with its digest and page map,
    // embeddings and a complete vocabulary cache, two roots with scan state, and one
    // retired mail message with its account.
    void populate()
    {
        store().upsertRoot(rootAt(QStringLiteral("/root"), QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
        store().upsertRoot(rootAt(QStringLiteral("/other"), QStringLiteral("{AAAAAAAA-2222-3333-4444-555555555555}")));
        const DocumentRecord pdf = documentNamed(QStringLiteral("a.pdf"));
        const DocumentRecord indexed = stored(pdf, QStringLiteral("quarterly harvest"), false,
                                              digestOf(pdf, QStringLiteral("ab12")),
                                              DocumentPageMap{1, {{1, 0, 17, true}}});
        const DocumentRecord ignored = storedInState(QStringLiteral("b.pdf"), ExtractionStatus::ignored,
                                                     QStringLiteral("private diary"));
        storedInState(QStringLiteral("c.pdf"), ExtractionStatus::failed, QStringLiteral("broken"));
        store().upsertEmbeddings({DocumentEmbedding{*indexed.id, 0, QStringLiteral("h"), {1.0f}},
                                  DocumentEmbedding{*ignored.id, 0, QStringLiteral("h"), {2.0f}}},
                                 QStringLiteral("provider"));
        // beginVocabularyCacheRebuild yields the first bucket key, or nothing. Each bucket build
        // returns the next key, so the loop ends only after the last bucket and leaves a complete
        // cache.
        for (std::optional<QString> next = store().beginVocabularyCacheRebuild(); next;
             next = store().buildVocabularyCacheBucket(*next).next) {
        }
        // Mail rows go in as raw SQL through the other connection. The full-text row takes the
        // message's id as its rowid so that a MATCH on 'see' finds the body.
        other().execute(QStringLiteral(
            "INSERT INTO mail_accounts (id, email_address, display_name, tenant_id, sync_status)\n"
            "VALUES ('account-1', 'ada@example.org', 'Ada', 'tenant', 'active');\n"
            "INSERT INTO mail_messages (account_id, graph_message_id, subject, sent_at, received_at, folder_name,\n"
            "    folder_id, last_indexed_at) VALUES ('account-1', 'm1', 'Lunch', 1, 1, 'Inbox', 'f', 1);\n"
            "INSERT INTO mail_content_fts (rowid, subject, sender, body, recipients)\n"
            "    SELECT id, subject, '', 'see you', '' FROM mail_messages;"));
    }

    void expectMailUntouched() const
    {
        // Checks one account, one message, and a full-text match on the body. A reset that dropped
        // or rebuilt the mail search table would fail the last check.
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM mail_accounts;")), 1);
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM mail_messages;")), 1);
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM mail_content_fts WHERE mail_content_fts MATCH 'see';")),
                  1);
    }

    qint64 vocabularyTables() const
    {
        // Counts schema objects by name prefix, so the cache's tables and any indexes on them are
        // all included.
        return integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'vocabulary_cache%';"));
    }
};

TEST_F(MaintenanceTest, RebuildCarriesRootsAccountsAndIgnoredDocumentsIntoTheNewDatabase)
{
    const IndexRoot root = rootAt(QStringLiteral("/root"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    store().upsertRoot(root);
    storedInState(QStringLiteral("indexed.pdf"), ExtractionStatus::indexed, QStringLiteral("kept text"));
    const DocumentRecord ignored =
        storedInState(QStringLiteral("ignored.pdf"), ExtractionStatus::ignored, QStringLiteral("private"));

    // Only the rebuild request file is written here; the document count of 2 confirms the current
    // database is untouched until the store is reopened.
    store().requestFileRebuild(store().fetchRoots(), {retiredAccount()});
    EXPECT_TRUE(QFileInfo::exists(requestPath()));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 2) << "the request leaves the database alone";

    // The corruption flag is set before reopening, as a damaged database would leave it. The test
    // later expects the completed restore to clear it.
    AppPreferences::defaults().setBool(corruptionFlag(), true);
    reopenStore();
    // Opening the store consumes the request: the request file is gone and a configuration file
    // for the new database has taken its place.
    EXPECT_FALSE(QFileInfo::exists(requestPath()));
    ASSERT_TRUE(QFileInfo::exists(configurationPath()));
    store().restoreRecoveryConfiguration();

    IndexRoot expectedRoot = root;
    // Roots come back with their scan time and event id cleared, so the next scan starts fresh in
    // the new database.
    expectedRoot.lastScanAt.reset();
    expectedRoot.lastEventID.reset();
    EXPECT_EQ(store().fetchRoots(), QList<IndexRoot>{expectedRoot});

    const RawDatabase fresh(databasePath());
    EXPECT_EQ(fresh.texts(QStringLiteral("SELECT id || '|' || email_address || '|' || display_name || '|' || "
                                         "tenant_id || '|' || sync_status || '|' || "
                                         "(last_sync_at IS NULL AND error_message IS NULL AND delta_token IS NULL) "
                                         "FROM mail_accounts;")),
              QStringList{QStringLiteral("account-1|ada@example.org|Ada|tenant|active|1")});

    const QList<DocumentRecord> restored = store().fetchIgnoredDocuments(10);
    ASSERT_EQ(restored.size(), 1);
    DocumentRecord expectedDocument = ignored;
    // The ignored document gets a new row id in the new database. The expected record therefore
    // takes the restored id before the comparison.
    expectedDocument.id = restored.front().id;
    EXPECT_EQ(restored.front(), expectedDocument);
    // Only the record is carried over for the ignored document. Its extracted text is not, and the
    // indexed document does not survive at all.
    EXPECT_EQ(store().content(*restored.front().id), QString());
    EXPECT_EQ(fresh.integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 1);

    EXPECT_FALSE(QFileInfo::exists(configurationPath()));
    EXPECT_FALSE(AppPreferences::defaults().contains(corruptionFlag()));
}

TEST_F(MaintenanceTest, RebuildRequestLeavesOutIgnoredDocumentsThatCannotBeRead)
{
    storedInState(QStringLiteral("ignored.pdf"), ExtractionStatus::ignored, QStringLiteral("private"));
    const DocumentRowWriter writer(databasePath());
    // The row's modification time is text that cannot be read as a number, so fetching ignored
    // documents throws. A rebuild request must still be written.
    writer.insert({.path = QStringLiteral("/root/damaged.pdf"), .modifiedAtText = QStringLiteral("yesterday"),
                   .status = QStringLiteral("ignored")});
    ASSERT_THROW(store().fetchIgnoredDocuments(10), SQLiteError);
    // A stale request already sits at the path; the new request has to replace it rather than
    // fail.
    writeFile(requestPath(), "{\"roots\":[],\"accounts\":[],\"ignored\":[]}");

    const IndexRoot root = rootAt(QStringLiteral("/root"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    store().requestFileRebuild({root}, {retiredAccount()});

    const IndexRecoverySnapshot request =
        nlohmann::json::parse(contentsOf(requestPath()).toStdString()).get<IndexRecoverySnapshot>();
    EXPECT_EQ(request.roots, QList<IndexRoot>{root});
    EXPECT_EQ(request.accounts, QList<MailAccount>{retiredAccount()});
    EXPECT_TRUE(request.ignored.isEmpty());
    // Filters the folder's files on the word rebuild, so a leftover temporary request file would
    // show up here as a second entry.
    EXPECT_EQ(QDir(folderPath()).entryList(QDir::Files).filter(QStringLiteral("rebuild")),
              QStringList{QFileInfo(requestPath()).fileName()})
        << "no temporary file is left behind";
}

TEST_F(MaintenanceTest, RestoreWithoutConfigurationDoesNothing)
{
    AppPreferences::defaults().setBool(corruptionFlag(), true);
    store().restoreRecoveryConfiguration();
    // With no configuration file, restore returns without touching the flag or the roots.
    EXPECT_EQ(AppPreferences::defaults().boolValue(corruptionFlag()), true);
    EXPECT_TRUE(store().fetchRoots().isEmpty());
    // Preferences outlive the test, so the flag is removed by hand.
    AppPreferences::defaults().removeValue(corruptionFlag());
}

TEST_F(MaintenanceTest, FailedRestoreKeepsItsFileAndTheNextAttemptCompletesIt)
{
    writeFile(configurationPath(), "{\"roots\": [");
    // A truncated JSON file throws a decoding error and is left byte for byte, so a later attempt
    // can read it again.
    EXPECT_THROW(store().restoreRecoveryConfiguration(), JsonDecodingError);
    EXPECT_EQ(contentsOf(configurationPath()), QByteArray("{\"roots\": ["));

    // The second root's path is taken by a root of another id, so its insert fails after
    // the first root was written.
    const IndexRoot first = rootAt(QStringLiteral("/first"), QStringLiteral("{11111111-0000-0000-0000-000000000001}"));
    const IndexRoot second =
        rootAt(QStringLiteral("/second"), QStringLiteral("{11111111-0000-0000-0000-000000000002}"));
    const IndexRoot squatter =
        rootAt(QStringLiteral("/second"), QStringLiteral("{99999999-0000-0000-0000-000000000009}"));
    // The squatter holds /second under another id, so restoring the second root hits the unique
    // path constraint.
    store().upsertRoot(squatter);
    DocumentRecord ignored = documentNamed(QStringLiteral("ignored.pdf"));
    ignored.extractionStatus = ExtractionStatus::ignored;
    writeConfiguration({.roots = {first, second}, .accounts = {retiredAccount()}, .ignored = {ignored}});

    EXPECT_THROW(store().restoreRecoveryConfiguration(), SQLiteError);
    EXPECT_TRUE(QFileInfo::exists(configurationPath()));
    // The squatter plus the first root: the first root's write remains after the failure. No
    // ignored document was written, and the configuration file stays for another try.
    EXPECT_EQ(store().fetchRoots().size(), 2);
    EXPECT_TRUE(store().fetchIgnoredDocuments(10).isEmpty());

    store().deleteRoot(squatter.id);
    // With the path free, the retry writes both roots, the account and the ignored document, and
    // then deletes the configuration file. Rewriting the first root does not add a duplicate.
    store().restoreRecoveryConfiguration();
    EXPECT_FALSE(QFileInfo::exists(configurationPath()));
    QStringList paths;
    for (const IndexRoot &root : store().fetchRoots())
        paths.append(root.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/first"), QStringLiteral("/second")}));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM mail_accounts;")), 1);
    EXPECT_EQ(store().fetchIgnoredDocuments(10).size(), 1);
}

TEST_F(MaintenanceTest, ResetKeepingRootsKeepsIgnoredDocumentsAndClearsScanState)
{
    populate();
    // Keeping roots means only b.pdf, the ignored document, survives, along with its text.
    // Embeddings, vocabulary cache tables and the roots' scan state are all cleared.
    const DatabaseResetOutcome outcome = store().resetDatabase(true);
    EXPECT_FALSE(outcome.compactionFailure.has_value());

    EXPECT_EQ(other().texts(QStringLiteral("SELECT file_name FROM documents;")), QStringList{QStringLiteral("b.pdf")});
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 1);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts WHERE document_content_fts MATCH "
                                     "'diary';")),
              1);
    // The ignored document's embedding goes too, even though the document and its text are kept.
    EXPECT_EQ(store().embeddingCount(), 0);
    EXPECT_EQ(vocabularyTables(), 0);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM index_roots WHERE last_scan_at IS NULL AND "
                                     "last_event_id IS NULL;")),
              2);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM index_roots;")), 2);
    expectMailUntouched();
}

TEST_F(MaintenanceTest, ResetWithoutRootsEmptiesEverythingButMail)
{
    populate();
    // These preconditions show that populate left a digest and a page map, so the zero counts
    // after the reset mean something.
    ASSERT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes;")), 1);
    ASSERT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_page_maps;")), 1);
    const DatabaseResetOutcome outcome = store().resetDatabase(false);
    EXPECT_FALSE(outcome.compactionFailure.has_value());

    for (const QString &table : {QStringLiteral("index_roots"), QStringLiteral("documents"),
                                QStringLiteral("document_content_fts"), QStringLiteral("document_embeddings"),
                                QStringLiteral("file_content_hashes"), QStringLiteral("document_page_maps")}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ") + table + u';'), 0);
    }
    EXPECT_EQ(vocabularyTables(), 0);
    expectMailUntouched();
    // The integrity check makes sure the emptied database is consistent, not just empty.
    EXPECT_EQ(other().texts(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
}

TEST_F(MaintenanceTest, CompactionShrinksTheFileAndEmptiesTheLog)
{
    // Enough text that the freed pages outweigh what the full-text index keeps.
    QList<IndexPersistenceOperation> operations;
    // Each text is 4000 repetitions of a word such as "word59 " (7 characters), about 28,000
    // characters per document across 60 documents.
    for (int i = 0; i < 60; ++i) {
        DocumentRecord document = documentNamed(QStringLiteral("bulk-%1.txt").arg(i));
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = QStringLiteral("word%1 ").arg(i).repeated(4000);
        operations.append(IndexPersistenceOperation::upsert(mutation));
    }
    store().apply(operations);
    // Compacts once before measuring, so the full size excludes slack already in the file and the
    // quarter-size check reflects only deleted content.
    store().compactDatabase();
    const qint64 full = fileSize(databasePath());

    store().deleteDocuments(QStringLiteral("/root"));
    store().compactDatabase();
    EXPECT_LT(fileSize(databasePath()), full / 4);
    // A size of 0 rather than -1 shows the log file exists but was truncated by the compaction
    // checkpoint.
    EXPECT_EQ(fileSize(databasePath() + QStringLiteral("-wal")), 0);
    EXPECT_EQ(other().texts(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
}

TEST_F(MaintenanceTest, ReaderHoldingTheLogMakesCompactionBusyButResetStillCommits)
{
    populate();
    // A read transaction that started before the reset pins the log, as a search would.
    const RawDatabase reader(databasePath());
    // A deferred transaction takes its snapshot on the first read. The count that follows is what
    // pins the log.
    reader.execute(QStringLiteral("BEGIN;"));
    EXPECT_EQ(reader.integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 3);

    try {
        store().compactDatabase();
        // Reached only if compactDatabase returns normally; the expected outcome is the busy error
        // caught below.
        FAIL() << "the checkpoint cannot complete while the reader holds the log";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), busySentence);
    }

    // The reset's deletes commit even though the checkpoint after them cannot finish. The failure
    // comes back in the outcome rather than being thrown.
    const DatabaseResetOutcome outcome = store().resetDatabase(false);
    ASSERT_TRUE(outcome.compactionFailure.has_value());
    EXPECT_EQ(outcome.compactionFailure->message(), busySentence);
    // The reader still sees its snapshot's 3 documents until it commits, and then sees the reset's
    // empty table.
    EXPECT_EQ(reader.integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 3) << "the reader's snapshot";
    reader.execute(QStringLiteral("COMMIT;"));
    EXPECT_EQ(reader.integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 0);

    // Once the reader is gone, compaction succeeds without throwing.
    store().compactDatabase();
}

TEST_F(MaintenanceTest, ExportIsACompletePrivateCopyTakenWhileAnotherConnectionWrites)
{
    populate();
    // Confirms that committed pages still sit in the log, so the copy has to include log contents,
    // not just the main file.
    ASSERT_GT(fileSize(databasePath() + QStringLiteral("-wal")), 0) << "committed pages still wait in the log";
    // Another writer has begun a transaction that it has not committed.
    const RawDatabase writer(databasePath());
    // BEGIN IMMEDIATE takes the write lock. Its deletes are uncommitted while the export runs and
    // are rolled back afterwards.
    writer.execute(QStringLiteral("BEGIN IMMEDIATE; DELETE FROM document_content_fts; DELETE FROM documents;"));

    const QString destination = folderPath() + QStringLiteral("/Marovi-backup.sqlite3");
    // With umask 0277 a newly created file could have at most owner read permission. A mode of
    // 0600 afterwards shows the export sets the backup's permissions itself.
    const mode_t previousMask = ::umask(0277);
    store().exportBackup(destination);
    ::umask(previousMask);
    writer.execute(QStringLiteral("ROLLBACK;"));

    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const RawDatabase copy(destination);
    EXPECT_EQ(copy.texts(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
    // The copy holds all 3 documents and their text, meaning the committed state including log
    // pages and none of the writer's uncommitted deletions.
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 3);
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts WHERE document_content_fts "
                                          "MATCH 'harvest';")),
              1);
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT COUNT(*) FROM mail_messages;")), 1);
    EXPECT_EQ(copy.integer(QStringLiteral("SELECT version FROM schema_version;")), 6);
}

TEST_F(MaintenanceTest, ExportNeverWritesOverAnythingAtTheDestination)
{
    const QString empty = folderPath() + QStringLiteral("/empty.sqlite3");
    writeFile(empty, QByteArray());
    const QString holdsData = folderPath() + QStringLiteral("/notes.txt");
    writeFile(holdsData, "my notes");
    const QString danglingLink = folderPath() + QStringLiteral("/link.sqlite3");
    ASSERT_EQ(::symlink("nowhere.sqlite3", QFile::encodeName(danglingLink).constData()), 0);

    // Covers an empty file, a file with data, a dangling symbolic link, and the live database
    // itself. Each must be refused with its contents left as they were.
    for (const QString &destination : {empty, holdsData, danglingLink, databasePath()}) {
        SCOPED_TRACE(destination.toStdString());
        const QByteArray before = contentsOf(destination);
        try {
            store().exportBackup(destination);
            FAIL() << "an existing file was accepted";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Choose a new backup file"));
        }
        EXPECT_EQ(contentsOf(destination), before);
    }
    // The export did not follow the dangling link, since its target was never created.
    EXPECT_FALSE(QFileInfo::exists(folderPath() + QStringLiteral("/nowhere.sqlite3")));
}

TEST_F(MaintenanceTest, ExportIntoAMissingFolderCannotCreateTheBackup)
{
    const QString destination = folderPath() + QStringLiteral("/missing/backup.sqlite3");
    try {
        store().exportBackup(destination);
        FAIL() << "the folder does not exist";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to create database backup"));
    }
    // The export does not create missing parent folders.
    EXPECT_FALSE(QFileInfo::exists(folderPath() + QStringLiteral("/missing")));
}

TEST_F(MaintenanceTest, FailedCopyRemovesTheIncompleteBackupAndSaysSo)
{
    // Each filler text is 3000 repetitions of a word of 8 to 9 characters, about 24,000 characters
    // per document. Twenty of them make the database far larger than the 64 KiB limit below.
    for (int i = 0; i < 20; ++i) {
        stored(documentNamed(QStringLiteral("filler-%1.txt").arg(i)),
               QStringLiteral("filler%1 ").arg(i).repeated(3000));
    }
    const QString destination = folderPath() + QStringLiteral("/Marovi-backup.sqlite3");

    withFileSizeLimit(64 * 1024, [&] {
        try {
            store().exportBackup(destination);
            FAIL() << "the copy could not have been written whole";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The database backup could not be completed; the incomplete copy was removed."));
            // The error carries a nonzero code alongside its fixed message.
            EXPECT_NE(error.code(), 0);
        }
    });

    // Hidden files are included so that a leftover journal or temporary file beside the backup
    // would also fail the check.
    EXPECT_EQ(QDir(folderPath()).entryList({QStringLiteral("Marovi-backup*")}, QDir::Files | QDir::Hidden),
              QStringList());
    // Without the limit, exporting to the same path succeeds. No leftover blocks the retry.
    store().exportBackup(destination);
    EXPECT_EQ(RawDatabase(destination).integer(QStringLiteral("SELECT COUNT(*) FROM documents;")), 20);
}

TEST_F(MaintenanceTest, InvalidatingParsersSparesIgnoredDocumentsAndDropsDigests)
{
    DocumentRecord indexed = documentNamed(QStringLiteral("a.pdf"));
    indexed = stored(indexed, QStringLiteral("text"), false, digestOf(indexed, QStringLiteral("ab12")));
    storedInState(QStringLiteral("b.pdf"), ExtractionStatus::failed, QString());
    storedInState(QStringLiteral("c.pdf"), ExtractionStatus::ignored, QString());
    ASSERT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes;")), 1);
    const qint64 version = integer(QStringLiteral("SELECT version FROM search_content_version;"));

    store().invalidateDocumentParsers();

    // Indexed and failed documents lose their parser version and will be parsed again. The ignored
    // document keeps pdfkit-ocr-v1.
    EXPECT_EQ(other().texts(QStringLiteral("SELECT file_name || ':' || parser_version FROM documents ORDER BY "
                                           "file_name;")),
              (QStringList{QStringLiteral("a.pdf:"), QStringLiteral("b.pdf:"), QStringLiteral("c.pdf:pdfkit-ocr-v1")}));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes;")), 0);
    // Invalidation does not bump the search content version.
    EXPECT_EQ(integer(QStringLiteral("SELECT version FROM search_content_version;")), version);
}


// An index built through the store's own operations, closed, and then damaged: the page
// that holds one table's or index's rows overwritten with garbage, as a failing disk
// leaves it. No other connection stays open on the file, since none would follow the
// store to a new database.
class DamagedIndexTest : public ::testing::Test {
protected:
    // Owns its store directly instead of using StoredDocumentFixture, so no second connection is
    // left open on the file once it is damaged.
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    SQLiteIndexStore &store() { return *m_store; }

    // Replaces whatever an earlier call left in the folder.
    void buildAndDamage(const QString &damagedObject)
    {
        // Closes the previous store before removing the folder's files, including any log and
        // shared-memory files from an earlier case.
        m_store.reset();
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(m_folder.filePath(name)));
        {
            // The inner scope closes this store and the mail writer before the file is damaged.
            SQLiteIndexStore store(databasePath(), false);
            store.upsertRoot(m_root);
            store.apply({upsertOf(documentAt(QStringLiteral("kept.pdf"), ExtractionStatus::indexed),
                                  QStringLiteral("quarterly harvest")),
                         upsertOf(documentAt(QStringLiteral("private.pdf"), ExtractionStatus::ignored),
                                  QStringLiteral("private diary"))});
            store.upsertMailAccount(retiredAccount());
            MailMessage message;
            message.accountId = retiredAccount().id;
            message.graphMessageId = QStringLiteral("m1");
            message.subject = QStringLiteral("Lunch");
            message.bodyContent = QStringLiteral("see you");
            MailRowWriter(databasePath()).insert(message);
        }
        qint64 page = 0;
        qint64 pageSize = 0;
        {
            const RawDatabase database(databasePath());
            // Reads the damaged object's root page number from the schema table. The content
            // version is recorded so a reset can be checked to raise it.
            page = database.integer(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '%1';")
                                        .arg(damagedObject));
            pageSize = database.integer(QStringLiteral("PRAGMA page_size;"));
            m_contentVersion = database.integer(QStringLiteral("SELECT version FROM search_content_version;"));
        }
        // Page 1 holds the database header and schema, so only a later page is damaged.
        ASSERT_GT(page, 1);
        // Pages are numbered from 1, so page 3 with a 4096-byte page size starts at byte 8192.
        overwriteWithGarbage(databasePath(), (page - 1) * pageSize, pageSize);
        m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
    }

    // A new document can be written and found again, text and all.
    void expectUsable()
    {
        const DocumentRecord document = documentAt(QStringLiteral("after.pdf"), ExtractionStatus::indexed);
        store().apply({upsertOf(document, QStringLiteral("fresh start"))});
        const std::optional<DocumentRecord> found = store().fetchDocument(document.path);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->fileName, document.fileName);
        EXPECT_EQ(store().content(*found->id), QStringLiteral("fresh start"));
    }

    // A new store object over the same file, as after a restart.
    void reopenStore()
    {
        m_store.reset();
        m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
    }

    QStringList movedAside() const
    {
        // Files whose name contains .corrupt- are the damaged database moved aside when the store
        // replaced it.
        return QDir(m_folder.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
    }

    static DocumentRecord documentAt(const QString &name, ExtractionStatus status)
    {
        DocumentRecord document;
        document.rootPath = QStringLiteral("/root");
        document.path = QStringLiteral("/root/") + name;
        document.fileName = name;
        document.fileType = QStringLiteral("PDF");
        document.size = 4096;
        document.modifiedAt = 1'700'000'000.25;
        document.fingerprint = QStringLiteral("fp-") + name;
        // Every document gets the same parser version and fixed times. Only name, path,
        // fingerprint and status differ.
        document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
        document.lastIndexedAt = 1'700'000'500.5;
        document.lastSeenAt = 1'700'000'500.5;
        document.extractionStatus = status;
        return document;
    }

    static IndexPersistenceOperation upsertOf(const DocumentRecord &document, const QString &text)
    {
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = text;
        return IndexPersistenceOperation::upsert(mutation);
    }

    const IndexRoot m_root =
        rootAt(QStringLiteral("/root"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    qint64 m_contentVersion = 0;

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
};

TEST_F(DamagedIndexTest, RebuildOfADamagedIndexKeepsItsLocations)
{
    buildAndDamage(QStringLiteral("documents"));
    // The documents table's root page is unreadable, so the ignored documents cannot be listed.
    // The rebuild request carries only the roots and no accounts.
    ASSERT_THROW(store().fetchIgnoredDocuments(10), SQLiteError) << "the documents cannot be read";

    store().requestFileRebuild(store().fetchRoots(), {});
    // Reopening consumes the request, moves the damaged file aside and starts a new database. The
    // restore then brings back the root without its scan state.
    reopenStore();
    store().restoreRecoveryConfiguration();

    IndexRoot expected = m_root;
    expected.lastScanAt.reset();
    expected.lastEventID.reset();
    EXPECT_EQ(store().fetchRoots(), QList<IndexRoot>{expected});
    // No ignored document could be read, so none is restored.
    EXPECT_EQ(store().ignoredDocumentCount(), 0);
    EXPECT_FALSE(movedAside().isEmpty());
    expectUsable();
}

TEST_F(DamagedIndexTest, ResetOfADamagedIndexStartsANewDatabaseWithWhatAResetKeeps)
{
    const struct {
        const char *damaged;
        bool keepingRoots;
        // Whether the ignored document can still be read, and so kept.
        bool ignoredKept;
    } cases[] = {
        {"documents", true, false},
        {"documents", false, false},
        // Emptying the table has to update this index, reading the ignored rows does not.
        {"documents_last_seen_index", true, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.damaged << " keepingRoots " << testCase.keepingRoots);
        // Each case starts from a freshly built and damaged file, so the cases do not affect each
        // other.
        buildAndDamage(QString::fromUtf8(testCase.damaged));

        const DatabaseResetOutcome outcome = store().resetDatabase(testCase.keepingRoots);

        // The reset could not work in place, so it started a new database and reports that it did.
        EXPECT_TRUE(outcome.replacedDamagedDatabase);
        EXPECT_FALSE(outcome.compactionFailure.has_value());
        EXPECT_FALSE(movedAside().isEmpty());
        IndexRoot expectedRoot = m_root;
        expectedRoot.lastScanAt.reset();
        expectedRoot.lastEventID.reset();
        EXPECT_EQ(store().fetchRoots(), testCase.keepingRoots ? QList<IndexRoot>{expectedRoot} : QList<IndexRoot>{});
        EXPECT_EQ(store().indexedDocumentCount(), 0);
        const QList<DocumentRecord> ignored = store().fetchIgnoredDocuments(10);
        ASSERT_EQ(ignored.size(), testCase.ignoredKept ? 1 : 0);
        if (testCase.ignoredKept) {
            EXPECT_EQ(store().content(*ignored.front().id), QStringLiteral("private diary"));
        }
        EXPECT_EQ(store().fetchMailAccounts(), QList<MailAccount>{retiredAccount()});
        EXPECT_EQ(store().mailMessageCount(), 1);
        {
            const RawDatabase database(databasePath());
            EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM mail_content_fts WHERE mail_content_fts "
                                                      "MATCH 'see';")),
                      1);
            // The new database's content version is higher than the damaged one's, so earlier
            // search results are treated as outdated.
            EXPECT_GT(database.integer(QStringLiteral("SELECT version FROM search_content_version;")),
                      m_contentVersion);
            EXPECT_EQ(database.texts(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
            // The kept rows' names are searchable by name again.
            EXPECT_EQ(database.texts(QStringLiteral("SELECT rowid || file_name FROM document_name_fts;")),
                      database.texts(QStringLiteral("SELECT rowid || file_name FROM document_content_fts;")));
            EXPECT_EQ(database.integer(QStringLiteral("SELECT COUNT(*) FROM document_name_fts;")),
                      testCase.ignoredKept ? 1 : 0);
        }
        expectUsable();
    }
}


TEST_F(DamagedIndexTest, AReadOnlyStoreReadsTheNewDatabaseOnceItsResetReplacedTheDamagedOne)
{
    buildAndDamage(QStringLiteral("documents"));
    // A read-only store opened on the damaged file before the reset replaces it.
    SQLiteIndexStore reader(databasePath(), true);
    EXPECT_FALSE(reader.reopenIfReplaced()) << "the file at the path is the one it opened";

    ASSERT_TRUE(store().resetDatabase(true).replacedDamagedDatabase);
    const DocumentRecord written = documentAt(QStringLiteral("after.pdf"), ExtractionStatus::indexed);
    store().apply({upsertOf(written, QStringLiteral("fresh start"))});
    // Until it reopens, the reader keeps reading the file it opened, which no longer sits at the
    // path.
    EXPECT_FALSE(reader.fetchDocument(written.path).has_value()) << "still reading the damaged copy";

    EXPECT_TRUE(reader.reopenIfReplaced());
    const std::optional<DocumentRecord> found = reader.fetchDocument(written.path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(reader.content(*found->id), QStringLiteral("fresh start"));
    // After reopening, the reader is on the file at the path, so a second check reports no change.
    EXPECT_FALSE(reader.reopenIfReplaced());
    EXPECT_FALSE(store().reopenIfReplaced()) << "a write store replaces its own connection";
}

}
